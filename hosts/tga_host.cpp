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

HeaderCheck checkTgaHeader(const std::uint8_t* header, std::size_t got) {
  HeaderCheck check;
  if (!matchesTemplate(header, got, kTgaHeaderTemplate, kTgaTemplateSize, &check)) return check;
  if (got < static_cast<std::size_t>(kTgaHeaderSize)) {
    check.verdict = HeaderVerdict::kEndsInsideHeader;
    return check;
  }
  const int depth = static_cast<std::int8_t>(header[kTgaPixelDepth.offset]);  // 128..255 count as negative
  if (depth < 16) {
    check.verdict = HeaderVerdict::kDepthTooLow;
    return check;
  }
  // Upper four bits: origin and interleaving, all 0. Lower four: the
  // attribute bits, which must match the depth.
  const int descriptor = header[kTgaImageDescriptor.offset];
  const int attributeBits = descriptor & 0x0F;
  const bool accepted =
      (descriptor >> 4) == 0 && ((depth == 16 && attributeBits == 1) || (depth == 24 && attributeBits == 0) ||
                                 (depth == 32 && attributeBits == 8));
  if (!accepted) {
    check.verdict = HeaderVerdict::kBadDescriptor;
    return check;
  }
  check.sixteenBit = depth == 16;
  check.pixelByteCount = static_cast<std::int64_t>(depth / 8) * decodeFixed16(header + kTgaWidth.offset) *
                         static_cast<std::int64_t>(decodeFixed16(header + kTgaHeight.offset));
  return check;
}

int tgahide(int argc, const char* const* argv, const HideOptions* options) {
  return runHide(kTgaFormat, argc, argv, options);
}

int tgaretrieve(int argc, const char* const* argv, const RetrieveOptions* options) {
  return runRetrieve(kTgaFormat, argc, argv, options);
}

}  // namespace vesk
