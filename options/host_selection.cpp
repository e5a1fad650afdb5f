#include "options/host_selection.h"

#include "common/console.h"
#include "hosts/bmp_host.h"
#include "hosts/tga_host.h"
#include "options/stego_options.h"

namespace vesk {
namespace {

enum class HostType { kTga, kBmp, kUnknown };

HostType hostTypeOf(const std::string& suffix) {
  if (suffix == "tga" || suffix == "TGA") return HostType::kTga;
  if (suffix == "bmp" || suffix == "BMP") return HostType::kBmp;
  return HostType::kUnknown;
}

void announce(HostType type) {
  console().line(type == HostType::kTga ? "Determined file type to be TGA.\n" : "Determined file type to be BMP.\n");
}

void reportUnknownSuffix(const std::string& suffix, const char* side, const char* tgaName, const char* bmpName) {
  console().line("The file suffix " + suffix + " is not associated with a " + side +
                 " function.\nPlease set the filetype manually by directly calling\n" + tgaName +
                 " (for TGA files) or " + bmpName + " (for BMP files).");
}

constexpr char kDetermining[] = "Determining file type to pass call on to subroutine...";

}  // namespace

std::string fileSuffix(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

int hide(int argc, const char* const* argv) {
  if (argc < 3) {
    printHideUsage();
    return 0;
  }
  console().line(kDetermining);
  const HideOptions options = parseHideOptions(argc, argv);
  if (options.failed) return 0;
  const std::string suffix = fileSuffix(options.hostFile);
  switch (hostTypeOf(suffix)) {
    case HostType::kTga:
      announce(HostType::kTga);
      return tgahide(argc, argv, &options);
    case HostType::kBmp:
      announce(HostType::kBmp);
      return bmphide(argc, argv, &options);
    case HostType::kUnknown:
      reportUnknownSuffix(suffix, "hide", "tgahide", "bmphide");
      return 0;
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
  const std::string suffix = fileSuffix(options.hostFile);
  switch (hostTypeOf(suffix)) {
    case HostType::kTga:
      announce(HostType::kTga);
      return tgaretrieve(argc, argv, &options);
    case HostType::kBmp:
      announce(HostType::kBmp);
      return bmpretrieve(argc, argv, &options);
    case HostType::kUnknown:
      reportUnknownSuffix(suffix, "retrieve", "tgaretrieve", "bmpretrieve");
      return 0;
  }
  return 0;
}

}  // namespace vesk
