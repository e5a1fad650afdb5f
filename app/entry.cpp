#include "app/entry.h"

#include <new>
#include <string>
#include <string_view>

#include "cipher/qvxe.h"
#include "common/console.h"
#include "common/signal_cleanup.h"
#include "hosts/bmp_host.h"
#include "hosts/host_selection.h"
#include "hosts/tga_host.h"
#include "textcodec/text_commands.h"

namespace vesk {
namespace {

constexpr char kVersionMajor = '0';
constexpr char kVersionMinor = '6';
constexpr std::string_view kContact = "<vesk-dev@example.org>";

struct FunctionEntry {
  std::string_view name;
  FunctionHandler handler;
};

// Tried in order; a name matches only when it is equal over its whole length.
constexpr FunctionEntry kFunctions[] = {
    {"hide", hide},
    {"retrieve", retrieve},
    {"tgahide", [](int argc, const char* const* argv) { return tgahide(argc, argv); }},
    {"tgaretrieve", [](int argc, const char* const* argv) { return tgaretrieve(argc, argv); }},
    {"bmphide", [](int argc, const char* const* argv) { return bmphide(argc, argv); }},
    {"bmpretrieve", [](int argc, const char* const* argv) { return bmpretrieve(argc, argv); }},
    {"qvxe", qvxe},
    {"tcompress", tcompress},
    {"tdecompress", tdecompress},
};

void printBanner() {
  std::string banner = "Welcome to Quovan's Steganography Suite!\nYou are running VESK ";
  banner += kVersionMajor;
  banner += ".";
  banner += kVersionMinor;
  banner += "\n";
  banner += kContact;
  banner += "\n";
  console().line(banner);
}

void printGeneralUsage() {
  console().line(
      "Usage: function <options>\n\n"
      "Possible functions:\n"
      "hide - Hides a file in a TGA or BMP image\n"
      "retrieve - Retrieves a hidden file from a TGA or BMP image\n"
      "qvxe - Quovan's XOR Encryption 2.0\n"
      "tcompress - Quovan's Text Compression\n"
      "tdecompress - Quovan's Text Decompression\n"
      "\nThe options for a specific function can be found out by passing\n"
      "the function name as the only parameter.");
}

// Runs one function. Running out of memory anywhere in it ends the function
// with a message instead of an abort; the unwinding discards any output file
// that was being written, so nothing is left behind.
int runGuarded(FunctionHandler handler, int argc, const char* const* argv) {
  try {
    return handler(argc, argv);
  } catch (const std::bad_alloc&) {
    console().line("Not enough memory to finish this function!");
    return 0;
  }
}

}  // namespace

int runEntry(int argc, const char* const* argv) {
  // A closed console or a file-size limit makes writes fail (reported by the
  // function) instead of ending the process; an interruption removes
  // temporary files.
  installOutputSignalHandling();
  printBanner();
  if (argc < 2) {
    printGeneralUsage();
    return 0;
  }
  const std::string_view name = argv[1];
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.name == name) return runGuarded(entry.handler, argc, argv);
  }
  console().line("Unknown function: " + std::string(name));
  return 0;
}

}  // namespace vesk
