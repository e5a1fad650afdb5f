// The host pictures of the library: reading and checking a TGA or BMP header
// from a stream, without printing, and the header of the picture hide()
// writes.
//
// The accepted hosts are those the vesk program accepts: uncompressed
// true-colour TGA (type 2, no ID, no colour map, origin lower left, 16, 24
// or 32 bits per pixel) and BMP with the plain 54-byte header, 16 or more
// bits per pixel and a pixel area that is not negative (rows bottom-up).
#ifndef VESK_API_HOST_IMAGE_H_
#define VESK_API_HOST_IMAGE_H_

#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

#include "vesk/vesk.h"

namespace vesk::api {

struct HostImage {
  HostInfo info;
  std::vector<std::uint8_t> header;  // exactly as read (18 or 54 bytes)
};

// Reads the header from the current position of `host` and checks it; on kOk
// the stream stands at the first pixel byte. `check` receives the details.
// See inspectHost in vesk/vesk.h.
Status readHostImage(std::istream& host, HostImage* image, HostCheck* check,
                     std::optional<ImageFormat> only = std::nullopt);

// Host bytes one data byte takes at `bitsPerByte` in a host of `info`;
// 0 when that value is not usable there.
int hostBytesPerDataByte(const HostInfo& info, int bitsPerByte);

// The output picture's header: the host's, with a BMP's size field set to the
// header plus the pixel area (the output ends there).
std::vector<std::uint8_t> outputHeader(const HostImage& image);

}  // namespace vesk::api

#endif  // VESK_API_HOST_IMAGE_H_
