// The run of a hide or retrieve function, shared by the TGA and BMP hosts.
//
// A host format contributes its texts and the image format the host must
// have; everything else (options, mandatory checks, opening files, the
// 16-bit switch, the capacity check and every message) is the same for both
// and lives here. The work itself is the library's (include/vesk/vesk.h):
// the run hands it the files as streams and words what it reports.
#ifndef VESK_HOSTS_HOST_RUN_H_
#define VESK_HOSTS_HOST_RUN_H_

#include <string_view>

#include "options/stego_options.h"
#include "vesk/vesk.h"

namespace vesk {

struct HostFormat {
  std::string_view hideTitle;
  std::string_view retrieveTitle;
  std::string_view defaultOutput;
  std::string_view retrieveApproval;
  std::string_view tooSmallEnding;  // ends "Hostfile is too small by N"
  ImageFormat image;
};

int runHide(const HostFormat& format, int argc, const char* const* argv, const HideOptions* options);
int runRetrieve(const HostFormat& format, int argc, const char* const* argv, const RetrieveOptions* options);

}  // namespace vesk

#endif  // VESK_HOSTS_HOST_RUN_H_
