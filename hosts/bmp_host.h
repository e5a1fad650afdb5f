// BMP hosts: the 14-byte file header and the 40-byte information header with
// nothing between them and the pixels (no colour table, no bit masks), one
// plane, no compression, at least 16 bits per pixel.
//
// The header (hosts/image_headers.h) is 54 bytes; its first 18 must equal
// the template "BM", the real file size, 0, 54, 40. The pixel area is
// biHeight rows of (biBitCount/8 * biWidth) bytes rounded up to a multiple
// of 4; row padding carries data like any byte. The output image has the
// host's header with bfSize = 54 + pixel area.
#ifndef VESK_HOSTS_BMP_HOST_H_
#define VESK_HOSTS_BMP_HOST_H_

#include <cstddef>
#include <cstdint>

#include "hosts/host_run.h"
#include "options/stego_options.h"

namespace vesk {

int bmphide(int argc, const char* const* argv, const HideOptions* options = nullptr);
int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options = nullptr);

}  // namespace vesk

#endif  // VESK_HOSTS_BMP_HOST_H_
