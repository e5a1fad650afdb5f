// tcompress / tdecompress: compress a file with the static Huffman code of
// CompressionStream, and restore it.
//
// Options: -i input file, -o output file (both required). The whole input and
// the whole result are held in memory. Progress goes to the console on one
// line; `tcompress` ends with the compression ratio and the average bits per
// byte. The output file is written only when every step before succeeded.
// Both return 0 on every path; messages tell success from failure.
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

}  // namespace vesk

#endif  // VESK_TEXTCODEC_TEXT_COMMANDS_H_
