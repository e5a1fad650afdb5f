// The checks of a host image's header and of the pixel area it announces,
// shared by the console's host functions and the library. Nothing here reads
// a file or prints: each check takes the header bytes that could be read and
// returns a verdict for the caller to word.
#ifndef VESK_HOSTS_HOST_CHECKS_H_
#define VESK_HOSTS_HOST_CHECKS_H_

#include <cstddef>
#include <cstdint>

namespace vesk {

enum class HeaderVerdict {
  kAccepted,
  kTemplateMismatch,  // the leading bytes differ from the format's template
  kEndsInsideHeader,  // the file ends after the template, inside the header
  kDepthTooLow,       // fewer than 16 bits per pixel
  kBadDescriptor,     // TGA: descriptor and depth do not form an accepted pair
  kTooManyPlanes,     // BMP: biPlanes is not 1
  kCompressed,        // BMP: biCompression is not 0
};

// What a format's header check learns about a host.
struct HeaderCheck {
  HeaderVerdict verdict = HeaderVerdict::kAccepted;
  // kTemplateMismatch: the first offset that differs, the byte found there
  // (-1 past the end of the file) and the template's byte, both taken as
  // signed 8-bit values.
  int offset = 0;
  int found = 0;
  int expected = 0;
  unsigned planes = 0;      // kTooManyPlanes: the value found
  bool sixteenBit = false;  // kAccepted: pixels are 16-bit 5-5-5 values
  // kAccepted: bytes of the pixel area the header announces; may be negative
  // (a BMP stored top-down) or beyond what the program handles.
  std::int64_t pixelByteCount = 0;
};

// Compares the first `count` bytes of `header` (of which `got` were read)
// with `expected`; false at the first difference, which is noted in *check.
bool matchesTemplate(const std::uint8_t* header, std::size_t got, const std::uint8_t* expected, int count,
                     HeaderCheck* check);

enum class PixelAreaVerdict {
  kUsable,
  kBeyondLimit,  // more than 2^31 - 1 bytes either way
  kNotHeld,      // more bytes than the file holds after its header
};

// Whether an announced pixel area can be used, given `heldBytes` bytes after
// the header.
PixelAreaVerdict checkPixelArea(std::int64_t pixelByteCount, std::int64_t heldBytes);

// Checks a TGA header of which `got` bytes could be read: the template, then
// a depth of at least 16 and a descriptor that fits it.
HeaderCheck checkTgaHeader(const std::uint8_t* header, std::size_t got);

// Checks a BMP header of which `got` bytes could be read from a host of
// `hostSize` bytes: the template, then biPlanes 1, biBitCount at least 16,
// biCompression 0.
HeaderCheck checkBmpHeader(const std::uint8_t* header, std::size_t got, std::int64_t hostSize);

// Rows of (bitCount / 8) * width bytes, rounded up to the next multiple of 4
// (towards positive infinity, also for a negative width), times height. In
// 64 bits; a product beyond even that gives the largest 64-bit value.
std::int64_t bmpPixelByteCount(int bitCount, std::int32_t width, std::int32_t height);

// Turns a host's BMP header into the header of a picture that ends with its
// `pixelByteCount` pixel bytes: the size field says exactly that.
void bmpOutputHeader(std::uint8_t* header, std::int64_t pixelByteCount);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_CHECKS_H_
