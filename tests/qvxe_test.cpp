// The qvxe file cipher, run as a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/cli_harness.h"
#include "tests/shell_sandbox.h"

namespace vesk::testing {
namespace {

// Each full expected output below contains this title before any other message.
constexpr char kTitle[] = "You are now running the QVXE function of VESK.\n\n";
// Shown after the title when qvxe gets no options at all.
constexpr char kUsage[] =
    "Possible options (explanations are in brackets):\n"
    "-i inputfile (File that will be encrypted/decrypted)\n"
    "-o outputfile (File that will contain the encrypted/decrypted content; default: output)\n"
    "-p password (the password that will be used for encryption)\n"
    "-m (is slower but doesn't use much memory)\n"
    "Non-optional options: -i -p\n";

// Appears only once both files could be opened; the rows for a missing input or an unreachable
// output show the open error without it.
std::string progress(const std::string& in, const std::string& out) {
  return "Data from the file '" + in + "' will be encrypted/decrypted\nand stored in the file '" + out +
         "'.\nSetup was finished, beginning to process data...\n";
}

// Reference cipher: byte i is XORed with password[i % size], so with "key" the first four bytes
// use k, e, y, k. The password must be non-empty, since i % 0 is undefined.
std::string xorWith(const std::string& data, const std::string& password) {
  std::string result = data;
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = static_cast<char>(result[i] ^ password[i % password.size()]);
  return result;
}

TEST(Qvxe, MessagesAndResults) {
  const std::string plain = "Attack at dawn!\n";
  const std::string cipher = xorWith(plain, "key");
  const FileMap input = {{"in.txt", plain}};
  // Each row gives a label, the argument vector, the files placed beforehand, the exact expected
  // output and the files expected afterwards. Options are read left to right, and a later -i, -o
  // or -p replaces an earlier one. An empty -p is skipped rather than stored, and the word after
  // -i is its argument even when it starts with a dash. -i is checked before -p.
  const std::vector<CliCase> rows = {
      {"usage", {"qvxe"}, {}, std::string(kTitle) + kUsage, {}},
      {"normal run",
       {"qvxe", "-i", "in.txt", "-o", "in.enc", "-p", "key"},
       input,
       kTitle + progress("in.txt", "in.enc") + "All data was processed.\n",
       {{"in.enc", cipher}}},
      {"low memory run",
       {"qvxe", "-m", "-i", "in.txt", "-o", "in.enc", "-p", "key"},
       input,
       std::string(kTitle) + "Low memory mode active!\n" + progress("in.txt", "in.enc") + "All data was processed.\n",
       {{"in.enc", cipher}}},
      {"default output name",
       {"qvxe", "-i", "in.txt", "-p", "key"},
       input,
       kTitle + progress("in.txt", "output") + "All data was processed.\n",
       {{"output", cipher}}},
      {"later options replace earlier ones",
       {"qvxe", "-i", "x", "-p", "other", "-i", "in.txt", "-p", "key", "-o", "a", "-o", "b"},
       input,
       kTitle + progress("in.txt", "b") + "All data was processed.\n",
       {{"b", cipher}}},
      {"empty password is ignored",
       {"qvxe", "-i", "in.txt", "-p", "key", "-p", ""},
       input,
       kTitle + progress("in.txt", "output") + "All data was processed.\n",
       {{"output", cipher}}},
      {"only empty password",
       {"qvxe", "-i", "in.txt", "-p", ""},
       input,
       std::string(kTitle) + "Missing the non-optional option -p!\n",
       {}},
      {"password longer than the file",
       {"qvxe", "-i", "in.txt", "-p", std::string(40, 'Z')},
       input,
       kTitle + progress("in.txt", "output") + "All data was processed.\n",
       {{"output", xorWith(plain, std::string(40, 'Z'))}}},
      {"empty input",
       {"qvxe", "-i", "empty", "-o", "out", "-p", "key"},
       {{"empty", ""}},
       kTitle + progress("empty", "out") + "All data was processed.\n",
       {{"out", ""}}},
      {"argument that starts with a dash",
       {"qvxe", "-i", "-m", "-p", "k"},
       {{"-m", "x"}},
       kTitle + progress("-m", "output") + "All data was processed.\n",
       {{"output", xorWith("x", "k")}}},
      {"missing argument",
       {"qvxe", "-i", "in.txt", "-p"},
       input,
       std::string(kTitle) + "The option -p is missing an argument!\n",
       {}},
      {"unknown option", {"qvxe", "-I", "in.txt"}, input, std::string(kTitle) + "Unknown option \"-I\"!\n", {}},
      {"low memory then unknown",
       {"qvxe", "-m", "-M"},
       {},
       std::string(kTitle) + "Low memory mode active!\nUnknown option \"-M\"!\n",
       {}},
      {"-m twice",
       {"qvxe", "-m", "-m", "-i", "in.txt"},
       input,
       std::string(kTitle) + "Low memory mode active!\nLow memory mode active!\nMissing the non-optional option -p!\n",
       {}},
      {"missing -i reported before missing -p",
       {"qvxe", "-o", "x"},
       {},
       std::string(kTitle) + "Missing the non-optional option -i!\n",
       {}},
      {"input missing", {"qvxe", "-i", "nothere", "-p", "k"}, {}, std::string(kTitle) + "Couldn't open nothere!\n", {}},
      {"output in a missing directory",
       {"qvxe", "-i", "in.txt", "-o", "no/such/dir/out", "-p", "k"},
       input,
       std::string(kTitle) + "Couldn't open no/such/dir/out!\n",
       {}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(Qvxe, ModesAgreeAndRoundTripOnDataOfManySizes) {
  // One byte, one short of 65536, and three 65536-byte spans plus 17, so the data ends both before
  // and after a multiple of 65536.
  for (const std::size_t size : {std::size_t{1}, std::size_t{65535}, std::size_t{65536 * 3 + 17}}) {
    SCOPED_TRACE(size);
    CliSandbox sandbox;
    std::string data(size, '\0');
    // Cheap non-periodic bytes: at i = 1 the byte is 131; at i = 128 it is (16768 ^ 1) & 0xFF =
    // 0x81.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 7));
    sandbox.writeInput("plain", data);
    // The space stays inside one argument, so the password is nine bytes long.
    sandbox.run({"qvxe", "-i", "plain", "-o", "normal", "-p", "pass word"});
    sandbox.run({"qvxe", "-i", "plain", "-o", "low", "-p", "pass word", "-m"});
    EXPECT_TRUE(sandbox.readFile("normal") == xorWith(data, "pass word"));
    // In-memory and low-memory mode must give byte-identical output.
    EXPECT_TRUE(sandbox.readFile("normal") == sandbox.readFile("low"));
    // Mixed modes: encrypt in memory, decrypt in low-memory mode.
    sandbox.run({"qvxe", "-i", "normal", "-o", "back", "-p", "pass word", "-m"});
    // XOR is its own inverse, so running the cipher text through again with the same password
    // gives back the plain data.
    EXPECT_TRUE(sandbox.readFile("back") == data);
  }
}

TEST(Qvxe, OutputNamingTheInputLosesNothing) {
  namespace fs = std::filesystem;
  for (const bool lowMemory : {false, true}) {
    // Four ways to name the input as output: the plain name, two paths that resolve to it, and a
    // symbolic link to it.
    for (const std::string output : {"data", "./data", "sub/../data", "link"}) {
      SCOPED_TRACE(output + (lowMemory ? " -m" : ""));
      CliSandbox sandbox;
      const std::string data = "0123456789abcdef";
      { std::ofstream(sandbox.path("data"), std::ios::binary) << data; }
      fs::create_directory(sandbox.path("sub"));
      // The link's target is relative, so it resolves to data inside the sandbox.
      fs::create_symlink("data", sandbox.path("link"));
      std::vector<std::string> args = {"qvxe", "-i", "data", "-o", output, "-p", "k3y"};
      if (lowMemory) args.push_back("-m");
      const std::string out = sandbox.run(args);
      EXPECT_NE(out.find("All data was processed.\n"), std::string::npos) << out;
      // After one run the input holds its own cipher. The second run below restores it, which only
      // holds if nothing was truncated or lost while the file was read and rewritten.
      EXPECT_TRUE(sandbox.readFile("data") == xorWith(data, "k3y"));
      // The link is written through and not replaced by a regular file.
      EXPECT_TRUE(fs::is_symlink(sandbox.path("link")));
      sandbox.run(args);
      EXPECT_TRUE(sandbox.readFile("data") == data);
      // No temporary file is left behind.
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(sandbox.dir())) names.insert(entry.path().filename().string());
      // Only data, link and sub may remain.
      EXPECT_EQ(names, (std::set<std::string>{"data", "link", "sub"}));
    }
  }
}

TEST(Qvxe, FailuresAreReportedAndNeverFollowedBySuccess) {
  {
    SCOPED_TRACE("write to a full disk");
    // Every write to /dev/full fails; the run with "" adds no option, the other adds -m.
    for (const char* mode : {"", "-m"}) {
      CliSandbox sandbox;
      sandbox.writeInput("in", std::string(200000, 'x'));
      std::vector<std::string> args = {"qvxe", "-i", "in", "-o", "/dev/full", "-p", "k"};
      if (*mode) args.push_back(mode);
      const std::string out = sandbox.run(args);
      EXPECT_NE(out.find("Couldn't write /dev/full!\n"), std::string::npos) << out;
      // A failed write must not be followed by the success line.
      EXPECT_EQ(out.find("All data was processed."), std::string::npos) << out;
    }
  }
  {
    SCOPED_TRACE("a directory as input");
    CliSandbox sandbox;
    std::filesystem::create_directory(sandbox.path("adir"));
    const std::string out = sandbox.run({"qvxe", "-i", "adir", "-o", "out", "-p", "k"});
    // A directory as input is reported as unopenable, and no output file is created.
    EXPECT_EQ(out, std::string(kBanner) + kTitle + "Couldn't open adir!\n");
    EXPECT_FALSE(sandbox.exists("out"));
  }
  {
    SCOPED_TRACE("a directory as output");
    CliSandbox sandbox;
    sandbox.writeInput("in", "abc");
    std::filesystem::create_directory(sandbox.path("adir"));
    const std::string out = sandbox.run({"qvxe", "-i", "in", "-o", "adir", "-p", "k"});
    EXPECT_EQ(out, std::string(kBanner) + kTitle + "Couldn't open adir!\n");
    // A directory as output is reported the same way and left in place.
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.path("adir")));
  }
}

TEST(Qvxe, ReadsToTheTrueEndOfTheInput) {
  // /proc/self/cmdline reports a size of 0 but holds the program's arguments.
  CliSandbox sandbox;
  // The kernel reports a size of 0 for this file, so a reader that trusted that size would process
  // nothing.
  const std::vector<std::string> args = {"qvxe", "-i", "/proc/self/cmdline", "-p", "key", "-o", "out"};
  const std::string out = sandbox.run(args);
  EXPECT_NE(out.find("All data was processed.\n"), std::string::npos) << out;
  // The file holds each argument followed by a NUL, the program path first, so the expected plain
  // text is built the same way.
  std::string commandLine = std::string(VESK_BINARY) + '\0';
  for (const std::string& arg : args) commandLine += arg + '\0';
  EXPECT_TRUE(sandbox.readFile("out") == xorWith(commandLine, "key"));
}

// A sanitizer reserves far more address space than any limit used here.
#ifndef VESK_SANITIZED
TEST(Qvxe, FilesLargerThanTheAvailableMemoryAreProcessed) {
  CliSandbox sandbox;
  // A sparse 320 MiB file: cheap to create, larger than a 256 MiB address space.
  { std::ofstream(sandbox.path("big"), std::ios::binary); }
  // 320 MiB is 335544320 bytes, above the 268435456-byte (256 MiB) limit passed to run, so the
  // whole file cannot be held in memory at once.
  std::filesystem::resize_file(sandbox.path("big"), 320ull << 20);
  const std::string out = sandbox.run({"qvxe", "-i", "big", "-o", "out", "-p", "k"}, RunOptions{256ull << 20});
  EXPECT_NE(out.find("All data was processed.\n"), std::string::npos) << out;
  // Every byte reached the output, not just the part that fit in memory.
  EXPECT_EQ(std::filesystem::file_size(sandbox.path("out")), 320ull << 20);
}
#endif

// qvxe reads its input to the end; a descriptor that appends to that very
// input must not make it chase its own output until the disk is full. The
// file-size limit bounds the damage the fault would do here.
TEST(Qvxe, ThroughADescriptorIntoItsOwnInputEnds) {
  const std::string data = pseudoRandomBytes(3'000'000, 2);
  for (const std::string options : {"", "-m "}) {
    SCOPED_TRACE("qvxe " + options);
    ShellSandbox box;
    box.write("b", data);
    // 3>>b opens descriptor 3 appending to b, so /dev/fd/3 names the input. ulimit -f caps how far
    // b can grow if the run does not stop.
    ASSERT_EQ(box.shell("ulimit -f 20000; \"$V\" qvxe " + options + "-i b -o /dev/fd/3 -p k 3>>b > log"), 0);
    // The input with at most one copy of its cipher appended.
    EXPECT_LE(std::filesystem::file_size(box.path("b")), 2 * data.size());
    // The original bytes at the front of b are untouched.
    EXPECT_EQ(box.read("b").compare(0, data.size(), data), 0);
    const std::string log = box.read("log");
    EXPECT_NE(log.find("The output file /dev/fd/3 is the input file b;\nplease choose another output file with -o!\n"),
              std::string::npos)
        << log;
    // The refusal replaces the success line.
    EXPECT_EQ(log.find("All data was processed."), std::string::npos);
  }
}

}  // namespace
}  // namespace vesk::testing
