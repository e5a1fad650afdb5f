// Real pictures written by ImageMagick as hosts: the forms it writes that
// vesk accepts carry a file there and back, the images vesk writes are read
// back by ImageMagick with the host's geometry, and only the carrying bits of
// the chosen -b differ from the host; the forms it writes that vesk does not
// accept get the refusal a user will see.
//
// Skipped when ImageMagick is not installed (scripts/install-deps.sh installs
// it for `make test`).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/image_headers.h"
#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

constexpr char kConvert[] = "/usr/bin/convert";
constexpr char kIdentify[] = "/usr/bin/identify";

// Geometry of the source picture; the odd width gives BMP rows padding.
constexpr int kWidth = 61;
constexpr int kHeight = 47;

bool imageMagickPresent() { return access(kConvert, X_OK) == 0 && access(kIdentify, X_OK) == 0; }

std::string quoted(const std::string& word) {
  std::string result = "'";
  for (const char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Runs a shell command in `dir`; returns its standard output, and whether it
// exited with 0 through `ok`.
std::string runTool(const std::filesystem::path& dir, const std::string& command, bool* ok) {
  const std::string line = "cd " + quoted(dir.string()) + " && " + command;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    *ok = false;
    return {};
  }
  std::string out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  *ok = pclose(pipe) == 0;
  return out;
}

// Writes ImageMagick's plasma picture (fixed seed) converted with `options`
// to `target` in the sandbox and registers it as an input, so that every
// later run checks that vesk left it unchanged.
void makePicture(CliSandbox& sandbox, const std::string& options, const std::string& target) {
  bool ok = false;
  runTool(sandbox.dir(),
          std::string(kConvert) + " -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
              " -seed 7 plasma:fractal " + options + " " + quoted(target),
          &ok);
  ASSERT_TRUE(ok) << "convert " << options << " " << target;
  sandbox.writeInput(target, sandbox.readFile(target));
}

std::string identifyGeometry(const CliSandbox& sandbox, const std::string& name) {
  bool ok = false;
  const std::string out = runTool(sandbox.dir(), std::string(kIdentify) + " -format '%w %h' " + quoted(name), &ok);
  EXPECT_TRUE(ok) << "identify " << name;
  return out;
}

// The pixels as ImageMagick decodes them, 8 bits per channel, RGBA.
std::string decodedPixels(const CliSandbox& sandbox, const std::string& name) {
  bool ok = false;
  const std::string out = runTool(sandbox.dir(), std::string(kConvert) + " " + quoted(name) + " -depth 8 rgba:-", &ok);
  EXPECT_TRUE(ok) << "convert " << name << " rgba:-";
  return out;
}

struct AcceptedForm {
  std::string label;
  std::string convertOptions;
  std::string fileName;
  std::size_t headerSize;  // offset of the first pixel byte
  int depth;               // bits per pixel the file must have
};

std::vector<AcceptedForm> acceptedForms() {
  return {
      {"TGA 24-bit", "-type TrueColor -compress none", "picture24.tga", kTgaHeaderSize, 24},
      {"TGA 32-bit", "-type TrueColorAlpha -compress none", "picture32.tga", kTgaHeaderSize, 32},
      {"TGA 16-bit with alpha bit", "-alpha on -depth 5 -compress none", "picture16.tga", kTgaHeaderSize, 16},
      {"BMP3 24-bit", "-type TrueColor", "BMP3:picture24.bmp", kBmpHeaderSize, 24},
      {"BMP3 32-bit", "-alpha on -define bmp3:alpha=true", "BMP3:picture32.bmp", kBmpHeaderSize, 32},
  };
}

int depthOf(const std::string& image, std::size_t headerSize) {
  if (headerSize == static_cast<std::size_t>(kTgaHeaderSize))
    return static_cast<unsigned char>(image.at(kTgaPixelDepth.offset));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  return image.size() < static_cast<std::size_t>(kBmpHeaderSize) ? -1 : decodeFixed16(bytes + kBmpBitCount.offset);
}

// Bits of a pixel byte that may carry data. 16-bit pixels are 5-5-5 values
// stored low byte first; -b 1 uses the lowest red, green and blue bits
// (0x0421), -b 2 and 4 the two lowest of each (0x0C63).
int carryingMask(int depth, int bits, std::size_t pixelOffset) {
  if (depth != 16) return (1 << bits) - 1;
  const int pixelMask = bits == 1 ? 0x0421 : 0x0C63;
  return pixelOffset % 2 == 0 ? (pixelMask & 0xFF) : (pixelMask >> 8);
}

TEST(Interop, ImageMagickPicturesCarryAFileWithinTheCarryingBits) {
  if (!imageMagickPresent()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string guest = noiseBytes(300, 21);
  for (const AcceptedForm& form : acceptedForms()) {
    for (const int bits : {1, 2, 4}) {
      SCOPED_TRACE(form.label + " -b " + std::to_string(bits));
      CliSandbox sandbox;
      ASSERT_NO_FATAL_FAILURE(makePicture(sandbox, form.convertOptions, form.fileName));
      const std::string hostName = form.fileName.substr(form.fileName.find(':') + 1);
      const std::string host = sandbox.readFile(hostName);
      ASSERT_GT(host.size(), form.headerSize);
      ASSERT_EQ(depthOf(host, form.headerSize), form.depth);
      sandbox.writeInput("guest.bin", guest);
      const std::string output = "out." + hostName.substr(hostName.size() - 3);

      const std::string hideOut =
          sandbox.run({"hide", "-h", hostName, "-g", "guest.bin", "-o", output, "-b", std::to_string(bits)});
      ASSERT_NE(hideOut.find("File was successfully hidden.\n"), std::string::npos) << hideOut;
      EXPECT_EQ(hideOut.find("Truncating bits per byte to 2.") != std::string::npos, form.depth == 16 && bits == 4);

      // ImageMagick reads the output with the host's geometry and decodes it.
      const std::string expectedGeometry = std::to_string(kWidth) + " " + std::to_string(kHeight);
      EXPECT_EQ(identifyGeometry(sandbox, hostName), expectedGeometry);
      EXPECT_EQ(identifyGeometry(sandbox, output), expectedGeometry);
      const std::string hostPixels = decodedPixels(sandbox, hostName);
      const std::string outputPixels = decodedPixels(sandbox, output);
      ASSERT_EQ(outputPixels.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
      ASSERT_EQ(hostPixels.size(), outputPixels.size());
      if (form.depth != 16) {
        // Each 8-bit sample moves by less than 2^bits.
        for (std::size_t i = 0; i < hostPixels.size(); ++i) {
          const int delta = static_cast<unsigned char>(hostPixels[i]) - static_cast<unsigned char>(outputPixels[i]);
          ASSERT_LT(std::abs(delta), 1 << bits) << "decoded sample " << i;
        }
      }

      // Byte for byte: the same header, and only carrying bits differ.
      const std::string image = sandbox.readFile(output);
      ASSERT_EQ(image.size(), host.size());
      EXPECT_EQ(image.substr(0, form.headerSize), host.substr(0, form.headerSize));
      std::size_t changed = 0;
      for (std::size_t i = form.headerSize; i < image.size(); ++i) {
        const int diff = static_cast<unsigned char>(image[i] ^ host[i]);
        const int mask = carryingMask(form.depth, bits, i - form.headerSize);
        ASSERT_EQ(diff & ~mask, 0) << "pixel byte " << i - form.headerSize;
        if (diff != 0) ++changed;
      }
      EXPECT_GT(changed, 0u);

      // And the file comes back, in a directory where its name is free.
      CliSandbox elsewhere;
      elsewhere.writeInput(output, image);
      const std::string retrieveOut = elsewhere.run({"retrieve", "-h", output, "-b", std::to_string(bits)});
      EXPECT_NE(retrieveOut.find("File was successfully retrieved.\n"), std::string::npos) << retrieveOut;
      EXPECT_EQ(elsewhere.readFile("guest.bin"), guest);
    }
  }
}

struct RefusedForm {
  std::string label;
  std::string convertOptions;
  std::string fileName;
  // A header template mismatch at `offset` against `templateByte`, or, when
  // offset is -1, `message`.
  int offset;
  int templateByte;
  std::string message;
};

std::vector<RefusedForm> refusedForms() {
  return {
      {"ImageMagick's default BMP (124-byte information header)", "-type TrueColor", "default.bmp", 10, 54, ""},
      {"16-bit BMP with bit masks", "-define bmp:subtype=RGB565", "masks16.bmp", 10, 54, ""},
      {"16-bit BMP3 declaring bit fields", "-define bmp:subtype=RGB565", "BMP3:fields16.bmp", -1, 0,
       "Compressed bitmaps are not supported!"},
      {"BMP2 with the 12-byte core header", "-type TrueColor", "BMP2:core.bmp", 10, 54, ""},
      {"PNG named .bmp", "", "PNG:picture.bmp", 0, 66, ""},
      {"run-length encoded TGA", "-type TrueColor -compress RLE", "rle.tga", 2, 2, ""},
      {"grey-scale TGA", "-type Grayscale -compress none", "grey.tga", 2, 2, ""},
      {"colour-mapped TGA", "-type Palette -compress none", "palette.tga", 1, 0, ""},
      {"16-bit TGA without alpha bit", "-depth 5 -compress none", "noalpha16.tga", -1, 0,
       "Error in image descriptor byte!\nHostfile is not suitable!"},
  };
}

TEST(Interop, ImageMagickFormsThatAreNotAcceptedAreRefused) {
  if (!imageMagickPresent()) GTEST_SKIP() << "ImageMagick is not installed";
  for (const RefusedForm& form : refusedForms()) {
    SCOPED_TRACE(form.label);
    CliSandbox scratch;
    ASSERT_NO_FATAL_FAILURE(makePicture(scratch, form.convertOptions, form.fileName));
    const std::string hostName = form.fileName.substr(form.fileName.find(':') + 1);
    const std::string host = scratch.readFile(hostName);
    std::string message = form.message;
    if (form.offset >= 0) {
      ASSERT_GT(host.size(), static_cast<std::size_t>(form.offset));
      const int found = static_cast<signed char>(host[static_cast<std::size_t>(form.offset)]);
      message = "The file " + hostName + " can not be used,\nthe header (" + std::to_string(found) + ") differs from " +
                std::to_string(form.templateByte) + " at offset " + std::to_string(form.offset) + ".";
    }
    const bool tga = hostName.ends_with(".tga");
    const std::string format = tga ? "TGA" : "BMP";
    const FileMap inputs = {{hostName, host}, {"guest.txt", "a small secret\n"}};
    runCase({form.label + ", hide",
             {"hide", "-h", hostName, "-g", "guest.txt", "-o", tga ? "out.tga" : "out.bmp"},
             inputs,
             "Determining file type to pass call on to subroutine...\nDetermined file type to be " + format +
                 ".\n\nYou are now running the Zivizez " + format + " function of VESK.\n\n" + message + "\n",
             {}});
    runCase({form.label + ", retrieve",
             {"retrieve", "-h", hostName},
             inputs,
             "Determining file type to pass call on to subroutine...\nDetermined file type to be " + format +
                 ".\n\nYou are now running the Zivizez " + format + " Retrieve function of VESK.\n\n" + message + "\n",
             {}});
  }
}

// One way a picture may travel: the host, how it is re-encoded on the way
// ({card} is the picture vesk wrote, {back} what arrives), and whether the
// hidden file survives.
struct Channel {
  std::string label;
  std::string hostOptions;  // convert options writing the host from the plasma picture
  std::string hostFile;     // with ImageMagick's format prefix where needed
  int width;
  int bits;
  std::string route;
  bool survives;
  // The file is lost, yet vesk reports it retrieved: the damage left the
  // stored name and size readable and only the content wrong.
  bool reportedRetrieved = false;
};

std::vector<Channel> channels() {
  const std::string c = kConvert;
  const std::string png = c + " {card} x.png && " + c + " x.png ";
  return {
      {"24-bit TGA through PNG", "-type TrueColor -compress none", "t24.tga", 64, 2,
       png + "-type TrueColor -compress none {back}", true},
      {"24-bit BMP, rows without padding, through PNG", "-type TrueColor", "BMP3:even.bmp", 64, 1,
       png + "-type TrueColor BMP3:{back}", true},
      {"24-bit BMP, rows with padding, through PNG", "-type TrueColor", "BMP3:odd.bmp", 61, 1,
       png + "-type TrueColor BMP3:{back}", false, true},
      {"24-bit BMP, rows with padding, re-encoded as BMP", "-type TrueColor", "BMP3:odd.bmp", 61, 1,
       c + " {card} -type TrueColor BMP3:{back}", false, true},
      {"32-bit BMP through PNG, back with bmp3:alpha=true", "-alpha on -define bmp3:alpha=true", "BMP3:a32.bmp", 64, 1,
       png + "-alpha on -define bmp3:alpha=true BMP3:{back}", true},
      {"32-bit BMP through PNG, back without bmp3:alpha=true", "-alpha on -define bmp3:alpha=true", "BMP3:a32.bmp", 64,
       1, png + "BMP3:{back}", false},
      {"16-bit TGA through PNG, -b 1", "-alpha on -depth 5 -compress none", "t16.tga", 64, 1,
       png + "-alpha on -depth 5 -compress none {back}", false},
      {"16-bit TGA through PNG, -b 2", "-alpha on -depth 5 -compress none", "t16.tga", 64, 2,
       png + "-alpha on -depth 5 -compress none {back}", false},
      {"16-bit TGA through a 16-bit PNG, -b 2", "-alpha on -depth 5 -compress none", "t16.tga", 64, 2,
       c + " {card} -depth 16 x.png && " + c + " x.png -alpha on -depth 5 -compress none {back}", false},
      {"16-bit TGA re-encoded as TGA", "-alpha on -depth 5 -compress none", "t16.tga", 64, 1,
       c + " {card} -compress none {back}", false},
      {"24-bit TGA through JPEG at quality 100", "-type TrueColor -compress none", "t24.tga", 64, 4,
       c + " {card} -quality 100 x.jpg && " + c + " x.jpg -type TrueColor -compress none {back}", false},
  };
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(Interop, OnlyLosslessChannelsThatKeepEveryPixelByteCarryTheFile) {
  if (!imageMagickPresent()) GTEST_SKIP() << "ImageMagick is not installed";
  // Larger than one row, so that the data crosses the row ends.
  const std::string guest = noiseBytes(300, 31);
  for (const Channel& channel : channels()) {
    SCOPED_TRACE(channel.label);
    CliSandbox sandbox;
    bool ok = false;
    runTool(sandbox.dir(),
            std::string(kConvert) + " -size " + std::to_string(channel.width) + "x48 -seed 7 plasma:fractal " +
                channel.hostOptions + " " + quoted(channel.hostFile),
            &ok);
    ASSERT_TRUE(ok);
    const std::string host = channel.hostFile.substr(channel.hostFile.find(':') + 1);
    const std::string ext = host.substr(host.size() - 3);
    sandbox.writeInput(host, sandbox.readFile(host));
    sandbox.writeInput("guest.bin", guest);
    const std::string hideOut =
        sandbox.run({"hide", "-h", host, "-g", "guest.bin", "-o", "card." + ext, "-b", std::to_string(channel.bits)});
    ASSERT_NE(hideOut.find("File was successfully hidden."), std::string::npos) << hideOut;
    const std::string route =
        replaced(replaced(channel.route, "{card}", "card." + ext), "{back}", "back." + ext) + " 2>/dev/null";
    runTool(sandbox.dir(), route, &ok);
    std::filesystem::create_directory(sandbox.path("inbox"));
    const std::string retrieveOut = runTool(sandbox.dir(),
                                            "cd inbox && " + std::string(VESK_BINARY) + " retrieve -h ../back." + ext +
                                                " -b " + std::to_string(channel.bits),
                                            &ok);
    const bool cameBack = sandbox.exists("inbox/guest.bin") && sandbox.readFile("inbox/guest.bin") == guest;
    EXPECT_EQ(cameBack, channel.survives) << retrieveOut;
    EXPECT_EQ(retrieveOut.find("File was successfully retrieved.") != std::string::npos,
              channel.survives || channel.reportedRetrieved)
        << retrieveOut;
  }
}

}  // namespace
}  // namespace vesk::testing
