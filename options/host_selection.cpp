/*
 * Sends the generic hide and retrieve commands to the TGA or BMP function chosen by the host
 * file's suffix. Each command owns a static Side record of function pointers and words.
 * runBySuffix runs both through the same steps: a usage check, one parse of the options, a suffix
 * lookup, then a call that hands over the parsed record.
 */
#include "options/host_selection.h"

#include "common/console.h"
#include "hosts/bmp_host.h"
#include "hosts/tga_host.h"
#include "options/stego_options.h"

namespace vesk {
namespace {

enum class HostType { kTga, kBmp, kUnknown };

HostType hostTypeOf(const std::string& suffix) {
  // Only the all-lowercase or all-uppercase spellings match: "Tga" gives kUnknown.
  if (suffix == "tga" || suffix == "TGA") return HostType::kTga;
  if (suffix == "bmp" || suffix == "BMP") return HostType::kBmp;
  return HostType::kUnknown;
}

constexpr char kDetermining[] = "Determining file type to pass call on to subroutine...";

// What differs between the hide side and the retrieve side.
template <typename Options>
struct Side {
  void (*printUsage)();
  Options (*parse)(int argc, const char* const* argv);
  int (*tgaFunction)(int argc, const char* const* argv, const Options* options);
  int (*bmpFunction)(int argc, const char* const* argv, const Options* options);
  const char* word;  // "hide" or "retrieve"
  const char* tgaName;
  const char* bmpName;
};

// Parses the options once, reports the host type chosen by the suffix and
// hands the record to that host's function.
template <typename Options>
int runBySuffix(const Side<Options>& side, int argc, const char* const* argv) {
  // The parsers start at argv[2], so fewer than three words means no option was given.
  if (argc < 3) {
    side.printUsage();
    return 0;
  }
  console().line(kDetermining);
  const Options options = side.parse(argc, argv);
  // The parser has already printed its one message line.
  if (options.failed) return 0;
  // A missing -h leaves hostFile empty, so the suffix is empty and the unknown-suffix message
  // follows.
  const std::string suffix = fileSuffix(options.hostFile);
  switch (hostTypeOf(suffix)) {
    case HostType::kTga:
      console().line("Determined file type to be TGA.\n");
      return side.tgaFunction(argc, argv, &options);
    case HostType::kBmp:
      console().line("Determined file type to be BMP.\n");
      return side.bmpFunction(argc, argv, &options);
    case HostType::kUnknown:
      break;
  }
  console().line("The file suffix " + suffix + " is not associated with a " + side.word +
                 " function.\nPlease set the filetype manually by directly calling\n" + side.tgaName +
                 " (for TGA files) or " + side.bmpName + " (for BMP files).");
  return 0;
}

}  // namespace

// Takes the text after the last dot anywhere in the name: "a.b.BMP" gives "BMP", "dir.v2/img"
// gives "v2/img", and a name with no dot gives an empty string.
std::string fileSuffix(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

int hide(int argc, const char* const* argv) {
  // Built once, on first use; the initialisers must follow Side's field order.
  static const Side<HideOptions> kHideSide = {printHideUsage, parseHideOptions, tgahide,  bmphide,
                                              "hide",         "tgahide",        "bmphide"};
  return runBySuffix(kHideSide, argc, argv);
}

int retrieve(int argc, const char* const* argv) {
  static const Side<RetrieveOptions> kRetrieveSide = {
      printRetrieveUsage, parseRetrieveOptions, tgaretrieve, bmpretrieve, "retrieve", "tgaretrieve", "bmpretrieve"};
  return runBySuffix(kRetrieveSide, argc, argv);
}

}  // namespace vesk
