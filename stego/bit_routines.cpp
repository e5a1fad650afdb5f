#include "stego/bit_routines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

namespace vesk {
namespace {

// Each routine is first written down bit for bit, for one data byte (the
// reference forms below). Every one of them replaces a fixed set of host bits
// with data bits and keeps the rest, so it is exactly
//   out[j] = (host[j] AND keep[j]) OR bits[data][j]
// and its inverse is an OR of per-byte lookups. The tables are derived from
// the reference forms once at start-up; the block loops use only the tables,
// except the 8-bit-sample extractions, which gather with arithmetic.

std::uint16_t pixelAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void storePixel(std::uint8_t* p, unsigned value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

unsigned bit(unsigned value, int n) { return (value >> n) & 1u; }

template <int kBits>
void referenceEmbed8(const std::uint8_t* h, std::uint8_t* o, std::uint8_t d) {
  constexpr unsigned kMask = (1u << kBits) - 1;
  for (int i = 0; i < 8 / kBits; ++i) {
    o[i] = static_cast<std::uint8_t>((h[i] & ~kMask) | ((d >> (kBits * i)) & kMask));
  }
}

template <int kBits>
std::uint8_t referenceExtract8(const std::uint8_t* h) {
  constexpr unsigned kMask = (1u << kBits) - 1;
  unsigned d = 0;
  for (int i = 0; i < 8 / kBits; ++i) d |= (h[i] & kMask) << (kBits * i);
  return static_cast<std::uint8_t>(d);
}

void referenceEmbed16x1(const std::uint8_t* h, std::uint8_t* o, std::uint8_t d) {
  storePixel(o + 0, (pixelAt(h + 0) & 0xFBDEu) | (bit(d, 0) << 10) | (bit(d, 1) << 5) | bit(d, 2));
  storePixel(o + 2, (pixelAt(h + 2) & 0xFBDEu) | (bit(d, 3) << 10) | (bit(d, 4) << 5) | bit(d, 5));
  // The third pixel carries two bits; its lowest blue bit stays the host's.
  storePixel(o + 4, (pixelAt(h + 4) & 0xFBDFu) | (bit(d, 6) << 10) | (bit(d, 7) << 5));
}

std::uint8_t referenceExtract16x1(const std::uint8_t* h) {
  const unsigned p0 = pixelAt(h), p1 = pixelAt(h + 2), p2 = pixelAt(h + 4);
  return static_cast<std::uint8_t>(bit(p0, 10) | (bit(p0, 5) << 1) | (bit(p0, 0) << 2) | (bit(p1, 10) << 3) |
                                   (bit(p1, 5) << 4) | (bit(p1, 0) << 5) | (bit(p2, 10) << 6) | (bit(p2, 5) << 7));
}

void referenceEmbed16x2(const std::uint8_t* h, std::uint8_t* o, std::uint8_t d) {
  storePixel(o + 0, (pixelAt(h) & 0xF39Cu) | ((d & 3u) << 10) | (((d >> 2) & 3u) << 5) | ((d >> 4) & 3u));
  // The second pixel carries only two bits: lowest red and lowest green.
  storePixel(o + 2, (pixelAt(h + 2) & 0xFBDFu) | (bit(d, 6) << 10) | (bit(d, 7) << 5));
}

std::uint8_t referenceExtract16x2(const std::uint8_t* h) {
  const unsigned p0 = pixelAt(h), p1 = pixelAt(h + 2);
  return static_cast<std::uint8_t>(((p0 >> 10) & 3u) | (((p0 >> 5) & 3u) << 2) | ((p0 & 3u) << 4) | (bit(p1, 10) << 6) |
                                   (bit(p1, 5) << 7));
}

// The host bytes of one data byte as one machine word where one fits
// exactly (8, 4 or 2 bytes); 6-byte groups go byte by byte.
template <std::size_t N>
using WordFor =
    std::conditional_t<N == 8, std::uint64_t,
                       std::conditional_t<N == 4, std::uint32_t, std::conditional_t<N == 2, std::uint16_t, void>>>;

template <std::size_t N>
struct RoutineTables {
  using Word = std::conditional_t<std::is_void_v<WordFor<N>>, std::uint8_t, WordFor<N>>;
  std::array<std::uint8_t, N> keep{};
  std::array<std::array<std::uint8_t, N>, 256> bits{};
  std::array<std::array<std::uint8_t, 256>, N> gather{};
  // keep and bits as words holding the same bytes in memory order, so that
  // the result does not depend on the machine's byte order (unused for N = 6).
  Word keepWord{};
  std::array<Word, 256> bitsWords{};
};

template <std::size_t N>
RoutineTables<N> buildTables(void (*embed)(const std::uint8_t*, std::uint8_t*, std::uint8_t),
                             std::uint8_t (*extract)(const std::uint8_t*)) {
  RoutineTables<N> t;
  std::array<std::uint8_t, N> ones;
  std::array<std::uint8_t, N> zeros{};
  ones.fill(0xFF);
  embed(ones.data(), t.keep.data(), 0);
  for (int d = 0; d < 256; ++d) embed(zeros.data(), t.bits[d].data(), static_cast<std::uint8_t>(d));
  for (std::size_t j = 0; j < N; ++j) {
    for (int v = 0; v < 256; ++v) {
      std::array<std::uint8_t, N> host{};
      host[j] = static_cast<std::uint8_t>(v);
      t.gather[j][v] = extract(host.data());
    }
  }
  if constexpr (!std::is_void_v<WordFor<N>>) {
    std::memcpy(&t.keepWord, t.keep.data(), N);
    for (int d = 0; d < 256; ++d) std::memcpy(&t.bitsWords[d], t.bits[d].data(), N);
  }
  return t;
}

const RoutineTables<8> k8x1 = buildTables<8>(referenceEmbed8<1>, referenceExtract8<1>);
const RoutineTables<4> k8x2 = buildTables<4>(referenceEmbed8<2>, referenceExtract8<2>);
const RoutineTables<2> k8x4 = buildTables<2>(referenceEmbed8<4>, referenceExtract8<4>);
const RoutineTables<6> k16x1 = buildTables<6>(referenceEmbed16x1, referenceExtract16x1);
const RoutineTables<4> k16x2 = buildTables<4>(referenceEmbed16x2, referenceExtract16x2);

void applyKey(PasswordKey* key, std::uint8_t* data, std::size_t count) {
  if (key == nullptr) return;
  while (count > 0) {
    const std::size_t slice = std::min<std::size_t>(count, INT32_MAX);
    key->xorBuffer(data, static_cast<std::int32_t>(slice));
    data += slice;
    count -= slice;
  }
}

template <std::size_t N>
void embedWith(const RoutineTables<N>& t, const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data,
               std::size_t count, PasswordKey* key) {
  applyKey(key, data, count);
  if constexpr (std::is_void_v<WordFor<N>>) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* bits = t.bits[data[i]].data();
      for (std::size_t j = 0; j < N; ++j) out[j] = static_cast<std::uint8_t>((host[j] & t.keep[j]) | bits[j]);
      host += N;
      out += N;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      WordFor<N> word;
      std::memcpy(&word, host + i * N, N);
      word = static_cast<WordFor<N>>((word & t.keepWord) | t.bitsWords[data[i]]);
      std::memcpy(out + i * N, &word, N);
    }
  }
}

template <std::size_t N>
void extractWith(const RoutineTables<N>& t, const std::uint8_t* host, std::uint8_t* data, std::size_t count,
                 PasswordKey* key) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned d = 0;
    for (std::size_t j = 0; j < N; ++j) d |= t.gather[j][host[j]];
    data[i] = static_cast<std::uint8_t>(d);
    host += N;
  }
  applyKey(key, data, count);
}

// The host bytes at `p` as a little-endian word, whatever the machine's
// byte order.
template <typename Word>
Word loadLittleEndian(const std::uint8_t* p) {
  Word word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i) word |= static_cast<Word>(p[i]) << (8 * i);
  }
  return word;
}

// The 8-bit-sample extractions gather the low bits of 8, 4 or 2 host bytes
// with one multiplication: after masking, byte i holds its bits at 8i, and
// the constant adds a copy shifted to (top byte) + i * bits, where no other
// product lands and no carry reaches. They give what the tables give (the
// tests compare them on every data byte).
void extractLowBits8x1(const std::uint8_t* host, std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bits = loadLittleEndian<std::uint64_t>(host + 8 * i) & 0x0101010101010101u;
    data[i] = static_cast<std::uint8_t>((bits * 0x0102040810204080u) >> 56);
  }
}

void extractLowBits8x2(const std::uint8_t* host, std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t bits = loadLittleEndian<std::uint32_t>(host + 4 * i) & 0x03030303u;
    data[i] = static_cast<std::uint8_t>((bits * 0x01041040u) >> 24);
  }
}

void extractLowBits8x4(const std::uint8_t* host, std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    data[i] = static_cast<std::uint8_t>((host[2 * i] & 0x0Fu) | ((host[2 * i + 1] & 0x0Fu) << 4));
  }
}

}  // namespace

void embed8x1(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  embedWith(k8x1, host, out, data, count, key);
}
void embed8x2(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  embedWith(k8x2, host, out, data, count, key);
}
void embed8x4(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  // Two nibbles into two host bytes: plain byte arithmetic, which the
  // compiler turns into vector code, where the table costs a lookup a byte.
  // (For one and two bits per byte the tables' word per data byte is faster.)
  applyKey(key, data, count);
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = static_cast<std::uint8_t>((host[2 * i] & 0xF0u) | (data[i] & 0x0Fu));
    out[2 * i + 1] = static_cast<std::uint8_t>((host[2 * i + 1] & 0xF0u) | (data[i] >> 4));
  }
}
void embed16x1(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  embedWith(k16x1, host, out, data, count, key);
}
void embed16x2(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  embedWith(k16x2, host, out, data, count, key);
}

void extract8x1(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  extractLowBits8x1(host, data, count);
  applyKey(key, data, count);
}
void extract8x2(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  extractLowBits8x2(host, data, count);
  applyKey(key, data, count);
}
void extract8x4(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  extractLowBits8x4(host, data, count);
  applyKey(key, data, count);
}
void extract16x1(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  extractWith(k16x1, host, data, count, key);
}
void extract16x2(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key) {
  extractWith(k16x2, host, data, count, key);
}

int hostBytesPerByte(EmbedRoutine routine) {
  if (routine == embed8x1) return 8;
  if (routine == embed8x2) return 4;
  if (routine == embed8x4) return 2;
  if (routine == embed16x1) return 6;
  if (routine == embed16x2) return 4;
  return 0;
}

int hostBytesPerByte(ExtractRoutine routine) {
  if (routine == extract8x1) return 8;
  if (routine == extract8x2) return 4;
  if (routine == extract8x4) return 2;
  if (routine == extract16x1) return 6;
  if (routine == extract16x2) return 4;
  return 0;
}

EmbedRoutine embedFor8BitSamples(int bitsPerByte) {
  switch (bitsPerByte) {
    case 1:
      return embed8x1;
    case 2:
      return embed8x2;
    case 4:
      return embed8x4;
    default:
      return nullptr;
  }
}

ExtractRoutine extractFor8BitSamples(int bitsPerByte) {
  switch (bitsPerByte) {
    case 1:
      return extract8x1;
    case 2:
      return extract8x2;
    case 4:
      return extract8x4;
    default:
      return nullptr;
  }
}

EmbedRoutine embedFor16BitPixels(int bitsPerByte) {
  switch (bitsPerByte) {
    case 1:
      return embed16x1;
    case 2:
    case 4:
      return embed16x2;
    default:
      return nullptr;
  }
}

ExtractRoutine extractFor16BitPixels(int bitsPerByte) {
  switch (bitsPerByte) {
    case 1:
      return extract16x1;
    case 2:
    case 4:
      return extract16x2;
    default:
      return nullptr;
  }
}

}  // namespace vesk
