// Refusals of hide and retrieve: damaged or foreign hidden data, names that
// would leave the current directory, outputs that would destroy an input,
// and read or write failures. None of them may create a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRetrieveHead =
    "You are now running the Zivizez TGA Retrieve function of VESK.\n\n"
    "Input TGA file was checked and approved.\nBeginning to retrieve data.\n";
// Appended to each refusal that a wrong -b or password could also cause.
const std::string kHint =
    "Maybe no data is actually hidden in the image, or you supplied a wrong value for -b or a wrong password!\n";

// A 24-bit TGA of 600 pixel bytes (75 data bytes at -b 1) whose low bits
// hold `layout`, the rest of the bytes `fill`.
std::string hostHolding(const std::string& layout, char fill = '\0') {
  return makeTga(200, 1, 24, 0, layBitsInto(std::string(600, fill), layout));
}

// Runs tgaretrieve on h.tga with default options; by default no file is expected to be created.
CliCase retrieveCase(const std::string& label, const std::string& host, const std::string& expected,
                     FileMap created = {}) {
  return {label, {"tgaretrieve", "-h", "h.tga"}, {{"h.tga", host}}, kRetrieveHead + expected, std::move(created)};
}

TEST(StegoFailures, RetrieveRefusesDataThatCannotBeHidden) {
  // Limits worked from the layout: the 75 data bytes minus n.txt and its terminator leave 69, and
  // the messages report 65, so four bytes hold the size. 66 is one too many, 65 fits exactly and
  // -5 is refused the same way. An all-zero area gives an empty name, while an all-0xFF area never
  // ends one.
  const std::vector<CliCase> rows = {
      retrieveCase("no terminator in the pixel area", hostHolding("", '\xFF'),
                   "No hidden file name was found in the image.\n" + kHint),
      retrieveCase("control bytes in the name", hostHolding(hiddenLayout("a\x1b[2Jb", 1, "x")),
                   "The hidden file name contains control characters.\n" + kHint),
      retrieveCase("negative size", hostHolding(hiddenLayout("n.txt", -5, "")),
                   "The hidden file claims -5 bytes, but the image holds at most 65 more.\n" + kHint),
      retrieveCase("size beyond the pixel area", hostHolding(hiddenLayout("n.txt", 66, "")),
                   "The hidden file claims 66 bytes, but the image holds at most 65 more.\n" + kHint),
      retrieveCase("size exactly at the end of the pixel area",
                   hostHolding(hiddenLayout("n.txt", 65, std::string(65, 'q'))),
                   "Creating the file n.txt with 65 bytes.\n\nFile was successfully retrieved.\n",
                   {{"n.txt", std::string(65, 'q')}}),
      retrieveCase("empty name", hostHolding(""),
                   "Creating the file  with 0 bytes.\n\nFailed to open , maybe no data is actually hidden in the "
                   "image,\nor you supplied a wrong value for -b!\n"),
      retrieveCase("directory part that does not exist", hostHolding(hiddenLayout("nodir/x.txt", 2, "hi")),
                   "Creating the file nodir/x.txt with 2 bytes.\n\nFailed to open nodir/x.txt, maybe no data is "
                   "actually hidden in the image,\nor you supplied a wrong value for -b!\n"),
      {"name of an existing directory",
       {"tgaretrieve", "-h", "h.tga"},
       {{"h.tga", hostHolding(hiddenLayout("sub", 2, "hi"))}, {"sub/keep", ""}},
       kRetrieveHead +
           "A file named sub exists already and is not replaced;\nplease retrieve into another directory or move it "
           "away!\n",
       {}},
      retrieveCase("name of the image itself", hostHolding(hiddenLayout("./h.tga", 2, "hi")),
                   "The hidden file name ./h.tga names the image that is being read;\nit is not overwritten!\n"),
  };
  for (const CliCase& row : rows) runCase(row);

  // Read with the wrong -b, the layout is noise and nothing is created.
  CliSandbox sandbox;
  // Written at -b 1 but read at -b 2, so the layout decodes as noise.
  sandbox.writeInput("h.tga", hostHolding(hiddenLayout("n.txt", 1, "x")));
  const std::string out = sandbox.run({"tgaretrieve", "-h", "h.tga", "-b", "2"});
  EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
  // Only h.tga is present afterwards.
  EXPECT_EQ(sandbox.files().size(), 1u) << out;
}

TEST(StegoFailures, RetrieveNeverWritesOutsideTheCurrentDirectory) {
  struct Row {
    std::string storedName;
    std::string createdAs;  // empty: refused
  };
  // A name with a final component is reduced to that component in the current directory. Names
  // that are /, .. or end in .. have none and are refused.
  const std::vector<Row> rows = {
      {"/nonexistent-dir/notes.txt", "notes.txt"},
      {"../up.txt", "up.txt"},
      {"a/../../b.txt", "b.txt"},
      {"sub/..", ""},
      {"/", ""},
      {"..", ""},
  };
  for (const Row& row : rows) {
    const std::string host = hostHolding(hiddenLayout(row.storedName, 2, "hi"));
    // An empty createdAs marks a refused name.
    if (row.createdAs.empty()) {
      runCase(retrieveCase(
          row.storedName, host,
          "The hidden file name " + row.storedName + " leaves no file name to create in the current directory!\n"));
    } else {
      runCase(retrieveCase(row.storedName, host,
                           "The hidden file name " + row.storedName +
                               " points outside the current directory;\nit is created as " + row.createdAs +
                               " in the current directory instead.\nCreating the file " + row.createdAs +
                               " with 2 bytes.\n\nFile was successfully retrieved.\n",
                           {{row.createdAs, "hi"}}));
    }
  }
}

TEST(StegoFailures, RetrieveReportsAFileThatCannotBeWritten) {
  // A file-size limit of one block makes the writes of the retrieved file
  // fail; the failure is reported and nothing is left behind.
  CliSandbox sandbox;
  const std::string content = noiseBytes(5000, 3);
  // The pixel area is 20100 x 2 x 3 = 120600 bytes, room for 120600 / 8 = 15075 data bytes at one
  // bit each, enough for the 5000-byte content.
  sandbox.writeInput(
      "h.tga", makeTga(20100, 2, 24, 0, layBitsInto(std::string(120600, '\0'), hiddenLayout("big", 5000, content))));
  const std::string command =
      "cd '" + sandbox.dir().string() + "' && ulimit -f 1 && exec '" VESK_BINARY "' tgaretrieve -h h.tga 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  // The program still exits with status 0 after this write failure.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out,
            std::string(kBanner) + kRetrieveHead + "Creating the file big with 5000 bytes.\n\nFailed to write big\n");
  // The partly written big is not left behind.
  EXPECT_EQ(sandbox.files().size(), 1u);
}

TEST(StegoFailures, HideRefusesOutputsThatWouldDestroyAnInput) {
  const std::string tga = makeNoiseTga(30, 30, 24, 1);
  const std::string head = "You are now running the Zivizez TGA function of VESK.\n\n";
  const FileMap inputs = {{"h.tga", tga}, {"g.txt", "guest"}};
  const std::vector<CliCase> rows = {
      {"output is the host",
       {"tgahide", "-h", "h.tga", "-g", "g.txt", "-o", "h.tga"},
       inputs,
       head + "The output file h.tga is the host file h.tga;\nplease choose another output file with -o!\n",
       {}},
      {"output is the host, spelled differently",
       {"tgahide", "-h", "h.tga", "-g", "g.txt", "-o", "./sub/../h.tga"},
       {{"h.tga", tga}, {"g.txt", "guest"}, {"sub/keep", ""}},
       head + "The output file ./sub/../h.tga is the host file h.tga;\nplease choose another output file with -o!\n",
       {}},
      {"output is the guest",
       {"tgahide", "-h", "h.tga", "-g", "g.txt", "-o", "g.txt"},
       inputs,
       head + "The output file g.txt is the guest file g.txt;\nplease choose another output file with -o!\n",
       {}},
  };
  for (const CliCase& row : rows) runCase(row);

  CliSandbox sandbox;
  sandbox.writeInput("h.tga", tga);
  sandbox.writeInput("g.txt", "guest");
  // A hard link is a second name for the host's inode, so output to it is refused as the host.
  fs::create_hard_link(sandbox.path("h.tga"), sandbox.path("link.tga"));
  EXPECT_EQ(sandbox.run({"tgahide", "-h", "h.tga", "-g", "g.txt", "-o", "link.tga"}),
            std::string(kBanner) + head +
                "The output file link.tga is the host file h.tga;\nplease choose another output file with -o!\n");
}

TEST(StegoFailures, HideReportsFilesThatCannotBeOpenedReadOrWritten) {
  const std::string bmp = makeNoiseBmp(30, 30, 24, 2);
  const std::string head = "You are now running the Zivizez BMP function of VESK.\n\n";
  const std::string approved = "Hostfile was checked and approved.\nBeginning to hide g.txt with 5 bytes.\n";
  {
    CliSandbox sandbox;
    sandbox.writeInput("h.bmp", bmp);
    sandbox.writeInput("g.txt", "guest");
    // Directories as host, guest and output: the first two fail before the host is approved, the
    // output only after the approval lines.
    fs::create_directory(sandbox.path("dir.bmp"));
    fs::create_directory(sandbox.path("gdir"));
    EXPECT_EQ(sandbox.run({"bmphide", "-h", "dir.bmp", "-g", "g.txt"}),
              std::string(kBanner) + head + "Failed to open dir.bmp\n");
    EXPECT_EQ(sandbox.run({"bmphide", "-h", "h.bmp", "-g", "gdir"}),
              std::string(kBanner) + head + "Failed to open gdir\n");
    EXPECT_EQ(sandbox.run({"bmphide", "-h", "h.bmp", "-g", "g.txt", "-o", "gdir"}),
              std::string(kBanner) + head + approved + "Failed to open gdir\n");
    EXPECT_EQ(sandbox.run({"bmphide", "-h", "h.bmp", "-g", "g.txt", "-o", "missing/out.bmp"}),
              std::string(kBanner) + head + approved + "Failed to open missing/out.bmp\n");
    // With and without -s, the write to /dev/full must fail and never report success.
    for (const char* scramble : {"", "-s"}) {
      std::vector<std::string> args = {"bmphide", "-h", "h.bmp", "-g", "g.txt", "-o", "/dev/full"};
      if (*scramble) args.push_back(scramble);
      const std::string out = sandbox.run(args);
      EXPECT_NE(out.find("Failed to write /dev/full\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
    }
    // None of these runs added a file.
    EXPECT_EQ(sandbox.files().size(), 2u);
  }
}

}  // namespace
}  // namespace vesk::testing
