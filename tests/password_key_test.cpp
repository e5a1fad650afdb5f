/*
 * Checks PasswordKey, which XORs each data byte with the password byte at its current position and
 * then advances that position modulo the password length. The tests pin the exact bytes and end
 * position of single-byte calls. They show that xorBuffer leaves the same bytes and position as
 * repeated xorByte from any starting offset, and that a fresh key applied twice restores the data.
 * A negative length changes nothing.
 */
#include "stego/password_key.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vesk {
namespace {

// Same seed gives the same bytes; each byte is the low eight bits of one mt19937 draw.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Zero bytes XOR to the key itself, so seven bytes read a,b,c,a,b,c,a and the position ends at 7
// mod 3 = 1.
TEST(PasswordKey, ByteKBecomesXoredWithKeyByteKModLength) {
  PasswordKey key("abc");
  std::vector<std::uint8_t> data(7, 0);
  for (auto& b : data) key.xorByte(b);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'a', 'b', 'c', 'a'}));
  EXPECT_EQ(key.position(), 1);
}

// Three bytes through a three-byte key bring the position back to 0, not 3.
TEST(PasswordKey, PositionWrapsAfterExactlyOneKeyLength) {
  PasswordKey key("xyz");
  std::vector<std::uint8_t> data(3, 0);
  key.xorBuffer(data.data(), 3);
  EXPECT_EQ(key.position(), 0);
}

TEST(PasswordKey, XorBufferMatchesXorByteForAnyLengthAndStart) {
  // Covers the byte-wise path, the block path, keys longer than the block
  // stream, and calls that start mid-key.
  for (const std::string& password : {std::string("k"), std::string("secret"), std::string(5000, 'q') + "z"}) {
    // 10007 is prime, so with the six-byte key "secret" the buffer ends at offset 10007 mod 6 = 5,
    // in the middle of the key.
    for (const int length : {0, 1, 63, 64, 65, 4096, 10007}) {
      // Warmup bytes move both keys off position zero before the buffer call, so xorBuffer must
      // start mid-key.
      for (const int warmup : {0, 1, 3}) {
        SCOPED_TRACE("key length " + std::to_string(password.size()) + ", length " + std::to_string(length) +
                     ", warmup " + std::to_string(warmup));
        PasswordKey blockKey(password);
        PasswordKey byteKey(password);
        std::uint8_t dummy = 0;
        for (int i = 0; i < warmup; ++i) {
          blockKey.xorByte(dummy);
          byteKey.xorByte(dummy);
        }
        // Both copies come from one seed, so any difference between them comes only from the two
        // keys.
        std::vector<std::uint8_t> viaBlock = randomBytes(static_cast<std::size_t>(length), 7);
        std::vector<std::uint8_t> viaBytes = viaBlock;
        blockKey.xorBuffer(viaBlock.data(), length);
        for (auto& b : viaBytes) byteKey.xorByte(b);
        EXPECT_EQ(viaBlock, viaBytes);
        EXPECT_EQ(blockKey.position(), byteKey.position());
      }
    }
  }
}

TEST(PasswordKey, TwoFreshKeysRestoreTheData) {
  const std::vector<std::uint8_t> original = randomBytes(1000, 3);
  std::vector<std::uint8_t> data = original;
  PasswordKey encrypt("pw");
  encrypt.xorBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  // Guards against a key that leaves the data unchanged, which would make the round trip below
  // pass trivially.
  EXPECT_NE(data, original);
  PasswordKey decrypt("pw");
  decrypt.xorBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  EXPECT_EQ(data, original);
}

TEST(PasswordKey, NegativeLengthDoesNothing) {
  PasswordKey key("pw");
  std::uint8_t byte = 5;
  // Neither the byte nor the key position may change.
  key.xorBuffer(&byte, -1);
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(key.position(), 0);
}

}  // namespace
}  // namespace vesk
