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

namespace {

constexpr std::size_t kMaxWords = 24;
constexpr std::size_t kMaxWordBytes = 64;

std::string smallTga() {
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 10, 0, 24, 0};
  for (int i = 0; i < 12 * 10 * 3; ++i) tga.push_back(static_cast<char>(i * 37));
  return tga;
}

std::string smallBmp() {
  const int pixelBytes = 12 * 10 * 3;
  const int size = 54 + pixelBytes;
  std::string bmp = "BM";
  for (const int v : {size, 0, 54, 40, 12, 10}) {
    for (int b = 0; b < 4; ++b) bmp.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
  }
  bmp += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
  for (int i = 0; i < pixelBytes; ++i) bmp.push_back(static_cast<char>(i * 53));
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
