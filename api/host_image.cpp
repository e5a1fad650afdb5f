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

void describe(const std::uint8_t* h, bool bmp, const HeaderCheck& check, HostInfo* info) {
  info->format = bmp ? ImageFormat::kBmp : ImageFormat::kTga;
  info->pixelBytes = check.pixelByteCount;
  if (bmp) {
    info->bitsPerPixel = decodeFixed16(h + kBmpBitCount.offset);
    info->width = static_cast<std::int32_t>(decodeFixed32(h + kBmpWidth.offset));
    info->height = static_cast<std::int32_t>(decodeFixed32(h + kBmpHeight.offset));
    const std::int64_t rowBytes = info->bitsPerPixel / 8 * info->width;
    info->paddingBytesPerRow = (rowBytes + 3) / 4 * 4 - rowBytes;
  } else {
    info->bitsPerPixel = h[kTgaPixelDepth.offset];
    info->width = decodeFixed16(h + kTgaWidth.offset);
    info->height = decodeFixed16(h + kTgaHeight.offset);
    info->paddingBytesPerRow = 0;
  }
}

}  // namespace

Status readHostImage(std::istream& host, HostImage* image) {
  if (!host.good()) return Status::kReadFailed;
  const std::int64_t realSize = bytesToEnd(host);
  if (!host.good()) return Status::kReadFailed;
  image->header.assign(kBmpHeaderSize, 0);
  std::uint8_t* h = image->header.data();
  std::size_t got = readSome(host, h, kTgaHeaderSize);
  const bool bmp = got >= 2 && h[0] == 'B' && h[1] == 'M';
  if (bmp) got += readSome(host, h + got, kBmpHeaderSize - got);
  if (host.bad()) return Status::kReadFailed;
  // The same checks as the vesk program's. A stream that cannot tell its
  // length is taken to be as long as a BMP's size field says; its pixel area
  // is then checked while it is read.
  const std::int64_t assumedSize =
      realSize >= 0 ? realSize : (got >= 6 ? static_cast<std::int64_t>(decodeFixed32(h + kBmpFileSize.offset)) : 0);
  const HeaderCheck check = bmp ? checkBmpHeader(h, got, assumedSize) : checkTgaHeader(h, got);
  if (Status s = verdictStatus(check, bmp, h, got, assumedSize); s != Status::kOk) {
    return got == 0 ? Status::kNotAHost : s;
  }
  image->header.resize(bmp ? kBmpHeaderSize : kTgaHeaderSize);
  describe(h, bmp, check, &image->info);
  // Narrower than the program: only the usual depths, and BMP rows stored
  // bottom-up with a positive width (a top-down BMP would carry its data in
  // another row order than any other reader expects).
  const int depth = image->info.bitsPerPixel;
  if ((depth != 16 && depth != 24 && depth != 32) || image->info.width < 0 || image->info.height < 0) {
    return Status::kUnsupportedHost;
  }
  const auto headerBytes = static_cast<std::int64_t>(image->header.size());
  const std::int64_t held = realSize >= 0 ? realSize - headerBytes : INT64_MAX;
  switch (checkPixelArea(check.pixelByteCount, held)) {
    case PixelAreaVerdict::kUsable:
      return Status::kOk;
    case PixelAreaVerdict::kBeyondLimit:
      return Status::kHostTooLarge;
    case PixelAreaVerdict::kNotHeld:
      return Status::kHostTruncated;
  }
  return Status::kOk;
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
