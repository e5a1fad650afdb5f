// TGA hosts: uncompressed true-colour images (type 2) without image ID or
// colour map, origin lower left, 16, 24 or 32 bits per pixel.
//
// The header (hosts/image_headers.h) is 18 bytes; its first 12 must equal
// the template. The pixel area follows at offset 18: depth/8 * width * height
// bytes. The output image is the host's header followed by exactly that many
// bytes.
#ifndef VESK_HOSTS_TGA_HOST_H_
#define VESK_HOSTS_TGA_HOST_H_

#include <cstddef>
#include <cstdint>

#include "hosts/host_run.h"
#include "options/stego_options.h"

namespace vesk {

// Both return 0 on every path. `options` is null when called by name and
// holds the already parsed record when called through hide or retrieve.
int tgahide(int argc, const char* const* argv, const HideOptions* options = nullptr);
int tgaretrieve(int argc, const char* const* argv, const RetrieveOptions* options = nullptr);

// Checks a TGA header of which `got` bytes could be read: the template, then
// a pixel depth of at least 16 (taken as signed 8-bit), then a descriptor
// whose upper four bits are 0 and whose lower four (the attribute bits) fit
// the depth: 16 and 1, 24 and 0, or 32 and 8.

}  // namespace vesk

#endif  // VESK_HOSTS_TGA_HOST_H_
