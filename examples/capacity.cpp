// vesk-capacity: how much a picture can carry.
//
//   vesk-capacity HOST [NAME]
//
// Prints the host's format, its pixel bytes and the largest guest that fits
// at -b 1, 2 and 4 when it is stored under NAME (default "stdin", the name
// vesk-pipe stores by default; the stored name takes room too). Warns when
// the rows of a BMP end in padding bytes, which image tools do not keep.
// Exit code 0 on success, 1 when the host cannot be used, 2 on a usage error.
#include <vesk/vesk.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: vesk-capacity HOST [NAME]\n";
    return 2;
  }
  const std::string hostName = argv[1];
  const std::string storedName = argc == 3 ? argv[2] : "stdin";
  std::ifstream host(hostName, std::ios::binary);
  if (!host) {
    std::cerr << "vesk-capacity: cannot open " << hostName << "\n";
    return 1;
  }
  vesk::HostInfo info;
  if (const vesk::Status status = vesk::inspectHost(host, &info); status != vesk::Status::kOk) {
    std::cerr << "vesk-capacity: " << hostName << ": " << vesk::statusText(status) << "\n";
    return 1;
  }
  const bool bmp = info.format == vesk::ImageFormat::kBmp;
  std::cout << hostName << ": " << (bmp ? "BMP" : "TGA") << ", " << info.width << " x " << info.height << ", "
            << info.bitsPerPixel << " bits per pixel\n";
  std::cout << "pixel bytes: " << info.pixelBytes << "\n";
  std::cout << "largest guest stored as \"" << storedName << "\" (" << storedName.size() << " bytes):\n";
  for (const int bits : {1, 2, 4}) {
    const std::int64_t largest = vesk::largestGuest(info, bits, static_cast<std::int64_t>(storedName.size()));
    std::cout << "  -b " << bits << ": ";
    if (info.bitsPerPixel == 16 && bits == 4) {
      std::cout << "not available for 16-bit pictures\n";
    } else if (largest < 0) {
      std::cout << "nothing fits\n";
    } else {
      std::cout << largest << " bytes\n";
    }
  }
  if (info.paddingBytesPerRow > 0) {
    std::cout << "warning: each row ends in " << info.paddingBytesPerRow
              << " padding byte(s) that carry hidden data; image tools drop them when they re-encode the "
                 "picture. Choose a width where width x bytes per pixel is a multiple of 4, or use TGA.\n";
  }
  return 0;
}
