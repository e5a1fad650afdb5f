#include "cipher/qvxe.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file_io.h"
#include "stego/password_key.h"

namespace vesk {
namespace {

// Block size of low-memory mode: memory stays at this size whatever the file.
constexpr std::size_t kLowMemoryBlockBytes = 64 * 1024;
// xorBuffer takes a signed 32-bit length, so large buffers go in slices.
constexpr std::size_t kXorSliceBytes = std::size_t{1} << 30;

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

void xorLarge(PasswordKey& key, std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const std::size_t slice = std::min(n, kXorSliceBytes);
    key.xorBuffer(data, static_cast<std::int32_t>(slice));
    data += slice;
    n -= slice;
  }
}

enum class Outcome { kDone, kReadFailed, kWriteFailed, kNoMemory };

Outcome processInMemory(InputFile& in, OutputFile& out, PasswordKey& key, std::size_t n) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[n == 0 ? 1 : n]);
  if (!buffer) return Outcome::kNoMemory;
  if (!in.readExactly(buffer.get(), n)) return Outcome::kReadFailed;
  xorLarge(key, buffer.get(), n);
  return out.write(buffer.get(), n) ? Outcome::kDone : Outcome::kWriteFailed;
}

Outcome processInBlocks(InputFile& in, OutputFile& out, PasswordKey& key, std::size_t n) {
  std::uint8_t block[kLowMemoryBlockBytes];
  while (n > 0) {
    const std::size_t chunk = std::min(n, sizeof block);
    if (!in.readExactly(block, chunk)) return Outcome::kReadFailed;
    key.xorBuffer(block, static_cast<std::int32_t>(chunk));
    if (!out.write(block, chunk)) return Outcome::kWriteFailed;
    n -= chunk;
  }
  return Outcome::kDone;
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
  // The output goes to a temporary file that replaces the target at the end,
  // so even -o naming the input loses nothing: the input is read in full
  // before it is replaced.
  OutputFile out;
  if (!out.open(outputName)) {
    console().line("Couldn't open " + outputName + "!");
    return 0;
  }
  console().line("Data from the file '" + inputName + "' will be encrypted/decrypted\n" +
                 "and stored in the file '" + outputName + "'.\n" +
                 "Setup was finished, beginning to process data...");

  const std::size_t n = static_cast<std::size_t>(getFileSize(inputName));
  Outcome outcome = options->lowMemory ? processInBlocks(in, out, *options->key, n)
                                       : processInMemory(in, out, *options->key, n);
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
    case Outcome::kNoMemory:
      console().line("Not enough memory to hold the " + std::to_string(n) + " bytes of " + inputName +
                     " at once!\nUse -m to process the file in low memory mode.");
      break;
  }
  return 0;
}

}  // namespace vesk
