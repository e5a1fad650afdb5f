// The run of a hide or retrieve function, shared by the TGA and BMP hosts.
//
// A host format contributes its texts, its header check and the header it
// writes to the output; everything else (options, mandatory checks, opening
// files, the 16-bit routine switch, the capacity check, the hidden data and
// every message around it) is the same for both and lives here. The checks
// below the run return results; the run words them.
#ifndef VESK_HOSTS_HOST_RUN_H_
#define VESK_HOSTS_HOST_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "options/stego_options.h"

namespace vesk {

enum class HeaderVerdict {
  kAccepted,
  kTemplateMismatch,  // the leading bytes differ from the format's template
  kEndsInsideHeader,  // the file ends after the template, inside the header
  kDepthTooLow,       // fewer than 16 bits per pixel
  kBadDescriptor,     // TGA: descriptor and depth do not form an accepted pair
  kTooManyPlanes,     // BMP: biPlanes is not 1
  kCompressed,        // BMP: biCompression is not 0
};

// What a format's header check learns about a host.
struct HeaderCheck {
  HeaderVerdict verdict = HeaderVerdict::kAccepted;
  // kTemplateMismatch: the first offset that differs, the byte found there
  // (-1 past the end of the file) and the template's byte, both taken as
  // signed 8-bit values.
  int offset = 0;
  int found = 0;
  int expected = 0;
  unsigned planes = 0;      // kTooManyPlanes: the value found
  bool sixteenBit = false;  // kAccepted: pixels are 16-bit 5-5-5 values
  // kAccepted: bytes of the pixel area the header announces; may be negative
  // (a BMP stored top-down) or beyond what the program handles.
  std::int64_t pixelByteCount = 0;
};

// Compares the first `count` bytes of `header` (of which `got` were read)
// with `expected`; false at the first difference, which is noted in *check.
bool matchesTemplate(const std::uint8_t* header, std::size_t got, const std::uint8_t* expected, int count,
                     HeaderCheck* check);

struct HostFormat {
  std::string_view hideTitle;
  std::string_view retrieveTitle;
  std::string_view defaultOutput;
  std::string_view retrieveApproval;
  std::string_view tooSmallEnding;  // ends "Hostfile is too small by N"
  int headerSize;
  // Checks a header of which `got` bytes could be read from a host of
  // `hostSize` bytes.
  HeaderCheck (*checkHeader)(const std::uint8_t* header, std::size_t got, std::int64_t hostSize);
  // Turns the host's header into the output image's header in place.
  void (*makeOutputHeader)(std::uint8_t* header, std::int64_t pixelByteCount);
};

enum class PixelAreaVerdict {
  kUsable,
  kBeyondLimit,  // more than 2^31 - 1 bytes either way
  kNotHeld,      // more bytes than the file holds after its header
};

// Whether an announced pixel area can be used, given `heldBytes` bytes after
// the header.
PixelAreaVerdict checkPixelArea(std::int64_t pixelByteCount, std::int64_t heldBytes);

int runHide(const HostFormat& format, int argc, const char* const* argv, const HideOptions* options);
int runRetrieve(const HostFormat& format, int argc, const char* const* argv, const RetrieveOptions* options);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_RUN_H_
