#include "stego/hidden_name.h"

#include <cstdint>

namespace vesk {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at name[*i] and advances *i past it; false when the
// bytes there are not a well-formed UTF-8 sequence.
bool nextCodePoint(std::string_view name, std::size_t* i, char32_t* codePoint) {
  const auto lead = static_cast<unsigned char>(name[*i]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return false;
  }
  if (name.size() - *i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(name[*i + k]);
    if (!isContinuation(byte)) return false;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *i += length;
  *codePoint = value;
  return true;
}

bool isAsciiControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Embeddings, overrides and isolates, and the marks that reorder what is
// around them (left-to-right, right-to-left and Arabic letter mark).
bool isBidiControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// C1 controls, and the line and paragraph separators, which end a line as a
// newline does where they are shown.
bool isWideControl(char32_t c) { return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Components are the pieces between slashes; empty pieces count as length 0.
bool hasLongComponent(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (end - start > kMaxNameComponentBytes) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool isValidUtf8(std::string_view name) {
  char32_t ignored = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (!nextCodePoint(name, &i, &ignored)) return false;
  }
  return true;
}

NameVerdict checkHiddenName(std::string_view name) {
  for (const char c : name) {
    if (isAsciiControl(static_cast<unsigned char>(c))) return NameVerdict::kControlCharacters;
  }
  bool bidi = false;
  if (isValidUtf8(name)) {
    char32_t c = 0;
    for (std::size_t i = 0; i < name.size();) {
      nextCodePoint(name, &i, &c);
      if (isWideControl(c)) return NameVerdict::kControlCharacters;
      bidi = bidi || isBidiControl(c);
    }
  } else {
    // Not UTF-8: the bytes 0x80..0x9F are what an 8-bit terminal takes as
    // C1 controls. (In UTF-8 they are continuation bytes of ordinary
    // letters, such as the second byte of Cyrillic "р", D1 80.)
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 && byte <= 0x9F) return NameVerdict::kControlCharacters;
    }
  }
  if (bidi) return NameVerdict::kBidiControls;
  if (name.size() > kMaxHiddenNameBytes || hasLongComponent(name)) return NameVerdict::kTooLong;
  return NameVerdict::kAcceptable;
}

std::string localName(const std::string& name, bool* reduced) {
  bool leaves = !name.empty() && name.front() == '/';
  for (std::size_t start = 0; !leaves && start <= name.size();) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    leaves = end - start == 2 && name.compare(start, 2, "..") == 0;
    start = end + 1;
  }
  *reduced = leaves;
  if (!leaves) return name;
  const std::size_t slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last == "." || last == "..") last.clear();
  return last;
}

}  // namespace vesk
