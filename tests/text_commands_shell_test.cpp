// The text commands writing through standard output as a user types them in
// the shell: into a pipe and appended to a log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/shell_sandbox.h"

namespace vesk::testing {
namespace {

std::string textLines(int count) {
  std::ostringstream text;
  for (int i = 1; i <= count; ++i) text << "line " << i << " of some text here\n";
  return text.str();
}

// `shown` without the percentage display's updates ("\b\b\b" and two digits
// and "%") and without the backspaces that close the display.
std::string withoutDisplayUpdates(const std::string& shown) {
  std::string text;
  std::size_t i = 0;
  while (i < shown.size()) {
    const bool update = shown.compare(i, 3, "\b\b\b") == 0 && i + 6 <= shown.size() &&
                        std::isdigit(static_cast<unsigned char>(shown[i + 3])) &&
                        std::isdigit(static_cast<unsigned char>(shown[i + 4])) && shown[i + 5] == '%';
    if (update) {
      i += 6;
    } else {
      text += shown[i++];
    }
  }
  while (!text.empty() && text.back() == '\b') text.pop_back();
  return text;
}

// A target that is not a regular file receives the result as it is decoded,
// so a damaged file delivers the text before the damage, in order, and the
// refusal follows it; the same holds when standard output is appended to a
// log, whose earlier content stays in front.
TEST(TextCommandsThroughTheShell, DamagedInputDeliversTheTextBeforeTheFaultThenTheRefusal) {
  ShellSandbox box;
  const std::string text = textLines(20000);
  box.write("big.txt", text);
  ASSERT_EQ(box.shell("\"$V\" tcompress -i big.txt -o big.tc > /dev/null"), 0);
  const std::string packed = box.read("big.tc");
  ASSERT_GT(packed.size(), 1000u);
  box.write("cut.tc", packed.substr(0, packed.size() - 200));
  const std::string refusal =
      "The file \"cut.tc\" is not a valid compressed file: its code bits end before all "
      "bytes are decoded!\n";

  box.write("app.log", "earlier line\n");
  ASSERT_EQ(box.shell("\"$V\" tdecompress -i cut.tc -o /dev/stdout | cat > piped"), 0);
  ASSERT_EQ(box.shell("\"$V\" tdecompress -i cut.tc -o /dev/stdout >> app.log"), 0);
  for (const std::string name : {"piped", "app.log"}) {
    SCOPED_TRACE(name);
    const std::string out = box.read(name);
    if (name == "app.log") {
      EXPECT_EQ(out.rfind("earlier line\nWelcome", 0), 0u);
    }
    ASSERT_TRUE(out.ends_with(refusal)) << out.substr(out.size() - std::min<std::size_t>(out.size(), 300));
    // The decoded text starts after the decoding display's "00%" and runs up
    // to the end of the display that the refusal follows; the display's
    // updates (three backspaces and a new percentage) interrupt it.
    const std::size_t first = out.find("line 1 of");
    ASSERT_NE(first, std::string::npos);
    const std::string shown = out.substr(first, out.size() - refusal.size() - first);
    const std::string delivered = withoutDisplayUpdates(shown);
    EXPECT_GT(delivered.size(), text.size() / 2);
    EXPECT_LT(delivered.size(), text.size());
    EXPECT_EQ(text.compare(0, delivered.size(), delivered), 0) << "the delivered text is not the original's start";
  }
}

// Standard output appended to the input itself would feed the result back
// into what is being read: refused before anything is coded (only the
// console's own lines reach the file, as the shell arranged).
TEST(TextCommandsThroughTheShell, AnOutputDescriptorIntoTheInputIsRefused) {
  for (const std::string function : {"tcompress", "tdecompress"}) {
    SCOPED_TRACE(function);
    ShellSandbox box;
    const std::string original = textLines(50);
    box.write("in", original);
    ASSERT_EQ(box.shell("\"$V\" " + function + " -i in -o /dev/stdout >> in"), 0);
    const std::string after = box.read("in");
    EXPECT_EQ(after.rfind(original + "Welcome", 0), 0u);
    EXPECT_TRUE(after.ends_with(
        "The output file \"/dev/stdout\" is the input file \"in\";\nplease choose another output file with -o!\n"))
        << after.substr(original.size());
  }
}

}  // namespace
}  // namespace vesk::testing
