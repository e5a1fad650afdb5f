// The program entry and every option parser on arbitrary argument vectors.
//
// The input is split at zero bytes into words. Words with a "/" are refused
// so that no fuzzed command reaches outside the private directory; the
// directory holds a few small files for the commands to work on, restored
// before every run. Property: no crash and no hang, whatever the words.
#include <cstdint>
#include <string>
#include <vector>

#include "app/entry.h"
#include "fuzz/fuzz_support.h"
#include "hosts/image_headers.h"

namespace {

constexpr std::size_t kMaxWords = 24;
constexpr std::size_t kMaxWordBytes = 64;

constexpr int kWidth = 12;
constexpr int kHeight = 10;
constexpr int kPixelBytes = kWidth * kHeight * 3;

std::string smallTga() {
  std::uint8_t header[vesk::kTgaHeaderSize];
  vesk::encodeTgaHeader(header, kWidth, kHeight, 24, 0);
  std::string tga(reinterpret_cast<const char*>(header), sizeof header);
  for (int i = 0; i < kPixelBytes; ++i) tga.push_back(static_cast<char>(i * 37));
  return tga;
}

std::string smallBmp() {
  vesk::BmpHeaderFields fields;
  fields.fileSize = vesk::kBmpHeaderSize + kPixelBytes;
  fields.width = kWidth;
  fields.height = kHeight;
  fields.bitCount = 24;
  std::uint8_t header[vesk::kBmpHeaderSize];
  vesk::encodeBmpHeader(header, fields);
  std::string bmp(reinterpret_cast<const char*>(header), sizeof header);
  for (int i = 0; i < kPixelBytes; ++i) bmp.push_back(static_cast<char>(i * 53));
  return bmp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk::fuzz;
  std::vector<std::string> words = {"vesk"};
  std::string word;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      if (word.find('/') != std::string::npos || word.size() > kMaxWordBytes) return 0;
      words.push_back(word);
      word.clear();
      if (words.size() > kMaxWords) return 0;
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (size == 0) words.pop_back();  // no function named at all

  enterPrivateDirectory();
  static const std::string tga = smallTga();
  static const std::string bmp = smallBmp();
  clearDirectory();
  writeFile("a.tga", tga);
  writeFile("a.bmp", bmp);
  writeFile("g", "guest file");
  writeFile("t.txt", "abracadabra");
  runCaptured(vesk::runEntry, words);
  return 0;
}
