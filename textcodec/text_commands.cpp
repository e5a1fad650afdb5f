#include "textcodec/text_commands.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "textcodec/compression_stream.h"

namespace vesk {
namespace {

// The reading display counts the input in pieces of this size.
constexpr std::int64_t kReadingPieceBytes = 1024;
// The input is read in blocks of this size (the display does not depend on it).
constexpr std::size_t kReadBlockBytes = std::size_t{8} << 20;
// The compressed format stores the uncompressed length as a signed 32-bit value.
constexpr std::int64_t kMaxUncompressedBytes = std::numeric_limits<std::int32_t>::max();
// A compressed file of the largest input is a little over 2^31 bytes (at most
// about 8.03 bits per byte plus header and table); anything beyond 2^32 - 1
// bytes cannot have been written by tcompress.
constexpr std::int64_t kMaxCompressedBytes = std::numeric_limits<std::uint32_t>::max();

struct TextCommand {
  bool compressing;
  std::string_view title;
  std::string_view inputHelp;
  std::string_view outputHelp;
  std::string_view readingText;
  std::string_view codingText;
  std::string_view writingText;
  std::string_view verb;  // for the size and memory messages
  std::int64_t maxInputBytes;
};

constexpr TextCommand kCompress = {
    true,
    "You are now running Quovan's Text Compression.\n",
    "-i inputfile (the file that will be compressed)\n",
    "-o outputfile (the compressed data will be written in here)\n",
    "Feeding input file into compression stream...",
    "Done\nCompressing...",
    "Done\nWriting compressed data to output file...",
    "compress",
    kMaxUncompressedBytes,
};

constexpr TextCommand kDecompress = {
    false,
    "You are now running Quovan's Text Decompression.\n",
    "-i inputfile (the file that contains compressed data)\n",
    "-o outputfile (the decompressed data will be written here)\n",
    "Feeding input file into decompression stream...",
    "Done\nDecompressing...",
    "Done\nWriting decompressed data to output file...",
    "decompress",
    kMaxCompressedBytes,
};

struct Paths {
  std::string input;
  std::string output;
};

// Parses the option pairs from argv[2] on; prints the message and returns
// nothing on an error.
std::optional<Paths> parseOptions(int argc, const char* const* argv) {
  Paths paths;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name != "-i" && name != "-o") {
      console().line("Unknown option \"" + std::string(name) + "\"!");
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      console().line("The option " + std::string(name) + " is missing an argument!");
      return std::nullopt;
    }
    (name == "-i" ? paths.input : paths.output) = argv[i + 1];
  }
  return paths;
}

// Why a compressed file was refused, completing "is not a valid compressed file: ".
std::string_view reasonOf(DecompressStatus status) {
  switch (status) {
    case DecompressStatus::kTruncatedHeader:
      return "it is shorter than its 6-byte header";
    case DecompressStatus::kNegativeLength:
      return "its uncompressed length is negative";
    case DecompressStatus::kNegativeTableLength:
      return "its table length is 32768 or more";
    case DecompressStatus::kTruncatedTable:
      return "it ends inside its code-length table";
    case DecompressStatus::kTableOverrun:
      return "the last group of its code-length table claims more values than the table holds";
    case DecompressStatus::kIncompleteCode:
      return "its code-length table does not describe a complete code";
    case DecompressStatus::kTooManyNodes:
      return "its code-length table needs more than 511 tree nodes";
    case DecompressStatus::kCodeBitsExhausted:
      return "its code bits end before all bytes are decoded";
    case DecompressStatus::kOk:
    case DecompressStatus::kNoMemory:
      break;
  }
  return "";
}

// Reads the whole input (n bytes) into the stream, in blocks straight into
// its buffer; false on a read error or when the file ends early.
bool feedFile(InputFile& in, std::int64_t n, CompressionStream& stream) {
  std::int64_t left = n;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadBlockBytes));
    std::uint8_t* space = stream.feedSpace(want);
    if (space == nullptr || !in.readExactly(space, want)) return false;
    left -= static_cast<std::int64_t>(want);
  }
  return true;
}

// True when `name` is a regular file (through any links) or names nothing
// yet: a target that OutputFile replaces through a temporary file.
bool isFileOrNewName(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

std::string formatFloat(float value) {
  std::ostringstream text;
  text << value;  // six significant digits, like %g
  return text.str();
}

void printStatistics(float averageBitsPerByte, std::size_t outputBytes, std::int64_t n) {
  // An empty input has no ratio: both values are reported as 0 rather than
  // as a division by zero.
  const float ratio =
      n == 0 ? 0.0f : static_cast<float>(static_cast<long double>(outputBytes) / static_cast<long double>(n));
  console().line("Compression ratio: " + formatFloat(ratio));
  console().line("Average bits per byte: " + formatFloat(averageBitsPerByte));
}

int runTextCommand(const TextCommand& command, int argc, const char* const* argv) {
  console().line(command.title);
  if (argc < 3) {
    console().text("Possible options (explanations are in brackets):\n");
    console().text(command.inputHelp);
    console().text(command.outputHelp);
    console().line("Non-optional options: -i -o");
    return 0;
  }
  const std::optional<Paths> paths = parseOptions(argc, argv);
  if (!paths) return 0;
  if (paths->input.empty()) {
    console().line("Missing the non-optional option -i!");
    return 0;
  }
  if (paths->output.empty()) {
    console().line("Missing the non-optional option -o!");
    return 0;
  }
  const std::string& inputName = paths->input;
  const std::string& outputName = paths->output;

  InputFile in;
  if (!in.open(inputName)) {
    console().line("Failed to open \"" + inputName + "\"!");
    return 0;
  }
  const std::int64_t n = getFileSize(inputName);
  if (n > command.maxInputBytes) {
    console().line("The file \"" + inputName + "\" is too large to " + std::string(command.verb) + ": at most " +
                   std::to_string(command.maxInputBytes) + " bytes are supported!");
    return 0;
  }
  CompressionStream stream;
  if (!stream.reserveInput(static_cast<std::size_t>(n))) {
    console().line("Not enough memory to hold the " + std::to_string(n) + " bytes of \"" + inputName + "\"!");
    return 0;
  }

  console().text(command.readingText);
  console().text("00%");
  if (!feedFile(in, n, stream)) {
    console().line("Failed to read \"" + inputName + "\"!");
    return 0;
  }
  in.close();
  console().text(readingDisplay(n, kReadingPieceBytes) + "\b\b\b\b" + std::string(command.codingText));

  // A regular output file is written through a temporary file that only a
  // successful run puts in place, so the result can go there piece by piece
  // as it is coded, never held whole in memory. A device or pipe gets the
  // result in one piece after the coding has succeeded, so that a damaged
  // input never sends part of a result there. Either way the messages come
  // in the same order.
  OutputFile out;
  const bool streaming = isFileOrNewName(outputName);
  bool opened = streaming && out.open(outputName);
  std::size_t outputBytes = 0;
  const CompressionStream::OutputSink sink = [&](const std::uint8_t* bytes, std::size_t size) {
    outputBytes += size;
    if (opened) out.write(bytes, size);
  };
  if (command.compressing) {
    if (!(streaming ? stream.compress(true, sink) : stream.compress(true))) {
      console().line("Not enough memory to compress \"" + inputName + "\"!");
      return 0;
    }
  } else {
    const DecompressStatus status = streaming ? stream.decompress(true, sink) : stream.decompress(true);
    if (status == DecompressStatus::kNoMemory) {
      console().line("Not enough memory to decompress \"" + inputName + "\"!");
      return 0;
    }
    if (status != DecompressStatus::kOk) {
      console().line("The file \"" + inputName + "\" is not a valid compressed file: " + std::string(reasonOf(status)) +
                     "!");
      return 0;
    }
  }

  console().text(command.writingText);
  if (!streaming) {
    opened = out.open(outputName);
    outputBytes = stream.outputSize();
  }
  if (!opened) {
    console().line("Failed to open \"" + outputName + "\"!");
    return 0;
  }
  if ((!streaming && !out.write(stream.outputData(), stream.outputSize())) || !out.commit()) {
    console().line("Failed to write \"" + outputName + "\"!");
    return 0;
  }
  console().line("Done\n");
  if (command.compressing) printStatistics(stream.averageBitsPerByte(), outputBytes, n);
  return 0;
}

}  // namespace

std::string readingDisplay(std::int64_t n, std::int64_t pieceBytes) {
  std::string display;
  const std::int64_t step = n / 100;
  std::int64_t budget = step;
  int percent = 0;
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t piece = std::min(pieceBytes, n - done);
    done += piece;
    budget -= piece;
    if (budget <= 0) {
      ++percent;
      display += "\b\b\b";
      if (percent < 10) display += '0';
      display += std::to_string(percent);
      display += '%';
      budget += step;
    }
  }
  return display;
}

int tcompress(int argc, const char* const* argv) { return runTextCommand(kCompress, argc, argv); }

int tdecompress(int argc, const char* const* argv) { return runTextCommand(kDecompress, argc, argv); }

}  // namespace vesk
