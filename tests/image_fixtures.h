// Small host images built in memory for tests, and hidden data laid into
// them by hand (independently of the program's writer).
#ifndef VESK_TESTS_IMAGE_FIXTURES_H_
#define VESK_TESTS_IMAGE_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::testing {

// Pseudo-random bytes, the same for the same seed.
std::string noiseBytes(std::size_t n, unsigned seed);

// An uncompressed true-colour TGA: the 12-byte template, width, height,
// depth, descriptor, then `pixels` (which need not match the dimensions).
std::string makeTga(int width, int height, int depth, int descriptor, const std::string& pixels);
// The usual descriptor for a depth (16: 1, 24: 0, 32: 8) and noise pixels.
std::string makeNoiseTga(int width, int height, int depth, unsigned seed);
std::size_t tgaPixelBytes(int width, int height, int depth);

// A BMP with the 54-byte header; bfSize is the real size unless given.
std::string makeBmp(int width, int height, int bitCount, const std::string& pixels, int planes = 1,
                    std::uint32_t compression = 0, long long bfSize = -1);
std::string makeNoiseBmp(int width, int height, int bitCount, unsigned seed);
std::size_t bmpPixelBytes(int width, int height, int bitCount);

// One host of every kind the program takes, 37 x 23 pixels of noise (odd
// width, so 16- and 24-bit BMP rows carry padding): TGA and BMP at 16, 24 and
// 32 bits per pixel, with pixel seeds `seed` to `seed` + 5.
struct NoiseHost {
  std::string label;
  std::string fileName;
  std::string bytes;
  std::size_t headerSize;
  int depth;
};
std::vector<NoiseHost> noiseHosts(unsigned seed);

// `data` laid into the low bit of each byte of `pixels` from offset 0, least
// significant bit first (the 1-bit-per-byte layout).
std::string layBitsInto(std::string pixels, const std::string& data);

// The hidden-data layout: name, 0, 32-bit little-endian size, content.
std::string hiddenLayout(const std::string& name, std::int32_t size, const std::string& content);

}  // namespace vesk::testing

#endif  // VESK_TESTS_IMAGE_FIXTURES_H_
