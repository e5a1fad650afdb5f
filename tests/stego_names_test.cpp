// The names of hidden files: what retrieve creates (a new regular file
// beneath the current directory, never through a link, never over anything
// that exists), which names both sides refuse (control characters, C1 and
// bidirectional controls, over-long names) and which must keep working
// (names in any script). hide refuses every name that retrieve would refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRetrieveHead =
    "You are now running the Zivizez TGA Retrieve function of VESK.\n\n"
    "Input TGA file was checked and approved.\nBeginning to retrieve data.\n";
const std::string kHideHead = "You are now running the Zivizez TGA function of VESK.\n\n";
const std::string kHint =
    "Maybe no data is actually hidden in the image, or you supplied a wrong value for -b or a wrong password!\n";
const std::string kVictim = "original content\n";

std::string exists(const std::string& name) {
  return "A file named " + name +
         " exists already and is not replaced;\nplease retrieve into another directory or move it away!\n";
}

std::string throughLink(const std::string& name) {
  return "The hidden file name " + name +
         " leads through a symbolic link, which is not followed;\nplease retrieve into another directory or move the "
         "link away!\n";
}

std::string created(const std::string& name, std::size_t size) {
  return "Creating the file " + name + " with " + std::to_string(size) +
         " bytes.\n\nFile was successfully retrieved.\n";
}

// A 24-bit TGA whose pixel bytes hold `layout` at 1 bit per byte.
std::string hostHolding(const std::string& layout) {
  const std::size_t pixels = (layout.size() * 8 + 2) / 3 * 3 + 30;
  return makeTga(static_cast<int>(pixels / 3), 1, 24, 0, layBitsInto(std::string(pixels, '\x40'), layout));
}

// Every row retrieves h.tga holding `storedName` with the content "hi" in a
// sandbox that `setup` has prepared; afterwards the regular files (links
// followed) must be exactly the inputs plus `created`, and each link that
// setup made must still point where it pointed.
struct RetrieveRow {
  std::string label;
  std::string storedName;
  std::function<void(CliSandbox&)> setup;
  std::string expected;  // after the approval lines
  FileMap created;
};

void runRetrieveRow(const RetrieveRow& row) {
  SCOPED_TRACE(row.label);
  CliSandbox sandbox;
  sandbox.writeInput("h.tga", hostHolding(hiddenLayout(row.storedName, 2, "hi")));
  if (row.setup) row.setup(sandbox);
  const FileMap before = sandbox.files();
  std::map<std::string, fs::path> links;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    if (entry.is_symlink()) links[entry.path().string()] = fs::read_symlink(entry.path());
  }
  EXPECT_EQ(sandbox.run({"tgaretrieve", "-h", "h.tga"}), std::string(kBanner) + kRetrieveHead + row.expected);
  FileMap expected = before;
  for (const auto& [name, bytes] : row.created) expected[name] = bytes;
  EXPECT_EQ(sandbox.files(), expected);
  for (const auto& [link, target] : links) {
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), target) << link;
  }
}

TEST(StegoNames, RetrieveCreatesNothingOverWhatExistsOrThroughALink) {
  CliSandbox elsewhere;  // outside the directory of each retrieve
  const std::vector<RetrieveRow> rows = {
      {"existing file",
       "notes.txt",
       [](CliSandbox& s) { s.writeInput("notes.txt", kVictim); },
       exists("notes.txt"),
       {}},
      {"link to a file at the final component",
       "notes.txt",
       [](CliSandbox& s) {
         s.writeInput("victim", kVictim);
         fs::create_symlink("victim", s.path("notes.txt"));
       },
       exists("notes.txt"),
       {}},
      {"link out of the directory at the final component",
       "notes.txt",
       [&elsewhere](CliSandbox& s) {
         elsewhere.writeInput("victim", kVictim);
         fs::create_symlink(elsewhere.path("victim"), s.path("notes.txt"));
       },
       exists("notes.txt"),
       {}},
      {"dangling link",
       "notes.txt",
       [](CliSandbox& s) { fs::create_symlink("missing", s.path("notes.txt")); },
       exists("notes.txt"),
       {}},
      {"FIFO",
       "notes.txt",
       [](CliSandbox& s) { ASSERT_EQ(mkfifo(s.path("notes.txt").c_str(), 0600), 0); },
       exists("notes.txt"),
       {}},
      {"directory", "sub", [](CliSandbox& s) { s.writeInput("sub/keep", kVictim); }, exists("sub"), {}},
      {"link at a directory component",
       "docs/x.txt",
       [](CliSandbox& s) {
         s.writeInput("real/keep", kVictim);
         fs::create_directory_symlink("real", s.path("docs"));
       },
       throughLink("docs/x.txt"),
       {}},
      {"link out of the directory at a directory component",
       "docs/x.txt",
       [&elsewhere](CliSandbox& s) { fs::create_directory_symlink(elsewhere.dir(), s.path("docs")); },
       throughLink("docs/x.txt"),
       {}},
      {"free name in a real directory",
       "real/x.txt",
       [](CliSandbox& s) { s.writeInput("real/keep", kVictim); },
       created("real/x.txt", 2),
       {{"real/x.txt", "hi"}}},
      {"absolute name whose last component exists",
       "/tmp/notes.txt",
       [](CliSandbox& s) { s.writeInput("notes.txt", kVictim); },
       "The hidden file name /tmp/notes.txt points outside the current directory;\nit is created as notes.txt in the "
       "current directory instead.\n" +
           exists("notes.txt"),
       {}},
  };
  for (const RetrieveRow& row : rows) runRetrieveRow(row);
  EXPECT_EQ(elsewhere.files(), (FileMap{{"victim", kVictim}}));
}

TEST(StegoNames, RetrieveRefusesNamesThatSteerTheConsoleAndKeepsNamesInAnyScript) {
  const std::string control = "The hidden file name contains control characters.\n" + kHint;
  const std::string bidi = "The hidden file name contains bidirectional text controls.\n" + kHint;
  const std::string tooLong =
      "The hidden file name is too long to be created\n(at most 255 bytes per part and 4096 bytes in all).\n" + kHint;
  const std::string cyrillic = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.txt";  // "пример", р = D1 80
  const std::string hungarian = "d\xC5\x91lt.txt";                                      // "dőlt", ő = C5 91
  const std::string latin1 = "caf\xE9.txt";  // not UTF-8, no byte in 0x80..0x9F
  const std::string long250 = std::string(246, 'n') + ".txt";
  const std::vector<RetrieveRow> rows = {
      {"C1 control U+0085 in UTF-8", "a\xC2\x85.txt", nullptr, control, {}},
      {"C1 control U+009B in UTF-8",
       "a\xC2\x9B"
       "2J.txt",
       nullptr,
       control,
       {}},
      {"raw byte 0x9B in a name that is not UTF-8",
       "a\x9B"
       "2J\xFF.txt",
       nullptr,
       control,
       {}},
      {"raw byte 0x80 alone", "a\x80.txt", nullptr, control, {}},
      {"right-to-left override U+202E",
       "invoice\xE2\x80\xAE"
       "fdp.exe",
       nullptr,
       bidi,
       {}},
      {"left-to-right embedding U+202A", "a\xE2\x80\xAA.txt", nullptr, bidi, {}},
      {"first strong isolate U+2068", "a\xE2\x81\xA8.txt", nullptr, bidi, {}},
      {"pop directional isolate U+2069", "a\xE2\x81\xA9.txt", nullptr, bidi, {}},
      {"component of 256 bytes", std::string(256, 'c'), nullptr, tooLong, {}},
      {"Cyrillic", cyrillic, nullptr, created(cyrillic, 2), {{cyrillic, "hi"}}},
      {"accented Latin", hungarian, nullptr, created(hungarian, 2), {{hungarian, "hi"}}},
      {"Latin-1 bytes that are not UTF-8", latin1, nullptr, created(latin1, 2), {{latin1, "hi"}}},
      {"line separator U+2028", "a\xE2\x80\xA8.txt", nullptr, control, {}},
      {"right-to-left mark U+200F", "a\xE2\x80\x8F.txt", nullptr, bidi, {}},
      {"zero-width joiner U+200D is a letter's part",
       "a\xE2\x80\x8D.txt",
       nullptr,
       created("a\xE2\x80\x8D.txt", 2),
       {{"a\xE2\x80\x8D.txt", "hi"}}},
      {"name of 250 bytes", long250, nullptr, created(long250, 2), {{long250, "hi"}}},
      {"component of exactly 255 bytes",
       std::string(255, 'c'),
       nullptr,
       created(std::string(255, 'c'), 2),
       {{std::string(255, 'c'), "hi"}}},
  };
  for (const RetrieveRow& row : rows) runRetrieveRow(row);
}

TEST(StegoNames, HideRefusesNamesThatRetrieveWouldRefuse) {
  const std::string tga = makeNoiseTga(300, 10, 24, 5);
  const std::string control =
      "The guest file name contains control characters;\nit could not be retrieved under that name. Please rename the "
      "file!\n";
  const std::string bidi =
      "The guest file name contains bidirectional text controls;\nit could not be retrieved under that name. Please "
      "rename the file!\n";
  struct Row {
    std::string label;
    std::string guestName;
    std::string expected;
  };
  const std::string long256 = std::string(256, 'g');
  const std::vector<Row> rows = {
      {"newline", "a\nb.txt", control},
      {"escape", "a\x1b[2Jb", control},
      {"C1 control in UTF-8", "a\xC2\x85.txt", control},
      {"raw 0x9B in a name that is not UTF-8", "a\x9B.txt", control},
      {"right-to-left override",
       "invoice\xE2\x80\xAE"
       "fdp.exe",
       bidi},
      {"left-to-right isolate", "a\xE2\x81\xA6.txt", bidi},
      {"component of 256 bytes", long256,
       "The guest file name " + long256 +
           " is too long to be retrieved\n(at most 255 bytes per part and 4096 bytes in all). Please rename the "
           "file!\n"},
  };
  for (const Row& row : rows) {
    // The guest exists where the file system allows its name, so that the
    // refusal comes from the name and not from a failed open.
    FileMap inputs = {{"h.tga", tga}};
    if (row.guestName.size() <= 255) inputs[row.guestName] = "secret";
    runCase({row.label,
             {"tgahide", "-h", "h.tga", "-g", row.guestName, "-o", "o.tga"},
             inputs,
             kHideHead + row.expected,
             {}});
  }
}

TEST(StegoNames, NamesInAnyScriptGoThereAndBack) {
  const std::string tga = makeNoiseTga(300, 10, 24, 6);
  for (const std::string& name :
       {std::string("\xD1\x80\xD1\x83\xD1\x81.txt"), std::string("\xC5\x91r.txt"), std::string(250, 'x')}) {
    SCOPED_TRACE(name);
    CliSandbox sandbox;
    sandbox.writeInput("h.tga", tga);
    sandbox.writeInput(name, "secret");
    const std::string hideOut = sandbox.run({"tgahide", "-h", "h.tga", "-g", name, "-o", "o.tga"});
    ASSERT_NE(hideOut.find("File was successfully hidden.\n"), std::string::npos) << hideOut;
    CliSandbox elsewhere;
    elsewhere.writeInput("o.tga", sandbox.readFile("o.tga"));
    EXPECT_EQ(elsewhere.run({"tgaretrieve", "-h", "o.tga"}), std::string(kBanner) + kRetrieveHead + created(name, 6));
    EXPECT_EQ(elsewhere.files(), (FileMap{{"o.tga", sandbox.readFile("o.tga")}, {name, "secret"}}));
  }
}

TEST(StegoNames, HideReportsAGuestWhoseSizeIsMisreported) {
  // Files under /proc report a size of 0 but have content: storing the size
  // 0 with that content would hide a file that cannot come back whole.
  const std::string tga = makeNoiseTga(300, 10, 24, 7);
  runCase({"size 0 reported, content present",
           {"tgahide", "-h", "h.tga", "-g", "/proc/self/status", "-o", "o.tga"},
           {{"h.tga", tga}},
           kHideHead + "Hostfile was checked and approved.\nBeginning to hide /proc/self/status with 0 bytes.\n"
                       "The file /proc/self/status changed its size while it was read;\nnothing was hidden.\n",
           {}});
}

}  // namespace
}  // namespace vesk::testing
