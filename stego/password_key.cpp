#include "stego/password_key.h"

#include <algorithm>
#include <cstddef>

namespace vesk {
namespace {

// Buffers shorter than this are XORed byte by byte; longer ones block-wise.
constexpr std::size_t kBlockThreshold = 64;
// Smallest length of the repeated keystream used for block-wise XOR.
constexpr std::size_t kMinStreamBytes = 4096;

void xorBlock(std::uint8_t* data, const std::uint8_t* stream, std::size_t n) {
  // A plain byte loop over two arrays: the compiler turns it into wide vector
  // operations.
  for (std::size_t i = 0; i < n; ++i) data[i] ^= stream[i];
}

}  // namespace

PasswordKey::PasswordKey(std::string_view password) : keyBytes_(password) {
  if (keyBytes_.empty()) return;  // not a key; bytes pass unchanged
  const std::size_t periods = std::max<std::size_t>(1, (kMinStreamBytes + keyBytes_.size() - 1) / keyBytes_.size());
  stream_.reserve(periods * keyBytes_.size());
  for (std::size_t i = 0; i < periods; ++i) stream_ += keyBytes_;
}

void PasswordKey::xorByte(std::uint8_t& byte) {
  if (keyBytes_.empty()) return;
  byte ^= static_cast<std::uint8_t>(keyBytes_[static_cast<std::size_t>(position_)]);
  ++position_;
  if (static_cast<std::size_t>(position_) == keyBytes_.size()) position_ = 0;
}

void PasswordKey::xorBuffer(std::uint8_t* buffer, std::int32_t length) {
  if (length <= 0 || keyBytes_.empty()) return;
  std::size_t n = static_cast<std::size_t>(length);
  if (n < kBlockThreshold) {
    for (std::size_t i = 0; i < n; ++i) xorByte(buffer[i]);
    return;
  }
  // stream_ holds whole key periods, so stream_[p] is the keystream byte for
  // position p mod L; start inside it at the current position and wrap.
  const auto* stream = reinterpret_cast<const std::uint8_t*>(stream_.data());
  const std::size_t period = stream_.size();
  const std::size_t keyLength = keyBytes_.size();
  std::size_t offset = static_cast<std::size_t>(position_);
  std::uint8_t* p = buffer;
  while (n > 0) {
    const std::size_t chunk = std::min(n, period - offset);
    xorBlock(p, stream + offset, chunk);
    p += chunk;
    n -= chunk;
    offset = 0;
  }
  position_ =
      static_cast<std::int32_t>((static_cast<std::size_t>(position_) + static_cast<std::size_t>(length)) % keyLength);
}

}  // namespace vesk
