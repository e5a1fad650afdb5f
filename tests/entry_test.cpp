// The banner, the general usage text and dispatch by exact function name.
#include <gtest/gtest.h>

#include "tests/cli_harness.h"

namespace vesk::testing {
namespace {

// Exact text expected after kBanner when no arguments are given; the comparison is byte for byte,
// so any change to the program's usage text must be made here too.
constexpr char kUsage[] =
    "Usage: function <options>\n"
    "\n"
    "Possible functions:\n"
    "hide - Hides a file in a TGA or BMP image\n"
    "retrieve - Retrieves a hidden file from a TGA or BMP image\n"
    "qvxe - Quovan's XOR Encryption 2.0\n"
    "tcompress - Quovan's Text Compression\n"
    "tdecompress - Quovan's Text Decompression\n"
    "\n"
    "The options for a specific function can be found out by passing\n"
    "the function name as the only parameter.\n";

TEST(Entry, NoArgumentsPrintsBannerAndUsage) {
  CliSandbox sandbox;
  // An empty argument list yields the banner followed by the usage text, and nothing is written
  // into the sandbox.
  EXPECT_EQ(sandbox.run({}), std::string(kBanner) + kUsage);
  EXPECT_TRUE(sandbox.files().empty());
}

TEST(Entry, UnknownFunctionNamesAreReportedAsTyped) {
  // Names are matched exactly and case-sensitively: the empty name, another case, a prefix, a
  // longer name and an option-like string all fall through to the same message, which echoes the
  // name unchanged.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "Unknown function: \n"},         {"QVXE", "Unknown function: QVXE\n"},
      {"qvx", "Unknown function: qvx\n"},   {"qvxee", "Unknown function: qvxee\n"},
      {"Hide", "Unknown function: Hide\n"}, {"tgahide2", "Unknown function: tgahide2\n"},
      {"-h", "Unknown function: -h\n"},
  };
  for (const auto& [name, expected] : rows) {
    // The same trailing options follow every name, so only the name differs between rows.
    runCase({"function name '" + name + "'", {name, "-i", "x"}, {}, expected, {}});
  }
}

TEST(Entry, FunctionNameIsDispatchedWithoutLookingAtFurtherArguments) {
  // The function itself, not the entry point, answers the unknown option.
  runCase({"qvxe with options",
           {"qvxe", "--bogus", "more"},
           {},
           "You are now running the QVXE function of VESK.\n\nUnknown option \"--bogus\"!\n",
           {}});
}

}  // namespace
}  // namespace vesk::testing
