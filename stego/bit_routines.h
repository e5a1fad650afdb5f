// The bit routines that carry data bytes in the low bits of host bytes.
//
// An EmbedRoutine spreads each of `count` data bytes over the next
// hostBytesPerByte(routine) host bytes: it reads count * hostBytesPerByte
// bytes from `host`, writes as many to `out` with the carrying bits replaced,
// and leaves every other bit as the host had it. An ExtractRoutine gathers
// `count` data bytes back from count * hostBytesPerByte host bytes. Bits go
// in and come out least significant first.
//
// When `key` is not null the data bytes pass through it, one keystream byte
// per data byte: embedding XORs `data` in place before embedding it (so the
// caller's buffer is consumed), extraction XORs the bytes it produces.
//
//   routine            host unit     host bytes per data byte   bits per unit
//   embed8x1/extract8x1   byte                 8                 1 (bit 0)
//   embed8x2/extract8x2   byte                 4                 2 (bits 0-1)
//   embed8x4/extract8x4   byte                 2                 4 (bits 0-3)
//   embed16x1/extract16x1 16-bit pixel   6 (3 pixels)            3, 3, 2
//   embed16x2/extract16x2 16-bit pixel   4 (2 pixels)            6, 2
//
// 16-bit pixels are little-endian 5-5-5 values (blue bits 0-4, green 5-9,
// red 10-14); bit 15 is never changed. Within a pixel the lower data bit goes
// to red, then green, then blue.
#ifndef VESK_STEGO_BIT_ROUTINES_H_
#define VESK_STEGO_BIT_ROUTINES_H_

#include <cstddef>
#include <cstdint>

#include "stego/password_key.h"

namespace vesk {

using EmbedRoutine = void (*)(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count,
                              PasswordKey* key);
using ExtractRoutine = void (*)(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);

void embed8x1(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key);
void embed8x2(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key);
void embed8x4(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key);
void embed16x1(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key);
void embed16x2(const std::uint8_t* host, std::uint8_t* out, std::uint8_t* data, std::size_t count, PasswordKey* key);

void extract8x1(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);
void extract8x2(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);
void extract8x4(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);
void extract16x1(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);
void extract16x2(const std::uint8_t* host, std::uint8_t* data, std::size_t count, PasswordKey* key);

// How many host bytes one data byte occupies under a routine (8, 4, 2, 6 or 4).
int hostBytesPerByte(EmbedRoutine routine);
int hostBytesPerByte(ExtractRoutine routine);

// The routines for 8-bit colour samples at `bitsPerByte` 1, 2 or 4; null for
// any other value.
EmbedRoutine embedFor8BitSamples(int bitsPerByte);
ExtractRoutine extractFor8BitSamples(int bitsPerByte);

// The routines for 16-bit pixels: 1 bit per byte uses the 16x1 pair, 2 and 4
// both use the 16x2 pair (4 bits per byte does not fit a 5-5-5 pixel).
EmbedRoutine embedFor16BitPixels(int bitsPerByte);
ExtractRoutine extractFor16BitPixels(int bitsPerByte);

}  // namespace vesk

#endif  // VESK_STEGO_BIT_ROUTINES_H_
