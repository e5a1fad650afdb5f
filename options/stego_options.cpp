/*
 * Turns the command-line words of the hide and retrieve sides into option records. Both parsers
 * walk argv from index 2 and offer each word first to parseCommonWord, which fills -h, -b and -p
 * through pointers into the record being built. Hide then handles -o, -g and -s itself, while
 * retrieve calls anything else unknown. The -b value is judged only after the loop, and any
 * failure stops parsing at once with `failed` set.
 */
#include "options/stego_options.h"

#include <sstream>
#include <string_view>

#include "common/console.h"

namespace vesk {
namespace {

// What both sides share: the fields that -h, -b and -p set.
struct CommonFields {
  // These point into the record being parsed, which must outlive this struct.
  std::string* hostFile;
  std::string* password;
  std::int32_t* bitsPerByte;
  std::string lastBitsWord;  // the -b argument as typed, for the refusal
};

// kNotCommon leaves *i unchanged, so the caller can try its own options on the same word.
enum class WordResult { kDone, kNotCommon, kFailed };

// Handles -h, -b and -p at argv[*i]; advances *i past an argument.
WordResult parseCommonWord(int argc, const char* const* argv, int* i, CommonFields* fields) {
  const std::string_view word = argv[*i];
  if (word != "-h" && word != "-b" && word != "-p") return WordResult::kNotCommon;
  // The option is the last word, so there is no argument to take.
  if (*i + 1 >= argc) {
    console().line("The option " + std::string(word) + " is missing an argument!");
    return WordResult::kFailed;
  }
  // Pre-increment: the caller's ++i then lands past the argument. For "-h a.tga -s", i moves from
  // 2 to 3, and the loop reads -s at 4.
  const std::string argument = argv[++*i];
  if (word == "-h") {
    *fields->hostFile = argument;
  } else if (word == "-b") {
    *fields->bitsPerByte = stringToInt(argument);
    // Kept as typed because stringToInt loses it: "-b x" stores -1 and the refusal quotes "x",
    // while "-b 2abc" stores 2 and is accepted.
    fields->lastBitsWord = argument;
  } else {
    // A user who typed -p meant to encrypt; an empty password would silently
    // hide the file in the clear.
    if (argument.empty()) {
      console().line("The option -p needs a password of at least one character!");
      return WordResult::kFailed;
    }
    *fields->password = argument;
  }
  return WordResult::kDone;
}

// -b values other than 1, 2 and 4 have no routine; refuse them once all
// options are read, so that a later -b overrides an earlier one.
bool bitsPerByteSupported(const CommonFields& fields) {
  // Only the last -b counts, so "-b 3 -b 2" passes. Without any -b the default 1 passes, so an
  // empty lastBitsWord is never quoted.
  const std::int32_t bits = *fields.bitsPerByte;
  if (bits == 1 || bits == 2 || bits == 4) return true;
  console().line("The value \"" + fields.lastBitsWord +
                 "\" of the option -b is not supported!\nPossible values are 1, 2 & 4 (only 1 & 2 for 16 bit images).");
  return false;
}

void reportUnknown(std::string_view word) { console().line("Unknown option \"" + std::string(word) + "\"!"); }

}  // namespace

HideOptions parseHideOptions(int argc, const char* const* argv) {
  HideOptions options;
  CommonFields common{&options.hostFile, &options.password, &options.bitsPerByte, {}};
  for (int i = 2; i < argc; ++i) {
    // Read before parseCommonWord, which advances i only when it takes the word.
    const std::string_view word = argv[i];
    const WordResult result = parseCommonWord(argc, argv, &i, &common);
    if (result == WordResult::kFailed) {
      options.failed = true;
      return options;
    }
    if (result == WordResult::kDone) continue;
    if (word == "-o" || word == "-g") {
      // Like the common options, -o and -g take the next word whatever it is, so "-o -s" names the
      // output "-s". A repeated option overrides the earlier one.
      if (i + 1 >= argc) {
        console().line("The option " + std::string(word) + " is missing an argument!");
        options.failed = true;
        return options;
      }
      (word == "-o" ? options.outputFile : options.guestFile) = argv[++i];
    } else if (word == "-s") {
      options.scramble = true;
    } else {
      reportUnknown(word);
      options.failed = true;
      return options;
    }
  }
  if (!bitsPerByteSupported(common)) {
    options.failed = true;
    return options;
  }
  return options;
}

RetrieveOptions parseRetrieveOptions(int argc, const char* const* argv) {
  RetrieveOptions options;
  CommonFields common{&options.hostFile, &options.password, &options.bitsPerByte, {}};
  for (int i = 2; i < argc; ++i) {
    const WordResult result = parseCommonWord(argc, argv, &i, &common);
    if (result == WordResult::kDone) continue;
    // Any non-common word ends retrieve parsing; kFailed has already printed its own message.
    if (result == WordResult::kNotCommon) reportUnknown(argv[i]);
    options.failed = true;
    return options;
  }
  if (!bitsPerByteSupported(common)) {
    options.failed = true;
    return options;
  }
  return options;
}

// A failed extraction returns -1, including a value beyond the int32 range, and the -b check
// refuses it like any other unsupported value. For example, "12x" gives 12 and "x" gives -1.
std::int32_t stringToInt(const std::string& word) {
  std::istringstream in(word);
  std::int32_t value = 0;
  if (!(in >> value)) return -1;
  return value;
}

void printHideUsage() {
  console().line(
      "Possible options (explanations are in brackets):\n"
      "-h hostfile (image file which will serve as host)\n"
      "-o outputfile (image file that will be created; default: output.tga\nor output.bmp, respectively)\n"
      "-g guestfile (file that will be hidden)\n"
      "-p password (a password that will be used to encrypt the guestfile)\n"
      "-s (scramble unused parts of the file using random data)\n"
      "-b bitsperbyte (defines how many bits of each byte of the hostfile will be used to hide data. Possible "
      "values are 1, 2 & 4 (only 1 & 2 for 16 bit images);\ndefault: 1)\n"
      "Non-optional options: -h -g");
}

void printRetrieveUsage() {
  console().line(
      "Possible options (explanations are in brackets):\n"
      "-h hostfile (image file which contains hidden data)\n"
      "-p password (password will be used to decrypt the file)\n"
      "-b bitsperbyte (defines how many bits of each byte of the hostfile will be used to hide data. Possible "
      "values are 1, 2 & 4 (only 1 & 2 for 16 bit images).\nDefault: 1)\n"
      "Non-optional options: -h");
}

}  // namespace vesk
