// Faults of the text commands found in review: an input under /proc whose
// size is not what it announces, and damaged input streamed into a
// redirected standard output. Each case runs the real program through the
// shell, as a user types it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/shell_sandbox.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

std::string textLines(int count) {
  std::ostringstream text;
  for (int i = 1; i <= count; ++i) text << "line " << i << " of some text here\n";
  return text.str();
}

// Files under /proc announce 0 bytes and a file may grow while it is read;
// tcompress must compress what the file holds or refuse, never report a
// compressed empty file as a success.
// Disabled until the rewrite of the text commands takes it up.
TEST(TextReviewFindings, DISABLED_TcompressTakesProcFilesWhole) {
  ShellSandbox box;
  std::ifstream version("/proc/version");
  const std::string expected{std::istreambuf_iterator<char>(version), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(box.shell("\"$V\" tcompress -i /proc/version -o v.tc > log"), 0);
  if (!fs::exists(box.path("v.tc"))) {
    // A refusal is sound as long as it says so.
    EXPECT_EQ(box.read("log").find("Compression ratio"), std::string::npos);
    return;
  }
  ASSERT_EQ(box.shell("\"$V\" tdecompress -i v.tc -o v.txt > log2"), 0);
  EXPECT_EQ(box.read("v.txt"), expected);
}

// A damaged compressed file sends nothing to a pipe; standard output
// redirected to a file must not receive the part decoded before the damage
// either.
// Disabled until the rewrite of the text commands takes it up.
TEST(TextReviewFindings, DISABLED_DamagedInputSendsNoPartialTextToRedirectedStandardOutput) {
  ShellSandbox box;
  box.write("big.txt", textLines(20000));
  ASSERT_EQ(box.shell("\"$V\" tcompress -i big.txt -o big.tc > /dev/null"), 0);
  const std::string packed = box.read("big.tc");
  ASSERT_GT(packed.size(), 1000u);
  box.write("cut.tc", packed.substr(0, packed.size() - 200));

  ASSERT_EQ(box.shell("\"$V\" tdecompress -i cut.tc -o /dev/stdout | cat > piped"), 0);
  EXPECT_EQ(box.read("piped").find("line 1 of"), std::string::npos);
  EXPECT_NE(box.read("piped").find("is not a valid compressed file"), std::string::npos);

  box.write("app.log", "earlier line\n");
  ASSERT_EQ(box.shell("\"$V\" tdecompress -i cut.tc -o /dev/stdout >> app.log"), 0);
  const std::string log = box.read("app.log");
  EXPECT_NE(log.find("is not a valid compressed file"), std::string::npos);
  EXPECT_EQ(log.find("line 1 of"), std::string::npos) << "part of the damaged result reached the log";
}

}  // namespace
}  // namespace vesk::testing
