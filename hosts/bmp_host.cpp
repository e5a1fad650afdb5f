/*
 * Binds the BMP texts and image format to the shared hide and retrieve runs, which do all the
 * work.
 */
#include "hosts/bmp_host.h"

namespace vesk {
namespace {

// Fields are in HostFormat order; " bytes!" completes the message "Hostfile is too small by N".
const HostFormat kBmpFormat = {
    "You are now running the Zivizez BMP function of VESK.",
    "You are now running the Zivizez BMP Retrieve function of VESK.",
    "output.bmp",
    "Input BMP file was checked and approved.\nBeginning to retrieve data.",
    " bytes!",
    ImageFormat::kBmp,
};

}  // namespace

int bmphide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kBmpFormat, argc, argv, options);
}

int bmpretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kBmpFormat, argc, argv, options);
}

}  // namespace vesk
