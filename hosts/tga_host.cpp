#include "hosts/tga_host.h"

#include "common/console.h"
#include "common/little_endian.h"
#include "hosts/host_run.h"

namespace vesk {
namespace {

bool checkTgaHeader(InputFile& host, const std::string& hostName, std::int64_t /*hostSize*/, HostSide /*side*/,
                    HostHeader* header) {
  header->bytes.assign(kTgaHeaderSize, 0);
  const std::size_t got = host.read(header->bytes.data(), kTgaHeaderSize);
  if (!matchesTemplate(*header, got, kTgaHeaderTemplate, kTgaTemplateSize, hostName)) return false;
  if (got < static_cast<std::size_t>(kTgaHeaderSize)) {
    reportEndsInsideHeader(hostName);
    return false;
  }
  const std::uint8_t* h = header->bytes.data();
  const int depth = static_cast<std::int8_t>(h[16]);  // 128..255 count as negative
  if (depth < 16) {
    console().line("Color depth ought to be at least 16!");
    return false;
  }
  // Upper four bits: origin and interleaving, all 0. Lower four: the
  // attribute bits, which must match the depth.
  const int descriptor = h[17];
  const int attributeBits = descriptor & 0x0F;
  const bool accepted =
      (descriptor >> 4) == 0 && ((depth == 16 && attributeBits == 1) || (depth == 24 && attributeBits == 0) ||
                                 (depth == 32 && attributeBits == 8));
  if (!accepted) {
    console().line("Error in image descriptor byte!\nHostfile is not suitable!");
    return false;
  }
  header->sixteenBit = depth == 16;
  header->pixelByteCount =
      static_cast<std::int64_t>(depth / 8) * decodeFixed16(h + 12) * static_cast<std::int64_t>(decodeFixed16(h + 14));
  return true;
}

void tgaOutputHeader(HostHeader* /*header*/) {}  // the host's header unchanged

const HostFormat kTgaFormat = {
    "You are now running the Zivizez TGA function of VESK.",
    "You are now running the Zivizez TGA Retrieve function of VESK.",
    "output.tga",
    "Input TGA file was checked and approved.\nBeginning to retrieve data.",
    "!",
    checkTgaHeader,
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
