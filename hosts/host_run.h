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

#include "hosts/host_checks.h"
#include "options/stego_options.h"

namespace vesk {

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

int runHide(const HostFormat& format, int argc, const char* const* argv, const HideOptions* options);
int runRetrieve(const HostFormat& format, int argc, const char* const* argv, const RetrieveOptions* options);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_RUN_H_
