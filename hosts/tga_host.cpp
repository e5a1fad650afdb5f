#include "hosts/tga_host.h"

#include "common/little_endian.h"
#include "hosts/image_headers.h"

namespace vesk {
namespace {

HeaderCheck checkTga(const std::uint8_t* header, std::size_t got, std::int64_t /*hostSize*/) {
  return checkTgaHeader(header, got);
}

void tgaOutputHeader(std::uint8_t* /*header*/, std::int64_t /*pixelByteCount*/) {}  // the host's header unchanged

const HostFormat kTgaFormat = {
    "You are now running the Zivizez TGA function of VESK.",
    "You are now running the Zivizez TGA Retrieve function of VESK.",
    "output.tga",
    "Input TGA file was checked and approved.\nBeginning to retrieve data.",
    "!",
    kTgaHeaderSize,
    checkTga,
    tgaOutputHeader,
};

}  // namespace

int tgahide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kTgaFormat, argc, argv, options);
}

int tgaretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kTgaFormat, argc, argv, options);
}

}  // namespace vesk
