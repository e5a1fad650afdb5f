// Option records and parsers of the steganography functions.
//
// Hide side (hide, tgahide, bmphide): -h host, -o output, -g guest,
// -b bits per byte, -p password, -s scramble. Retrieve side (retrieve,
// tgaretrieve, bmpretrieve): -h, -b, -p. The parsers check only the form of
// the command line, plus two values that nothing could use: a -b other than
// 1, 2 or 4 and an empty -p. On an error they print one message line and set
// `failed`; they print nothing on success. Mandatory options and default
// output names are the host functions' business.
#ifndef VESK_OPTIONS_STEGO_OPTIONS_H_
#define VESK_OPTIONS_STEGO_OPTIONS_H_

#include <cstdint>
#include <string>

namespace vesk {

struct HideOptions {
  bool failed = false;
  bool scramble = false;
  std::string hostFile;
  std::string outputFile;  // empty: the host function's default name
  std::string guestFile;
  std::string password;          // empty: no password
  std::int32_t bitsPerByte = 1;  // 1, 2 or 4 once parsing succeeded
};

struct RetrieveOptions {
  bool failed = false;
  std::string hostFile;
  std::string password;  // empty: no password
  std::int32_t bitsPerByte = 1;
};

HideOptions parseHideOptions(int argc, const char* const* argv);
RetrieveOptions parseRetrieveOptions(int argc, const char* const* argv);

// Reads a signed decimal integer the way formatted stream extraction does
// (leading blanks skipped, trailing text ignored); -1 when there are no digits.
std::int32_t stringToInt(const std::string& word);

void printHideUsage();
void printRetrieveUsage();

}  // namespace vesk

#endif  // VESK_OPTIONS_STEGO_OPTIONS_H_
