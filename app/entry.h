// Program entry: the banner, the general usage text and the table of the
// functions that can be named on the command line.
//
// runEntry writes the banner, then calls the one function whose name equals
// argv[1] exactly (or prints the usage text, or "Unknown function: ") and
// returns that function's result, which is always 0. A function that runs out
// of memory ends with "Not enough memory to finish this function!" (its output
// file discarded) instead of an abort.
#ifndef VESK_APP_ENTRY_H_
#define VESK_APP_ENTRY_H_

namespace vesk {

// The common signature of the functions: the argument count and vector as the
// process received them (argv[1] is the function name, options follow).
using FunctionHandler = int (*)(int argc, const char* const* argv);

int runEntry(int argc, const char* const* argv);

}  // namespace vesk

#endif  // VESK_APP_ENTRY_H_
