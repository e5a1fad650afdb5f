#include "api/host_image.h"

#include <cstring>

#include "api/stream_bytes.h"
#include "common/little_endian.h"
#include "hosts/host_checks.h"
#include "hosts/image_headers.h"

namespace vesk::api {
namespace {

// A file that differs from the TGA template may still be a TGA of another
// kind (colour-mapped, grey, run-length encoded): tell that from a file that
// is no TGA at all by its colour map and image type fields.
Status tgaMismatch(const std::uint8_t* h, std::size_t got) {
  if (got <= static_cast<std::size_t>(kTgaImageType.offset)) return Status::kNotAHost;
  const int colourMapType = h[kTgaColourMapType.offset];
  const int imageType = h[kTgaImageType.offset];
  const bool tgaType =
      imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11;
  return colourMapType <= 1 && tgaType ? Status::kUnsupportedHost : Status::kNotAHost;
}

// A BMP that differs from the template: its size field (when the stream's
// length is known) or another kind of header (colour table, bit masks, a
// larger information header).
Status bmpMismatch(const HeaderCheck& check, const std::uint8_t* h, std::int64_t realSize) {
  if (check.offset < 2) return Status::kNotAHost;  // no "BM" signature
  if (check.offset >= kBmpFileSize.offset && check.offset < kBmpFileSize.end() &&
      decodeFixed32(h + kBmpFileSize.offset) > realSize) {
    return Status::kHostTruncated;
  }
  return Status::kUnsupportedHost;
}

Status verdictStatus(const HeaderCheck& check, bool bmp, const std::uint8_t* h, std::size_t got,
                     std::int64_t realSize) {
  switch (check.verdict) {
    case HeaderVerdict::kAccepted:
      return Status::kOk;
    case HeaderVerdict::kTemplateMismatch:
      return bmp ? bmpMismatch(check, h, realSize) : tgaMismatch(h, got);
    case HeaderVerdict::kEndsInsideHeader:
      return Status::kHostTruncated;
    case HeaderVerdict::kDepthTooLow:
    case HeaderVerdict::kBadDescriptor:
    case HeaderVerdict::kTooManyPlanes:
    case HeaderVerdict::kCompressed:
      return Status::kUnsupportedHost;
  }
  return Status::kUnsupportedHost;
}

HostProblem problemOf(HeaderVerdict verdict) {
  switch (verdict) {
    case HeaderVerdict::kAccepted:
      return HostProblem::kNone;
    case HeaderVerdict::kTemplateMismatch:
      return HostProblem::kHeaderMismatch;
    case HeaderVerdict::kEndsInsideHeader:
      return HostProblem::kEndsInsideHeader;
    case HeaderVerdict::kDepthTooLow:
      return HostProblem::kDepthTooLow;
    case HeaderVerdict::kBadDescriptor:
      return HostProblem::kBadDescriptor;
    case HeaderVerdict::kTooManyPlanes:
      return HostProblem::kTooManyPlanes;
    case HeaderVerdict::kCompressed:
      return HostProblem::kCompressed;
  }
  return HostProblem::kNone;
}

void describe(const std::uint8_t* h, bool bmp, const HeaderCheck& check, HostInfo* info) {
  info->format = bmp ? ImageFormat::kBmp : ImageFormat::kTga;
  info->pixelBytes = check.pixelByteCount;
  if (bmp) {
    info->bitsPerPixel = decodeFixed16(h + kBmpBitCount.offset);
    info->width = static_cast<std::int32_t>(decodeFixed32(h + kBmpWidth.offset));
    info->height = static_cast<std::int32_t>(decodeFixed32(h + kBmpHeight.offset));
    // Rows are rounded up to a multiple of 4 bytes, as the pixel area is.
    const std::int64_t rowBytes = info->bitsPerPixel / 8 * info->width;
    info->paddingBytesPerRow =
        bmpPixelByteCount(info->bitsPerPixel, static_cast<std::int32_t>(info->width), 1) - rowBytes;
  } else {
    info->bitsPerPixel = h[kTgaPixelDepth.offset];
    info->width = decodeFixed16(h + kTgaWidth.offset);
    info->height = decodeFixed16(h + kTgaHeight.offset);
    info->paddingBytesPerRow = 0;
  }
}

// Reads the header from `host` into image->header and checks it as the
// format requires; `got` receives the bytes read.
HeaderCheck readHeader(std::istream& host, std::int64_t realSize, std::optional<ImageFormat> only, HostImage* image,
                       std::size_t* got, bool* bmp) {
  image->header.assign(kBmpHeaderSize, 0);
  std::uint8_t* h = image->header.data();
  *got = readSome(host, h, kTgaHeaderSize);
  *bmp = only ? *only == ImageFormat::kBmp : *got >= 2 && h[0] == 'B' && h[1] == 'M';
  if (*bmp) *got += readSome(host, h + *got, kBmpHeaderSize - *got);
  // A stream that cannot tell its length is taken to be as long as a BMP's
  // size field says; its pixel area is then checked while it is read.
  const std::int64_t assumedSize =
      realSize >= 0 ? realSize : (*got >= 6 ? static_cast<std::int64_t>(decodeFixed32(h + kBmpFileSize.offset)) : 0);
  return *bmp ? checkBmpHeader(h, *got, assumedSize) : checkTgaHeader(h, *got);
}

// The pixel area the header announces, against what the file holds.
Status pixelAreaStatus(const HeaderCheck& header, std::int64_t held, HostCheck* check) {
  switch (checkPixelArea(header.pixelByteCount, held < 0 ? INT64_MAX : held)) {
    case PixelAreaVerdict::kBeyondLimit:
      check->problem = HostProblem::kPixelAreaTooLarge;
      return Status::kHostTooLarge;
    case PixelAreaVerdict::kNotHeld:
      check->problem = HostProblem::kPixelAreaNotHeld;
      return Status::kHostTruncated;
    case PixelAreaVerdict::kUsable:
      break;
  }
  // Rows stored top-down (or a negative width) give a negative area: nothing
  // to write into.
  if (header.pixelByteCount < 0) {
    check->problem = HostProblem::kReversedRows;
    return Status::kUnsupportedHost;
  }
  return Status::kOk;
}
}  // namespace

Status readHostImage(std::istream& host, HostImage* image, HostCheck* check, std::optional<ImageFormat> only) {
  *check = HostCheck{};
  if (!host.good()) return Status::kReadFailed;
  const std::int64_t realSize = bytesToEnd(host);
  if (!host.good()) return Status::kReadFailed;
  std::size_t got = 0;
  bool bmp = false;
  const HeaderCheck header = readHeader(host, realSize, only, image, &got, &bmp);
  if (host.bad()) return Status::kReadFailed;
  const std::uint8_t* h = image->header.data();
  check->problem = problemOf(header.verdict);
  check->offset = header.offset;
  check->found = header.found;
  check->expected = header.expected;
  check->planes = header.planes;
  // The same checks as the vesk program's.
  if (Status s = verdictStatus(header, bmp, h, got, realSize); s != Status::kOk) {
    return got == 0 ? Status::kNotAHost : s;
  }
  image->header.resize(bmp ? kBmpHeaderSize : kTgaHeaderSize);
  describe(h, bmp, header, &image->info);
  const auto headerBytes = static_cast<std::int64_t>(image->header.size());
  check->announcedPixelBytes = header.pixelByteCount;
  check->heldPixelBytes = realSize >= 0 ? realSize - headerBytes : -1;
  return pixelAreaStatus(header, check->heldPixelBytes, check);
}

int hostBytesPerDataByte(const HostInfo& info, int bitsPerByte) {
  if (bitsPerByte != 1 && bitsPerByte != 2 && bitsPerByte != 4) return 0;
  if (info.bitsPerPixel != 16) return 8 / bitsPerByte;
  // 16-bit pixels carry a data byte in three pixels (one bit per colour) or
  // in two; 4 bits per colour do not fit 5-bit colours.
  if (bitsPerByte == 1) return 6;
  return bitsPerByte == 2 ? 4 : 0;
}

std::vector<std::uint8_t> outputHeader(const HostImage& image) {
  std::vector<std::uint8_t> header = image.header;
  if (image.info.format == ImageFormat::kBmp) {
    bmpOutputHeader(header.data(), image.info.pixelBytes);
  }
  return header;
}

}  // namespace vesk::api
