// Field offsets and sizes of the TGA and BMP headers, shared by every writer
// and reader of host images (the host functions, the tests, the fuzz targets,
// the sample and benchmark image writers).
//
// Header-only and built on common/little_endian.h alone, so that tools can
// use it without the rest of the program. Each field is {offset, size} and
// starts where the one before it ends; each header size is the sum of its
// fields. Multi-byte fields are little-endian and are read and written byte
// by byte, never through a struct laid over the bytes.
#ifndef VESK_HOSTS_IMAGE_HEADERS_H_
#define VESK_HOSTS_IMAGE_HEADERS_H_

#include <cstdint>

#include "common/little_endian.h"

namespace vesk {

struct HeaderField {
  int offset;
  int size;  // bytes
  constexpr int end() const { return offset + size; }
};

// The field of `size` bytes that follows `previous`.
constexpr HeaderField fieldAfter(HeaderField previous, int size) { return {previous.end(), size}; }

// TGA: 18 bytes. The first 12 form a template that every host must match (no
// image ID, no colour map, image type 2, origin 0,0).
inline constexpr HeaderField kTgaIdLength = {0, 1};
inline constexpr HeaderField kTgaColourMapType = fieldAfter(kTgaIdLength, 1);
inline constexpr HeaderField kTgaImageType = fieldAfter(kTgaColourMapType, 1);
inline constexpr HeaderField kTgaColourMapFirstEntry = fieldAfter(kTgaImageType, 2);
inline constexpr HeaderField kTgaColourMapLength = fieldAfter(kTgaColourMapFirstEntry, 2);
inline constexpr HeaderField kTgaColourMapEntrySize = fieldAfter(kTgaColourMapLength, 1);
inline constexpr HeaderField kTgaXOrigin = fieldAfter(kTgaColourMapEntrySize, 2);
inline constexpr HeaderField kTgaYOrigin = fieldAfter(kTgaXOrigin, 2);
inline constexpr HeaderField kTgaWidth = fieldAfter(kTgaYOrigin, 2);
inline constexpr HeaderField kTgaHeight = fieldAfter(kTgaWidth, 2);
inline constexpr HeaderField kTgaPixelDepth = fieldAfter(kTgaHeight, 1);
inline constexpr HeaderField kTgaImageDescriptor = fieldAfter(kTgaPixelDepth, 1);

inline constexpr int kTgaTemplateSize = kTgaYOrigin.end();
inline constexpr int kTgaHeaderSize = kTgaImageDescriptor.end();
static_assert(kTgaTemplateSize == 12 && kTgaHeaderSize == 18);

inline constexpr std::uint8_t kTgaTrueColourImageType = 2;
inline constexpr std::uint8_t kTgaHeaderTemplate[kTgaTemplateSize] = {
    0, 0, kTgaTrueColourImageType, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Writes a TGA header of an uncompressed true-colour image to dst[0 .. 17].
inline void encodeTgaHeader(std::uint8_t* dst, std::uint16_t width, std::uint16_t height, std::uint8_t pixelDepth,
                            std::uint8_t imageDescriptor) {
  for (int i = 0; i < kTgaTemplateSize; ++i) dst[i] = kTgaHeaderTemplate[i];
  encodeFixed16(dst + kTgaWidth.offset, width);
  encodeFixed16(dst + kTgaHeight.offset, height);
  dst[kTgaPixelDepth.offset] = pixelDepth;
  dst[kTgaImageDescriptor.offset] = imageDescriptor;
}

// BMP: the 14-byte file header, then the 40-byte information header; the
// pixels follow directly (no colour table, no bit masks).
inline constexpr HeaderField kBmpType = {0, 2};  // "BM"
inline constexpr HeaderField kBmpFileSize = fieldAfter(kBmpType, 4);
inline constexpr HeaderField kBmpReserved1 = fieldAfter(kBmpFileSize, 2);
inline constexpr HeaderField kBmpReserved2 = fieldAfter(kBmpReserved1, 2);
inline constexpr HeaderField kBmpPixelOffset = fieldAfter(kBmpReserved2, 4);
inline constexpr HeaderField kBmpInfoSize = fieldAfter(kBmpPixelOffset, 4);
inline constexpr HeaderField kBmpWidth = fieldAfter(kBmpInfoSize, 4);
inline constexpr HeaderField kBmpHeight = fieldAfter(kBmpWidth, 4);
inline constexpr HeaderField kBmpPlanes = fieldAfter(kBmpHeight, 2);
inline constexpr HeaderField kBmpBitCount = fieldAfter(kBmpPlanes, 2);
inline constexpr HeaderField kBmpCompression = fieldAfter(kBmpBitCount, 4);
inline constexpr HeaderField kBmpSizeImage = fieldAfter(kBmpCompression, 4);
inline constexpr HeaderField kBmpXPelsPerMeter = fieldAfter(kBmpSizeImage, 4);
inline constexpr HeaderField kBmpYPelsPerMeter = fieldAfter(kBmpXPelsPerMeter, 4);
inline constexpr HeaderField kBmpClrUsed = fieldAfter(kBmpYPelsPerMeter, 4);
inline constexpr HeaderField kBmpClrImportant = fieldAfter(kBmpClrUsed, 4);

inline constexpr int kBmpFileHeaderSize = kBmpPixelOffset.end();
inline constexpr int kBmpHeaderSize = kBmpClrImportant.end();
inline constexpr int kBmpInfoHeaderSize = kBmpHeaderSize - kBmpFileHeaderSize;
// The leading bytes every host must match: type, size, reserved, offset and
// the information header's size.
inline constexpr int kBmpTemplateSize = kBmpInfoSize.end();
static_assert(kBmpFileHeaderSize == 14 && kBmpInfoHeaderSize == 40 && kBmpHeaderSize == 54 && kBmpTemplateSize == 18);

// The fields of a BMP header that vary; bfOffBits and biSize are always 54
// and 40, the reserved fields 0.
struct BmpHeaderFields {
  std::uint32_t fileSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::uint32_t xPelsPerMeter = 0;
  std::uint32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

// Writes the first kBmpTemplateSize bytes that a host of `fileSize` bytes
// must begin with.
inline void encodeBmpTemplate(std::uint8_t* dst, std::uint32_t fileSize) {
  dst[kBmpType.offset] = 'B';
  dst[kBmpType.offset + 1] = 'M';
  encodeFixed32(dst + kBmpFileSize.offset, fileSize);
  encodeFixed16(dst + kBmpReserved1.offset, 0);
  encodeFixed16(dst + kBmpReserved2.offset, 0);
  encodeFixed32(dst + kBmpPixelOffset.offset, kBmpHeaderSize);
  encodeFixed32(dst + kBmpInfoSize.offset, kBmpInfoHeaderSize);
}

// Writes a whole BMP header to dst[0 .. 53].
inline void encodeBmpHeader(std::uint8_t* dst, const BmpHeaderFields& fields) {
  encodeBmpTemplate(dst, fields.fileSize);
  encodeFixed32(dst + kBmpWidth.offset, static_cast<std::uint32_t>(fields.width));
  encodeFixed32(dst + kBmpHeight.offset, static_cast<std::uint32_t>(fields.height));
  encodeFixed16(dst + kBmpPlanes.offset, fields.planes);
  encodeFixed16(dst + kBmpBitCount.offset, fields.bitCount);
  encodeFixed32(dst + kBmpCompression.offset, fields.compression);
  encodeFixed32(dst + kBmpSizeImage.offset, fields.sizeImage);
  encodeFixed32(dst + kBmpXPelsPerMeter.offset, fields.xPelsPerMeter);
  encodeFixed32(dst + kBmpYPelsPerMeter.offset, fields.yPelsPerMeter);
  encodeFixed32(dst + kBmpClrUsed.offset, fields.clrUsed);
  encodeFixed32(dst + kBmpClrImportant.offset, fields.clrImportant);
}

}  // namespace vesk

#endif  // VESK_HOSTS_IMAGE_HEADERS_H_
