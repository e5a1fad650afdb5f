#include "cipher/qvxe.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file_io.h"
#include "common/file_streams.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

struct QvxeOptions {
  std::string input;
  std::string output;
  std::string password;  // empty: none given
};

// Prints "Couldn't <what> <name>!", the form of every failure with a file here.
void couldNot(std::string_view what, const std::string& name) {
  std::string text = "Couldn't ";
  text += what;
  text += ' ';
  text += name;
  text += '!';
  console().line(text);
}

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
        if (!value.empty()) options.password = value;
      } else if (word == "-i") {
        options.input = value;
      } else {
        options.output = value;
      }
    } else if (word == "-m") {
      // Both modes stream the file through the same fixed block: memory
      // never grows with the file, so there is nothing left to save.
      console().line("Low memory mode active!");
    } else {
      console().line("Unknown option \"" + std::string(word) + "\"!");
      return std::nullopt;
    }
  }
  return options;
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
  if (options->password.empty()) {
    console().line("Missing the non-optional option -p!");
    return 0;
  }
  if (options->output.empty()) options->output = "output";
  const std::string& inputName = options->input;
  const std::string& outputName = options->output;

  InputFile in;
  if (!in.open(inputName)) {
    couldNot("open", inputName);
    return 0;
  }
  // A regular target is written to a temporary file that replaces it only at
  // the end, so even -o naming the input loses nothing. A descriptor that
  // leads into the input is another matter: the input is read to its end, and
  // every block written there would be read again.
  OutputFile out;
  if (!out.open(outputName)) {
    couldNot("open", outputName);
    return 0;
  }
  if (out.writesInto(in)) {
    console().line("The output file " + outputName + " is the input file " + inputName +
                   ";\nplease choose another output file with -o!");
    return 0;
  }
  console().line("Data from the file '" + inputName + "' will be encrypted/decrypted\n" + "and stored in the file '" +
                 outputName + "'.\n" + "Setup was finished, beginning to process data...");

  // The input is read to its true end rather than to the size it reported
  // when opened: files under /proc report 0 bytes, and a growing file is
  // taken as far as it goes. The first failed write ends the run.
  InputFileStream input(in);
  OutputFileStream output(&out);
  Status status = vesk::qvxe(input, output, options->password);
  in.close();
  if (status == Status::kOk && !out.commit()) status = Status::kWriteFailed;

  switch (status) {
    case Status::kOk:
      console().line("All data was processed.");
      break;
    case Status::kWriteFailed:
      couldNot("write", outputName);
      break;
    case Status::kOutOfMemory:
      // Reported as anywhere else in a function (app/entry.cpp); the
      // unfinished output is discarded on the way.
      throw std::bad_alloc();
    default:
      couldNot("read", inputName);
      break;
  }
  return 0;
}

}  // namespace vesk
