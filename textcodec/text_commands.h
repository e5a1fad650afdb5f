// tcompress / tdecompress: compress a file with the static Huffman code of
// CompressionStream, and restore it.
//
// Options: -i input file, -o output file (both required). The file is coded
// by the library's compress and decompress (include/vesk/vesk.h), which
// report their progress and problems to the command. The input is read in
// blocks (twice by `tcompress`: to count, then to code) and the result is
// streamed to the output as it is coded, so memory stays bounded whatever the
// size. A regular output file appears only when the whole run succeeded; any
// other target (a pipe, a device) receives the bytes as they are coded, so a
// decompression that fails part-way has delivered the bytes before the fault.
// Progress goes to the console on one line, each update when the work
// reaches it; `tcompress` ends with the compression ratio and the average
// bits per byte. Both return 0 on every path; messages tell success from
// failure.
#ifndef VESK_TEXTCODEC_TEXT_COMMANDS_H_
#define VESK_TEXTCODEC_TEXT_COMMANDS_H_

#include <cstdint>
#include <string>

namespace vesk {

int tcompress(int argc, const char* const* argv);
int tdecompress(int argc, const char* const* argv);

// The console bytes of the reading display for an input of `n` bytes read in
// pieces of `pieceBytes`, after its initial "00%": one update of three
// backspaces and the new percentage after each piece that exhausts the
// budget of n / 100 bytes.
std::string readingDisplay(std::int64_t n, std::int64_t pieceBytes);

// The same display printed as the reading advances.
class ReadingDisplay {
 public:
  ReadingDisplay(std::int64_t n, std::int64_t pieceBytes);
  // The updates of the pieces read by the time `done` bytes are read (the
  // last, shorter piece counts once all n bytes are read).
  std::string advanceTo(std::int64_t done);

 private:
  std::int64_t n_;
  std::int64_t pieceBytes_;
  std::int64_t step_;
  std::int64_t budget_;
  std::int64_t read_ = 0;
  int percent_ = 0;
};

}  // namespace vesk

#endif  // VESK_TEXTCODEC_TEXT_COMMANDS_H_
