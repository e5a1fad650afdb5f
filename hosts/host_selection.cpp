/*
 * Chooses the TGA or BMP hide or retrieve function from the host file's suffix. Each entry point
 * checks the argument count, parses its options once and hands the record on, so the host function
 * does not parse them again; an unknown suffix only prints a message and returns 0.
 */
#include "hosts/host_selection.h"

#include "common/console.h"
#include "hosts/bmp_host.h"
#include "hosts/tga_host.h"
#include "options/stego_options.h"

namespace vesk {
namespace {

enum class HostType { kTga, kBmp, kUnknown };

// Writes the line that names the host type chosen by the suffix of
// `hostFile`, or the message for a suffix without one; `side` ("hide" or
// "retrieve") completes the names of the functions offered instead.
HostType announceHostType(const std::string& hostFile, const std::string& side) {
  // With no dot the suffix is empty, which matches no type.
  const std::string suffix = fileSuffix(hostFile);
  if (suffix == "tga" || suffix == "TGA") {
    console().line("Determined file type to be TGA.\n");
    return HostType::kTga;
  }
  if (suffix == "bmp" || suffix == "BMP") {
    console().line("Determined file type to be BMP.\n");
    return HostType::kBmp;
  }
  // For side "hide" this names tgahide and bmphide as the functions to call directly.
  console().line("The file suffix " + suffix + " is not associated with a " + side +
                 " function.\nPlease set the filetype manually by directly calling\ntga" + side +
                 " (for TGA files) or bmp" + side + " (for BMP files).");
  return HostType::kUnknown;
}

constexpr char kDetermining[] = "Determining file type to pass call on to subroutine...";

}  // namespace

std::string fileSuffix(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // For example "a.tar.bmp" gives "bmp", and "photo." gives an empty suffix.
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

int hide(int argc, const char* const* argv) {
  // Fewer than three arguments print the usage before any option is parsed or any type determined.
  if (argc < 3) {
    printHideUsage();
    return 0;
  }
  console().line(kDetermining);
  const HideOptions options = parseHideOptions(argc, argv);
  if (options.failed) return 0;
  switch (announceHostType(options.hostFile, "hide")) {
    case HostType::kTga:
      return tgahide(argc, argv, &options);
    case HostType::kBmp:
      return bmphide(argc, argv, &options);
    case HostType::kUnknown:
      break;
  }
  return 0;
}

int retrieve(int argc, const char* const* argv) {
  if (argc < 3) {
    printRetrieveUsage();
    return 0;
  }
  console().line(kDetermining);
  const RetrieveOptions options = parseRetrieveOptions(argc, argv);
  if (options.failed) return 0;
  switch (announceHostType(options.hostFile, "retrieve")) {
    case HostType::kTga:
      return tgaretrieve(argc, argv, &options);
    case HostType::kBmp:
      return bmpretrieve(argc, argv, &options);
    case HostType::kUnknown:
      break;
  }
  return 0;
}

}  // namespace vesk
