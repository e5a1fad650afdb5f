// PasswordKey: the repeating XOR keystream made of a password's own bytes.
//
// The k-th byte processed by one object since its construction (counted over
// all calls) is XORed with keyBytes[k mod L]. XOR is its own inverse, so a
// fresh key built from the same password restores the bytes. The stream never
// restarts by itself; `position` carries over from call to call.
//
// Ownership: whoever builds a key from a password (an option parser) hands it
// on as a pointer that may be null; null means "no password" and leaves bytes
// unchanged. A key is never built from an empty password.
#ifndef VESK_STEGO_PASSWORD_KEY_H_
#define VESK_STEGO_PASSWORD_KEY_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

class PasswordKey {
 public:
  // `password` must not be empty.
  explicit PasswordKey(std::string_view password);

  // XORs `byte` with the next keystream byte.
  void xorByte(std::uint8_t& byte);

  // Applies xorByte to buffer[0 .. length-1], first to last; a length of 0 or
  // less does nothing. Works on whole blocks, at memory speed.
  void xorBuffer(std::uint8_t* buffer, std::int32_t length);

  const std::string& keyBytes() const { return keyBytes_; }
  std::int32_t position() const { return position_; }

 private:
  std::string keyBytes_;
  std::int32_t position_ = 0;
  // The keystream repeated to a whole number of key periods of at least a few
  // KiB, so that long buffers are XORed block against block.
  std::string stream_;
};

}  // namespace vesk

#endif  // VESK_STEGO_PASSWORD_KEY_H_
