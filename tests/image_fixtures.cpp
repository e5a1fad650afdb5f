/*
 * Builds host images and their hidden payloads in memory for tests. Headers come from the
 * program's own encodeTgaHeader and encodeBmpHeader, while the pixel bytes are seeded noise sized
 * by tgaPixelBytes or bmpPixelBytes. layBitsInto and hiddenLayout produce the bytes a test
 * compares against, and noiseHosts assembles one host of each depth and format.
 */
#include "tests/image_fixtures.h"

#include <random>

#include "common/little_endian.h"
#include "hosts/image_headers.h"

namespace vesk::testing {
// std::mt19937 yields the same sequence for a given seed on any conforming library, so the bytes
// repeat from run to run; the char cast keeps only the low byte of each output.
std::string noiseBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The header is encoded first and the pixels are appended unchanged. The casts wrap out-of-range
// values, so width and height must fit 16 bits and depth and descriptor 8 bits.
std::string makeTga(int width, int height, int depth, int descriptor, const std::string& pixels) {
  std::uint8_t header[kTgaHeaderSize];
  encodeTgaHeader(header, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                  static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(descriptor));
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + pixels;
}

std::size_t tgaPixelBytes(int width, int height, int depth) {
  // There is no row padding here: at 24 bits, 37 x 23 pixels take 3 * 851 = 2553 bytes. depth / 8
  // truncates, so a depth that is not a multiple of 8 undercounts.
  return static_cast<std::size_t>(depth / 8) * width * height;
}

std::string makeNoiseTga(int width, int height, int depth, unsigned seed) {
  // Each depth gets the one descriptor that the header check accepts for it.
  const int descriptor = depth == 16 ? 1 : depth == 32 ? 8 : 0;
  return makeTga(width, height, depth, descriptor, noiseBytes(tgaPixelBytes(width, height, depth), seed));
}

std::size_t bmpPixelBytes(int width, int height, int bitCount) {
  // Each row is rounded up to a multiple of 4 bytes. At 24 bits a row of 37 pixels is 111 bytes,
  // padded to 112, times 23 rows gives 2576; at 16 bits it is 74 bytes, padded to 76, giving 1748.
  // Width and height are meant to be non-negative here.
  return static_cast<std::size_t>((bitCount / 8 * width + 3) / 4 * 4) * height;
}

std::string makeBmp(int width, int height, int bitCount, const std::string& pixels, int planes,
                    std::uint32_t compression, long long bfSize) {
  BmpHeaderFields fields;
  // A negative bfSize gives header plus pixels, for example 54 + 2576 = 2630. Any value of 0 or
  // more is written unchanged, which lets a test state a size that differs from the file's real
  // size.
  fields.fileSize =
      static_cast<std::uint32_t>(bfSize >= 0 ? bfSize : kBmpHeaderSize + static_cast<long long>(pixels.size()));
  fields.width = width;
  fields.height = height;
  fields.planes = static_cast<std::uint16_t>(planes);
  fields.bitCount = static_cast<std::uint16_t>(bitCount);
  fields.compression = compression;
  // sizeImage follows the pixels actually given, not the dimensions.
  fields.sizeImage = static_cast<std::uint32_t>(pixels.size());
  fields.xPelsPerMeter = 2835;  // 72 dpi
  fields.yPelsPerMeter = 2835;
  std::uint8_t header[kBmpHeaderSize];
  encodeBmpHeader(header, fields);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + pixels;
}

std::string makeNoiseBmp(int width, int height, int bitCount, unsigned seed) {
  return makeBmp(width, height, bitCount, noiseBytes(bmpPixelBytes(width, height, bitCount), seed));
}

std::string layBitsInto(std::string pixels, const std::string& data) {
  // Bit i of data lands in pixels[i], taken from byte i/8 at bit i%8. For example, a data byte
  // 0x05 sets the low bits of pixels 0 to 7 to 1, 0, 1, 0, 0, 0, 0, 0. The loop stops at the
  // shorter of the two, so data past capacity is dropped without notice, and pixels beyond
  // data.size() * 8 keep their bits.
  for (std::size_t i = 0; i < data.size() * 8 && i < pixels.size(); ++i) {
    const int bit = (static_cast<unsigned char>(data[i / 8]) >> (i % 8)) & 1;
    pixels[i] = static_cast<char>((pixels[i] & ~1) | bit);
  }
  return pixels;
}

// The size is a parameter rather than content.size(), so a test can lay down a size that disagrees
// with the content. The cast keeps a negative size as its bit pattern. Name "a" with size 3 gives
// 1 + 1 + 4 bytes before the content.
std::string hiddenLayout(const std::string& name, std::int32_t size, const std::string& content) {
  std::uint8_t sizeBytes[4];
  encodeFixed32(sizeBytes, static_cast<std::uint32_t>(size));
  return name + '\0' + std::string(reinterpret_cast<const char*>(sizeBytes), sizeof sizeBytes) + content;
}

std::vector<NoiseHost> noiseHosts(unsigned seed) {
  // Each entry's headerSize is where its pixel bytes start. The consecutive seeds give every host
  // different noise.
  return {
      {"TGA 16", "h16.tga", makeNoiseTga(37, 23, 16, seed), kTgaHeaderSize, 16},
      {"TGA 24", "h24.tga", makeNoiseTga(37, 23, 24, seed + 1), kTgaHeaderSize, 24},
      {"TGA 32", "h32.tga", makeNoiseTga(37, 23, 32, seed + 2), kTgaHeaderSize, 32},
      {"BMP 16 odd width", "h16.bmp", makeNoiseBmp(37, 23, 16, seed + 3), kBmpHeaderSize, 16},
      {"BMP 24 odd width", "h24.bmp", makeNoiseBmp(37, 23, 24, seed + 4), kBmpHeaderSize, 24},
      {"BMP 32", "h32.bmp", makeNoiseBmp(37, 23, 32, seed + 5), kBmpHeaderSize, 32},
  };
}

}  // namespace vesk::testing
