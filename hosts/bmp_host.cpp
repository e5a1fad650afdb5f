#include "hosts/bmp_host.h"

#include <cstdint>
#include <limits>

#include "common/console.h"
#include "common/little_endian.h"
#include "hosts/host_run.h"

namespace vesk {
namespace {

constexpr int kBfSizeOffset = 2;
constexpr int kWidthOffset = 18;
constexpr int kHeightOffset = 22;
constexpr int kPlanesOffset = 26;
constexpr int kBitCountOffset = 28;
constexpr int kCompressionOffset = 30;

void bmpHeaderTemplate(std::int64_t fileSize, std::uint8_t* out) {
  out[0] = 'B';
  out[1] = 'M';
  encodeFixed32(out + kBfSizeOffset, static_cast<std::uint32_t>(fileSize));
  encodeFixed32(out + 6, 0);
  encodeFixed32(out + 10, kBmpHeaderSize);
  encodeFixed32(out + 14, kBmpInfoHeaderSize);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Rows of (bitCount / 8) * width bytes, rounded up to a multiple of 4, times
// height. Computed in 64 bits; a product that does not fit even there is
// returned as the largest value, which the caller refuses.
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

bool checkBmpHeader(InputFile& host, const std::string& hostName, std::int64_t hostSize, HostSide side,
                    HostHeader* header) {
  header->bytes.assign(kBmpHeaderSize, 0);
  const std::size_t got = host.read(header->bytes.data(), kBmpHeaderSize);
  std::uint8_t expected[kBmpTemplateSize];
  bmpHeaderTemplate(hostSize, expected);
  if (!matchesTemplate(*header, got, expected, kBmpTemplateSize, hostName)) return false;
  if (got < static_cast<std::size_t>(kBmpHeaderSize)) {
    reportEndsInsideHeader(hostName);
    return false;
  }
  const std::uint8_t* h = header->bytes.data();
  const unsigned planes = decodeFixed16(h + kPlanesOffset);
  if (planes != 1) {
    console().line("Bitmaps with more than 1 plane are not supported.");
    if (side == HostSide::kRetrieve) console().line(std::to_string(planes));
    return false;
  }
  const unsigned bitCount = decodeFixed16(h + kBitCountOffset);
  if (bitCount < 16) {
    console().line("Color depth ought to be at least 16!");
    return false;
  }
  if (decodeFixed32(h + kCompressionOffset) != 0) {
    console().line("Compressed bitmaps are not supported!");
    return false;
  }
  header->sixteenBit = bitCount == 16;
  header->pixelByteCount =
      bmpPixelByteCount(static_cast<int>(bitCount), static_cast<std::int32_t>(decodeFixed32(h + kWidthOffset)),
                        static_cast<std::int32_t>(decodeFixed32(h + kHeightOffset)));
  return true;
}

void bmpOutputHeader(HostHeader* header) {
  // The output ends with its pixel area, so its size field says exactly that.
  encodeFixed32(header->bytes.data() + kBfSizeOffset,
                static_cast<std::uint32_t>(kBmpHeaderSize + header->pixelByteCount));
}

const HostFormat kBmpFormat = {
    "You are now running the Zivizez BMP function of VESK.",
    "You are now running the Zivizez BMP Retrieve function of VESK.",
    "output.bmp",
    "Input BMP file was checked and approved.\nBeginning to retrieve data.",
    " bytes!",
    checkBmpHeader,
    bmpOutputHeader,
};

}  // namespace

int bmphide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kBmpFormat, argc, argv, options);
}

int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kBmpFormat, argc, argv, options);
}

}  // namespace vesk
