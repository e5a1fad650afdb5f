// Writes the seed corpus of every fuzz target from the test fixtures.
// Usage: make_seeds DIRECTORY  (creates DIRECTORY/<target>/seed-N files)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"

namespace fs = std::filesystem;
using namespace vesk::testing;

namespace {

// Files are named seed-0, seed-1 and so on in list order, and an existing seed of the same name is
// overwritten; create_directories also makes missing parents.
void writeSeeds(const fs::path& dir, const std::vector<std::string>& seeds) {
  fs::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(dir / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
  }
}

// Prefixes the control byte that the hide and retrieve fuzzers read as data[0]; for example 0x04
// selects BMP, and 0x04 % 3 = 1 selects -b 2, while control 0 gives a TGA at -b 1.
std::string withControl(int control, const std::string& host) {
  return std::string(1, static_cast<char>(control)) + host;
}

// Lets zero bytes and values above 127 be written as plain ints; each value is narrowed to char.
std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Joins with single zero bytes and no trailing one, the form the entry fuzzer splits into words;
// that fuzzer puts "vesk" in front itself, so each list starts with the function name.
std::string words(const std::vector<std::string>& list) {
  std::string joined;
  for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? std::string(1, '\0') : std::string()) + list[i];
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Control bits: low two bits -b (1, 2, 4), 0x04 BMP, 0x08 password,
  // 0x10 fix the BMP size field, 0x20 scramble.
  std::vector<std::string> hosts;
  for (const int depth : {16, 24, 32}) {
    hosts.push_back(withControl(0, makeNoiseTga(9, 7, depth, depth)));
    hosts.push_back(withControl(0x04, makeNoiseBmp(9, 7, depth, depth)));
  }
  // The retrieve corpus adds two hosts whose pixel bytes already carry a layout from hiddenLayout,
  // so that successful retrieval is reachable from the first run.
  std::vector<std::string> retrieve = hosts;
  const std::string layout = hiddenLayout("found.txt", 5, "hello");
  // 40 x 2 pixels at 24 bits are 40 * 2 * 3 = 240 pixel bytes, matching the 240-byte filler.
  retrieve.push_back(withControl(0, makeTga(40, 2, 24, 0, layBitsInto(std::string(240, '\x55'), layout))));
  retrieve.push_back(withControl(0x04, makeBmp(40, 2, 24, layBitsInto(std::string(240, '\x55'), layout))));
  writeSeeds(root / "retrieve", retrieve);

  std::vector<std::string> hide = hosts;
  // 0x29 % 3 = 2 gives a TGA at -b 4 with a password and -s; 0x26 % 3 = 2 gives a 16-bit BMP at -b
  // 4 with -s and no password.
  hide.push_back(withControl(0x01 | 0x08 | 0x20, makeNoiseTga(20, 4, 24, 7)));
  hide.push_back(withControl(0x02 | 0x04 | 0x20, makeNoiseBmp(20, 4, 16, 8)));
  writeSeeds(root / "hide", hide);

  // The empty seed runs the entry with "vesk" alone; the others work on the files the entry fuzzer
  // writes (a.tga, a.bmp, g, t.txt) and contain no "/", which that fuzzer refuses.
  writeSeeds(root / "entry", {
                                 "",
                                 words({"hide", "-h", "a.tga", "-g", "g", "-o", "o.tga", "-b", "2", "-p", "k"}),
                                 words({"retrieve", "-h", "a.bmp", "-b", "4"}),
                                 words({"bmphide", "-h", "a.bmp", "-g", "g", "-s"}),
                                 words({"tgaretrieve", "-h", "a.tga", "-p", "k"}),
                                 words({"qvxe", "-i", "g", "-o", "g.x", "-p", "k", "-m"}),
                                 words({"tcompress", "-i", "t.txt", "-o", "t.vz"}),
                                 words({"tdecompress", "-i", "t.txt", "-o", "t.out"}),
                             });

  // The compressed files of "abracadabra" and "hello world", worked out by
  // hand from the format's definition, and texts to compress.
  const std::string abracadabra =
      bytesOf({0x0B, 0, 0, 0, 0x08, 0, 0x01, 0x61, 0x00, 0x04, 0x62, 0x63, 0x64, 0x72, 0xB1, 0x53, 0x62});
  const std::string helloWorld = bytesOf({0x0B, 0,    0,    0,    0x0C, 0,    0x00, 0x01, 0x6C, 0x05, 0x65,
                                          0x68, 0x6F, 0x72, 0x77, 0x02, 0x20, 0x64, 0x97, 0xD8, 0x96, 0xB0});
  const std::string ab = bytesOf({0x02, 0, 0, 0, 0x03, 0, 0x02, 0x61, 0x62, 0x80});
  writeSeeds(root / "decompress", {abracadabra, helloWorld, ab});
  std::string allBytes;
  // Every byte value once, in ascending order.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  writeSeeds(root / "roundtrip", {"", "a", "abracadabra", "hello world", allBytes, noiseBytes(300, 1)});
  return 0;
}
