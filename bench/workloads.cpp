// vesk_bench_workloads: writes the deterministic inputs of the benchmarks.
//
//   vesk_bench_workloads image WIDTH HEIGHT OUT.bmp OUT.tga
//       a 24-bit BMP (54-byte header, bottom-up rows padded to 4 bytes) and
//       an uncompressed 24-bit TGA (18-byte header, origin lower left) of the
//       same pixels: smooth colour gradients with a little noise
//   vesk_bench_workloads random BYTES SEED OUT
//       BYTES pseudo-random bytes
//   vesk_bench_workloads text BYTES SEED OUT
//       BYTES of English-like prose (english_text.h)
//   vesk_bench_workloads entropy FILE
//       prints the order-0 entropy of FILE in bits per byte
//
// The same arguments always give the same bytes. Errors go to standard error
// with exit code 1: this is a build tool, not part of the program.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "english_text.h"
#include "hosts/image_headers.h"
#include "random.h"

namespace vesk::bench {
namespace {

// Size of the blocks in which random and text output is built and written, and in which entropy
// reads its input.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::uint32_t kBytesPerPixel = 3;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi

// Accepts only decimal digits, with no sign or spaces, and an empty word fails. The bound is
// checked before each digit so that value * 10 + digit cannot wrap.
bool parseCount(std::string_view word, std::uint64_t& value) {
  if (word.empty()) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Opens and truncates the file at construction. Writes are not checked one by one, because a
// failed write leaves the stream's failure state set and close() reports it.
class Writer {
 public:
  explicit Writer(const std::string& name) : name_(name), out_(name, std::ios::binary | std::ios::trunc) {}
  bool ok() const { return static_cast<bool>(out_); }
  void write(const void* data, std::size_t n) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  }
  bool close() {
    out_.close();
    if (!out_) std::cerr << "cannot write " << name_ << "\n";
    return static_cast<bool>(out_);
  }

 private:
  std::string name_;
  std::ofstream out_;
};

// Noise can push a channel outside a byte: 2 - 4 = -2 becomes 0, and 254 + 3 = 257 becomes 255.
std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One stored row (bottom row first, bytes in blue, green, red order as both
// formats keep them): gradients across the image plus noise of +-4.
void fillRow(std::vector<std::uint8_t>& row, std::uint32_t width, std::uint32_t height, std::uint32_t y,
             SplitMix64& random) {
  // A span of at least 1 avoids dividing by zero for a one-pixel side and maps the first column to
  // 0 and the last to 255. With width 101, x = 50 gives 50 * 255 / 100 = 127.
  const std::uint32_t wSpan = width > 1 ? width - 1 : 1;
  const std::uint32_t hSpan = height > 1 ? height - 1 : 1;
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint64_t noise = random.next();
    const int blue = static_cast<int>(std::uint64_t{x} * 255 / wSpan);
    const int green = static_cast<int>(std::uint64_t{y} * 255 / hSpan);
    const int red = static_cast<int>(std::uint64_t{x + y} * 255 / (wSpan + hSpan));
    row[x * 3 + 0] = clampByte(blue + static_cast<int>(noise & 7) - 4);
    row[x * 3 + 1] = clampByte(green + static_cast<int>((noise >> 3) & 7) - 4);
    row[x * 3 + 2] = clampByte(red + static_cast<int>((noise >> 6) & 7) - 4);
  }
}

int writeImages(std::uint32_t width, std::uint32_t height, const std::string& bmpName, const std::string& tgaName) {
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    std::cerr << "width and height must be 1 to 65535 (the TGA limit)\n";
    return 1;
  }
  const std::uint64_t rowBytes = std::uint64_t{width} * kBytesPerPixel;
  // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 pixel bytes and a stride of 16.
  const std::uint64_t bmpStride = (rowBytes + 3) / 4 * 4;
  const std::uint64_t bmpPixelBytes = bmpStride * height;
  // Computed in 64 bits, then kept within the signed 32-bit range so the casts into the header's
  // 32-bit fields keep the value.
  if (kBmpHeaderSize + bmpPixelBytes > 0x7FFFFFFF) {
    std::cerr << "image too large for a BMP host\n";
    return 1;
  }
  BmpHeaderFields fields;  // biCompression stays 0
  fields.fileSize = static_cast<std::uint32_t>(kBmpHeaderSize + bmpPixelBytes);
  fields.width = static_cast<std::int32_t>(width);
  fields.height = static_cast<std::int32_t>(height);
  fields.bitCount = 24;
  fields.sizeImage = static_cast<std::uint32_t>(bmpPixelBytes);
  fields.xPelsPerMeter = kPixelsPerMetre;
  fields.yPelsPerMeter = kPixelsPerMetre;
  std::array<std::uint8_t, kBmpHeaderSize> bmp{};
  encodeBmpHeader(bmp.data(), fields);

  // Uncompressed true colour; descriptor 0: origin lower left.
  std::array<std::uint8_t, kTgaHeaderSize> tga{};
  encodeTgaHeader(tga.data(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 24, 0);

  // Both files are created before either is checked, so when one fails the other may be left
  // behind empty. The message names the BMP if it failed, otherwise the TGA.
  Writer bmpOut(bmpName);
  Writer tgaOut(tgaName);
  if (!bmpOut.ok() || !tgaOut.ok()) {
    std::cerr << "cannot create " << (bmpOut.ok() ? tgaName : bmpName) << "\n";
    return 1;
  }
  bmpOut.write(bmp.data(), bmp.size());
  tgaOut.write(tga.data(), tga.size());
  // Seeded from the dimensions alone, so the same size always gives the same pixels.
  SplitMix64 random(std::uint64_t{width} << 32 | height);
  // fillRow writes only the first rowBytes, so the padding stays zero in every row.
  std::vector<std::uint8_t> row(bmpStride, 0);  // padding bytes stay 0
  for (std::uint32_t y = 0; y < height; ++y) {
    fillRow(row, width, height, y, random);
    // Both formats store rows bottom-up, so the same row goes to each file, padded for BMP and
    // unpadded for TGA.
    bmpOut.write(row.data(), bmpStride);
    tgaOut.write(row.data(), rowBytes);
  }
  return bmpOut.close() && tgaOut.close() ? 0 : 1;
}

int writeRandom(std::uint64_t bytes, std::uint64_t seed, const std::string& name) {
  Writer out(name);
  if (!out.ok()) {
    std::cerr << "cannot create " << name << "\n";
    return 1;
  }
  SplitMix64 random(seed);
  std::vector<std::uint8_t> block(kBlockBytes);
  while (bytes > 0) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = random.next();
      for (std::size_t k = 0; k < 8; ++k) block[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    // The last block is cut short. A block's content does not depend on BYTES, so a shorter file
    // is a prefix of a longer one with the same seed, and BYTES 0 gives an empty file.
    const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
    out.write(block.data(), n);
    bytes -= n;
  }
  return out.close() ? 0 : 1;
}

int writeText(std::uint64_t bytes, std::uint64_t seed, const std::string& name) {
  Writer out(name);
  if (!out.ok()) {
    std::cerr << "cannot create " << name << "\n";
    return 1;
  }
  EnglishTextGenerator generator(seed);
  std::string buffer;
  while (bytes > 0) {
    buffer.clear();
    while (buffer.size() < kBlockBytes) generator.appendParagraph(buffer);
    const std::size_t n = bytes < buffer.size() ? static_cast<std::size_t>(bytes) : buffer.size();
    out.write(buffer.data(), n);
    bytes -= n;
  }
  return out.close() ? 0 : 1;
}

int printEntropy(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << name << "\n";
    return 1;
  }
  std::array<std::uint64_t, 256> counts{};
  std::vector<char> block(kBlockBytes);
  std::uint64_t total = 0;
  // A short final read sets the failure state, but gcount still reports the bytes it got, so they
  // are counted before the loop ends.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < n; ++i) ++counts[static_cast<std::uint8_t>(block[i])];
    total += n;
  }
  if (in.bad()) {
    std::cerr << "cannot read " << name << "\n";
    return 1;
  }
  // Sums -p log2 p over the byte values that occur. A file that is half 'a' and half 'b' gives
  // 1.0000, and an empty file gives 0.0000.
  double bits = 0;
  for (std::uint64_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / static_cast<double>(total);
    bits -= p * std::log2(p);
  }
  std::printf("%.4f\n", bits);
  return 0;
}

int usage() {
  std::cerr << "usage: vesk_bench_workloads image WIDTH HEIGHT OUT.bmp OUT.tga\n"
               "       vesk_bench_workloads random BYTES SEED OUT\n"
               "       vesk_bench_workloads text BYTES SEED OUT\n"
               "       vesk_bench_workloads entropy FILE\n";
  return 1;
}

int run(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  // The dimensions are bounded before the 32-bit cast, so a huge value cannot wrap into a small
  // one. A wrong argument count or a bad number falls through to usage and exit 1.
  if (command == "image" && argc == 6 && parseCount(argv[2], a) && parseCount(argv[3], b) && a <= 0xFFFF &&
      b <= 0xFFFF) {
    return writeImages(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), argv[4], argv[5]);
  }
  if (command == "random" && argc == 5 && parseCount(argv[2], a) && parseCount(argv[3], b)) {
    return writeRandom(a, b, argv[4]);
  }
  if (command == "text" && argc == 5 && parseCount(argv[2], a) && parseCount(argv[3], b)) {
    return writeText(a, b, argv[4]);
  }
  if (command == "entropy" && argc == 3) return printEntropy(argv[2]);
  return usage();
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) { return vesk::bench::run(argc, argv); }
