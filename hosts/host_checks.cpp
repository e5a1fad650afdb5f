/*
 * Checks a host's header bytes against its format and works out the size of the pixel area it
 * announces. Each format check first compares the leading template bytes, then requires the whole
 * header, then tests the format's own fields, stopping at the first failure with its verdict. Only
 * an accepted check carries sixteenBit and pixelByteCount, which the caller passes to
 * checkPixelArea with the bytes held after the header.
 */
#include "hosts/host_checks.h"

#include <limits>

#include "common/little_endian.h"
#include "hosts/image_headers.h"

namespace vesk {
namespace {

constexpr std::int64_t kMaxPixelBytes = std::numeric_limits<std::int32_t>::max();

// Rounds towards negative infinity, where C++ division truncates towards zero: -7 / 4 gives -1
// with remainder -3, and the signs differ, so the result is -2.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool matchesTemplate(const std::uint8_t* header, std::size_t got, const std::uint8_t* expected, int count,
                     HeaderCheck* check) {
  for (int i = 0; i < count; ++i) {
    const int found = static_cast<std::size_t>(i) < got ? static_cast<std::int8_t>(header[i]) : -1;
    const int wanted = static_cast<std::int8_t>(expected[i]);
    if (found != wanted) {
      check->verdict = HeaderVerdict::kTemplateMismatch;
      check->offset = i;
      check->found = found;
      check->expected = wanted;
      return false;
    }
  }
  return true;
}

PixelAreaVerdict checkPixelArea(std::int64_t pixelByteCount, std::int64_t heldBytes) {
  // A negative count within the limit is never above a non-negative heldBytes, so it comes out
  // kUsable.
  if (pixelByteCount > kMaxPixelBytes || pixelByteCount < -kMaxPixelBytes) return PixelAreaVerdict::kBeyondLimit;
  if (pixelByteCount > heldBytes) return PixelAreaVerdict::kNotHeld;
  return PixelAreaVerdict::kUsable;
}

HeaderCheck checkTgaHeader(const std::uint8_t* header, std::size_t got) {
  HeaderCheck check;
  if (!matchesTemplate(header, got, kTgaHeaderTemplate, kTgaTemplateSize, &check)) return check;
  if (got < static_cast<std::size_t>(kTgaHeaderSize)) {
    check.verdict = HeaderVerdict::kEndsInsideHeader;
    return check;
  }
  const int depth = static_cast<std::int8_t>(header[kTgaPixelDepth.offset]);  // 128..255 count as negative
  // Only 16 to 127 pass here; the descriptor test below narrows that to 16, 24 and 32.
  if (depth < 16) {
    check.verdict = HeaderVerdict::kDepthTooLow;
    return check;
  }
  // Upper four bits: origin and interleaving, all 0. Lower four: the
  // attribute bits, which must match the depth.
  const int descriptor = header[kTgaImageDescriptor.offset];
  const int attributeBits = descriptor & 0x0F;
  const bool accepted =
      (descriptor >> 4) == 0 && ((depth == 16 && attributeBits == 1) || (depth == 24 && attributeBits == 0) ||
                                 (depth == 32 && attributeBits == 8));
  if (!accepted) {
    check.verdict = HeaderVerdict::kBadDescriptor;
    return check;
  }
  check.sixteenBit = depth == 16;
  // TGA rows carry no padding, so the area is bytes per pixel times width times height.
  check.pixelByteCount = static_cast<std::int64_t>(depth / 8) * decodeFixed16(header + kTgaWidth.offset) *
                         static_cast<std::int64_t>(decodeFixed16(header + kTgaHeight.offset));
  return check;
}

std::int64_t bmpPixelByteCount(int bitCount, std::int32_t width, std::int32_t height) {
  const std::int64_t rowBytes = static_cast<std::int64_t>(bitCount / 8) * width;
  // With 24 bits, width 3 gives 9 bytes, padded to 12; width -3 gives -9, and floorDiv(-6, 4) * 4
  // is -8.
  const std::int64_t paddedRow = floorDiv(rowBytes + 3, 4) * 4;
  if (paddedRow == 0 || height == 0) return 0;
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  const std::int64_t rowMagnitude = paddedRow < 0 ? -paddedRow : paddedRow;
  const std::int64_t heightMagnitude = height < 0 ? -static_cast<std::int64_t>(height) : height;
  // The product would pass the 64-bit range, so the largest value is returned whatever the signs,
  // and checkPixelArea then calls it kBeyondLimit.
  if (heightMagnitude > limit / rowMagnitude) return limit;
  return paddedRow * height;
}

HeaderCheck checkBmpHeader(const std::uint8_t* header, std::size_t got, std::int64_t hostSize) {
  HeaderCheck check;
  std::uint8_t expected[kBmpTemplateSize];
  // The template carries the host's real size, so a bfSize that differs from the file length fails
  // at one of offsets 2 to 5.
  encodeBmpTemplate(expected, static_cast<std::uint32_t>(hostSize));
  if (!matchesTemplate(header, got, expected, kBmpTemplateSize, &check)) return check;
  if (got < static_cast<std::size_t>(kBmpHeaderSize)) {
    check.verdict = HeaderVerdict::kEndsInsideHeader;
    return check;
  }
  check.planes = decodeFixed16(header + kBmpPlanes.offset);
  if (check.planes != 1) {
    check.verdict = HeaderVerdict::kTooManyPlanes;
    return check;
  }
  const unsigned bitCount = decodeFixed16(header + kBmpBitCount.offset);
  if (bitCount < 16) {
    check.verdict = HeaderVerdict::kDepthTooLow;
    return check;
  }
  if (decodeFixed32(header + kBmpCompression.offset) != 0) {
    check.verdict = HeaderVerdict::kCompressed;
    return check;
  }
  check.sixteenBit = bitCount == 16;
  check.pixelByteCount =
      bmpPixelByteCount(static_cast<int>(bitCount), static_cast<std::int32_t>(decodeFixed32(header + kBmpWidth.offset)),
                        static_cast<std::int32_t>(decodeFixed32(header + kBmpHeight.offset)));
  return check;
}

void bmpOutputHeader(std::uint8_t* header, std::int64_t pixelByteCount) {
  // Only the size field changes, so a 12-byte pixel area gives 66; the other header bytes are left
  // untouched.
  encodeFixed32(header + kBmpFileSize.offset, static_cast<std::uint32_t>(kBmpHeaderSize + pixelByteCount));
}

}  // namespace vesk
