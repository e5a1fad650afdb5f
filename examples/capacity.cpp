// vesk-capacity: how much a picture can carry.
//
//   vesk-capacity HOST [NAME]
//
// Prints the host's format, its pixel bytes and the largest guest that fits
// at -b 1, 2 and 4 when it is stored under NAME (default "stdin", the name
// vesk-pipe stores by default; the stored name takes room too). Warns when
// the rows of a BMP end in padding bytes, which image tools do not keep.
// A host that cannot be used is explained with the detail the library's
// observer hears. Exit code 0 on success, 1 when the host cannot be used, 2 on
// a usage error.
#include <vesk/vesk.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// Keeps the detail of the host check for the refusal.
class HostDetail : public vesk::Observer {
 public:
  void hostChecked(const vesk::HostCheck& check) override { check_ = check; }

  // A few words on why the host was refused, or nothing.
  std::string why() const {
    switch (check_.problem) {
      case vesk::HostProblem::kHeaderMismatch:
        return " (header byte " + std::to_string(check_.offset) + " is " + std::to_string(check_.found & 0xFF) +
               " where " + std::to_string(check_.expected & 0xFF) + " belongs)";
      case vesk::HostProblem::kPixelAreaNotHeld:
        return " (the file holds " + std::to_string(check_.heldPixelBytes) + " of " +
               std::to_string(check_.announcedPixelBytes) + " pixel bytes)";
      default:
        return "";
    }
  }

 private:
  vesk::HostCheck check_;
};

}  // namespace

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
  HostDetail detail;
  if (const vesk::Status status = vesk::inspectHost(host, &info, &detail); status != vesk::Status::kOk) {
    std::cerr << "vesk-capacity: " << hostName << ": " << vesk::statusText(status) << detail.why() << "\n";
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
