// Writes a sample true-colour picture for demonstrations: a 24-bit BMP with
// the plain 54-byte header, or an uncompressed 24-bit TGA, chosen by the
// suffix of the output name. Usage: make_sample_image OUTPUT [WIDTH HEIGHT]
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "hosts/image_headers.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: make_sample_image OUTPUT.bmp|OUTPUT.tga [WIDTH HEIGHT]\n";
    return 2;
  }
  const std::string name = argv[1];
  const int width = argc == 4 ? std::atoi(argv[2]) : 256;
  const int height = argc == 4 ? std::atoi(argv[3]) : 256;
  const bool bmp = name.size() > 4 && name.substr(name.size() - 4) == ".bmp";
  const int row = bmp ? (width * 3 + 3) / 4 * 4 : width * 3;

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * row + x * 3];
      // A smooth gradient with a ring pattern: blue, green, red.
      const int dx = x - width / 2, dy = y - height / 2;
      p[0] = static_cast<std::uint8_t>(255 * x / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<std::uint8_t>(255 * y / (height > 1 ? height - 1 : 1));
      p[2] = static_cast<std::uint8_t>(((dx * dx + dy * dy) / 64) % 2 ? 220 : 60);
    }
  }
  std::vector<std::uint8_t> out;
  if (bmp) {
    vesk::BmpHeaderFields fields;
    fields.fileSize = static_cast<std::uint32_t>(vesk::kBmpHeaderSize + pixels.size());
    fields.width = width;
    fields.height = height;
    fields.bitCount = 24;
    fields.sizeImage = static_cast<std::uint32_t>(pixels.size());
    fields.xPelsPerMeter = 2835;  // 72 dpi
    fields.yPelsPerMeter = 2835;
    out.resize(vesk::kBmpHeaderSize);
    vesk::encodeBmpHeader(out.data(), fields);
  } else {
    out.resize(vesk::kTgaHeaderSize);
    vesk::encodeTgaHeader(out.data(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 24, 0);
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  std::ofstream file(name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return file ? 0 : 1;
}
