/*
 * Tests the paired embed and extract routines, each of which hides every data byte in a fixed
 * number of host bytes, writing the changed host bytes to a separate output buffer and taking an
 * optional PasswordKey. One test pins exact outputs for the byte 0xA5. Another checks that all 256
 * byte values round-trip, with and without a key, and that only the allowed bits of each host byte
 * change. The remaining tests check how the keystream advances and which routine each selector
 * function returns.
 */
#include "stego/bit_routines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Binds an embed routine to its matching extract routine and to the number of host bytes one data
// byte occupies; `carrying` has one mask per host byte of that group and is indexed modulo
// hostBytes.
struct RoutinePair {
  const char* name;
  EmbedRoutine embed;
  ExtractRoutine extract;
  int hostBytes;
  // The bits of each host byte that may change (all others must not).
  Bytes carrying;
};

// Built once as a function-local static and returned by reference, so each test iterates the same
// table.
const std::vector<RoutinePair>& routines() {
  static const std::vector<RoutinePair> pairs = {
      {"8x1", embed8x1, extract8x1, 8, Bytes(8, 0x01)},
      {"8x2", embed8x2, extract8x2, 4, Bytes(4, 0x03)},
      {"8x4", embed8x4, extract8x4, 2, Bytes(2, 0x0F)},
      // Pixels little-endian: bits 0, 5 and 10 of the first two pixels,
      // bits 5 and 10 of the third.
      {"16x1", embed16x1, extract16x1, 6, {0x21, 0x04, 0x21, 0x04, 0x20, 0x04}},
      // Bits 0-1, 5-6, 10-11 of the first pixel; 5 and 10 of the second.
      {"16x2", embed16x2, extract16x2, 4, {0x63, 0x0C, 0x20, 0x04}},
  };
  return pairs;
}

TEST(BitRoutines, EmbedA5GivesTheValuesWorkedOutByHand) {
  struct Row {
    EmbedRoutine embed;
    Bytes before;
    Bytes after;
  };
  // Each routine is run on an all-0xFF and/or all-0x00 host, so the expected bytes show carrying
  // bits being both cleared and set.
  const std::vector<Row> rows = {
      {embed8x1, Bytes(8, 0xFF), {0xFF, 0xFE, 0xFF, 0xFE, 0xFE, 0xFF, 0xFE, 0xFF}},
      {embed8x1, Bytes(8, 0x00), {0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01}},
      {embed8x2, Bytes(4, 0xFF), {0xFD, 0xFD, 0xFE, 0xFE}},
      {embed8x4, Bytes(2, 0xFF), {0xF5, 0xFA}},
      {embed16x1, Bytes(6, 0x00), {0x01, 0x04, 0x01, 0x00, 0x20, 0x00}},
      {embed16x1, Bytes(6, 0xFF), {0xDF, 0xFF, 0xDF, 0xFB, 0xFF, 0xFB}},
      {embed16x2, Bytes(4, 0x00), {0x22, 0x04, 0x20, 0x00}},
      {embed16x2, Bytes(4, 0xFF), {0xBE, 0xF7, 0xFF, 0xFB}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Bytes out(rows[i].before.size());
    std::uint8_t data = 0xA5;
    // Embeds a single data byte without a key; `out` is sized to the host group, so it holds
    // exactly one group.
    rows[i].embed(rows[i].before.data(), out.data(), &data, 1, nullptr);
    EXPECT_EQ(out, rows[i].after);
  }
}

TEST(BitRoutines, EveryByteRoundTripsAndOnlyCarryingBitsChange) {
  std::mt19937 random(42);
  for (const RoutinePair& pair : routines()) {
    for (const bool withPassword : {false, true}) {
      SCOPED_TRACE(std::string(pair.name) + (withPassword ? " with password" : ""));
      // Both directions must report the group size, because the host buffer below is sized from
      // it; for 8x1 that is 256 * 8 = 2048 bytes.
      ASSERT_EQ(hostBytesPerByte(pair.embed), pair.hostBytes);
      ASSERT_EQ(hostBytesPerByte(pair.extract), pair.hostBytes);
      Bytes data(256);
      for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
      const Bytes original = data;
      Bytes host(256 * pair.hostBytes);
      for (auto& b : host) b = static_cast<std::uint8_t>(random());
      Bytes out(host.size());
      PasswordKey embedKey("p4ss");
      pair.embed(host.data(), out.data(), data.data(), 256, withPassword ? &embedKey : nullptr);
      for (std::size_t i = 0; i < host.size(); ++i) {
        // XOR leaves exactly the bits that changed, and masking with the complement of the
        // carrying mask keeps only forbidden changes; for 16x1, host byte 7 uses carrying[7 % 6],
        // which is 0x04.
        ASSERT_EQ((host[i] ^ out[i]) & ~pair.carrying[i % pair.hostBytes], 0) << "host byte " << i;
      }
      Bytes back(256);
      PasswordKey extractKey("p4ss");
      pair.extract(out.data(), back.data(), 256, withPassword ? &extractKey : nullptr);
      EXPECT_EQ(back, original);
      if (withPassword) {
        EXPECT_EQ(embedKey.position(), extractKey.position());
      }
    }
  }
}

TEST(BitRoutines, KeystreamAdvancesOneBytePerDataByte) {
  // Embedding with a key and extracting without gives data XOR keystream.
  Bytes host(3 * 8, 0);
  Bytes out(host.size());
  Bytes data = {0x00, 0x00, 0xFF};
  PasswordKey key("ab");
  // The host is all zero, so extracting without a key recovers the raw XOR of each data byte with
  // its keystream byte.
  embed8x1(host.data(), out.data(), data.data(), 3, &key);
  Bytes back(3);
  extract8x1(out.data(), back.data(), 3, nullptr);
  // The keystream for password "ab" comes out as 'a', 'b', 'a' over three data bytes: 0x00 gives
  // 'a' and 'b', and 0xFF gives 0xFF ^ 'a'.
  EXPECT_EQ(back, (Bytes{'a', 'b', 0xFF ^ 'a'}));
}

TEST(BitRoutines, SelectionBySamplesAndBitsPerByte) {
  // Unsupported arguments such as 3 or 0 make the selectors return nullptr rather than a routine.
  EXPECT_EQ(embedFor8BitSamples(1), embed8x1);
  EXPECT_EQ(embedFor8BitSamples(2), embed8x2);
  EXPECT_EQ(embedFor8BitSamples(4), embed8x4);
  EXPECT_EQ(embedFor8BitSamples(3), nullptr);
  EXPECT_EQ(extractFor8BitSamples(0), nullptr);
  EXPECT_EQ(embedFor16BitPixels(1), embed16x1);
  EXPECT_EQ(embedFor16BitPixels(4), embed16x2);
  EXPECT_EQ(extractFor16BitPixels(2), extract16x2);
}

}  // namespace
}  // namespace vesk
