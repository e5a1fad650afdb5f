#include "hosts/bmp_host.h"

#include <limits>

#include "common/little_endian.h"
#include "hosts/image_headers.h"

namespace vesk {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void bmpOutputHeader(std::uint8_t* header, std::int64_t pixelByteCount) {
  // The output ends with its pixel area, so its size field says exactly that.
  encodeFixed32(header + kBmpFileSize.offset, static_cast<std::uint32_t>(kBmpHeaderSize + pixelByteCount));
}

const HostFormat kBmpFormat = {
    "You are now running the Zivizez BMP function of VESK.",
    "You are now running the Zivizez BMP Retrieve function of VESK.",
    "output.bmp",
    "Input BMP file was checked and approved.\nBeginning to retrieve data.",
    " bytes!",
    kBmpHeaderSize,
    checkBmpHeader,
    bmpOutputHeader,
};

}  // namespace

std::int64_t bmpPixelByteCount(int bitCount, std::int32_t width, std::int32_t height) {
  const std::int64_t rowBytes = static_cast<std::int64_t>(bitCount / 8) * width;
  const std::int64_t paddedRow = floorDiv(rowBytes + 3, 4) * 4;
  if (paddedRow == 0 || height == 0) return 0;
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  const std::int64_t rowMagnitude = paddedRow < 0 ? -paddedRow : paddedRow;
  const std::int64_t heightMagnitude = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (heightMagnitude > limit / rowMagnitude) return limit;
  return paddedRow * height;
}

HeaderCheck checkBmpHeader(const std::uint8_t* header, std::size_t got, std::int64_t hostSize) {
  HeaderCheck check;
  std::uint8_t expected[kBmpTemplateSize];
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

int bmphide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kBmpFormat, argc, argv, options);
}

int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kBmpFormat, argc, argv, options);
}

}  // namespace vesk
