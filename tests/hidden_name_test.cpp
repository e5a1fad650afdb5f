// Which names may be stored and created: the character and length checks
// that hide and retrieve share, and the local name of a stored name.
#include "stego/hidden_name.h"

#include <gtest/gtest.h>

namespace vesk::testing {
namespace {

// The table pins checkHiddenName at every boundary: each control range is tried at its first and
// last member and at the neighbour just outside it, so a bound shifted by one breaks a row. The
// rows also show that a name holding both a control character and a bidi control gets
// kControlCharacters. Bytes that are not valid UTF-8 are still judged rather than refused
// outright. Length is limited both per path component, where 255 bytes pass and 256 fail, and in
// total, where 4096 bytes pass and 4097 fail.
TEST(HiddenName, CharacterAndLengthChecks) {
  const struct {
    std::string label;
    std::string name;
    // The verdict expected for name; the label only identifies the row in a failure message.
    NameVerdict verdict;
  } rows[] = {
      {"plain", "notes.txt", NameVerdict::kAcceptable},
      {"directory part", "a/b/c.txt", NameVerdict::kAcceptable},
      {"newline", "a\nb", NameVerdict::kControlCharacters},
      {"first C0 byte", std::string("a\x01", 2), NameVerdict::kControlCharacters},
      {"last C0 byte", "a\x1F", NameVerdict::kControlCharacters},
      {"space is no control", "a b", NameVerdict::kAcceptable},
      {"DEL", "a\x7F", NameVerdict::kControlCharacters},
      {"U+0080, first C1 control", "a\xC2\x80", NameVerdict::kControlCharacters},
      {"U+009F, last C1 control", "a\xC2\x9F", NameVerdict::kControlCharacters},
      {"U+00A0 is no control", "a\xC2\xA0", NameVerdict::kAcceptable},
      {"U+007E is no control", "a~", NameVerdict::kAcceptable},
      {"Cyrillic er, D1 80", "\xD1\x80", NameVerdict::kAcceptable},
      {"Cyrillic with D0 9F", "\xD0\x9F\xD1\x80", NameVerdict::kAcceptable},
      {"Hungarian o with double acute, C5 91", "\xC5\x91", NameVerdict::kAcceptable},
      {"not UTF-8: raw 0x80", "a\x80", NameVerdict::kControlCharacters},
      {"not UTF-8: raw 0x9F", "a\x9F", NameVerdict::kControlCharacters},
      {"not UTF-8: raw 0xA0 and 0x7F-free", "a\xA0", NameVerdict::kAcceptable},
      {"not UTF-8: Latin-1 e acute", "caf\xE9", NameVerdict::kAcceptable},
      {"not UTF-8: overlong slash", "a\xC0\xAF", NameVerdict::kAcceptable},
      {"not UTF-8: overlong with 0x80", "\xC0\x80", NameVerdict::kControlCharacters},
      {"not UTF-8: surrogate", "\xED\xA0\x80", NameVerdict::kControlCharacters},
      {"U+2027 is no separator", "\xE2\x80\xA7", NameVerdict::kAcceptable},
      {"U+2028, line separator", "a\xE2\x80\xA8", NameVerdict::kControlCharacters},
      {"U+2029, paragraph separator", "\xE2\x80\xA9", NameVerdict::kControlCharacters},
      {"U+200D is no mark", "\xE2\x80\x8D", NameVerdict::kAcceptable},
      {"U+200E, left-to-right mark", "a\xE2\x80\x8E", NameVerdict::kBidiControls},
      {"U+200F, right-to-left mark", "\xE2\x80\x8F", NameVerdict::kBidiControls},
      {"U+061C, Arabic letter mark", "\xD8\x9C", NameVerdict::kBidiControls},
      {"U+061B is no mark", "\xD8\x9B", NameVerdict::kAcceptable},
      {"U+202A, first override", "\xE2\x80\xAA", NameVerdict::kBidiControls},
      {"U+202E, last override", "\xE2\x80\xAE", NameVerdict::kBidiControls},
      {"U+202F is no bidi control", "\xE2\x80\xAF", NameVerdict::kAcceptable},
      {"U+2065 is no bidi control", "\xE2\x81\xA5", NameVerdict::kAcceptable},
      {"U+2066, first isolate", "\xE2\x81\xA6", NameVerdict::kBidiControls},
      {"U+2069, last isolate", "\xE2\x81\xA9", NameVerdict::kBidiControls},
      {"U+206A is no bidi control", "\xE2\x81\xAA", NameVerdict::kAcceptable},
      {"control before bidi", "\xE2\x80\xAE\x1B", NameVerdict::kControlCharacters},
      {"not UTF-8: override bytes are not read as one", "\xE2\x80\xAE\xFF", NameVerdict::kControlCharacters},
      {"component of 255 bytes", std::string(255, 'c'), NameVerdict::kAcceptable},
      {"component of 256 bytes", std::string(256, 'c'), NameVerdict::kTooLong},
      {"256 bytes inside a path", "a/" + std::string(256, 'c') + "/b", NameVerdict::kTooLong},
      {"4096 bytes in short parts",
       [] {
         // A '/' goes at every index whose remainder by 100 is 99, so components are 99 bytes
         // long, far under the 255-byte limit, and only the total length can trip the check. Each
         // step adds one byte, so the loop stops at exactly 4096, and the last byte is 'p' because
         // 4095 mod 100 is 95.
         std::string s;
         while (s.size() < 4096) s += s.size() % 100 == 99 ? '/' : 'p';
         return s;
       }(),
       NameVerdict::kAcceptable},
      {"4097 bytes in short parts",
       [] {
         // This is the same builder one byte longer, so the two rows isolate the total-length
         // limit to a single byte: index 4096 gives 96 mod 100, and the extra byte is 'p', not a
         // separator.
         std::string s;
         while (s.size() < 4097) s += s.size() % 100 == 99 ? '/' : 'p';
         return s;
       }(),
       NameVerdict::kTooLong},
  };
  // EXPECT rather than ASSERT lets every mismatching row report in a single run.
  for (const auto& row : rows) {
    EXPECT_EQ(checkHiddenName(row.name), row.verdict) << row.label;
  }
}

// The cases cover the upper code point bound at U+10FFFF, an overlong form, a surrogate, a
// sequence cut short, a lone continuation byte, and the empty string, which counts as valid.
TEST(HiddenName, Utf8Validity) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("\xF0\x9F\x98\x80"));   // U+1F600
  EXPECT_TRUE(isValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xE0\x80\x80"));      // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xBF\xBF"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xC3"));              // cut short
  EXPECT_FALSE(isValidUtf8("\x80"));              // lone continuation
  // A five-byte sequence is refused: UTF-8 restricted to U+10FFFF has no lead byte above 0xF4, and
  // this one starts with 0xF8.
  EXPECT_FALSE(isValidUtf8("\xF8\x88\x80\x80\x80"));
}

// The rows show the contract. A name that starts at the root or climbs above its start with ".."
// collapses to its last component, and reduced is set. A name that stays inside, including "./"
// and components that merely begin with "..", comes back unchanged. Collapsing can yield an empty
// result, as for "a/..", "/", ".." and "/x/.". The empty name is returned empty and not marked
// reduced.
TEST(HiddenName, LocalNameOfNamesThatWouldLeaveTheCurrentDirectory) {
  const struct {
    std::string name;
    std::string local;
    bool reduced;
  } rows[] = {
      {"notes.txt", "notes.txt", false},
      {"a/b.txt", "a/b.txt", false},
      {"a/./b", "a/./b", false},
      {"..a/b", "..a/b", false},
      {"/etc/passwd", "passwd", true},
      {"../up.txt", "up.txt", true},
      {"a/../../b.txt", "b.txt", true},
      {"a/..", "", true},
      {"/", "", true},
      {"..", "", true},
      {"/x/.", "", true},
      {"", "", false},
  };
  for (const auto& row : rows) {
    // The flag starts as the opposite of the expected value, so the test fails if localName leaves
    // it unwritten instead of setting it on both paths.
    bool reduced = !row.reduced;
    EXPECT_EQ(localName(row.name, &reduced), row.local) << row.name;
    EXPECT_EQ(reduced, row.reduced) << row.name;
  }
}

}  // namespace
}  // namespace vesk::testing
