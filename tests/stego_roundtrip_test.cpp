// Hiding and retrieving through real image files, end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/image_headers.h"
#include "stego/hidden_data.h"
#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

// The bits of each pixel byte that may carry data for a depth and -b value.
int carryingMask(int depth, int bits, std::size_t offset) {
  if (depth != 16) return (1 << bits) - 1;
  // 16-bit pixels: the union over both routines is bits 0-1, 5-6, 10-11.
  return offset % 2 == 0 ? 0x63 : 0x0C;
}

TEST(StegoRoundTrip, EveryHostDepthBitsPasswordAndScramble) {
  const std::string guest = noiseBytes(190, 99);
  for (const NoiseHost& host : noiseHosts(11)) {
    for (const int bits : {1, 2, 4}) {
      for (const bool password : {false, true}) {
        for (const bool scramble : {false, true}) {
          const std::string label =
              host.label + " -b " + std::to_string(bits) + (password ? " -p" : "") + (scramble ? " -s" : "");
          SCOPED_TRACE(label);
          CliSandbox sandbox;
          sandbox.writeInput(host.fileName, host.bytes);
          sandbox.writeInput("in/guest.bin", guest);
          const std::string output = "out." + host.fileName.substr(host.fileName.size() - 3);
          std::vector<std::string> hideArgs = {"hide", "-h", host.fileName,       "-g", "in/guest.bin", "-o",
                                               output, "-b", std::to_string(bits)};
          if (password) hideArgs.insert(hideArgs.end(), {"-p", "s3cret"});
          if (scramble) hideArgs.push_back("-s");
          const std::string hideOut = sandbox.run(hideArgs);
          ASSERT_NE(hideOut.find("File was successfully hidden.\n"), std::string::npos) << hideOut;
          EXPECT_EQ(hideOut.find("Truncating") != std::string::npos, host.depth == 16 && bits == 4);

          const std::string image = sandbox.readFile(output);
          ASSERT_EQ(image.size(), host.bytes.size()) << "output is header plus exactly the pixel area";
          // The host's header; for a BMP with bfSize set to header plus
          // pixel area, which the fixture's host already holds.
          EXPECT_EQ(image.substr(0, host.headerSize), host.bytes.substr(0, host.headerSize));
          for (std::size_t i = host.headerSize; i < image.size(); ++i) {
            const int changed = (image[i] ^ host.bytes[i]) & 0xFF;
            ASSERT_EQ(changed & ~carryingMask(host.depth, bits, i - host.headerSize), 0) << "pixel byte " << i;
          }

          // Retrieve in a second directory that holds only the image and an
          // empty "in" folder for the stored name.
          CliSandbox elsewhere;
          elsewhere.writeInput(output, image);
          std::filesystem::create_directory(elsewhere.path("in"));
          std::vector<std::string> retrieveArgs = {"retrieve", "-h", output, "-b", std::to_string(bits)};
          if (password) retrieveArgs.insert(retrieveArgs.end(), {"-p", "s3cret"});
          const std::string retrieveOut = elsewhere.run(retrieveArgs);
          EXPECT_NE(retrieveOut.find("Creating the file in/guest.bin with 190 bytes.\n\nFile was successfully "
                                     "retrieved.\n"),
                    std::string::npos)
              << retrieveOut;
          EXPECT_TRUE(elsewhere.readFile("in/guest.bin") == guest);
        }
      }
    }
  }
}

TEST(StegoRoundTrip, SixteenBitHostsReadFourAsTwo) {
  CliSandbox sandbox;
  sandbox.writeInput("h.bmp", makeNoiseBmp(20, 20, 16, 3));
  sandbox.writeInput("g", "sixteen");
  sandbox.run({"bmphide", "-h", "h.bmp", "-g", "g", "-o", "o.bmp", "-b", "4"});
  std::filesystem::rename(sandbox.path("g"), sandbox.path("g.orig"));
  const std::string out = sandbox.run({"bmpretrieve", "-h", "o.bmp", "-b", "2"});
  EXPECT_EQ(out, std::string(kBanner) +
                     "You are now running the Zivizez BMP Retrieve function of VESK.\n\n"
                     "Input BMP file was checked and approved.\nBeginning to retrieve data.\n"
                     "Creating the file g with 7 bytes.\n\nFile was successfully retrieved.\n");
  EXPECT_EQ(sandbox.readFile("g"), "sixteen");
}

TEST(StegoRoundTrip, HiddenLayoutOfTheExampleGuest) {
  // a.txt holding "abc" in a black 24-bit host, 1 bit per byte: the low bits
  // of the first 104 pixel bytes spell 61 2E 74 78 74 00 03 00 00 00 61 62 63.
  CliSandbox sandbox;
  sandbox.writeInput("black.tga", makeTga(8, 8, 24, 0, std::string(192, '\0')));
  sandbox.writeInput("a.txt", "abc");
  const std::string out = sandbox.run({"tgahide", "-h", "black.tga", "-g", "a.txt"});
  EXPECT_EQ(out, std::string(kBanner) +
                     "You are now running the Zivizez TGA function of VESK.\n\n"
                     "Hostfile was checked and approved.\nBeginning to hide a.txt with 3 bytes.\n"
                     "Beginning to copy 88 unused bytes.\nFile was successfully hidden.\n");
  const std::string layout = bytesOf({0x61, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63});
  EXPECT_EQ(sandbox.readFile("output.tga"),
            makeTga(8, 8, 24, 0, layBitsInto(std::string(104, '\0'), layout) + std::string(88, '\0')));
}

TEST(StegoRoundTrip, ScrambleRandomisesOnlyTheUnusedCarryingBits) {
  // 8 x 3 pixels of 24 bits = 72 bytes at -b 1: the name "e" and an empty
  // guest use (1 + 5) * 8 = 48, leaving 24 bytes for three random bytes.
  CliSandbox sandbox;
  sandbox.writeInput("h.tga", makeTga(8, 3, 24, 0, std::string(72, '\0')));
  sandbox.writeInput("e", "");
  sandbox.run({"tgahide", "-h", "h.tga", "-g", "e", "-o", "plain.tga"});
  const std::string scrambledOut = sandbox.run({"tgahide", "-h", "h.tga", "-g", "e", "-o", "s1.tga", "-s"});
  EXPECT_NE(scrambledOut.find("Beginning to copy 24 unused bytes.\nScrambling up the unused bytes due to -s,\n"
                              "this might be very slow.\n"),
            std::string::npos)
      << scrambledOut;
  sandbox.run({"tgahide", "-h", "h.tga", "-g", "e", "-o", "s2.tga", "-s"});
  const std::string plain = sandbox.readFile("plain.tga");
  const std::string scrambled = sandbox.readFile("s1.tga");
  ASSERT_EQ(plain.size(), scrambled.size());
  EXPECT_EQ(scrambled.substr(0, kTgaHeaderSize + 48), plain.substr(0, kTgaHeaderSize + 48));
  // A fresh process starts the generator at its seed: the first three random
  // bytes 0x29, 0x23, 0xBE fill the 24 unused bytes' low bits.
  EXPECT_EQ(scrambled.substr(kTgaHeaderSize + 48), layBitsInto(std::string(24, '\0'), bytesOf({0x29, 0x23, 0xBE})));
  EXPECT_EQ(sandbox.readFile("s2.tga"), scrambled);
}

TEST(StegoRoundTrip, ScrambleCopiesARemainderSmallerThanOneCall) {
  // 16-bit host at -b 1 uses 6 host bytes per call. 31 pixels = 62 bytes; the
  // name "e" and an empty guest use 36, leaving 26: four calls and 2 bytes
  // that stay the host's.
  CliSandbox sandbox;
  const std::string pixels(62, '\x7F');
  sandbox.writeInput("h.tga", makeTga(31, 1, 16, 1, pixels));
  sandbox.writeInput("e", "");
  const std::string out = sandbox.run({"tgahide", "-h", "h.tga", "-g", "e", "-s"});
  EXPECT_NE(out.find("Beginning to copy 26 unused bytes.\n"), std::string::npos) << out;
  const std::string image = sandbox.readFile("output.tga");
  ASSERT_EQ(image.size(), kTgaHeaderSize + 62u);
  EXPECT_EQ(image.substr(kTgaHeaderSize + 60), pixels.substr(60));
}

TEST(ScrambleGenerator, FirstValuesFollowTheFixedSeed) {
  ScrambleGenerator generator;
  EXPECT_EQ(generator.next(), 41u);
  EXPECT_EQ(generator.next(), 18467u);
  EXPECT_EQ(generator.next(), 6334u);
  EXPECT_EQ(generator.next(), 26500u);
  ScrambleGenerator bytes;
  std::uint8_t first[4];
  bytes.fill(first, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(first, first + 4), (std::vector<std::uint8_t>{0x29, 0x23, 0xBE, 0x84}));

  // Filling in blocks of any size gives the same bytes as one value at a
  // time, and leaves the generator where the single steps would.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{1000}}) {
    ScrambleGenerator stepwise;
    ScrambleGenerator blockwise;
    std::vector<std::uint8_t> expected(3 * block + 5);
    for (auto& byte : expected) byte = static_cast<std::uint8_t>(stepwise.next());
    std::vector<std::uint8_t> filled(expected.size());
    blockwise.fill(filled.data(), block);
    blockwise.fill(filled.data() + block, 2 * block);
    blockwise.fill(filled.data() + 3 * block, 5);
    EXPECT_EQ(filled, expected) << "block " << block;
    EXPECT_EQ(blockwise.next(), stepwise.next()) << "block " << block;
  }
}

TEST(StegoRoundTrip, TrailingHostBytesAreNotCopied) {
  CliSandbox sandbox;
  const std::string bmp = makeNoiseBmp(6, 6, 24, 8);
  const std::string withTrailer = makeBmp(6, 6, 24, bmp.substr(kBmpHeaderSize) + "TRAILER");
  sandbox.writeInput("h.bmp", withTrailer);
  sandbox.writeInput("g", "x");
  sandbox.run({"bmphide", "-h", "h.bmp", "-g", "g"});
  const std::string image = sandbox.readFile("output.bmp");
  EXPECT_EQ(image.size(), bmp.size());
  const std::size_t size = kBmpFileSize.offset;
  const std::size_t rest = kBmpFileSize.end();
  EXPECT_EQ(image.substr(size, kBmpFileSize.size), bmp.substr(size, kBmpFileSize.size)) << "bfSize is 54 + pixel area";
  EXPECT_EQ(image.substr(rest, kBmpHeaderSize - rest), withTrailer.substr(rest, kBmpHeaderSize - rest));
}

}  // namespace
}  // namespace vesk::testing
