#include "tests/image_fixtures.h"

#include <random>

namespace vesk::testing {
namespace {

void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

std::string noiseBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string makeTga(int width, int height, int depth, int descriptor, const std::string& pixels) {
  std::string s = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(s, static_cast<unsigned>(width));
  put16(s, static_cast<unsigned>(height));
  s.push_back(static_cast<char>(depth));
  s.push_back(static_cast<char>(descriptor));
  return s + pixels;
}

std::size_t tgaPixelBytes(int width, int height, int depth) {
  return static_cast<std::size_t>(depth / 8) * width * height;
}

std::string makeNoiseTga(int width, int height, int depth, unsigned seed) {
  const int descriptor = depth == 16 ? 1 : depth == 32 ? 8 : 0;
  return makeTga(width, height, depth, descriptor, noiseBytes(tgaPixelBytes(width, height, depth), seed));
}

std::size_t bmpPixelBytes(int width, int height, int bitCount) {
  return static_cast<std::size_t>((bitCount / 8 * width + 3) / 4 * 4) * height;
}

std::string makeBmp(int width, int height, int bitCount, const std::string& pixels, int planes,
                    std::uint32_t compression, long long bfSize) {
  std::string s = "BM";
  put32(s, static_cast<std::uint32_t>(bfSize >= 0 ? bfSize : static_cast<long long>(54 + pixels.size())));
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, static_cast<std::uint32_t>(width));
  put32(s, static_cast<std::uint32_t>(height));
  put16(s, static_cast<unsigned>(planes));
  put16(s, static_cast<unsigned>(bitCount));
  put32(s, compression);
  put32(s, static_cast<std::uint32_t>(pixels.size()));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  return s + pixels;
}

std::string makeNoiseBmp(int width, int height, int bitCount, unsigned seed) {
  return makeBmp(width, height, bitCount, noiseBytes(bmpPixelBytes(width, height, bitCount), seed));
}

std::string layBitsInto(std::string pixels, const std::string& data) {
  for (std::size_t i = 0; i < data.size() * 8 && i < pixels.size(); ++i) {
    const int bit = (static_cast<unsigned char>(data[i / 8]) >> (i % 8)) & 1;
    pixels[i] = static_cast<char>((pixels[i] & ~1) | bit);
  }
  return pixels;
}

std::string hiddenLayout(const std::string& name, std::int32_t size, const std::string& content) {
  std::string s = name;
  s.push_back('\0');
  put32(s, static_cast<std::uint32_t>(size));
  return s + content;
}

}  // namespace vesk::testing
