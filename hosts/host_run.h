// The run of a hide or retrieve function, shared by the TGA and BMP hosts.
//
// A host format contributes its texts, its header check and the header it
// writes to the output; everything else (options, mandatory checks, opening
// files, the 16-bit routine switch, the capacity check, the hidden data and
// the messages around it) is the same for both and lives here.
#ifndef VESK_HOSTS_HOST_RUN_H_
#define VESK_HOSTS_HOST_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "options/stego_options.h"

namespace vesk {

enum class HostSide { kHide, kRetrieve };

// What a format's header check learns about a host.
struct HostHeader {
  std::vector<std::uint8_t> bytes;  // the header exactly as read
  bool sixteenBit = false;          // pixels are 16-bit 5-5-5 values
  // Bytes of the pixel area the header announces; may be negative (a BMP
  // stored top-down) or beyond what the program handles (checked later).
  std::int64_t pixelByteCount = 0;
};

struct HostFormat {
  std::string_view hideTitle;
  std::string_view retrieveTitle;
  std::string_view defaultOutput;
  std::string_view retrieveApproval;
  std::string_view tooSmallEnding;  // ends "Hostfile is too small by N"
  // Reads and checks the header from the start of `host`, leaving the stream
  // at the first pixel byte. On a refusal it prints the message and returns
  // false.
  bool (*checkHeader)(InputFile& host, const std::string& hostName, std::int64_t hostSize, HostSide side,
                      HostHeader* header);
  // Turns the host's header into the output image's header in place.
  void (*makeOutputHeader)(HostHeader* header);
};

int runHide(const HostFormat& format, int argc, const char* const* argv, const HideOptions* options);
int runRetrieve(const HostFormat& format, int argc, const char* const* argv, const RetrieveOptions* options);

// Compares the first `count` bytes of a header (of which `got` were read)
// with `expected`, both taken as signed 8-bit values and a missing byte as -1;
// at the first difference prints the mismatch message and returns false.
bool matchesTemplate(const HostHeader& header, std::size_t got, const std::uint8_t* expected, int count,
                     const std::string& hostName);
void reportEndsInsideHeader(const std::string& hostName);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_RUN_H_
