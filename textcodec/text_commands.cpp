#include "textcodec/text_commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/console.h"
#include "common/file_io.h"
#include "common/file_streams.h"
#include "textcodec/compression_stream.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

// The reading display counts the input in pieces of this size.
constexpr std::int64_t kReadingPieceBytes = 1024;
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

// Prints `before`, the file name `name` in double quotes and `after` as one
// message line: the form of every message about a file here.
void fileLine(std::string_view before, const std::string& name, std::string_view after) {
  std::string text(before);
  text += '"';
  text += name;
  text += '"';
  text += after;
  console().line(text);
}

// Why a compressed file was refused, completing "is not a valid compressed file: ".
std::string_view reasonOf(CodecProblem problem) {
  switch (problem) {
    case CodecProblem::kTruncatedHeader:
      return "it is shorter than its 6-byte header";
    case CodecProblem::kNegativeLength:
      return "its uncompressed length is negative";
    case CodecProblem::kNegativeTableLength:
      return "its table length is 32768 or more";
    case CodecProblem::kTruncatedTable:
      return "it ends inside its code-length table";
    case CodecProblem::kTableOverrun:
      return "the last group of its code-length table claims more values than the table holds";
    case CodecProblem::kIncompleteCode:
      return "its code-length table does not describe a complete code";
    case CodecProblem::kTooManyNodes:
      return "its code-length table needs more than 511 tree nodes";
    case CodecProblem::kCodeBitsExhausted:
      return "its code bits end before all bytes are decoded";
    default:
      break;
  }
  return "";
}

// Shows a coding on the console as the library reports it: the reading
// display while compress counts, the coding display while either codes.
class CodingDisplay : public Observer {
 public:
  CodingDisplay(const TextCommand& command, std::int64_t n)
      : command_(command), n_(n), reading_(n, kReadingPieceBytes) {}

  // Completes the reading display at once and announces the coding, for a
  // decompression, which reads its file while it decodes.
  void skipReading() { console().text(reading_.advanceTo(n_) + "\b\b\b\b" + std::string(command_.codingText)); }

  void progress(Phase phase, std::int64_t done, std::int64_t total) override {
    if (phase == Phase::kCounting) {
      console().text(reading_.advanceTo(done));
      return;
    }
    if (!coding_) {
      if (command_.compressing) console().text("\b\b\b\b" + std::string(command_.codingText));
      coding_.emplace(total);
      console().text(coding_->start());
    }
    console().text(coding_->advanceTo(done));
  }

  void codecFinished(CodecProblem problem, float averageBitsPerByte) override {
    problem_ = problem;
    averageBitsPerByte_ = averageBitsPerByte;
  }

  // Closes a display that began, whatever happened, so that a message that
  // follows starts where its "00%" began.
  void finish() const {
    if (coding_) console().text(coding_->finish());
  }

  CodecProblem problem() const { return problem_; }
  float averageBitsPerByte() const { return averageBitsPerByte_; }

 private:
  const TextCommand& command_;
  std::int64_t n_;
  ReadingDisplay reading_;
  std::optional<PercentageDisplay> coding_;
  CodecProblem problem_ = CodecProblem::kNone;
  float averageBitsPerByte_ = 0;
};

void reportTooLarge(const TextCommand& command, const std::string& inputName) {
  std::string limit = " is too large to ";
  limit += command.verb;
  limit += ": at most ";
  limit += std::to_string(command.maxInputBytes);
  limit += " bytes are supported!";
  fileLine("The file ", inputName, limit);
}

// Prints the message of a coding that failed before its result could be
// written; true when there was none (a failed write is reported with the
// writing).
bool reportFailure(const TextCommand& command, Status status, CodecProblem problem, const std::string& inputName) {
  switch (status) {
    case Status::kOk:
    case Status::kWriteFailed:
      return true;
    case Status::kOutOfMemory:
    case Status::kCallbackFailed:  // the display's only exception is std::bad_alloc
      fileLine("Not enough memory to " + std::string(command.verb) + " ", inputName, "!");
      return false;
    case Status::kInputTooLarge:
      reportTooLarge(command, inputName);
      return false;
    case Status::kCorruptInput:
      fileLine("The file ", inputName, " is not a valid compressed file: " + std::string(reasonOf(problem)) + "!");
      return false;
    default:
      if (problem == CodecProblem::kInputChanged) {
        fileLine("The file ", inputName, " changed while it was being compressed!");
      } else {
        fileLine("Failed to read ", inputName, "!");
      }
      return false;
  }
}

std::string formatFloat(float value) {
  std::ostringstream text;
  text << value;  // six significant digits, like %g
  return text.str();
}

void printStatistics(float averageBitsPerByte, std::uint64_t outputBytes, std::int64_t n) {
  // An empty input has no ratio: both values are reported as 0 rather than
  // as a division by zero.
  const float ratio =
      n == 0 ? 0.0f : static_cast<float>(static_cast<long double>(outputBytes) / static_cast<long double>(n));
  console().line("Compression ratio: " + formatFloat(ratio));
  console().line("Average bits per byte: " + formatFloat(averageBitsPerByte));
}

// Codes the open input into `out` (not open when `opened` is false) and
// reports the outcome.
void codeFile(const TextCommand& command, const Paths& paths, InputFile& in, OutputFile& out, bool opened) {
  const std::int64_t n = in.sizeWhenOpened();
  console().text(command.readingText);
  console().text("00%");
  CodingDisplay display(command, n);
  InputFileStream input(in);
  // A failed write shows at commit(), after the coding has ended; without
  // an output the result is only counted.
  OutputFileStream output(opened ? &out : nullptr, WriteFailures::kAtCommit);
  Status status = Status::kOk;
  if (command.compressing) {
    status = compress(input, output, &display);
  } else {
    display.skipReading();
    status = decompress(input, output, &display);
  }
  CodecProblem problem = display.problem();
  // The result codes the n bytes the file announced; a file that holds more
  // (one that grew, or one under /proc that announces 0 bytes) would come
  // back cut short.
  if (command.compressing && status == Status::kOk && in.moreBytesFollow()) {
    status = Status::kReadFailed;
    problem = CodecProblem::kInputChanged;
  }
  display.finish();
  if (!reportFailure(command, status, problem, paths.input)) return;

  console().text(command.writingText);
  if (!opened) {
    fileLine("Failed to open ", paths.output, "!");
    return;
  }
  if (status == Status::kWriteFailed || !out.commit()) {
    fileLine("Failed to write ", paths.output, "!");
    return;
  }
  console().line("Done\n");
  if (command.compressing) printStatistics(display.averageBitsPerByte(), output.bytesWritten(), n);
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
    fileLine("Failed to open ", inputName, "!");
    return 0;
  }
  if (in.sizeWhenOpened() > command.maxInputBytes) {
    reportTooLarge(command, inputName);
    return 0;
  }
  // The result goes to the output as it is coded: a regular file through a
  // temporary file that only a successful run puts in place, any other
  // target (a pipe, a device) directly. When the output cannot be opened the
  // coding still runs, so that its messages come in their usual order, and
  // the failure is reported where the result would have been written.
  OutputFile out;
  const bool opened = out.open(outputName);
  // A descriptor that leads back into the input (-o /dev/stdout >> input)
  // would change the input while it is read.
  if (opened && out.writesInto(in)) {
    console().line("The output file \"" + outputName + "\" is the input file \"" + inputName +
                   "\";\nplease choose another output file with -o!");
    return 0;
  }
  codeFile(command, *paths, in, out, opened);
  return 0;
}

}  // namespace

ReadingDisplay::ReadingDisplay(std::int64_t n, std::int64_t pieceBytes)
    : n_(n), pieceBytes_(pieceBytes), step_(n / 100), budget_(n / 100) {}

std::string ReadingDisplay::advanceTo(std::int64_t done) {
  std::string updates;
  // Whole pieces up to `done`, and the last, shorter piece at the end.
  while (read_ < n_ && (read_ + pieceBytes_ <= done || done >= n_)) {
    const std::int64_t piece = std::min(pieceBytes_, n_ - read_);
    read_ += piece;
    budget_ -= piece;
    if (budget_ <= 0) {
      ++percent_;
      updates += "\b\b\b";
      if (percent_ < 10) updates += '0';
      updates += std::to_string(percent_);
      updates += '%';
      budget_ += step_;
    }
  }
  return updates;
}

std::string readingDisplay(std::int64_t n, std::int64_t pieceBytes) {
  return ReadingDisplay(n, pieceBytes).advanceTo(n);
}

int tcompress(int argc, const char* const* argv) { return runTextCommand(kCompress, argc, argv); }

int tdecompress(int argc, const char* const* argv) { return runTextCommand(kDecompress, argc, argv); }

}  // namespace vesk
