/*
 * Puts the TGA messages, the default output name "output.tga" and the TGA image format into one
 * HostFormat record. Both entry points pass that record, the arguments and the optional parsed
 * options to the shared hide and retrieve runners.
 */
#include "hosts/tga_host.h"

namespace vesk {
namespace {

const HostFormat kTgaFormat = {
    "You are now running the Zivizez TGA function of VESK.",
    "You are now running the Zivizez TGA Retrieve function of VESK.",
    "output.tga",
    "Input TGA file was checked and approved.\nBeginning to retrieve data.",
    "!",
    ImageFormat::kTga,
};

}  // namespace

int tgahide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kTgaFormat, argc, argv, options);
}

int tgaretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kTgaFormat, argc, argv, options);
}

}  // namespace vesk
