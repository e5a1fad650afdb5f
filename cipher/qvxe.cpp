#include "cipher/qvxe.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "stego/password_key.h"

namespace vesk {
namespace {

// Both modes stream the file through one block buffer, so memory stays
// bounded whatever the file's size and the data crosses memory once; the
// output is the same in both. Low-memory mode uses the smaller block.
constexpr std::size_t kNormalBlockBytes = 256 * 1024;
constexpr std::size_t kLowMemoryBlockBytes = 128 * 1024;

struct QvxeOptions {
  std::string input;
  std::string output;
  std::unique_ptr<PasswordKey> key;
  bool lowMemory = false;
};

void printUsage() {
  console().line(
      "Possible options (explanations are in brackets):\n"
      "-i inputfile (File that will be encrypted/decrypted)\n"
      "-o outputfile (File that will contain the encrypted/decrypted content; default: output)\n"
      "-p password (the password that will be used for encryption)\n"
      "-m (is slower but doesn't use much memory)\n"
      "Non-optional options: -i -p");
}

// Parses the options from argv[2] on; prints the message and returns nothing
// on an error.
std::optional<QvxeOptions> parseOptions(int argc, const char* const* argv) {
  QvxeOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-p" || word == "-i" || word == "-o") {
      if (i + 1 >= argc) {
        console().line("The option " + std::string(word) + " is missing an argument!");
        return std::nullopt;
      }
      const std::string_view value = argv[++i];
      if (word == "-p") {
        // An empty password is ignored: a key needs at least one byte.
        if (!value.empty()) options.key = std::make_unique<PasswordKey>(value);
      } else if (word == "-i") {
        options.input = value;
      } else {
        options.output = value;
      }
    } else if (word == "-m") {
      console().line("Low memory mode active!");
      options.lowMemory = true;
    } else {
      console().line("Unknown option \"" + std::string(word) + "\"!");
      return std::nullopt;
    }
  }
  return options;
}

enum class Outcome { kDone, kReadFailed, kWriteFailed };

// Reads the input to its true end rather than to the size it reported when
// opened: files under /proc report 0 bytes, and a growing file is taken as
// far as it goes.
Outcome process(InputFile& in, OutputFile& out, PasswordKey& key, std::size_t blockBytes) {
  std::vector<std::uint8_t> block(blockBytes);
  for (;;) {
    const std::size_t got = in.read(block.data(), block.size());
    if (got > 0) {
      key.xorBuffer(block.data(), static_cast<std::int32_t>(got));
      if (!out.write(block.data(), got)) return Outcome::kWriteFailed;
    }
    if (got < block.size()) return in.failed() ? Outcome::kReadFailed : Outcome::kDone;
  }
}

}  // namespace

int qvxe(int argc, const char* const* argv) {
  console().line("You are now running the QVXE function of VESK.\n");
  if (argc < 3) {
    printUsage();
    return 0;
  }
  std::optional<QvxeOptions> options = parseOptions(argc, argv);
  if (!options) return 0;
  if (options->input.empty()) {
    console().line("Missing the non-optional option -i!");
    return 0;
  }
  if (!options->key) {
    console().line("Missing the non-optional option -p!");
    return 0;
  }
  if (options->output.empty()) options->output = "output";
  const std::string& inputName = options->input;
  const std::string& outputName = options->output;

  InputFile in;
  if (!in.open(inputName)) {
    console().line("Couldn't open " + inputName + "!");
    return 0;
  }
  // A regular target is written to a temporary file that replaces it only at
  // the end, so even -o naming the input loses nothing. A descriptor that
  // leads into the input is another matter: the input is read to its end, and
  // every block written there would be read again.
  OutputFile out;
  if (!out.open(outputName)) {
    console().line("Couldn't open " + outputName + "!");
    return 0;
  }
  if (out.writesInto(in)) {
    console().line("The output file " + outputName + " is the input file " + inputName +
                   ";\nplease choose another output file with -o!");
    return 0;
  }
  console().line("Data from the file '" + inputName + "' will be encrypted/decrypted\n" + "and stored in the file '" +
                 outputName + "'.\n" + "Setup was finished, beginning to process data...");

  Outcome outcome = process(in, out, *options->key, options->lowMemory ? kLowMemoryBlockBytes : kNormalBlockBytes);
  in.close();
  if (outcome == Outcome::kDone && !out.commit()) outcome = Outcome::kWriteFailed;

  switch (outcome) {
    case Outcome::kDone:
      console().line("All data was processed.");
      break;
    case Outcome::kReadFailed:
      console().line("Couldn't read " + inputName + "!");
      break;
    case Outcome::kWriteFailed:
      console().line("Couldn't write " + outputName + "!");
      break;
  }
  return 0;
}

}  // namespace vesk
