// BMP hosts: the 14-byte file header and the 40-byte information header with
// nothing between them and the pixels (no colour table, no bit masks), one
// plane, no compression, at least 16 bits per pixel.
//
// Header (54 bytes, little-endian):
//   0 bfType "BM" (2)  2 bfSize (4)  6 bfReserved1 (2)  8 bfReserved2 (2)
//   10 bfOffBits (4)   14 biSize (4) 18 biWidth (4)  22 biHeight (4)
//   26 biPlanes (2)    28 biBitCount (2)  30 biCompression (4)
//   34 biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant (4 each)
// The first 18 bytes must equal the template "BM", the real file size, 0, 54,
// 40. The pixel area is biHeight rows of (biBitCount/8 * biWidth) bytes
// rounded up to a multiple of 4; row padding carries data like any byte.
// The output image has the host's header with bfSize = 54 + pixel area.
#ifndef VESK_HOSTS_BMP_HOST_H_
#define VESK_HOSTS_BMP_HOST_H_

#include "options/stego_options.h"

namespace vesk {

inline constexpr int kBmpFileHeaderSize = 2 + 4 + 2 + 2 + 4;  // type, size, reserved, reserved, offset
inline constexpr int kBmpInfoHeaderSize = 4 + 4 + 4 + 2 + 2 + 4 + 5 * 4;
inline constexpr int kBmpHeaderSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;  // 54
inline constexpr int kBmpTemplateSize = kBmpFileHeaderSize + 4;                 // up to biSize

int bmphide(int argc, const char* const* argv, const HideOptions* options = nullptr);
int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options = nullptr);

}  // namespace vesk

#endif  // VESK_HOSTS_BMP_HOST_H_
