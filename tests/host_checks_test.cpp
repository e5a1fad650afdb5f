// The header checks of the TGA and BMP hosts and the pixel-area check of the
// host run, on header bytes held in memory: one row per guard.
#include "hosts/host_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/bmp_host.h"
#include "hosts/image_headers.h"
#include "hosts/tga_host.h"

namespace vesk::testing {
namespace {

// The default 3 x 2 image keeps the expected pixel byte count small, at depth/8 times 6. The casts
// narrow each value into its header field, so depths like 128 or 255 fit the single depth byte.
std::vector<std::uint8_t> tgaHeader(int depth, int descriptor, int width = 3, int height = 2) {
  std::vector<std::uint8_t> h(kTgaHeaderSize);
  encodeTgaHeader(h.data(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                  static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(descriptor));
  return h;
}

// Among the rows, each accepted depth pairs with exactly one descriptor: 16 with 1, 24 with 0 and
// 32 with 8. Every other descriptor tried, including 0x28 and 0x18 at 32 bits, is refused. Depths
// 128 and 255 are reported as too low, alongside 0, 8 and 15. Depths 17, 40 and 127 get past the
// depth check and fail on the descriptor.
TEST(TgaHost, DepthAndDescriptorPairs) {
  const struct {
    int depth;
    int descriptor;
    HeaderVerdict verdict;
  } rows[] = {
      {16, 1, HeaderVerdict::kAccepted},         {24, 0, HeaderVerdict::kAccepted},
      {32, 8, HeaderVerdict::kAccepted},         {32, 0, HeaderVerdict::kBadDescriptor},
      {32, 7, HeaderVerdict::kBadDescriptor},    {32, 9, HeaderVerdict::kBadDescriptor},
      {32, 1, HeaderVerdict::kBadDescriptor},    {32, 0x28, HeaderVerdict::kBadDescriptor},
      {32, 0x18, HeaderVerdict::kBadDescriptor}, {24, 8, HeaderVerdict::kBadDescriptor},
      {24, 1, HeaderVerdict::kBadDescriptor},    {24, 0x20, HeaderVerdict::kBadDescriptor},
      {16, 0, HeaderVerdict::kBadDescriptor},    {16, 8, HeaderVerdict::kBadDescriptor},
      {16, 0x11, HeaderVerdict::kBadDescriptor}, {17, 0, HeaderVerdict::kBadDescriptor},
      {40, 8, HeaderVerdict::kBadDescriptor},    {15, 1, HeaderVerdict::kDepthTooLow},
      {8, 0, HeaderVerdict::kDepthTooLow},       {0, 0, HeaderVerdict::kDepthTooLow},
      {128, 8, HeaderVerdict::kDepthTooLow},     {255, 8, HeaderVerdict::kDepthTooLow},
      {127, 0, HeaderVerdict::kBadDescriptor},
  };
  for (const auto& row : rows) {
    const std::vector<std::uint8_t> h = tgaHeader(row.depth, row.descriptor);
    const HeaderCheck check = checkTgaHeader(h.data(), h.size());
    EXPECT_EQ(check.verdict, row.verdict) << row.depth << " bits, descriptor " << row.descriptor;
    // In accepted rows, sixteenBit is set only at depth 16, and pixelByteCount is bytes per pixel
    // times 3 x 2; at 24 bits, for example, that is 3 * 6 = 18.
    if (row.verdict == HeaderVerdict::kAccepted) {
      EXPECT_EQ(check.sixteenBit, row.depth == 16);
      EXPECT_EQ(check.pixelByteCount, row.depth / 8 * 3 * 2);
    }
  }
}

TEST(TgaHost, TemplateShortHeaderAndLargestPixelArea) {
  std::vector<std::uint8_t> h = tgaHeader(24, 0);
  // Image type 10 replaces the 2 that the template holds at offset 2, so the mismatch reports that
  // offset together with the found and expected bytes.
  h[kTgaImageType.offset] = 10;  // run-length encoded
  HeaderCheck check = checkTgaHeader(h.data(), h.size());
  EXPECT_EQ(check.verdict, HeaderVerdict::kTemplateMismatch);
  EXPECT_EQ(check.offset, 2);
  EXPECT_EQ(check.found, 10);
  EXPECT_EQ(check.expected, 2);

  h = tgaHeader(24, 0);
  // The 0xFF written at offset 11 is reported as found -1, because template comparison reads bytes
  // as signed.
  h[kTgaYOrigin.offset + 1] = 0xFF;
  check = checkTgaHeader(h.data(), h.size());
  EXPECT_EQ(check.offset, 11);
  EXPECT_EQ(check.found, -1);

  // The header is cut at every length. Below the template size, the first missing offset is
  // reported as a mismatch with found -1, down to length 0 at offset 0. From the template size up
  // to the full header, the verdict is kEndsInsideHeader.
  for (std::size_t got = 0; got < static_cast<std::size_t>(kTgaHeaderSize); ++got) {
    check = checkTgaHeader(tgaHeader(24, 0).data(), got);
    if (got < static_cast<std::size_t>(kTgaTemplateSize)) {
      EXPECT_EQ(check.verdict, HeaderVerdict::kTemplateMismatch) << got;
      EXPECT_EQ(check.offset, static_cast<int>(got)) << got;
      EXPECT_EQ(check.found, -1) << got;
    } else {
      EXPECT_EQ(check.verdict, HeaderVerdict::kEndsInsideHeader) << got;
    }
  }
  // Width and height are unsigned: 65535 x 65535 at 32 bits.
  const std::vector<std::uint8_t> big = tgaHeader(32, 8, 65535, 65535);
  // 4 * 65535 * 65535 is about 17.2 billion, which is beyond 32 bits, so the count must be
  // computed in 64 bits; 4LL makes the expected value 64-bit as well.
  EXPECT_EQ(checkTgaHeader(big.data(), big.size()).pixelByteCount, 4LL * 65535 * 65535);
}

std::vector<std::uint8_t> bmpHeader(const BmpHeaderFields& fields) {
  std::vector<std::uint8_t> h(kBmpHeaderSize);
  encodeBmpHeader(h.data(), fields);
  return h;
}

// Each row is width times bytes per pixel, rounded up towards positive infinity to a multiple of
// 4, then multiplied by height, with signs carried through. For example, 101 pixels at 24 bits is
// 303 bytes, rounded to 304, times 100 gives 30400, and 3 pixels at 16 bits is 6 bytes, rounded to
// 8. In the last row the product exceeds the int64 range and is expected to clamp to INT64_MAX.
TEST(BmpHost, PixelByteCountRoundsRowsUpTowardsPositiveInfinity) {
  const struct {
    int bitCount;
    std::int32_t width;
    std::int32_t height;
    std::int64_t expected;
  } rows[] = {
      {24, 3, 2, 24},  // rows of 9 bytes padded to 12
      {24, 101, 100, 30400},
      {32, 5, 1, 20},
      {16, 3, 1, 8},
      {24, 3, -2, -24},  // top-down
      {24, -3, 1, -8},   // -9 rounded up is -8, not -12 and not -4
      {24, -3, -2, 16},
      {24, -1, 1, 0},   // -3 rounded up is 0
      {24, -2, 1, -4},  // -6 rounded up is -4
      {16, -2, 1, -4},
      {24, 0, 5, 0},
      {24, 5, 0, 0},
      {32, 0x7FFFFFFF, 1 << 20, 4LL * 0x7FFFFFFF * (1 << 20)},  // exact in 64 bits
      {255, 0x7FFFFFFF, 0x7FFFFFFF, INT64_MAX},                 // beyond 64 bits
  };
  for (const auto& row : rows) {
    EXPECT_EQ(bmpPixelByteCount(row.bitCount, row.width, row.height), row.expected)
        << row.bitCount << " bits, " << row.width << " x " << row.height;
  }
}

TEST(BmpHost, HeaderChecks) {
  BmpHeaderFields good;
  good.fileSize = 54 + 24;
  good.width = 3;
  good.height = 2;
  const std::vector<std::uint8_t> h = bmpHeader(good);
  HeaderCheck check = checkBmpHeader(h.data(), h.size(), 78);
  EXPECT_EQ(check.verdict, HeaderVerdict::kAccepted);
  EXPECT_EQ(check.pixelByteCount, 24);
  EXPECT_FALSE(check.sixteenBit);

  // The size in the header must be the real size: a host that shrank is
  // refused at the first size byte that differs.
  check = checkBmpHeader(h.data(), h.size(), 77);
  EXPECT_EQ(check.verdict, HeaderVerdict::kTemplateMismatch);
  EXPECT_EQ(check.offset, kBmpFileSize.offset);
  EXPECT_EQ(check.found, 78);
  EXPECT_EQ(check.expected, 77);

  // Each row changes the good header and nothing else. Any plane count other than 1 that is tried,
  // 0 included, gives kTooManyPlanes. The "planes before depth" row breaks both fields at once and
  // shows that planes are checked first. 16 bits is accepted, and compression 3 is refused as
  // compressed.
  const struct {
    std::string label;
    void (*change)(BmpHeaderFields&);
    HeaderVerdict verdict;
  } rows[] = {
      {"planes 0", [](BmpHeaderFields& f) { f.planes = 0; }, HeaderVerdict::kTooManyPlanes},
      {"planes 2", [](BmpHeaderFields& f) { f.planes = 2; }, HeaderVerdict::kTooManyPlanes},
      {"15 bits", [](BmpHeaderFields& f) { f.bitCount = 15; }, HeaderVerdict::kDepthTooLow},
      {"8 bits", [](BmpHeaderFields& f) { f.bitCount = 8; }, HeaderVerdict::kDepthTooLow},
      {"16 bits", [](BmpHeaderFields& f) { f.bitCount = 16; }, HeaderVerdict::kAccepted},
      {"bit fields", [](BmpHeaderFields& f) { f.compression = 3; }, HeaderVerdict::kCompressed},
      {"planes before depth", [](BmpHeaderFields& f) { f.planes = 3, f.bitCount = 1; }, HeaderVerdict::kTooManyPlanes},
  };
  for (const auto& row : rows) {
    BmpHeaderFields fields = good;
    row.change(fields);
    const std::vector<std::uint8_t> changed = bmpHeader(fields);
    check = checkBmpHeader(changed.data(), changed.size(), 78);
    EXPECT_EQ(check.verdict, row.verdict) << row.label;
    // On a plane refusal the check also carries the plane count read from the header.
    if (row.verdict == HeaderVerdict::kTooManyPlanes) {
      EXPECT_EQ(check.planes, fields.planes) << row.label;
    }
  }
  // From the template size up to the full header, a truncated BMP header gives kEndsInsideHeader,
  // just as the TGA header does.
  for (std::size_t got = kBmpTemplateSize; got < static_cast<std::size_t>(kBmpHeaderSize); ++got) {
    EXPECT_EQ(checkBmpHeader(h.data(), got, 78).verdict, HeaderVerdict::kEndsInsideHeader) << got;
  }
}

// Counts from -2147483647 to 2147483647 are usable when they are held. Anything beyond either end
// is kBeyondLimit, whatever is held, so -2147483648 is refused although it fits in 32 bits. A
// positive count above held gives kNotHeld, for example 101 against 100.
TEST(HostRun, PixelAreaWithinBothBoundsAndHeldByTheFile) {
  const std::int64_t max = 2147483647;
  const struct {
    std::int64_t pixelByteCount;
    std::int64_t held;
    PixelAreaVerdict verdict;
  } rows[] = {
      {0, 0, PixelAreaVerdict::kUsable},
      {100, 100, PixelAreaVerdict::kUsable},
      {101, 100, PixelAreaVerdict::kNotHeld},
      {max, max, PixelAreaVerdict::kUsable},
      {max + 1, max + 1, PixelAreaVerdict::kBeyondLimit},
      {-max, 0, PixelAreaVerdict::kUsable},  // top-down: the hide run reports it as too small
      {-max - 1, 0, PixelAreaVerdict::kBeyondLimit},
      {INT64_MIN, 0, PixelAreaVerdict::kBeyondLimit},
      {INT64_MAX, INT64_MAX, PixelAreaVerdict::kBeyondLimit},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(checkPixelArea(row.pixelByteCount, row.held), row.verdict) << row.pixelByteCount << " of " << row.held;
  }
}

// Both sides are compared as signed bytes. A found 0x81 reads as -127 against a template 0x80 read
// as -128, and a found 0 reads against a template 0xFF read as -1. With got 0 the first byte is
// already missing, so it reads -1 against 0x42, which is 66.
TEST(HostRun, TemplateComparisonTakesBytesAsSigned) {
  const std::uint8_t expected[] = {0x42, 0x80, 0xFF};
  const struct {
    std::vector<std::uint8_t> header;
    std::size_t got;
    bool matches;
    int offset;
    int found;
    int wanted;
  } rows[] = {
      {{0x42, 0x80, 0xFF}, 3, true, 0, 0, 0},
      {{0x42, 0x81, 0xFF}, 3, false, 1, -127, -128},
      {{0x42, 0x80, 0x00}, 3, false, 2, 0, -1},
      // A missing byte counts as -1, which equals a template byte 0xFF.
      {{0x42, 0x80, 0x00}, 2, true, 0, 0, 0},
      {{0x00, 0x00, 0x00}, 0, false, 0, -1, 0x42},
  };
  for (const auto& row : rows) {
    HeaderCheck check;
    EXPECT_EQ(matchesTemplate(row.header.data(), row.got, expected, 3, &check), row.matches);
    // The check's fields are compared only for rows that fail to match.
    if (!row.matches) {
      EXPECT_EQ(check.verdict, HeaderVerdict::kTemplateMismatch);
      EXPECT_EQ(check.offset, row.offset);
      EXPECT_EQ(check.found, row.found);
      EXPECT_EQ(check.expected, row.wanted);
    }
  }
}

}  // namespace
}  // namespace vesk::testing
