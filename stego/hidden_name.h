// Which file names may be stored in and created from the hidden data.
//
// The name stored by hide is created by retrieve on another machine, by a
// user who sees it for the first time when it is printed; so both sides
// apply the same rules, and hide refuses a name that retrieve would refuse.
// Nothing here prints or touches the file system.
#ifndef VESK_STEGO_HIDDEN_NAME_H_
#define VESK_STEGO_HIDDEN_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// No path that can be opened is longer than this (Linux PATH_MAX less its
// terminating zero byte is 4095), and no path component longer than the
// component limit of the common file systems.
inline constexpr std::size_t kMaxHiddenNameBytes = 4096;
inline constexpr std::size_t kMaxNameComponentBytes = 255;

enum class NameVerdict {
  kAcceptable,
  // Characters that steer a terminal: C0 controls and DEL; in a name that is
  // valid UTF-8 the C1 controls U+0080..U+009F and the line and paragraph
  // separators U+2028 and U+2029, in a name that is not the raw bytes
  // 0x80..0x9F (which such terminals take as C1 controls).
  kControlCharacters,
  // Bidirectional overrides, embeddings and isolates (U+202A..U+202E,
  // U+2066..U+2069) and marks (U+200E, U+200F, U+061C) in a name that is
  // valid UTF-8: they make a name show other than it is
  // ("invoice<U+202E>fdp.exe" shows as "invoiceexe.pdf").
  kBidiControls,
  // More than kMaxHiddenNameBytes in all, or a component of more than
  // kMaxNameComponentBytes.
  kTooLong,
};

// Control characters are reported before bidirectional controls, both before
// length.
NameVerdict checkHiddenName(std::string_view name);

// True when `name` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view name);

// The name a stored name is created under, beneath the current directory:
// the name itself, or its last component when it is absolute or has a ".."
// component (then *reduced is set); empty when that last component is empty,
// "." or "..", so that nothing can be created.
std::string localName(const std::string& name, bool* reduced);

}  // namespace vesk

#endif  // VESK_STEGO_HIDDEN_NAME_H_
