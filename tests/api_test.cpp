// The public library API: same pictures and files as the console program,
// the capacity of a host, refusals as statuses, and nothing thrown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <utility>
#include <vector>

#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"
#include "vesk/vesk.h"

namespace vesk::testing {
namespace {

// Runs hide over in-memory streams and returns whatever was written in `picture` even when the
// status is a refusal, so callers can check that a refusal left it empty. With `sizeKnown` false
// the guest length is passed as kUnknownSize, so hide must find the end of the guest by reading
// it.
Status hideString(const std::string& host, const std::string& guest, const std::string& name, const Settings& settings,
                  std::string* picture, bool sizeKnown = true) {
  std::istringstream hostIn(host);
  std::istringstream guestIn(guest);
  std::ostringstream out;
  const Status status =
      hide(hostIn, guestIn, name, out, settings, sizeKnown ? static_cast<std::int64_t>(guest.size()) : kUnknownSize);
  *picture = out.str();
  return status;
}

// The callback hands back the same string stream for every hidden file, so `content` is exactly
// what retrieve wrote. `found` is passed through unchanged and may be null, as the settings test
// below does.
Status retrieveString(const std::string& picture, const Settings& settings, HiddenFile* found, std::string* content) {
  std::istringstream in(picture);
  std::ostringstream out;
  const Status status = retrieve(
      in, settings, [&](const HiddenFile&) { return &out; }, found);
  *content = out.str();
  return status;
}

// For every noise host, at 1, 2 and 4 bits, with and without password and scramble, the API
// picture must equal byte for byte what the console writes for the same arguments. Retrieving that
// picture with the same settings must give back the name, the 150-byte size and the content.
TEST(Api, HideWritesTheConsolePicturesAndBothSidesReadEachOther) {
  const std::string guest = noiseBytes(150, 7);
  for (const NoiseHost& host : noiseHosts(21)) {
    for (const int bits : {1, 2, 4}) {
      for (const bool password : {false, true}) {
        for (const bool scramble : {false, true}) {
          const std::string label =
              host.label + " -b " + std::to_string(bits) + (password ? " -p" : "") + (scramble ? " -s" : "");
          SCOPED_TRACE(label);
          // The fields are given in the order the label spells them: bits per sample, password
          // (empty for none), scramble.
          const Settings settings{bits, password ? "pa55" : "", scramble};
          std::string picture;
          if (host.depth == 16 && bits == 4) {
            // 16-bit pixels carry 1 or 2 bits per colour sample only.
            EXPECT_EQ(hideString(host.bytes, guest, "g.bin", settings, &picture), Status::kInvalidSettings);
            EXPECT_EQ(picture, "");
            continue;
          }
          ASSERT_EQ(hideString(host.bytes, guest, "g.bin", settings, &picture), Status::kOk);

          CliSandbox sandbox;
          sandbox.writeInput(host.fileName, host.bytes);
          sandbox.writeInput("g.bin", guest);
          // The last three characters of the host name, so the console writes its output under the
          // host's own extension.
          const std::string ext = host.fileName.substr(host.fileName.size() - 3);
          std::vector<std::string> args = {"hide",       "-h", host.fileName,       "-g", "g.bin", "-o",
                                           "out." + ext, "-b", std::to_string(bits)};
          if (password) args.insert(args.end(), {"-p", "pa55"});
          if (scramble) args.push_back("-s");
          sandbox.run(args);
          EXPECT_EQ(picture, sandbox.readFile("out." + ext));

          HiddenFile found;
          std::string content;
          ASSERT_EQ(retrieveString(picture, settings, &found, &content), Status::kOk);
          EXPECT_EQ(found.name, "g.bin");
          EXPECT_EQ(found.size, 150);
          EXPECT_EQ(content, guest);
        }
      }
    }
  }
}

TEST(Api, ConsoleRetrievesWhatTheApiHidFromAStreamOfUnknownSize) {
  const std::string host = makeNoiseBmp(40, 30, 24, 3);
  const std::string guest = noiseBytes(300, 4);
  std::string known;
  std::string unknown;
  // The guest is hidden twice, once with its length announced and once with kUnknownSize; both
  // runs must produce the same picture.
  ASSERT_EQ(hideString(host, guest, "dir/x.dat", Settings{2, "k", false}, &known), Status::kOk);
  ASSERT_EQ(hideString(host, guest, "dir/x.dat", Settings{2, "k", false}, &unknown, false), Status::kOk);
  EXPECT_EQ(known, unknown);
  CliSandbox sandbox;
  sandbox.writeInput("card.bmp", unknown);
  // The stored name has a directory part, so "dir" is made in the sandbox before the console
  // retrieves into it.
  std::filesystem::create_directory(sandbox.path("dir"));
  const std::string out = sandbox.run({"retrieve", "-h", "card.bmp", "-b", "2", "-p", "k"});
  EXPECT_NE(out.find("File was successfully retrieved."), std::string::npos) << out;
  EXPECT_EQ(sandbox.readFile("dir/x.dat"), guest);
}

TEST(Api, LargestGuestIsTheExactLimitOfHide) {
  struct Row {
    std::string label;
    std::string host;
    int bits;
    std::int64_t largest;  // for an 8-byte name
  };
  // Each limit is the data bytes the pixel area holds less 13: 8 name bytes, a zero terminator and
  // a 4-byte size. For example, 30000 / 8 = 3750 and 3750 - 13 = 3737; at 4 bits, 30400 / 2 =
  // 15200 and 15200 - 13 = 15187. -1 marks a host that takes nothing.
  const std::vector<Row> rows = {
      // 30000 pixel bytes / 8 - 13
      {"TGA 100x100x24 -b 1", makeNoiseTga(100, 100, 24, 1), 1, 3737},
      // rows of 303 bytes padded to 304: 30400 / 8 - 13
      {"BMP 101x100x24 -b 1", makeNoiseBmp(101, 100, 24, 2), 1, 3787},
      {"BMP 101x100x24 -b 4", makeNoiseBmp(101, 100, 24, 2), 4, 15187},
      // 2 * 20 * 10 = 400 bytes: 400 / 6 - 13 and 400 / 4 - 13
      {"TGA 20x10x16 -b 1", makeNoiseTga(20, 10, 16, 3), 1, 53},
      {"TGA 20x10x16 -b 2", makeNoiseTga(20, 10, 16, 3), 2, 87},
      {"TGA 20x10x16 -b 4", makeNoiseTga(20, 10, 16, 3), 4, -1},
      {"BMP 2x2x24 -b 1: not even an empty guest", makeNoiseBmp(2, 2, 24, 4), 1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::istringstream in(row.host);
    HostInfo info;
    ASSERT_EQ(inspectHost(in, &info), Status::kOk);
    // The third argument is the name length. The 2x2 BMP has rows of 6 bytes padded to 8, so 16
    // pixel bytes give 2 data bytes at 1 bit, fewer than the 13 needed.
    EXPECT_EQ(largestGuest(info, row.bits, 8), row.largest);
    // A negative limit leaves nothing to hide, so only the reported value is checked.
    if (row.largest < 0) continue;
    std::string picture;
    // Exactly the limit fits, and the picture keeps the host's size because only low bits change.
    EXPECT_EQ(hideString(row.host, noiseBytes(row.largest, 5), "12345678", Settings{row.bits, "", false}, &picture),
              Status::kOk);
    EXPECT_EQ(picture.size(), row.host.size());
    // One byte over is refused whether or not the length is announced, so the unknown-size path
    // must count the guest as it reads and stop before writing anything.
    for (const bool sizeKnown : {true, false}) {
      EXPECT_EQ(hideString(row.host, noiseBytes(row.largest + 1, 5), "12345678", Settings{row.bits, "", false},
                           &picture, sizeKnown),
                Status::kGuestTooLarge);
      EXPECT_EQ(picture, "");
    }
  }
}

TEST(Api, InspectHostDescribesFormatDepthAndRowPadding) {
  HostInfo info;
  std::istringstream bmp(makeNoiseBmp(37, 23, 24, 1));
  ASSERT_EQ(inspectHost(bmp, &info), Status::kOk);
  EXPECT_EQ(info.format, ImageFormat::kBmp);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(info.width, 37);
  EXPECT_EQ(info.height, 23);
  // 37 pixels of 3 bytes are 111 bytes; BMP rows end on a multiple of 4, so 1 padding byte, and
  // pixelBytes counts the padding: 112 * 23.
  EXPECT_EQ(info.paddingBytesPerRow, 1);  // 111 bytes padded to 112
  EXPECT_EQ(info.pixelBytes, 112 * 23);
  // The stream is left at the first pixel byte, after the 54-byte BMP header; for TGA this is
  // after its 18-byte header.
  EXPECT_EQ(bmp.tellg(), 54);
  std::istringstream tga(makeNoiseTga(37, 23, 32, 1));
  ASSERT_EQ(inspectHost(tga, &info), Status::kOk);
  EXPECT_EQ(info.format, ImageFormat::kTga);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.paddingBytesPerRow, 0);
  EXPECT_EQ(info.pixelBytes, 4 * 37 * 23);
  EXPECT_EQ(tga.tellg(), 18);
}

TEST(Api, HostsThatCannotCarryDataAreRefusedByStatus) {
  const std::string tga = makeNoiseTga(10, 10, 24, 1);
  std::string rle = tga;
  // Byte 2 of a TGA header is the image type; the row below expects 10 found where 2 is wanted.
  rle[2] = 10;
  std::string colourMapped = tga;
  // Byte 1 is the colour-map flag, for which 0 is wanted.
  colourMapped[1] = 1;
  std::string topLeft = tga;
  // Bit 5 of the descriptor byte 17 marks a top-left origin.
  topLeft[17] = 0x20;
  // The last argument is the size field written into the header: 10 bytes more than the 374 the
  // file really has.
  std::string bmpLargerSize = makeBmp(10, 10, 24, noiseBytes(320, 1), 1, 0, 54 + 320 + 10);
  std::string bmpBadSize = makeNoiseBmp(10, 10, 24, 1);
  bmpBadSize[2] = static_cast<char>(bmpBadSize[2] - 1);  // one byte less than the file
  // `problem`, `offset`, `found`, `expected`: the detail the observer hears.
  const struct {
    std::string label;
    std::string bytes;
    Status expected;
    HostProblem problem;
    int offset;
    int found;
    int wanted;
  } rows[] = {
      {"empty", "", Status::kNotAHost, HostProblem::kHeaderMismatch, 0, -1, 0},
      {"PNG signature", "\x89PNG\r\n\x1a\n" + noiseBytes(100, 1), Status::kNotAHost, HostProblem::kHeaderMismatch, 0,
       -119, 0},
      {"TGA run-length encoded", rle, Status::kUnsupportedHost, HostProblem::kHeaderMismatch, 2, 10, 2},
      {"TGA colour-mapped", colourMapped, Status::kUnsupportedHost, HostProblem::kHeaderMismatch, 1, 1, 0},
      {"TGA top-left origin", topLeft, Status::kUnsupportedHost, HostProblem::kBadDescriptor, 0, 0, 0},
      {"TGA depth 8", makeTga(10, 10, 8, 0, noiseBytes(100, 1)), Status::kUnsupportedHost, HostProblem::kDepthTooLow, 0,
       0, 0},
      {"TGA ends inside header", tga.substr(0, 15), Status::kHostTruncated, HostProblem::kEndsInsideHeader, 0, 0, 0},
      {"TGA ends inside pixels", tga.substr(0, tga.size() - 1), Status::kHostTruncated, HostProblem::kPixelAreaNotHeld,
       0, 0, 0},
      {"BMP 8-bit", makeBmp(10, 10, 8, noiseBytes(120, 1)), Status::kUnsupportedHost, HostProblem::kDepthTooLow, 0, 0,
       0},
      {"BMP compressed", makeBmp(10, 10, 24, noiseBytes(320, 1), 1, 1), Status::kUnsupportedHost,
       HostProblem::kCompressed, 0, 0, 0},
      {"BMP two planes", makeBmp(10, 10, 24, noiseBytes(320, 1), 2), Status::kUnsupportedHost,
       HostProblem::kTooManyPlanes, 0, 0, 0},
      {"BMP top-down", makeBmp(10, -10, 24, noiseBytes(320, 1)), Status::kUnsupportedHost, HostProblem::kReversedRows,
       0, 0, 0},
      // The size field's low byte against the real size: 384 = 0x180 found
      // for 374 = 0x176 (54 + 320), 373 for 374, 374 for a file of 40.
      {"BMP size field beyond the file", bmpLargerSize, Status::kHostTruncated, HostProblem::kHeaderMismatch, 2, -128,
       0x76},
      {"BMP size field short of the file", bmpBadSize, Status::kUnsupportedHost, HostProblem::kHeaderMismatch, 2, 0x75,
       0x76},
      {"BMP ends inside header", makeNoiseBmp(10, 10, 24, 1).substr(0, 40), Status::kHostTruncated,
       HostProblem::kHeaderMismatch, 2, 0x76, 40},
  };
  // Collects every hostChecked call, so the test can require exactly one report per inspection.
  struct Recorder : Observer {
    void hostChecked(const HostCheck& check) override { checks.push_back(check); }
    std::vector<HostCheck> checks;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::istringstream in(row.bytes);
    HostInfo info;
    Recorder recorder;
    EXPECT_EQ(inspectHost(in, &info, &recorder), row.expected);
    ASSERT_EQ(recorder.checks.size(), 1U);
    EXPECT_EQ(recorder.checks[0].problem, row.problem);
    // Offset, found and expected are only filled in for a header mismatch, so only then are they
    // compared; the row calls the expected value `wanted`.
    if (row.problem == HostProblem::kHeaderMismatch) {
      EXPECT_EQ(recorder.checks[0].offset, row.offset);
      EXPECT_EQ(recorder.checks[0].found, row.found);
      EXPECT_EQ(recorder.checks[0].expected, row.wanted);
    }
    std::string picture;
    // hide and retrieve must refuse each bad host with the same status inspectHost gives, and hide
    // must write nothing.
    EXPECT_EQ(hideString(row.bytes, "abc", "a", Settings{}, &picture), row.expected);
    EXPECT_EQ(picture, "");
    std::string content;
    HiddenFile found;
    EXPECT_EQ(retrieveString(row.bytes, Settings{}, &found, &content), row.expected);
  }
}

// The observer hears the detail the vesk program words: which format a
// host was checked as, the planes and pixel areas, and it can stop hide
// before the unused bytes are written.
TEST(Api, ObserverHearsHostDetailsAndCanStopHide) {
  // Keeps only the latest host check, and the unused byte count from guestHidden; the return value
  // of guestHidden decides whether hide goes on.
  struct Recorder : Observer {
    void hostChecked(const HostCheck& c) override { check = c; }
    bool guestHidden(std::int64_t unused) override {
      unusedBytes = unused;
      return proceed;
    }
    HostCheck check;
    std::int64_t unusedBytes = -1;
    bool proceed = true;
  };
  const std::string bmp = makeNoiseBmp(10, 10, 24, 3);
  Recorder recorder;
  std::istringstream asTga(bmp);
  // Forcing the format to TGA makes a BMP fail at offset 0, where the found byte is the BMP's 'B'.
  EXPECT_EQ(inspectHost(asTga, nullptr, &recorder, ImageFormat::kTga), Status::kNotAHost);
  EXPECT_EQ(recorder.check.problem, HostProblem::kHeaderMismatch);
  EXPECT_EQ(recorder.check.offset, 0);
  EXPECT_EQ(recorder.check.found, 'B');
  const std::string tga = makeNoiseTga(10, 10, 24, 3);
  std::istringstream asBmp(tga);
  // The other way round, a TGA read as BMP finds 0 where 'B' is expected.
  EXPECT_EQ(inspectHost(asBmp, nullptr, &recorder, ImageFormat::kBmp), Status::kNotAHost);
  EXPECT_EQ(recorder.check.found, 0);
  EXPECT_EQ(recorder.check.expected, 'B');

  std::istringstream planes(makeBmp(10, 10, 24, noiseBytes(320, 1), 3));
  EXPECT_EQ(inspectHost(planes, nullptr, &recorder), Status::kUnsupportedHost);
  // The planes field is reported as found, here 3.
  EXPECT_EQ(recorder.check.planes, 3U);
  std::istringstream shortTga(tga.substr(0, tga.size() - 5));
  HostInfo info;
  // 10 * 10 * 3 = 300 announced pixel bytes against 295 held; the header was sound, so info is
  // still filled in.
  EXPECT_EQ(inspectHost(shortTga, &info, &recorder), Status::kHostTruncated);
  EXPECT_EQ(recorder.check.announcedPixelBytes, 300);
  EXPECT_EQ(recorder.check.heldPixelBytes, 295);
  EXPECT_EQ(info.pixelBytes, 300);  // the header itself was sound

  // A 48-bit BMP is a host as it is for the program: every byte carries bits.
  const std::string deep = makeBmp(4, 4, 48, noiseBytes(96, 2));
  std::istringstream deepIn(deep);
  ASSERT_EQ(inspectHost(deepIn, &info, &recorder), Status::kOk);
  EXPECT_EQ(info.bitsPerPixel, 48);
  EXPECT_EQ(info.pixelBytes, 96);
  // (1 + 6 + 5) * 8 = 96 is the whole pixel area, so at 1 bit every byte of each 6-byte pixel is
  // used.
  EXPECT_EQ(hostBytesNeeded(info, 1, 1, 6), (1 + 6 + 5) * 8);
  EXPECT_EQ(hostBytesNeeded(info, 3, 1, 6), -1);

  std::string picture;
  // With proceed false, hide hears the unused count and must stop with kCancelled before writing
  // the rest.
  recorder.proceed = false;
  std::istringstream host(tga);
  std::istringstream guest("abc");
  std::ostringstream out;
  EXPECT_EQ(hide(host, guest, "g", out, Settings{}, 3, &recorder), Status::kCancelled);
  // Name "g" (1 byte), guest "abc" (3), terminator and size (5): 9 data bytes take 72 of the 300
  // pixel bytes, leaving 228 unused.
  EXPECT_EQ(recorder.unusedBytes, 300 - (1 + 3 + 5) * 8);
  // The full picture would be the 18-byte header plus 300 pixel bytes; a cancelled hide writes
  // less than that.
  EXPECT_LT(out.str().size(), 18U + 300U);

  // An exception from any observer callback must become kCallbackFailed, with nothing written
  // because the host check comes before output.
  struct Thrower : Observer {
    void hostChecked(const HostCheck&) override { throw std::runtime_error("no"); }
  } thrower;
  std::istringstream again(tga);
  std::istringstream guestAgain("abc");
  std::ostringstream outAgain;
  EXPECT_EQ(hide(again, guestAgain, "g", outAgain, Settings{}, 3, &thrower), Status::kCallbackFailed);
  EXPECT_EQ(outAgain.str(), "");
}

// Why no hidden file was handed over, in the order the program checks.
TEST(Api, ObserverHearsWhyNoHiddenFileWasHandedOver) {
  // Stores the latest hiddenFileChecked report; the defaults show whether it was called at all.
  struct Recorder : Observer {
    void hiddenFileChecked(const std::string& n, std::int64_t s, HiddenProblem p, std::int64_t r) override {
      name = n;
      size = s;
      problem = p;
      room = r;
    }
    std::string name;
    std::int64_t size = -1;
    HiddenProblem problem = HiddenProblem::kNone;
    std::int64_t room = -1;
  };
  const std::string host = makeNoiseTga(20, 20, 24, 4);  // 1200 pixel bytes, 150 data bytes at -b 1
  // Low bits laid by hand: name bytes, a zero terminator, a 4-byte size.
  const auto withData = [&host](const std::string& name, std::uint32_t size) {
    std::string data = name + std::string(1, '\0');
    for (int i = 0; i < 4; ++i) data += static_cast<char>(size >> (8 * i));
    return layBitsInto(host.substr(18), data).insert(0, host.substr(0, 18));
  };
  const struct {
    std::string label;
    std::string picture;
    Status status;
    HiddenProblem problem;
    std::int64_t room;
  } rows[] = {
      {"control character", withData("a\x1b", 3), Status::kNoHiddenData, HiddenProblem::kControlCharacters, 0},
      {"bidi control", withData("a\u202e", 3), Status::kNoHiddenData, HiddenProblem::kBidiControls, 0},
      {"size beyond the picture", withData("a", 200), Status::kNoHiddenData, HiddenProblem::kSizeOutOfRange,
       150 - 2 - 4},
      {"empty name", withData("", 3), Status::kNoHiddenData, HiddenProblem::kEmptyName, 150 - 1 - 4},
      {"no terminator", layBitsInto(host.substr(18), std::string(150, 'x')).insert(0, host.substr(0, 18)),
       Status::kNoHiddenData, HiddenProblem::kNoName, 0},
      {"a good one", withData("ok", 3), Status::kOk, HiddenProblem::kNone, 150 - 3 - 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::istringstream in(row.picture);
    std::ostringstream out;
    Recorder recorder;
    EXPECT_EQ(retrieve(
                  in, Settings{}, [&](const HiddenFile&) { return &out; }, nullptr, &recorder),
              row.status);
    EXPECT_EQ(recorder.problem, row.problem);
    // Room is reported only for these problems, where a name and a size were read.
    if (row.problem == HiddenProblem::kSizeOutOfRange || row.problem == HiddenProblem::kNone ||
        row.problem == HiddenProblem::kEmptyName) {
      EXPECT_EQ(recorder.room, row.room);
    }
  }
}

// Bit counts 0, 3 and 8 are refused, as are an empty name and names holding a zero byte or a
// newline; both of those are below 0x20, which checkHiddenName counts as control characters.
TEST(Api, InvalidSettingsAndNamesAreRefusedBeforeAnythingIsWritten) {
  const std::string host = makeNoiseTga(30, 30, 24, 1);
  const struct {
    std::string label;
    std::string name;
    int bits;
  } rows[] = {
      {"bits 0", "a", 0},
      {"bits 3", "a", 3},
      {"bits 8", "a", 8},
      {"empty name", "", 1},
      {"name with 0 byte", std::string("a\0b", 3), 1},
      {"name with newline", "a\nb", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::string picture;
    EXPECT_EQ(hideString(host, "x", row.name, Settings{row.bits, "", false}, &picture), Status::kInvalidSettings);
    EXPECT_EQ(picture, "");
  }
  std::string content;
  // retrieve checks the settings before reading, and `found` may be null.
  EXPECT_EQ(retrieveString(host, Settings{3, "", false}, nullptr, &content), Status::kInvalidSettings);
}

TEST(Api, RetrieveAsksBeforeWritingAndARefusalWritesNothing) {
  const std::string host = makeNoiseTga(40, 40, 24, 9);
  std::string picture;
  // hide accepts a name with a ".." component: checkHiddenName does not look at components, and
  // localName is what reduces such a name on the receiving side.
  ASSERT_EQ(hideString(host, "hello", "../etc/passwd", Settings{}, &picture), Status::kOk);
  std::istringstream in(picture);
  HiddenFile seen;
  int calls = 0;
  HiddenFile found;
  EXPECT_EQ(retrieve(
                in, Settings{},
                [&](const HiddenFile& f) -> std::ostream* {
                  ++calls;
                  seen = f;
                  return nullptr;
                },
                &found),
            Status::kRefused);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.name, "../etc/passwd");
  EXPECT_EQ(seen.size, 5);
  EXPECT_EQ(found.name, "../etc/passwd");

  std::istringstream again(picture);
  // A callback that throws gives kCallbackFailed rather than an exception.
  EXPECT_EQ(retrieve(again, Settings{}, [](const HiddenFile&) -> std::ostream* { throw std::runtime_error("no"); }),
            Status::kCallbackFailed);
}

TEST(Api, PicturesWithoutDataOrReadWithOtherSettingsGiveNoHiddenData) {
  const std::string host = makeNoiseBmp(64, 64, 24, 17);
  std::string content;
  int calls = 0;
  std::istringstream plain(host);
  // A plain host carries no data, so the callback must never be reached.
  EXPECT_EQ(retrieve(plain, Settings{},
                     [&](const HiddenFile&) -> std::ostream* {
                       ++calls;
                       return nullptr;
                     }),
            Status::kNoHiddenData);
  EXPECT_EQ(calls, 0);
  std::string picture;
  // Hidden at 1 bit with one password, then read with 2 bits or another password: both must find
  // no hidden data.
  ASSERT_EQ(hideString(host, noiseBytes(1000, 3), "data.bin", Settings{1, "right", false}, &picture), Status::kOk);
  HiddenFile found;
  EXPECT_EQ(retrieveString(picture, Settings{2, "right", false}, &found, &content), Status::kNoHiddenData);
  EXPECT_EQ(retrieveString(picture, Settings{1, "something else entirely", false}, &found, &content),
            Status::kNoHiddenData);
  // retrieveString overwrites `content` on each call; neither failed read wrote anything.
  EXPECT_EQ(content, "");
}

// A stream buffer that cannot seek, like a pipe.
class PipeBuffer : public std::streambuf {
 public:
  // Only a get area is set; with no seek overrides, the std::streambuf defaults make every seek
  // fail, as on a pipe.
  explicit PipeBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  std::string bytes_;
};

TEST(Api, HostsThatCannotSeekAreReadForward) {
  const std::string host = makeNoiseTga(30, 20, 24, 5);
  PipeBuffer hostPipe(host);
  std::istream hostIn(&hostPipe);
  PipeBuffer guestPipe("piped guest");
  std::istream guestIn(&guestPipe);
  std::ostringstream out;
  ASSERT_EQ(hide(hostIn, guestIn, "p", out, Settings{}), Status::kOk);
  std::string viaString;
  ASSERT_EQ(hideString(host, "piped guest", "p", Settings{}, &viaString), Status::kOk);
  // Reading host and guest forward only must give the same picture as seekable string streams.
  EXPECT_EQ(out.str(), viaString);

  // The capacity comes from the header alone.
  const std::string bmp = makeNoiseBmp(101, 100, 24, 6);
  // Only the 54-byte header: 303-byte rows padded to 304, times 100 rows, give 30400 pixel bytes
  // without any pixel byte being read.
  PipeBuffer headerOnly(bmp.substr(0, 54));
  std::istream headerIn(&headerOnly);
  HostInfo info;
  ASSERT_EQ(inspectHost(headerIn, &info), Status::kOk);
  EXPECT_EQ(info.pixelBytes, 30400);
  EXPECT_EQ(largestGuest(info, 1, 8), 3787);

  // Without a length to compare with, a short pixel area shows while reading.
  PipeBuffer shortPipe(host.substr(0, host.size() - 10));
  std::istream shortIn(&shortPipe);
  std::istringstream guest("x");
  std::ostringstream discarded;
  EXPECT_EQ(hide(shortIn, guest, "p", discarded, Settings{}), Status::kHostTruncated);
}

// A stream buffer that takes no byte, like a full disk.
class FullBuffer : public std::streambuf {
 protected:
  // Every write fails, so the ostream sets badbit; with badbit made to throw below, hide must
  // catch that and return kWriteFailed.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Api, FailingStreamsGiveStatusesAndNeverThrow) {
  const std::string host = makeNoiseTga(30, 20, 24, 5);
  std::istringstream hostIn(host);
  std::istringstream guest("abc");
  FullBuffer full;
  std::ostream out(&full);
  out.exceptions(std::ios::badbit);
  Status status = Status::kOk;
  EXPECT_NO_THROW(status = hide(hostIn, guest, "a", out, Settings{}));
  EXPECT_EQ(status, Status::kWriteFailed);

  std::istringstream throwing(host);
  // eofbit throws here, so hide must read exactly the host's length and never try one byte past
  // it.
  throwing.exceptions(std::ios::failbit | std::ios::eofbit);
  std::istringstream guest2("abc");
  std::ostringstream out2;
  EXPECT_NO_THROW(status = hide(throwing, guest2, "a", out2, Settings{}));
  EXPECT_EQ(status, Status::kOk);  // the whole host is read, never past its end

  std::istringstream empty("");
  empty.exceptions(std::ios::failbit | std::ios::eofbit);
  std::ostringstream out3;
  // An empty input with the same exceptions set must not throw from compress either.
  EXPECT_NO_THROW(status = compress(empty, out3));
}

TEST(Api, QvxeCompressAndDecompressGiveTheConsoleFiles) {
  const std::string text = "the quick brown fox jumps over the lazy dog\n" + noiseBytes(3000, 8) + "aaaaaaaaaa";
  CliSandbox sandbox;
  sandbox.writeInput("in.txt", text);
  // The console commands for the XOR coder and the text codec write the files the API results are
  // compared with.
  sandbox.run({"qvxe", "-i", "in.txt", "-o", "x.out", "-p", "pw"});
  sandbox.run({"tcompress", "-i", "in.txt", "-o", "c.out"});

  std::istringstream in(text);
  std::ostringstream xored;
  ASSERT_EQ(qvxe(in, xored, "pw"), Status::kOk);
  EXPECT_EQ(xored.str(), sandbox.readFile("x.out"));
  std::istringstream in2(text);
  std::ostringstream packed;
  ASSERT_EQ(compress(in2, packed), Status::kOk);
  EXPECT_EQ(packed.str(), sandbox.readFile("c.out"));
  // A stream that cannot seek is held and coded the same.
  PipeBuffer textPipe(text);
  std::istream textIn(&textPipe);
  std::ostringstream packedFromPipe;
  ASSERT_EQ(compress(textIn, packedFromPipe), Status::kOk);
  // The codec reads its input twice; a pipe is held in memory so that its output matches the
  // seekable case.
  EXPECT_EQ(packedFromPipe.str(), packed.str());
  std::istringstream packedIn(packed.str());
  std::ostringstream unpacked;
  ASSERT_EQ(decompress(packedIn, unpacked), Status::kOk);
  EXPECT_EQ(unpacked.str(), text);

  std::istringstream in3(text);
  std::ostringstream none;
  // An empty password is refused, as PasswordKey is never built from one.
  EXPECT_EQ(qvxe(in3, none, ""), Status::kInvalidSettings);
  const std::string cut = packed.str().substr(0, packed.str().size() / 2);
  std::istringstream cutIn(cut);
  std::ostringstream cutOut;
  // Cut in half, the code bits end early, so the file is refused as corrupt.
  EXPECT_EQ(decompress(cutIn, cutOut), Status::kCorruptInput);
  // Decoding streams: what came before the cut may have been written, and it
  // is the start of the text.
  EXPECT_EQ(cutOut.str(), text.substr(0, cutOut.str().size()));
  // A broken header is found before anything is written.
  std::istringstream headerIn(packed.str().substr(0, 5));
  std::ostringstream headerOut;
  EXPECT_EQ(decompress(headerIn, headerOut), Status::kCorruptInput);
  EXPECT_EQ(headerOut.str(), "");
}

// Records what an Observer hears from the text codec; `onProgress`, when
// set, runs at each progress call.
class CodecLog : public Observer {
 public:
  // One progress report: the phase and its done and total counts.
  struct Step {
    Phase phase;
    std::int64_t done;
    std::int64_t total;
  };
  void progress(Phase phase, std::int64_t done, std::int64_t total) override {
    steps.push_back({phase, done, total});
    if (onProgress) onProgress(phase, done, total);
  }
  void codecFinished(CodecProblem problem, float averageBitsPerByte) override {
    finished.emplace_back(problem, averageBitsPerByte);
  }

  std::vector<Step> steps;
  std::vector<std::pair<CodecProblem, float>> finished;
  std::function<void(Phase, std::int64_t, std::int64_t)> onProgress;
};

// The steps of `phase`, in order.
std::vector<CodecLog::Step> stepsOf(const CodecLog& log, Observer::Phase phase) {
  std::vector<CodecLog::Step> steps;
  for (const CodecLog::Step& step : log.steps) {
    if (step.phase == phase) steps.push_back(step);
  }
  return steps;
}

// Checks that `steps` all count towards `total`, never go back, and end there.
void expectGrowsTo(const std::vector<CodecLog::Step>& steps, std::int64_t total) {
  // `last` starts at 0, so the first step may be at 0 or later, and the final step must reach the
  // total.
  ASSERT_FALSE(steps.empty());
  std::int64_t last = 0;
  for (const CodecLog::Step& step : steps) {
    EXPECT_EQ(step.total, total);
    EXPECT_GE(step.done, last);
    EXPECT_LE(step.done, total);
    last = step.done;
  }
  EXPECT_EQ(last, total);
}

// Deterministic for a seed: words "word0".."word2999", ending in ".\n" when random() % 8 is 0 and
// a space otherwise; the text may run a few bytes past `bytes`.
std::string wordText(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) text += "word" + std::to_string(random() % 3000) + (random() % 8 ? " " : ".\n");
  return text;
}

TEST(Api, CodecProgressGrowsToItsTotalAndTheEndIsReportedOnce) {
  // More than one round of work (8 MiB), so that each phase reports more than once.
  const std::string text = wordText(10u << 20, 4);
  const auto n = static_cast<std::int64_t>(text.size());
  std::istringstream in(text);
  std::ostringstream packed;
  CodecLog compressing;
  ASSERT_EQ(compress(in, packed, &compressing), Status::kOk);
  const std::vector<CodecLog::Step> counting = stepsOf(compressing, Observer::Phase::kCounting);
  const std::vector<CodecLog::Step> coding = stepsOf(compressing, Observer::Phase::kCoding);
  EXPECT_GT(counting.size(), 1u);
  EXPECT_GT(coding.size(), 2u);
  expectGrowsTo(counting, n);
  expectGrowsTo(coding, n);
  EXPECT_EQ(coding.front().done, 0);
  // Counting is over before coding starts.
  EXPECT_EQ(compressing.steps[counting.size()].phase, Observer::Phase::kCoding);
  ASSERT_EQ(compressing.finished.size(), 1u);
  EXPECT_EQ(compressing.finished[0].first, CodecProblem::kNone);
  // The average gives the code bytes: what follows the header and the table.
  const std::string file = packed.str();
  // The table length is the 16-bit little-endian value at bytes 4 and 5; the header is 6 bytes, so
  // what remains after header and table is code bits.
  const auto tableBytes = static_cast<std::uint8_t>(file[4]) | static_cast<std::uint8_t>(file[5]) << 8;
  const double codeBytes = static_cast<double>(file.size() - 6 - tableBytes);
  // Average bits per byte times n bytes, divided by 8, must match the code bytes to within 2.
  EXPECT_NEAR(compressing.finished[0].second * static_cast<double>(n) / 8, codeBytes, 2.0);

  std::istringstream packedIn(file);
  std::ostringstream unpacked;
  CodecLog decompressing;
  ASSERT_EQ(decompress(packedIn, unpacked, &decompressing), Status::kOk);
  EXPECT_TRUE(stepsOf(decompressing, Observer::Phase::kCounting).empty());
  const std::vector<CodecLog::Step> decoding = stepsOf(decompressing, Observer::Phase::kCoding);
  EXPECT_GT(decoding.size(), 2u);
  EXPECT_EQ(decoding.front().done, 0);
  expectGrowsTo(decoding, n);
  // Decoding reports success with an average of 0.
  EXPECT_EQ(decompressing.finished, (std::vector<std::pair<CodecProblem, float>>{{CodecProblem::kNone, 0.0f}}));
  EXPECT_TRUE(unpacked.str() == text);

  // An empty input is coded at once: no counting, and 0 bits per byte.
  std::istringstream empty("");
  std::ostringstream emptyOut;
  CodecLog nothing;
  ASSERT_EQ(compress(empty, emptyOut, &nothing), Status::kOk);
  ASSERT_EQ(nothing.steps.size(), 1u);
  EXPECT_EQ(nothing.steps[0].phase, Observer::Phase::kCoding);
  EXPECT_EQ(nothing.steps[0].done, 0);
  EXPECT_EQ(nothing.steps[0].total, 0);
  EXPECT_EQ(nothing.finished, (std::vector<std::pair<CodecProblem, float>>{{CodecProblem::kNone, 0.0f}}));
}

// The compressed file of an input of 300 bytes of `a` and 20 other values
// but its last byte: a complete header and table whose code bits end early.
std::string cutCompressedFile() {
  // 300 copies of 'a' followed by 'b' through 'u', 20 letters: 321 bytes in all.
  std::string text(300, 'a');
  for (char c = 'b'; c <= 'u'; ++c) text += c;
  std::istringstream in(text);
  std::ostringstream packed;
  EXPECT_EQ(compress(in, packed), Status::kOk);
  return packed.str().substr(0, packed.str().size() - 1);
}

// A table of 8 empty lengths, 255 values at length 9 and 2 at length 10:
// more tree positions than a code of 256 values has nodes.
std::string tooManyNodesFile() {
  // The first four bytes give a length of 1 least significant byte first; bytes 4 and 5 are
  // patched below.
  std::string file = bytesOf({0x01, 0, 0, 0, 0, 0});
  file.append(8, '\0');
  file += '\xFF';
  for (int i = 0; i < 255; ++i) file += static_cast<char>(i);
  // A group of 2 values at length 10, values 0 and 1, which brings the entries to 257.
  file += bytesOf({0x02, 0x00, 0x01});
  // The table length is taken before the final code byte is appended: 8 + 1 + 255 + 3 = 267.
  file[4] = static_cast<char>((file.size() - 6) & 0xFF);
  file[5] = static_cast<char>((file.size() - 6) >> 8);
  return file + '\xFF';
}

TEST(Api, EveryReasonToRefuseACompressedFileIsReported) {
  struct Row {
    const char* label;
    std::string file;
    CodecProblem problem;
  };
  const std::vector<Row> rows = {
      {"empty", "", CodecProblem::kTruncatedHeader},
      {"5 bytes", bytesOf({0x0B, 0, 0, 0, 0x08}), CodecProblem::kTruncatedHeader},
      {"negative length", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x02, 'a', 'b', 0x80}),
       CodecProblem::kNegativeLength},
      {"table length 32768", bytesOf({0x01, 0, 0, 0, 0x00, 0x80, 0x02, 'a', 'b', 0x80}),
       CodecProblem::kNegativeTableLength},
      {"table past the end", bytesOf({0x0B, 0, 0, 0, 0x08, 0x00, 0x01, 'a'}), CodecProblem::kTruncatedTable},
      {"last group too long", bytesOf({0x01, 0, 0, 0, 0x03, 0x00, 0x01, 'a', 0x02, 0xFF}), CodecProblem::kTableOverrun},
      {"one value", bytesOf({0x01, 0, 0, 0, 0x02, 0x00, 0x01, 'a', 0x80}), CodecProblem::kIncompleteCode},
      {"too many nodes", tooManyNodesFile(), CodecProblem::kTooManyNodes},
      {"code bits end early", cutCompressedFile(), CodecProblem::kCodeBitsExhausted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const bool seekable : {true, false}) {
      SCOPED_TRACE(seekable ? "seekable" : "pipe");
      std::istringstream file(row.file);
      PipeBuffer pipe(row.file);
      std::istream piped(&pipe);
      std::ostringstream out;
      CodecLog log;
      EXPECT_EQ(decompress(seekable ? static_cast<std::istream&>(file) : piped, out, &log), Status::kCorruptInput);
      EXPECT_EQ(log.finished, (std::vector<std::pair<CodecProblem, float>>{{row.problem, 0.0f}}));
      // Decoding began only where the header and the table were accepted.
      EXPECT_EQ(log.steps.empty(), row.problem != CodecProblem::kCodeBitsExhausted);
    }
  }
}

// A seekable stream buffer over bytes that the test may change in place
// while a call reads them.
class InPlaceBuffer : public std::streambuf {
 public:
  // Reads straight from the caller's string, so a change to it during a call is seen by the next
  // read.
  explicit InPlaceBuffer(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }

 protected:
  // Turns a seek relative to the start, the current position or the end into an absolute position.
  pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode which) override {
    const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? gptr() - eback() : egptr() - eback();
    return seekpos(base + offset, which);
  }
  pos_type seekpos(pos_type position, std::ios::openmode) override {
    // A position outside the held bytes fails with -1, as a standard stream does.
    if (position < 0 || position > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + off_type(position), egptr());
    return position;
  }
};

TEST(Api, AnInputThatChangesBetweenItsReadingsIsReportedAsChanged) {
  // `a` has the shortest code: replacing one by `z` lengthens the code bits.
  std::string text = std::string(5000, 'a') + "bcdefghijz";
  InPlaceBuffer buffer(text);
  std::istream in(&buffer);
  std::ostringstream out;
  CodecLog log;
  log.onProgress = [&text](Observer::Phase phase, std::int64_t done, std::int64_t total) {
    // Once counting has read everything, one 'a' becomes 'z', so the coding pass reads other bytes
    // than were counted.
    if (phase == Observer::Phase::kCounting && done == total) text[100] = 'z';
  };
  // compress must detect the changed input, report kInputChanged and return kReadFailed.
  EXPECT_EQ(compress(in, out, &log), Status::kReadFailed);
  EXPECT_EQ(log.finished, (std::vector<std::pair<CodecProblem, float>>{{CodecProblem::kInputChanged, 0.0f}}));
}

TEST(Api, WhatAnObserverThrowsBecomesCallbackFailed) {
  enum class Where { kCounting, kCoding, kFinished };
  struct Row {
    const char* label;
    bool compressing;
    Where where;
    bool badAlloc;  // std::bad_alloc rather than another exception
  };
  const std::vector<Row> rows = {
      {"compress, counting", true, Where::kCounting, false},
      {"compress, coding, bad_alloc", true, Where::kCoding, true},
      {"compress, finished", true, Where::kFinished, false},
      {"decompress, coding", false, Where::kCoding, false},
      {"decompress, finished, bad_alloc", false, Where::kFinished, true},
  };
  class Throwing : public Observer {
   public:
    explicit Throwing(const Row& row) : row_(row) {}
    void progress(Phase phase, std::int64_t, std::int64_t) override {
      // Counting maps to kCounting and every other phase to kCoding, so a row throws at the first
      // report of its phase.
      if ((phase == Phase::kCounting ? Where::kCounting : Where::kCoding) == row_.where) fail();
    }
    void codecFinished(CodecProblem, float) override {
      if (row_.where == Where::kFinished) fail();
    }

   private:
    void fail() const {
      if (row_.badAlloc) throw std::bad_alloc();
      throw std::runtime_error("observer failed");
    }
    // A reference to the row in `rows`, which outlives each observer.
    const Row& row_;
  };
  const std::string text = wordText(5000, 9);
  std::istringstream textIn(text);
  std::ostringstream packed;
  // Compressed once without an observer, to give the decompress rows their input.
  ASSERT_EQ(compress(textIn, packed), Status::kOk);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::istringstream in(row.compressing ? text : packed.str());
    std::ostringstream out;
    Throwing observer(row);
    Status status = Status::kOk;
    EXPECT_NO_THROW(status = row.compressing ? compress(in, out, &observer) : decompress(in, out, &observer));
    EXPECT_EQ(status, Status::kCallbackFailed);
  }
}

// The data bytes of a picture hidden at 1 bit per byte, read straight from
// the low bits of its pixel bytes, without vesk.
std::string lowBits(const std::string& picture, std::size_t headerSize, std::size_t count) {
  std::string bytes;
  for (std::size_t k = 0; k < count; ++k) {
    int byte = 0;
    // Bit i of data byte k is the low bit of pixel byte headerSize + 8k + i, least significant bit
    // first.
    for (int i = 0; i < 8; ++i) byte |= (picture[headerSize + 8 * k + i] & 1) << i;
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

TEST(Api, TheNameIsReadableWithoutAPasswordAndZeroBytesCarryThePasswordItself) {
  const std::string host = makeNoiseTga(60, 40, 24, 13);
  const std::string name = "home/alice/letters/to-bob.txt";
  std::string picture;
  ASSERT_EQ(hideString(host, "text", name, Settings{}, &picture), Status::kOk);
  // Without a password the first name.size() + 1 data bytes are the name and its zero terminator,
  // as plain text.
  EXPECT_EQ(lowBits(picture, 18, name.size() + 1), name + std::string(1, '\0'));

  // With a password every data byte is XORed with it, so a run of zero bytes
  // in the guest (as tar archives have) shows the repeated password.
  ASSERT_EQ(hideString(host, std::string(64, '\0'), "a.tar", Settings{1, "hunter2", false}, &picture), Status::kOk);
  // "a.tar" (5 bytes), terminator and size (5), and the 64 guest bytes.
  const std::string data = lowBits(picture, 18, 5 + 5 + 64);
  // A zero byte XORed with a key byte is that key byte; 64 zero bytes span more than nine 7-byte
  // periods, so three whole copies in a row appear wherever the period starts.
  EXPECT_NE(data.find("hunter2hunter2hunter2"), std::string::npos);
}

TEST(Api, EveryStatusHasItsOwnText) {
  std::set<std::string> texts;
  // Walks the integer values from kOk through kCancelled; the set size check then shows each one
  // has a text of its own.
  for (int s = static_cast<int>(Status::kOk); s <= static_cast<int>(Status::kCancelled); ++s) {
    const std::string text = statusText(static_cast<Status>(s));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Unknown status.");
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(Status::kCancelled) + 1);
  EXPECT_STREQ(version(), "0.6.0");
}

}  // namespace
}  // namespace vesk::testing
