#include "api/host_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/little_endian.h"
#include "hosts/bmp_host.h"
#include "hosts/tga_host.h"

namespace vesk::api {
namespace {

constexpr std::int64_t kMaxPixelBytes = std::numeric_limits<std::int32_t>::max();

constexpr int kBfSizeOffset = 2;
constexpr int kBfReservedOffset = 6;
constexpr int kBfOffBitsOffset = 10;
constexpr int kBiSizeOffset = 14;
constexpr int kWidthOffset = 18;
constexpr int kHeightOffset = 22;
constexpr int kPlanesOffset = 26;
constexpr int kBitCountOffset = 28;
constexpr int kCompressionOffset = 30;

constexpr int kTgaWidthOffset = 12;
constexpr int kTgaHeightOffset = 14;
constexpr int kTgaDepthOffset = 16;
constexpr int kTgaDescriptorOffset = 17;

// Reads up to `n` bytes; the count that arrived.
std::size_t readSome(std::istream& in, std::uint8_t* dst, std::size_t n) {
  in.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount());
}

// Bytes from the current position to the end, or -1 when the stream cannot
// seek (a pipe). The position is restored.
std::int64_t bytesToEnd(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) {
    in.clear(in.rdstate() & ~std::ios::failbit);
    return -1;
  }
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  in.seekg(start);
  if (end == std::istream::pos_type(-1) || !in) return -1;
  return static_cast<std::int64_t>(end - start);
}

Status shortRead(const std::istream& in) { return in.bad() ? Status::kReadFailed : Status::kHostTruncated; }

// A TGA whose first bytes are not the template may still be a TGA of another
// kind (colour-mapped, grey, run-length encoded): tell that from a file that
// is no TGA at all by its colour map and image type fields.
Status tgaTemplateMismatch(const std::uint8_t* h, std::size_t got) {
  if (got < 3) return Status::kNotAHost;
  const int colourMapType = h[1];
  const int imageType = h[2];
  const bool tgaType =
      imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11;
  return colourMapType <= 1 && tgaType ? Status::kUnsupportedHost : Status::kNotAHost;
}

Status readTga(std::istream& host, std::size_t got, HostImage* image) {
  const std::uint8_t* h = image->header.data();
  const std::size_t compared = std::min<std::size_t>(got, kTgaTemplateSize);
  if (got == 0 || std::memcmp(h, kTgaHeaderTemplate, compared) != 0) return tgaTemplateMismatch(h, got);
  if (got < static_cast<std::size_t>(kTgaHeaderSize)) return shortRead(host);
  const int depth = h[kTgaDepthOffset];
  const int descriptor = h[kTgaDescriptorOffset];
  const int attributeBits = descriptor & 0x0F;
  // Origin and interleaving flags (upper four bits) must be 0, and the
  // attribute bits must match the depth.
  const bool accepted =
      (descriptor >> 4) == 0 && ((depth == 16 && attributeBits == 1) || (depth == 24 && attributeBits == 0) ||
                                 (depth == 32 && attributeBits == 8));
  if (!accepted) return Status::kUnsupportedHost;
  HostInfo& info = image->info;
  info.format = ImageFormat::kTga;
  info.bitsPerPixel = depth;
  info.width = decodeFixed16(h + kTgaWidthOffset);
  info.height = decodeFixed16(h + kTgaHeightOffset);
  info.pixelBytes = depth / 8 * info.width * info.height;
  info.paddingBytesPerRow = 0;
  return Status::kOk;
}

// `realSize` is the file's length when known, -1 otherwise.
Status readBmp(std::istream& host, std::size_t got, std::int64_t realSize, HostImage* image) {
  std::uint8_t* h = image->header.data();
  got += readSome(host, h + got, kBmpHeaderSize - got);
  if (got < static_cast<std::size_t>(kBmpHeaderSize)) return shortRead(host);
  const std::int64_t sizeField = decodeFixed32(h + kBfSizeOffset);
  if (realSize >= 0 && sizeField > realSize) return Status::kHostTruncated;
  // Pixels right after the 40-byte information header: no colour table, no
  // bit masks, no larger header.
  if ((realSize >= 0 && sizeField != realSize) || decodeFixed32(h + kBfReservedOffset) != 0 ||
      decodeFixed32(h + kBfOffBitsOffset) != kBmpHeaderSize || decodeFixed32(h + kBiSizeOffset) != kBmpInfoHeaderSize)
    return Status::kUnsupportedHost;
  const int bitCount = decodeFixed16(h + kBitCountOffset);
  const auto width = static_cast<std::int32_t>(decodeFixed32(h + kWidthOffset));
  const auto height = static_cast<std::int32_t>(decodeFixed32(h + kHeightOffset));
  if (decodeFixed16(h + kPlanesOffset) != 1 || decodeFixed32(h + kCompressionOffset) != 0 ||
      (bitCount != 16 && bitCount != 24 && bitCount != 32) || width < 0 || height < 0)
    return Status::kUnsupportedHost;
  HostInfo& info = image->info;
  info.format = ImageFormat::kBmp;
  info.bitsPerPixel = bitCount;
  info.width = width;
  info.height = height;
  const std::int64_t rowBytes = static_cast<std::int64_t>(bitCount / 8) * width;
  const std::int64_t paddedRow = (rowBytes + 3) / 4 * 4;
  info.paddingBytesPerRow = paddedRow - rowBytes;
  info.pixelBytes = paddedRow * height;
  return Status::kOk;
}

}  // namespace

Status readHostImage(std::istream& host, HostImage* image) {
  if (!host.good()) return Status::kReadFailed;
  const std::int64_t realSize = bytesToEnd(host);
  if (!host.good()) return Status::kReadFailed;
  image->header.assign(kBmpHeaderSize, 0);
  const std::size_t got = readSome(host, image->header.data(), kTgaHeaderSize);
  if (host.bad()) return Status::kReadFailed;
  const bool bmp = got >= 2 && image->header[0] == 'B' && image->header[1] == 'M';
  const Status status = bmp ? readBmp(host, got, realSize, image) : readTga(host, got, image);
  if (status != Status::kOk) return status;
  image->header.resize(bmp ? kBmpHeaderSize : kTgaHeaderSize);
  if (image->info.pixelBytes > kMaxPixelBytes) return Status::kHostTooLarge;
  const auto headerBytes = static_cast<std::int64_t>(image->header.size());
  if (realSize >= 0 && image->info.pixelBytes > realSize - headerBytes) return Status::kHostTruncated;
  return Status::kOk;
}

int hostBytesPerDataByte(const HostInfo& info, int bitsPerByte) {
  if (bitsPerByte != 1 && bitsPerByte != 2 && bitsPerByte != 4) return 0;
  if (info.bitsPerPixel != 16) return 8 / bitsPerByte;
  // 16-bit pixels carry 8 bits in three pixels (1 per colour) or in two.
  if (bitsPerByte == 1) return 6;
  return bitsPerByte == 2 ? 4 : 0;
}

std::vector<std::uint8_t> outputHeader(const HostImage& image) {
  std::vector<std::uint8_t> header = image.header;
  if (image.info.format == ImageFormat::kBmp) {
    encodeFixed32(header.data() + kBfSizeOffset, static_cast<std::uint32_t>(kBmpHeaderSize + image.info.pixelBytes));
  }
  return header;
}

}  // namespace vesk::api
