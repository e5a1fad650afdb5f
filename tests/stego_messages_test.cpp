// Messages of the steganography functions: usage, option errors, host
// checks and suffix selection, compared whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/image_headers.h"
#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

const std::string kHideUsage =
    "Possible options (explanations are in brackets):\n"
    "-h hostfile (image file which will serve as host)\n"
    "-o outputfile (image file that will be created; default: output.tga\nor output.bmp, respectively)\n"
    "-g guestfile (file that will be hidden)\n"
    "-p password (a password that will be used to encrypt the guestfile)\n"
    "-s (scramble unused parts of the file using random data)\n"
    "-b bitsperbyte (defines how many bits of each byte of the hostfile will be used to hide data. Possible values "
    "are 1, 2 & 4 (only 1 & 2 for 16 bit images);\ndefault: 1)\n"
    "Non-optional options: -h -g\n";
const std::string kRetrieveUsage =
    "Possible options (explanations are in brackets):\n"
    "-h hostfile (image file which contains hidden data)\n"
    "-p password (password will be used to decrypt the file)\n"
    "-b bitsperbyte (defines how many bits of each byte of the hostfile will be used to hide data. Possible values "
    "are 1, 2 & 4 (only 1 & 2 for 16 bit images).\nDefault: 1)\n"
    "Non-optional options: -h\n";
const std::string kTgaHide = "You are now running the Zivizez TGA function of VESK.\n\n";
const std::string kTgaRetrieve = "You are now running the Zivizez TGA Retrieve function of VESK.\n\n";
const std::string kBmpHide = "You are now running the Zivizez BMP function of VESK.\n\n";
const std::string kBmpRetrieve = "You are now running the Zivizez BMP Retrieve function of VESK.\n\n";
const std::string kDetermining = "Determining file type to pass call on to subroutine...\n";
const std::string kIsTga = "Determined file type to be TGA.\n\n";
const std::string kIsBmp = "Determined file type to be BMP.\n\n";
const std::string kBadB =
    "\" of the option -b is not supported!\nPossible values are 1, 2 & 4 (only 1 & 2 for 16 bit images).\n";

std::string mismatch(const std::string& file, int found, int expected, int offset) {
  return "The file " + file + " can not be used,\nthe header (" + std::to_string(found) + ") differs from " +
         std::to_string(expected) + " at offset " + std::to_string(offset) + ".\n";
}

std::string approvedHide(const std::string& guest, int size) {
  return "Hostfile was checked and approved.\nBeginning to hide " + guest + " with " + std::to_string(size) +
         " bytes.\n";
}

TEST(StegoMessages, UsageOnlyWhenNothingFollowsTheName) {
  const std::vector<CliCase> rows = {
      {"hide", {"hide"}, {}, kHideUsage, {}},
      {"retrieve", {"retrieve"}, {}, kRetrieveUsage, {}},
      {"tgahide", {"tgahide"}, {}, kTgaHide + kHideUsage, {}},
      {"tgaretrieve", {"tgaretrieve"}, {}, kTgaRetrieve + kRetrieveUsage, {}},
      {"bmphide", {"bmphide"}, {}, kBmpHide + kHideUsage, {}},
      {"bmpretrieve", {"bmpretrieve"}, {}, kBmpRetrieve + kRetrieveUsage, {}},
      {"empty word is not nothing", {"tgahide", ""}, {}, kTgaHide + "Unknown option \"\"!\n", {}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(StegoMessages, OptionErrors) {
  const std::vector<CliCase> rows = {
      {"unknown after valid", {"tgahide", "-h", "a.tga", "-x"}, {}, kTgaHide + "Unknown option \"-x\"!\n", {}},
      {"-g last", {"tgahide", "-h", "a.tga", "-g"}, {}, kTgaHide + "The option -g is missing an argument!\n", {}},
      {"-h takes -g as its argument", {"tgahide", "-h", "-g", "x"}, {}, kTgaHide + "Unknown option \"x\"!\n", {}},
      {"bare file name", {"bmphide", "guest.txt"}, {}, kBmpHide + "Unknown option \"guest.txt\"!\n", {}},
      {"retrieve has no -g", {"tgaretrieve", "-g", "x"}, {}, kTgaRetrieve + "Unknown option \"-g\"!\n", {}},
      {"retrieve has no -o",
       {"bmpretrieve", "-h", "a.bmp", "-o", "x"},
       {},
       kBmpRetrieve + "Unknown option \"-o\"!\n",
       {}},
      {"retrieve has no -s", {"tgaretrieve", "-s"}, {}, kTgaRetrieve + "Unknown option \"-s\"!\n", {}},
      {"-s takes no argument",
       {"tgahide", "-s", "-h", "a.tga"},
       {},
       kTgaHide + "Missing the non-optional option -g!\n",
       {}},
      {"-b 3", {"tgahide", "-h", "a.tga", "-g", "x", "-b", "3"}, {}, kTgaHide + "The value \"3" + kBadB, {}},
      {"-b 0", {"bmpretrieve", "-h", "a.bmp", "-b", "0"}, {}, kBmpRetrieve + "The value \"0" + kBadB, {}},
      {"-b not a number", {"tgaretrieve", "-b", "two"}, {}, kTgaRetrieve + "The value \"two" + kBadB, {}},
      {"last -b counts (bad)", {"tgahide", "-b", "2", "-b", "8"}, {}, kTgaHide + "The value \"8" + kBadB, {}},
      {"last -b counts (good)",
       {"tgahide", "-b", "8", "-b", "2", "-h", "a.tga"},
       {},
       kTgaHide + "Missing the non-optional option -g!\n",
       {}},
      {"empty password",
       {"tgahide", "-h", "a.tga", "-p", ""},
       {},
       kTgaHide + "The option -p needs a password of at least one character!\n",
       {}},
      {"missing -h before -g", {"tgahide", "-o", "x"}, {}, kTgaHide + "Missing the non-optional option -h!\n", {}},
      {"missing -g", {"bmphide", "-h", "a.bmp"}, {}, kBmpHide + "Missing the non-optional option -g!\n", {}},
      {"retrieve missing -h",
       {"bmpretrieve", "-b", "2"},
       {},
       kBmpRetrieve + "Missing the non-optional option -h!\n",
       {}},
      {"hide parse error after Determining",
       {"retrieve", "-g", "x"},
       {},
       kDetermining + "Unknown option \"-g\"!\n",
       {}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(StegoMessages, SuffixChoosesTheHostFunction) {
  const std::string tga = makeNoiseTga(4, 4, 24, 1);
  const std::string unknown = ".\nPlease set the filetype manually by directly calling\n";
  const std::vector<CliCase> rows = {
      {"tga",
       {"hide", "-h", "h.tga", "-g", "nothere"},
       {{"h.tga", tga}},
       kDetermining + kIsTga + kTgaHide + "Failed to open nothere\n",
       {}},
      {"TGA",
       {"retrieve", "-h", "missing.TGA"},
       {},
       kDetermining + kIsTga + kTgaRetrieve + "Failed to open missing.TGA\n",
       {}},
      {"bmp",
       {"hide", "-h", "missing.bmp", "-g", "x"},
       {},
       kDetermining + kIsBmp + kBmpHide + "Failed to open missing.bmp\n",
       {}},
      {"last point counts",
       {"retrieve", "-h", "a.tga.BMP"},
       {},
       kDetermining + kIsBmp + kBmpRetrieve + "Failed to open a.tga.BMP\n",
       {}},
      {"mixed case",
       {"hide", "-h", "a.Tga", "-g", "x"},
       {},
       kDetermining + "The file suffix Tga is not associated with a hide function" + unknown +
           "tgahide (for TGA files) or bmphide (for BMP files).\n",
       {}},
      {"point in a directory",
       {"retrieve", "-h", "my.dir/image"},
       {},
       kDetermining + "The file suffix dir/image is not associated with a retrieve function" + unknown +
           "tgaretrieve (for TGA files) or bmpretrieve (for BMP files).\n",
       {}},
      {"no -h at all",
       {"hide", "-s"},
       {},
       kDetermining + "The file suffix  is not associated with a hide function" + unknown +
           "tgahide (for TGA files) or bmphide (for BMP files).\n",
       {}},
      {"name ends with a point",
       {"hide", "-h", "image.", "-g", "x"},
       {},
       kDetermining + "The file suffix  is not associated with a hide function" + unknown +
           "tgahide (for TGA files) or bmphide (for BMP files).\n",
       {}},
  };
  for (const CliCase& row : rows) runCase(row);
}

TEST(StegoMessages, TgaHeaderChecks) {
  const std::string pixels = noiseBytes(300, 3);
  auto hideWith = [&](const std::string& label, const std::string& host, const std::string& expected) {
    runCase({label, {"tgahide", "-h", "h.tga", "-g", "g"}, {{"h.tga", host}, {"g", "guest"}}, kTgaHide + expected, {}});
    runCase({label + " (retrieve)", {"tgaretrieve", "-h", "h.tga"}, {{"h.tga", host}}, kTgaRetrieve + expected, {}});
  };
  std::string rle = makeTga(10, 10, 24, 0, pixels);
  rle[2] = 10;
  std::string colourMapped = rle;
  colourMapped[1] = 1;
  colourMapped[2] = 2;
  std::string originX = makeTga(10, 10, 24, 0, pixels);
  originX[9] = 1;
  hideWith("empty host", "", mismatch("h.tga", -1, 0, 0));
  hideWith("run-length encoded", rle, mismatch("h.tga", 10, 2, 2));
  hideWith("colour mapped", colourMapped, mismatch("h.tga", 1, 0, 1));
  hideWith("origin not 0", originX, mismatch("h.tga", 1, 0, 9));
  hideWith("ends inside the header", makeTga(10, 10, 24, 0, "").substr(0, 15),
           "The file h.tga can not be used,\nit ends inside its header.\n");
  hideWith("depth 15", makeTga(10, 10, 15, 0, pixels), "Color depth ought to be at least 16!\n");
  hideWith("depth 8", makeTga(10, 10, 8, 0, pixels), "Color depth ought to be at least 16!\n");
  hideWith("depth 200 is negative", makeTga(10, 10, 200, 0, pixels), "Color depth ought to be at least 16!\n");
  const std::string badDescriptor = "Error in image descriptor byte!\nHostfile is not suitable!\n";
  hideWith("32-bit top-left origin", makeTga(10, 10, 32, 0x28, pixels + pixels), badDescriptor);
  hideWith("24-bit with attribute bits", makeTga(10, 10, 24, 8, pixels), badDescriptor);
  hideWith("16-bit without attribute bit", makeTga(10, 10, 16, 0, pixels), badDescriptor);
  hideWith("depth 17", makeTga(10, 10, 17, 0, pixels), badDescriptor);
  hideWith("shorter than its pixel area", makeTga(10, 10, 24, 0, pixels.substr(0, 299)),
           "The file h.tga can not be used,\nit holds 299 of the 300 pixel bytes that its header announces.\n");
  hideWith("pixel area beyond 2 GiB", makeTga(65535, 65535, 32, 8, pixels),
           "The file h.tga can not be used,\nits header announces a pixel area beyond the 2147483647 bytes that can "
           "be handled.\n");
}

TEST(StegoMessages, BmpHeaderChecks) {
  const std::string pixels = noiseBytes(bmpPixelBytes(10, 10, 24), 4);
  auto hideWith = [&](const std::string& label, const std::string& host, const std::string& hideExpected,
                      const std::string& retrieveExpected) {
    runCase(
        {label, {"bmphide", "-h", "h.bmp", "-g", "g"}, {{"h.bmp", host}, {"g", "guest"}}, kBmpHide + hideExpected, {}});
    runCase({label + " (retrieve)",
             {"bmpretrieve", "-h", "h.bmp"},
             {{"h.bmp", host}},
             kBmpRetrieve + retrieveExpected,
             {}});
  };
  auto both = [&](const std::string& label, const std::string& host, const std::string& expected) {
    hideWith(label, host, expected, expected);
  };
  std::string png = makeBmp(10, 10, 24, pixels);
  png[kBmpType.offset] = static_cast<char>(0x89);
  std::string paletted = makeBmp(10, 10, 8, pixels);
  paletted[kBmpPixelOffset.offset + 1] = 4;  // bfOffBits 1078
  std::string v5Header = makeBmp(10, 10, 24, pixels);
  v5Header[kBmpPixelOffset.offset] = 122;
  both("empty host", "", mismatch("h.bmp", -1, 66, 0));
  both("not a BMP", png, mismatch("h.bmp", -119, 66, 0));
  both("wrong bfSize", makeBmp(10, 10, 24, pixels, 1, 0, 54 + 320 + 256), mismatch("h.bmp", 2, 1, 3));
  both("colour table", paletted, mismatch("h.bmp", 4, 0, 11));
  both("larger information header", v5Header, mismatch("h.bmp", 122, 54, 10));
  // bfSize says 30, the file holds 30 bytes: the template passes.
  both("ends inside the header", makeBmp(10, 10, 24, "", 1, 0, 30).substr(0, 30),
       "The file h.bmp can not be used,\nit ends inside its header.\n");
  hideWith("two planes", makeBmp(10, 10, 24, pixels, 2), "Bitmaps with more than 1 plane are not supported.\n",
           "Bitmaps with more than 1 plane are not supported.\n2\n");
  hideWith("no planes", makeBmp(10, 10, 24, pixels, 0), "Bitmaps with more than 1 plane are not supported.\n",
           "Bitmaps with more than 1 plane are not supported.\n0\n");
  both("8 bits", makeBmp(10, 10, 8, pixels), "Color depth ought to be at least 16!\n");
  both("compressed", makeBmp(10, 10, 24, pixels, 1, 1), "Compressed bitmaps are not supported!\n");
  both("shorter than its pixel area", makeBmp(10, 10, 24, pixels.substr(1)),
       "The file h.bmp can not be used,\nit holds 319 of the 320 pixel bytes that its header announces.\n");
  both("pixel area beyond 2 GiB", makeBmp(-2000000000, -2000000000, 24, pixels),
       "The file h.bmp can not be used,\nits header announces a pixel area beyond the 2147483647 bytes that can be "
       "handled.\n");
  hideWith("top-down is too small", makeBmp(10, -10, 24, pixels),
           "Hostfile is too small by " + std::to_string((1 + 5 + 5) * 8 + 320) + " bytes!\n",
           "Input BMP file was checked and approved.\nBeginning to retrieve data.\n"
           "No hidden file name was found in the image.\nMaybe no data is actually hidden in the image, or you "
           "supplied a wrong value for -b or a wrong password!\n");
}

TEST(StegoMessages, CapacityIsExactAtTheBoundary) {
  // 100 x 100 x 24 bit TGA: 30000 bytes hold (3737 + 8 + 5) * 8.
  const std::string tga = makeNoiseTga(100, 100, 24, 5);
  CliSandbox sandbox;
  sandbox.writeInput("h.tga", tga);
  sandbox.writeInput("guest.aa", std::string(3737, 'g'));
  EXPECT_EQ(sandbox.run({"tgahide", "-h", "h.tga", "-g", "guest.aa"}),
            std::string(kBanner) + kTgaHide + approvedHide("guest.aa", 3737) + "File was successfully hidden.\n");
  EXPECT_EQ(sandbox.readFile("output.tga").size(), 18u + 30000u);
  std::filesystem::remove(sandbox.path("output.tga"));
  sandbox.writeInput("h.tga", tga);
  sandbox.writeInput("guest.aa", std::string(3738, 'g'));
  EXPECT_EQ(sandbox.run({"tgahide", "-h", "h.tga", "-g", "guest.aa"}),
            std::string(kBanner) + kTgaHide + "Hostfile is too small by 8!\n");
  EXPECT_FALSE(sandbox.exists("output.tga"));

  // 101 x 100 x 24 bit BMP: rows of 303 padded to 304, 30400 bytes hold 3787.
  const std::string bmp = makeNoiseBmp(101, 100, 24, 6);
  CliSandbox bmpBox;
  bmpBox.writeInput("h.bmp", bmp);
  bmpBox.writeInput("guest.aa", std::string(3788, 'g'));
  EXPECT_EQ(bmpBox.run({"bmphide", "-h", "h.bmp", "-g", "guest.aa"}),
            std::string(kBanner) + kBmpHide + "Hostfile is too small by 8 bytes!\n");
  bmpBox.writeInput("guest.aa", std::string(3787, 'g'));
  EXPECT_EQ(bmpBox.run({"bmphide", "-h", "h.bmp", "-g", "guest.aa"}),
            std::string(kBanner) + kBmpHide + approvedHide("guest.aa", 3787) + "File was successfully hidden.\n");
  EXPECT_EQ(bmpBox.readFile("output.bmp").size(), 54u + 30400u);
}

}  // namespace
}  // namespace vesk::testing
