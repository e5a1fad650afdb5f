#include "hosts/bmp_host.h"

#include <limits>

#include "common/little_endian.h"
#include "hosts/image_headers.h"

namespace vesk {
namespace {

void bmpOutputHeader(std::uint8_t* header, std::int64_t pixelByteCount) {
  // The output ends with its pixel area, so its size field says exactly that.
  encodeFixed32(header + kBmpFileSize.offset, static_cast<std::uint32_t>(kBmpHeaderSize + pixelByteCount));
}

const HostFormat kBmpFormat = {
    "You are now running the Zivizez BMP function of VESK.",
    "You are now running the Zivizez BMP Retrieve function of VESK.",
    "output.bmp",
    "Input BMP file was checked and approved.\nBeginning to retrieve data.",
    " bytes!",
    kBmpHeaderSize,
    checkBmpHeader,
    bmpOutputHeader,
};

}  // namespace

int bmphide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kBmpFormat, argc, argv, options);
}

int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kBmpFormat, argc, argv, options);
}

}  // namespace vesk
