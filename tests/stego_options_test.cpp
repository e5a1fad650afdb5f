#include "options/stego_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/console.h"
#include "hosts/host_selection.h"

namespace vesk {
namespace {

TEST(StegoOptions, StringToIntReadsLeadingDigitsLikeStreamExtraction) {
  const std::vector<std::pair<std::string, int>> rows = {
      {"2", 2}, {"2abc", 2}, {"0", 0}, {" 4", 4}, {"1.5", 1}, {"-3", -3}, {"x", -1}, {"", -1}, {"+1", 1},
  };
  for (const auto& [word, expected] : rows) EXPECT_EQ(stringToInt(word), expected) << "'" << word << "'";
}

TEST(StegoOptions, LaterOptionsOverrideEarlierOnes) {
  std::ostringstream out;
  // ConsoleRedirect sends console output into out, so the last check can prove that a valid
  // command line prints nothing.
  ConsoleRedirect redirect(&out);
  const char* hideArgs[] = {"vesk", "hide", "-b", "4", "-h", "a", "-h", "b", "-p", "one", "-p", "two", "-b", "1", "-s"};
  const HideOptions hide = parseHideOptions(15, hideArgs);
  EXPECT_FALSE(hide.failed);
  EXPECT_EQ(hide.bitsPerByte, 1);
  EXPECT_EQ(hide.hostFile, "b");
  EXPECT_EQ(hide.password, "two");
  EXPECT_TRUE(hide.scramble);

  const char* retrieveArgs[] = {"vesk", "retrieve", "-b", "2"};
  const RetrieveOptions retrieve = parseRetrieveOptions(4, retrieveArgs);
  EXPECT_FALSE(retrieve.failed);
  EXPECT_EQ(retrieve.bitsPerByte, 2);
  EXPECT_EQ(retrieve.password, "");
  EXPECT_EQ(out.str(), "") << "a correct command line prints nothing";
}

TEST(StegoOptions, FileSuffixIsEverythingAfterTheLastPoint) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"a.tga", "tga"}, {"a.tga.bmp", "bmp"}, {"noext", ""}, {"end.", ""}, {"my.dir/file", "dir/file"}, {"", ""},
  };
  for (const auto& [name, suffix] : rows) EXPECT_EQ(fileSuffix(name), suffix) << name;
}

}  // namespace
}  // namespace vesk
