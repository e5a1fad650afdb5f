// tcompress and tdecompress, run as commands.
#include "textcodec/text_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "tests/cli_harness.h"

namespace vesk::testing {
namespace {

constexpr char kCompressTitle[] = "You are now running Quovan's Text Compression.\n\n";
constexpr char kDecompressTitle[] = "You are now running Quovan's Text Decompression.\n\n";
constexpr char kCompressUsage[] =
    "Possible options (explanations are in brackets):\n"
    "-i inputfile (the file that will be compressed)\n"
    "-o outputfile (the compressed data will be written in here)\n"
    "Non-optional options: -i -o\n";
constexpr char kDecompressUsage[] =
    "Possible options (explanations are in brackets):\n"
    "-i inputfile (the file that contains compressed data)\n"
    "-o outputfile (the decompressed data will be written here)\n"
    "Non-optional options: -i -o\n";

const std::string kAbracadabraFile = bytesOf({
    0x0B, 0x00, 0x00, 0x00,                     // N = 11
    0x08, 0x00,                                 // H = 8
    0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r',  // a at length 1, none at 2, b c d r at 3
    0xB1, 0x53, 0x62,                           // 23 code bits, one fill bit
});

// Three backspaces and the percentages 01% .. last%, as the displays print them.
std::string countUp(int last) {
  std::string text;
  for (int p = 1; p <= last; ++p) text += std::string("\b\b\b") + (p < 10 ? "0" : "") + std::to_string(p) + "%";
  return text;
}

// Everything tcompress prints after its title for a successful run on an
// input of fewer than 100 bytes (reading display: one update).
std::string smallCompressRun(int n, const std::string& ratio, const std::string& bits) {
  return std::string("Feeding input file into compression stream...00%") + countUp(n > 0 ? 1 : 0) + "\b\b\b\b" +
         "Done\nCompressing...00%" + countUp(n) + "\b\b\b" + "Done\nWriting compressed data to output file..." +
         "Done\n\n" + "Compression ratio: " + ratio + "\nAverage bits per byte: " + bits + "\n";
}

TEST(TextCommands, UsageAndOptionErrors) {
  const FileMap input = {{"a.txt", "abracadabra"}};
  const std::vector<CliCase> rows = {
      {"tcompress usage", {"tcompress"}, {}, std::string(kCompressTitle) + kCompressUsage, {}},
      {"tdecompress usage", {"tdecompress"}, {}, std::string(kDecompressTitle) + kDecompressUsage, {}},
      {"unknown option",
       {"tcompress", "-x", "a.txt"},
       input,
       std::string(kCompressTitle) + "Unknown option \"-x\"!\n",
       {}},
      {"name checked before its value",
       {"tdecompress", "-i", "a.txt", "-I"},
       input,
       std::string(kDecompressTitle) + "Unknown option \"-I\"!\n",
       {}},
      {"missing argument",
       {"tcompress", "-i"},
       {},
       std::string(kCompressTitle) + "The option -i is missing an argument!\n",
       {}},
      {"missing -i",
       {"tcompress", "-o", "out.bin"},
       {},
       std::string(kCompressTitle) + "Missing the non-optional option -i!\n",
       {}},
      {"empty -i",
       {"tdecompress", "-i", "", "-o", "x"},
       {},
       std::string(kDecompressTitle) + "Missing the non-optional option -i!\n",
       {}},
      {"missing -o",
       {"tdecompress", "-i", "a.txt"},
       input,
       std::string(kDecompressTitle) + "Missing the non-optional option -o!\n",
       {}},
      {"both missing: only -i reported",
       {"tcompress", "-i", "", "-o", ""},
       {},
       std::string(kCompressTitle) + "Missing the non-optional option -i!\n",
       {}},
      {"input missing",
       {"tcompress", "-i", "nothere", "-o", "out"},
       {},
       std::string(kCompressTitle) + "Failed to open \"nothere\"!\n",
       {}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(TextCommands, CompressAndDecompressAbracadabraAsTheReadmeShows) {
  const std::string decompressRun = std::string("Feeding input file into decompression stream...00%") + countUp(1) +
                                    "\b\b\b\b" + "Done\nDecompressing...00%" + countUp(11) + "\b\b\b" +
                                    "Done\nWriting decompressed data to output file..." + "Done\n\n";
  const std::vector<CliCase> rows = {
      {"compress abracadabra",
       {"tcompress", "-i", "a.txt", "-o", "a.bin"},
       {{"a.txt", "abracadabra"}},
       // The reading display of an 11-byte file: step 0, so one update (01%);
       // four backspaces reach back onto the reading text.
       std::string(kCompressTitle) +
           "Feeding input file into compression stream...00%\b\b\b01%\b\b\b\bDone\nCompressing...00%"
           "\b\b\b01%\b\b\b02%\b\b\b03%\b\b\b04%\b\b\b05%\b\b\b06%\b\b\b07%\b\b\b08%\b\b\b09%\b\b\b10%\b\b\b11%"
           "\b\b\bDone\nWriting compressed data to output file...Done\n\n"
           "Compression ratio: 1.54545\n"
           "Average bits per byte: 2.09091\n",
       {{"a.bin", kAbracadabraFile}}},
      {"decompress abracadabra",
       {"tdecompress", "-i", "a.bin", "-o", "a.txt"},
       {{"a.bin", kAbracadabraFile}},
       kDecompressTitle + decompressRun,
       {{"a.txt", "abracadabra"}}},
      {"the last -i counts",
       {"tcompress", "-i", "a.txt", "-i", "b.txt", "-o", "c.bin"},
       {{"a.txt", "abracadabra"}, {"b.txt", "ab"}},
       kCompressTitle + smallCompressRun(2, "5", "1"),
       {{"c.bin", bytesOf({0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0x80})}}},
      {"a value that starts with a dash",
       {"tcompress", "-i", "-o", "-o", "out"},
       {{"-o", "ab"}},
       kCompressTitle + smallCompressRun(2, "5", "1"),
       {{"out", bytesOf({0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0x80})}}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(TextCommands, InputsWithFewerThanTwoValuesRoundTrip) {
  // Empty: values 0 and 1 at length 1, no code bytes; ratio and bits per
  // byte of an empty input are reported as 0.
  const std::string emptyFile = bytesOf({0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01});
  // "aaaa": 0x00 and 'a' at length 1; 'a' takes the 0-branch, so 4 zero bits.
  const std::string aaaaFile = bytesOf({0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 'a', 0x00});
  const std::vector<CliCase> rows = {
      {"compress empty",
       {"tcompress", "-i", "e", "-o", "e.bin"},
       {{"e", ""}},
       kCompressTitle + smallCompressRun(0, "0", "0"),
       {{"e.bin", emptyFile}}},
      {"compress aaaa",
       {"tcompress", "-i", "a", "-o", "a.bin"},
       {{"a", "aaaa"}},
       kCompressTitle + smallCompressRun(4, "2.5", "1"),
       {{"a.bin", aaaaFile}}},
      {"decompress empty",
       {"tdecompress", "-i", "e.bin", "-o", "e"},
       {{"e.bin", emptyFile}},
       std::string(kDecompressTitle) + "Feeding input file into decompression stream...00%" + countUp(1) +
           "\b\b\b\bDone\nDecompressing...00%\b\b\bDone\nWriting decompressed data to output file...Done\n\n",
       {{"e", ""}}},
      {"decompress aaaa",
       {"tdecompress", "-i", "a.bin", "-o", "a"},
       {{"a.bin", aaaaFile}},
       std::string(kDecompressTitle) + "Feeding input file into decompression stream...00%" + countUp(1) +
           "\b\b\b\bDone\nDecompressing...00%" + countUp(4) +
           "\b\b\bDone\nWriting decompressed data to output file...Done\n\n",
       {{"a", "aaaa"}}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(TextCommands, ReadingDisplayCountsPiecesOf1024Bytes) {
  struct Row {
    std::int64_t n;
    std::string display;
  };
  const std::vector<Row> rows = {
      {0, ""},
      {11, countUp(1)},
      {1024, countUp(1)},
      {1025, countUp(2)},
      {5000, countUp(5)},      // step 50: every piece prints
      {102400, countUp(100)},  // step 1024: exactly one update per piece
      {102401, countUp(100)},  // the 1-byte last piece does not reach the budget
  };
  for (const Row& row : rows) EXPECT_EQ(readingDisplay(row.n, 1024), row.display) << row.n;
  for (std::int64_t n = 1; n < 3000000; n = n * 3 / 2 + 1) {
    const std::string display = readingDisplay(n, 1024);
    const std::size_t last = display.rfind('\b');
    const int shown = std::stoi(display.substr(last + 1));
    EXPECT_LE(shown, 100) << n;
    EXPECT_GE(shown, n < 102400 ? static_cast<int>((n + 1023) / 1024) : 97) << n;
  }

  CliSandbox sandbox;
  sandbox.writeInput("five", std::string(5000, 'x') + "yz");
  const std::string out = sandbox.run({"tcompress", "-i", "five", "-o", "five.bin"});
  EXPECT_NE(
      out.find("Feeding input file into compression stream...00%" + countUp(5) + "\b\b\b\bDone\nCompressing...00%"),
      std::string::npos);
}

TEST(TextCommands, RoundTripsTextAndBinaryFiles) {
  std::mt19937 random(3);
  std::string text;
  const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog", ".\n", ", "};
  while (text.size() < 300000) text += words[random() % 10];
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>(random() % 256);
  std::string flat;  // every byte value equally often: lengths 7, 8 and 9
  for (int round = 0; round < 50; ++round) {
    for (int v = 0; v < 256; ++v) flat += static_cast<char>(v);
  }
  for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
           {"text", text}, {"binary", binary}, {"flat", flat}, {"one", "x"}}) {
    SCOPED_TRACE(name);
    CliSandbox sandbox;
    sandbox.writeInput(name, data);
    const std::string compressed = sandbox.run({"tcompress", "-i", name, "-o", "packed"});
    EXPECT_NE(compressed.find("Done\n\nCompression ratio: "), std::string::npos);
    const std::string restored = sandbox.run({"tdecompress", "-i", "packed", "-o", "restored"});
    EXPECT_TRUE(restored.ends_with("Writing decompressed data to output file...Done\n\n")) << restored;
    EXPECT_TRUE(sandbox.readFile("restored") == data);
  }
}

TEST(TextCommands, OutputMayNameTheInput) {
  CliSandbox sandbox;
  { std::ofstream(sandbox.path("data"), std::ios::binary) << "abracadabra"; }
  sandbox.run({"tcompress", "-i", "data", "-o", "data"});
  EXPECT_EQ(sandbox.readFile("data"), kAbracadabraFile);
  sandbox.run({"tdecompress", "-i", "data", "-o", "data"});
  EXPECT_EQ(sandbox.readFile("data"), "abracadabra");
}

TEST(TextCommands, CorruptFilesAreRefusedAndNothingIsWritten) {
  struct Row {
    std::string label;
    std::string file;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"5-byte file", bytesOf({0x0B, 0, 0, 0, 0x08}), "it is shorter than its 6-byte header"},
      {"negative length", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x02, 'a', 'b', 0x80}),
       "its uncompressed length is negative"},
      {"table length 32768 or more", bytesOf({0x01, 0, 0, 0, 0x00, 0x80, 0x02, 'a', 'b', 0x80}),
       "its table length is 32768 or more"},
      {"table length past the end", bytesOf({0x0B, 0, 0, 0, 0x08, 0x00, 0x01, 'a'}),
       "it ends inside its code-length table"},
      {"last group claims too many values", bytesOf({0x01, 0, 0, 0, 0x03, 0x00, 0x01, 'a', 0x02, 0xFF}),
       "the last group of its code-length table claims more values than the table holds"},
      {"empty table", bytesOf({0x01, 0, 0, 0, 0x00, 0x00, 0xFF}),
       "its code-length table does not describe a complete code"},
      {"incomplete code", bytesOf({0x01, 0, 0, 0, 0x02, 0x00, 0x01, 'a', 0x80}),
       "its code-length table does not describe a complete code"},
      {"code bits end early", kAbracadabraFile.substr(0, 16), "its code bits end before all bytes are decoded"},
      {"huge length in a tiny file", bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 0x03, 0x00, 0x02, 'a', 'b', 0x80}),
       "its code bits end before all bytes are decoded"},
  };
  for (const Row& row : rows) {
    // Only the file whose header and table are valid and whose code bits
    // could hold its length gets as far as decoding: its display began, and
    // its backspaces return to where "00%" began before the refusal.
    const bool decodingBegan = row.label == std::string("code bits end early");
    runCase({row.label,
             {"tdecompress", "-i", "bad", "-o", "out"},
             {{"bad", row.file}},
             std::string(kDecompressTitle) + "Feeding input file into decompression stream...00%" +
                 (row.file.empty() ? "" : countUp(1)) + "\b\b\b\bDone\nDecompressing..." +
                 (decodingBegan ? "00%\b\b\b" : "") + "The file \"bad\" is not a valid compressed file: " + row.reason +
                 "!\n",
             {}});
  }
}

TEST(TextCommands, EveryTruncationOfAValidFileIsRefused) {
  CliSandbox sandbox;
  for (std::size_t length = 0; length < kAbracadabraFile.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string name = "cut" + std::to_string(length);
    sandbox.writeInput(name, kAbracadabraFile.substr(0, length));
    const std::string out = sandbox.run({"tdecompress", "-i", name, "-o", "out"});
    // Refused before decoding, or part-way with the display taken back.
    const std::string refusal = "The file \"" + name + "\" is not a valid compressed file: ";
    EXPECT_TRUE(out.find("Done\nDecompressing..." + refusal) != std::string::npos ||
                out.find("Done\nDecompressing...00%\b\b\b" + refusal) != std::string::npos)
        << out;
    EXPECT_EQ(out.find("Writing"), std::string::npos);
    EXPECT_FALSE(sandbox.exists("out"));
  }
}

// Writes 600 kB of random words as "text", compresses it, and writes the
// compressed file without its last 100 bytes as "cut"; returns the text.
std::string writeCutCompressedText(CliSandbox& sandbox, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < 600000) text += "word" + std::to_string(random() % 1000) + (random() % 9 ? " " : ".\n");
  sandbox.writeInput("text", text);
  sandbox.run({"tcompress", "-i", "text", "-o", "whole"});
  const std::string whole = sandbox.readFile("whole");
  sandbox.writeInput("cut", whole.substr(0, whole.size() - 100));
  return text;
}

TEST(TextCommands, APipeReceivesEveryByteBeforeAFaultAndTheFaultIsReported) {
  CliSandbox sandbox;
  const std::string text = writeCutCompressedText(sandbox, 7);
  ASSERT_EQ(mkfifo(sandbox.path("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&received, &sandbox] {
    std::ifstream in(sandbox.path("pipe"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  const std::string out = sandbox.run({"tdecompress", "-i", "cut", "-o", "pipe"});
  reader.join();
  EXPECT_TRUE(
      out.ends_with("The file \"cut\" is not a valid compressed file: its code bits end before all bytes are "
                    "decoded!\n"))
      << out;
  EXPECT_EQ(out.find("Writing"), std::string::npos);
  // 100 code bytes hold about 180 bytes of this text: everything before them
  // arrived, and nothing that was not decoded from the file.
  EXPECT_LT(received.size(), text.size());
  EXPECT_GT(received.size(), text.size() - 400);
  EXPECT_TRUE(received == text.substr(0, received.size()));
}

TEST(TextCommands, AFileDamagedAfterItsFirstPiecesLeavesNoFileBehind) {
  // 600 kB of text decode into several pieces before the cut is reached.
  CliSandbox sandbox;
  const std::string text = writeCutCompressedText(sandbox, 3);
  const std::string out = sandbox.run({"tdecompress", "-i", "cut", "-o", "out"});
  // The display shows how far the decoding came, then goes back to where
  // "00%" began for the refusal.
  EXPECT_NE(out.find("Done\nDecompressing...00%\b\b\b01%"), std::string::npos) << out;
  EXPECT_TRUE(
      out.ends_with("%\b\b\bThe file \"cut\" is not a valid compressed file: its code bits end "
                    "before all bytes are decoded!\n"))
      << out;
  const std::string whole = sandbox.readFile("whole");
  EXPECT_EQ(sandbox.files(), (FileMap{{"text", text}, {"whole", whole}, {"cut", whole.substr(0, whole.size() - 100)}}));
  sandbox.run({"tdecompress", "-i", "whole", "-o", "out"});
  EXPECT_EQ(sandbox.readFile("out"), text);
}

TEST(TextCommands, FailuresAreReportedAndNeverFollowedByDone) {
  namespace fs = std::filesystem;
  {
    SCOPED_TRACE("a directory as input");
    CliSandbox sandbox;
    fs::create_directory(sandbox.path("adir"));
    for (const char* command : {"tcompress", "tdecompress"}) {
      const std::string out = sandbox.run({command, "-i", "adir", "-o", "out"});
      EXPECT_TRUE(out.ends_with("\n\nFailed to open \"adir\"!\n")) << out;
      EXPECT_FALSE(sandbox.exists("out"));
    }
  }
  {
    SCOPED_TRACE("a directory as output");
    CliSandbox sandbox;
    sandbox.writeInput("a.txt", "ab");
    fs::create_directory(sandbox.path("adir"));
    const std::string out = sandbox.run({"tcompress", "-i", "a.txt", "-o", "adir"});
    EXPECT_TRUE(out.ends_with("Writing compressed data to output file...Failed to open \"adir\"!\n")) << out;
    EXPECT_TRUE(fs::is_directory(sandbox.path("adir")));
    EXPECT_EQ(sandbox.files().size(), 1u);
  }
  {
    SCOPED_TRACE("output in a missing directory");
    runCase(
        {"output in a missing directory",
         {"tcompress", "-i", "a.txt", "-o", "no/such/out"},
         {{"a.txt", "ab"}},
         std::string(kCompressTitle) +
             "Feeding input file into compression stream...00%\b\b\b01%\b\b\b\bDone\nCompressing...00%"
             "\b\b\b01%\b\b\b02%\b\b\bDone\nWriting compressed data to output file...Failed to open \"no/such/out\"!\n",
         {}});
  }
  {
    SCOPED_TRACE("a full disk");
    CliSandbox sandbox;
    sandbox.writeInput("big.txt", std::string(300000, 'x') + "y");
    sandbox.writeInput("big.bin", kAbracadabraFile);
    std::string out = sandbox.run({"tcompress", "-i", "big.txt", "-o", "/dev/full"});
    EXPECT_TRUE(out.ends_with("Writing compressed data to output file...Failed to write \"/dev/full\"!\n")) << out;
    out = sandbox.run({"tdecompress", "-i", "big.bin", "-o", "/dev/full"});
    EXPECT_TRUE(out.ends_with("Writing decompressed data to output file...Failed to write \"/dev/full\"!\n")) << out;
  }
}

TEST(TextCommands, AFileShorterThanItsStatedSizeIsAReadFailure) {
  // Kernel attribute files report a size of a whole page but hold a few bytes.
  const std::string name = "/sys/devices/system/cpu/online";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec) || std::filesystem::file_size(name, ec) < 100) {
    GTEST_SKIP() << "no kernel attribute file to read";
  }
  CliSandbox sandbox;
  const std::string out = sandbox.run({"tcompress", "-i", name, "-o", "out"});
  EXPECT_EQ(out, std::string(kBanner) + kCompressTitle + "Feeding input file into compression stream...00%" +
                     "Failed to read \"" + name + "\"!\n");
  EXPECT_FALSE(sandbox.exists("out"));
}

TEST(TextCommands, AFileHoldingMoreThanItsStatedSizeIsRefused) {
  // Files under /proc announce 0 bytes however much they hold; compressing
  // the announced size would lose the content behind a success message.
  const std::string name = "/proc/version";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec) || std::filesystem::file_size(name, ec) != 0) {
    GTEST_SKIP() << "no /proc file that announces 0 bytes";
  }
  CliSandbox sandbox;
  const std::string out = sandbox.run({"tcompress", "-i", name, "-o", "out"});
  EXPECT_EQ(out, std::string(kBanner) + kCompressTitle + "Feeding input file into compression stream...00%" +
                     "\b\b\b\bDone\nCompressing...00%\b\b\bThe file \"" + name +
                     "\" changed while it was being compressed!\n");
  EXPECT_FALSE(sandbox.exists("out"));
}

TEST(TextCommands, FilesTooLargeForTheFormatAreRefusedBeforeReading) {
  struct Row {
    const char* command;
    std::uintmax_t size;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"tcompress", std::uintmax_t{1} << 31,
       std::string(kCompressTitle) +
           "The file \"big\" is too large to compress: at most 2147483647 bytes are supported!\n"},
      {"tdecompress", std::uintmax_t{1} << 32,
       std::string(kDecompressTitle) +
           "The file \"big\" is too large to decompress: at most 4294967295 bytes are supported!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    CliSandbox sandbox;
    { std::ofstream(sandbox.path("big"), std::ios::binary); }
    std::filesystem::resize_file(sandbox.path("big"), row.size);  // sparse: nothing is stored
    RunOptions options;
#ifndef VESK_SANITIZED
    // A small address space shows that the file is not read into memory (a
    // sanitizer reserves far more than this by itself).
    options.addressSpaceLimit = 256ull << 20;
#endif
    const std::string out = sandbox.run({row.command, "-i", "big", "-o", "out"}, options);
    EXPECT_EQ(out, std::string(kBanner) + row.message);
    EXPECT_FALSE(sandbox.exists("out"));
  }
}

// A sanitizer reserves far more address space than the limit used here.
#ifndef VESK_SANITIZED
TEST(TextCommands, FileLargerThanAvailableMemoryIsCodedInBoundedMemory) {
  CliSandbox sandbox;
  { std::ofstream(sandbox.path("big"), std::ios::binary); }
  std::filesystem::resize_file(sandbox.path("big"), 512ull << 20);  // sparse zeros
  // Half the file's size of address space, threads included.
  const std::string compressed = sandbox.run({"tcompress", "-i", "big", "-o", "out"}, RunOptions{256ull << 20});
  // One value repeated: two codes of one bit, so a bit per byte.
  EXPECT_TRUE(compressed.ends_with("Done\n\nCompression ratio: 0.125\nAverage bits per byte: 1\n")) << compressed;
  EXPECT_EQ(std::filesystem::file_size(sandbox.path("out")), 6u + 3u + (64u << 20));  // header, table, codes

  // 512 MiB of zeros as a compressed file: length 0 and an empty table,
  // refused from its first six bytes.
  const std::string refused = sandbox.run({"tdecompress", "-i", "big", "-o", "back"}, RunOptions{256ull << 20});
  EXPECT_TRUE(
      refused.ends_with("Done\nDecompressing...The file \"big\" is not a valid compressed file: its "
                        "code-length table does not describe a complete code!\n"))
      << refused;
  EXPECT_FALSE(sandbox.exists("back"));
}

TEST(TextCommands, ASmallAddressSpaceMeansFewerThreadsOrAMessageNeverACrash) {
  // 3 MiB of text: blocks and segments on every core when memory allows.
  CliSandbox sandbox;
  std::mt19937 random(5);
  std::string text;
  while (text.size() < (3u << 20)) text += "word" + std::to_string(random() % 5000) + (random() % 7 ? " " : ".\n");
  sandbox.writeInput("text", text);
  sandbox.run({"tcompress", "-i", "text", "-o", "whole"});
  const std::string whole = sandbox.readFile("whole");
  // From where threads cannot start (their stacks do not fit), through where
  // a thread starts but not every buffer fits, to where everything does, in
  // steps of half a MiB: the limits at which a fallback is taken lie in
  // narrow bands. Below about 6 MiB the program and its shared libraries
  // cannot even be loaded; the first step leaves a margin above that.
  for (unsigned long long halfMiB = 14; halfMiB <= 52; ++halfMiB) {
    const unsigned long long limit = halfMiB << 19;
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
    // Memory may also run out before the coding starts (in the program's own
    // set-up), where the general message says so.
    const auto outOfMemory = [](const std::string& out, const std::string& verbAndName) {
      return out.ends_with("Not enough memory to " + verbAndName + "!\n") ||
             out.ends_with("Not enough memory to finish this function!\n");
    };
    const std::string compressed = sandbox.run({"tcompress", "-i", "text", "-o", "packed"}, RunOptions{limit});
    if (outOfMemory(compressed, "compress \"text\"")) {
      EXPECT_FALSE(sandbox.exists("packed"));
    } else {
      EXPECT_NE(compressed.find("Writing compressed data to output file...Done\n\nCompression ratio: "),
                std::string::npos)
          << compressed;
      EXPECT_EQ(sandbox.readFile("packed"), whole);
    }
    const std::string decompressed = sandbox.run({"tdecompress", "-i", "whole", "-o", "back"}, RunOptions{limit});
    if (outOfMemory(decompressed, "decompress \"whole\"")) {
      EXPECT_FALSE(sandbox.exists("back"));
    } else {
      EXPECT_TRUE(decompressed.ends_with("Writing decompressed data to output file...Done\n\n")) << decompressed;
      EXPECT_EQ(sandbox.readFile("back"), text);
    }
    if (limit >= (24ull << 20)) {
      EXPECT_TRUE(sandbox.exists("packed"));
      EXPECT_TRUE(sandbox.exists("back"));
    }
    std::filesystem::remove(sandbox.path("packed"));
    std::filesystem::remove(sandbox.path("back"));
  }
}
#endif

}  // namespace
}  // namespace vesk::testing
