// TGA hosts: uncompressed true-colour images (type 2) without image ID or
// colour map, origin lower left, 16, 24 or 32 bits per pixel.
//
// Header (18 bytes, little-endian):
//   offset 0..11  the template 0,0,2,0,0,0,0,0,0,0,0,0 (no ID, no colour map,
//                 type 2, origin 0,0)
//   12 width (2)  14 height (2)  16 pixel depth (1)  17 image descriptor (1)
// The pixel area follows at offset 18: depth/8 * width * height bytes.
// The output image is the host's header followed by exactly that many bytes.
#ifndef VESK_HOSTS_TGA_HOST_H_
#define VESK_HOSTS_TGA_HOST_H_

#include <cstdint>

#include "options/stego_options.h"

namespace vesk {

inline constexpr int kTgaTemplateSize = 12;
inline constexpr int kTgaHeaderSize = kTgaTemplateSize + 2 + 2 + 1 + 1;  // template, width, height, depth, descriptor
inline constexpr std::uint8_t kTgaHeaderTemplate[kTgaTemplateSize] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Both return 0 on every path. `options` is null when called by name and
// holds the already parsed record when called through hide or retrieve.
int tgahide(int argc, const char* const* argv, const HideOptions* options = nullptr);
int tgaretrieve(int argc, const char* const* argv, const RetrieveOptions* options = nullptr);

}  // namespace vesk

#endif  // VESK_HOSTS_TGA_HOST_H_
