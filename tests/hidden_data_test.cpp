// The hidden-data reader on pixel bytes held in memory: the layout decoded
// with every routine and a password, the bounds it keeps (name length, pixel
// area, the bytes it reads), and damage at every byte and every length.
#include "stego/hidden_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/file_io.h"
#include "tests/image_fixtures.h"

namespace vesk::testing {
namespace {

// Pixel bytes served from memory, counting what the reader asks for.
struct MemoryHost {
  std::string pixels;
  std::size_t position = 0;
  std::size_t served = 0;

  PixelReader::Source source() {
    return [this](std::uint8_t* dst, std::size_t n) {
      const std::size_t got = std::min(n, pixels.size() - position);
      std::memcpy(dst, pixels.data() + position, got);
      position += got;
      served += got;
      return got;
    };
  }
};

struct Decoded {
  HiddenHeader header;
  ContentResult content = ContentResult::kDone;
  std::string bytes;
};

// Reads the header and, when it is usable, the content.
Decoded decode(MemoryHost& host, std::int64_t available, ExtractRoutine routine = extract8x1,
               const std::string& password = "") {
  PasswordKey key(password.empty() ? "-" : password);
  HiddenDataReader reader(host.source(), password.empty() ? nullptr : &key, routine, available);
  Decoded result;
  result.header = reader.readHeader();
  if (result.header.status == HiddenStatus::kOk) {
    result.content = reader.readContent([&result](const std::uint8_t* data, std::size_t n) {
      result.bytes.append(reinterpret_cast<const char*>(data), n);
      return true;
    });
  }
  return result;
}

// `layout` embedded from the first of `pixelCount` noise bytes.
std::string embedded(const std::string& layout, EmbedRoutine routine, std::size_t pixelCount,
                     const std::string& password = "") {
  const std::string noise = noiseBytes(pixelCount, 7);
  std::string pixels = noise;
  std::string data = layout;
  EXPECT_LE(data.size() * static_cast<std::size_t>(hostBytesPerByte(routine)), pixelCount);
  PasswordKey key(password.empty() ? "-" : password);
  routine(reinterpret_cast<const std::uint8_t*>(noise.data()), reinterpret_cast<std::uint8_t*>(pixels.data()),
          reinterpret_cast<std::uint8_t*>(data.data()), data.size(), password.empty() ? nullptr : &key);
  return pixels;
}

TEST(HiddenDataReader, DecodesTheLayoutOfEveryRoutineWithAndWithoutAPassword) {
  const struct {
    EmbedRoutine embed;
    ExtractRoutine extract;
  } pairs[] = {{embed8x1, extract8x1},
               {embed8x2, extract8x2},
               {embed8x4, extract8x4},
               {embed16x1, extract16x1},
               {embed16x2, extract16x2}};
  const std::string content = noiseBytes(700, 3);
  for (const auto& pair : pairs) {
    for (const std::string password : {"", "pw"}) {
      SCOPED_TRACE(std::to_string(hostBytesPerByte(pair.embed)) + " bytes per byte, password '" + password + "'");
      MemoryHost host{embedded(hiddenLayout("dir/f.bin", 700, content), pair.embed, 8000, password)};
      const Decoded d = decode(host, 8000, pair.extract, password);
      EXPECT_EQ(d.header.status, HiddenStatus::kOk);
      EXPECT_EQ(d.header.name, "dir/f.bin");
      EXPECT_EQ(d.header.size, 700);
      EXPECT_EQ(d.content, ContentResult::kDone);
      EXPECT_TRUE(d.bytes == content);
    }
  }
}

TEST(HiddenDataReader, NamesOfUpTo4096BytesAreDecodedLongerOnesAreNoise) {
  for (const std::size_t length : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{6000}}) {
    SCOPED_TRACE(length);
    MemoryHost host{embedded(hiddenLayout(std::string(length, 'n'), 1, "x"), embed8x4, 20000)};
    const Decoded d = decode(host, 20000, extract8x4);
    if (length <= kMaxHiddenNameBytes) {
      EXPECT_EQ(d.header.status, HiddenStatus::kOk);
      EXPECT_EQ(d.header.name.size(), length);
    } else {
      EXPECT_EQ(d.header.status, HiddenStatus::kNoName);
    }
  }
}

TEST(HiddenDataReader, ReadsNoHostByteBeyondTheHiddenFile) {
  // A hidden file that ends well past the first block of a larger pixel
  // area: once its size is known, the reader fetches only what it still
  // needs, so it reads exactly the hidden data.
  const std::string content = noiseBytes(150000, 4);
  const std::string layout = hiddenLayout("big", 150000, content);
  const std::size_t used = layout.size() * 4;
  MemoryHost host{embedded(layout, embed8x2, 2 * 1024 * 1024)};
  const Decoded d = decode(host, static_cast<std::int64_t>(host.pixels.size()), extract8x2);
  ASSERT_EQ(d.header.status, HiddenStatus::kOk);
  EXPECT_TRUE(d.bytes == content);
  EXPECT_EQ(host.served, used);

  // And a small file in a large area: one block at most.
  MemoryHost small{embedded(hiddenLayout("s", 3, "abc"), embed8x2, 2 * 1024 * 1024)};
  EXPECT_EQ(decode(small, static_cast<std::int64_t>(small.pixels.size()), extract8x2).bytes, "abc");
  EXPECT_LE(small.served, PixelReader::kBlockBytes);
}

TEST(HiddenDataReader, NeverReadsPastThePixelArea) {
  // No terminator anywhere: the search ends at the end of the pixel area,
  // not at the end of the file behind it.
  MemoryHost host{std::string(5000, '\xFF')};
  const Decoded d = decode(host, 3000);
  EXPECT_EQ(d.header.status, HiddenStatus::kNoName);
  EXPECT_EQ(host.served, 3000u);

  MemoryHost negative{std::string(5000, '\0')};
  EXPECT_EQ(decode(negative, -8).header.status, HiddenStatus::kNoName);
  EXPECT_EQ(negative.served, 0u);
}

TEST(HiddenDataReader, EveryTruncationGivesItsStatus) {
  // Layout "ab", 0, size 3, "xyz": 10 data bytes, 80 host bytes at 1 bit.
  const std::string pixels = embedded(hiddenLayout("ab", 3, "xyz"), embed8x1, 80);
  for (std::int64_t available = 0; available <= 80; ++available) {
    SCOPED_TRACE(available);
    MemoryHost host{pixels};
    const Decoded d = decode(host, available);
    const std::int64_t dataBytes = available / 8;
    if (dataBytes < 3) {
      EXPECT_EQ(d.header.status, HiddenStatus::kNoName);
    } else if (dataBytes < 7) {
      EXPECT_EQ(d.header.status, HiddenStatus::kEndsInsideSize);
    } else if (dataBytes < 10) {
      EXPECT_EQ(d.header.status, HiddenStatus::kSizeOutOfRange);
      EXPECT_EQ(d.header.size, 3);
      EXPECT_EQ(d.header.room, dataBytes - 7);
    } else {
      EXPECT_EQ(d.header.status, HiddenStatus::kOk);
      EXPECT_EQ(d.bytes, "xyz");
    }
  }
}

TEST(HiddenDataReader, DamageAtAnyByteGivesADefinedResult) {
  // Every host byte of the hidden data, and a few after it, flipped in turn
  // (all bits, then only the carrying bit): the reader returns one of its
  // statuses, keeps its bounds, and a damaged content byte changes only the
  // content.
  const std::string content = "the content";
  const std::string layout = hiddenLayout("name.txt", static_cast<std::int32_t>(content.size()), content);
  const std::size_t pixelCount = layout.size() * 8 + 64;
  const std::string pixels = embedded(layout, embed8x1, pixelCount, "key");
  const std::size_t contentStart = (layout.size() - content.size()) * 8;
  for (const char mask : {'\xFF', '\x01'}) {
    for (std::size_t i = 0; i < pixelCount; ++i) {
      SCOPED_TRACE("byte " + std::to_string(i) + " mask " + std::to_string(static_cast<unsigned char>(mask)));
      MemoryHost host{pixels};
      host.pixels[i] = static_cast<char>(host.pixels[i] ^ mask);
      const Decoded d = decode(host, static_cast<std::int64_t>(pixelCount), extract8x1, "key");
      EXPECT_LE(host.served, pixelCount);
      EXPECT_LE(d.header.name.size(), kMaxHiddenNameBytes);
      if (i >= layout.size() * 8) {
        // After the hidden data nothing it holds is read.
        EXPECT_EQ(d.header.status, HiddenStatus::kOk);
        EXPECT_EQ(d.bytes, content);
      } else if (i >= contentStart) {
        EXPECT_EQ(d.header.status, HiddenStatus::kOk);
        EXPECT_EQ(d.header.name, "name.txt");
        EXPECT_EQ(d.bytes.size(), content.size());
        EXPECT_NE(d.bytes, content);
      } else if (d.header.status == HiddenStatus::kOk) {
        EXPECT_GE(d.header.size, 0);
        EXPECT_LE(d.header.size, d.header.room);
        EXPECT_EQ(d.bytes.size(), static_cast<std::size_t>(d.header.size));
      }
    }
  }
}

TEST(HiddenDataReader, ReportsAHostThatEndsEarlyAndASinkThatFails) {
  const std::string pixels = embedded(hiddenLayout("f", 100, std::string(100, 'c')), embed8x1, 1000);
  // The file is shorter than the pixel area its header announced.
  MemoryHost shortHost{pixels.substr(0, 500)};
  const Decoded d = decode(shortHost, 1000);
  EXPECT_EQ(d.header.status, HiddenStatus::kOk);
  EXPECT_EQ(d.content, ContentResult::kHostReadFailed);

  MemoryHost host{pixels};
  HiddenDataReader reader(host.source(), nullptr, extract8x1, 1000);
  ASSERT_EQ(reader.readHeader().status, HiddenStatus::kOk);
  EXPECT_EQ(reader.readContent([](const std::uint8_t*, std::size_t) { return false; }),
            ContentResult::kOutputWriteFailed);
}

// The writer works on files: a host, a guest and an output in a private
// temporary directory.
class WriterFiles {
 public:
  WriterFiles() : dir_(std::filesystem::temp_directory_path() / ("vesk-writer-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~WriterFiles() { std::filesystem::remove_all(dir_); }
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

TEST(HiddenDataWriter, StoresExactlyTheSizeGiven) {
  // The size field is written before the content is read; a guest that ends
  // before the size given would leave a layout that disagrees with itself,
  // so it is reported and nothing is committed. A guest that holds more is
  // read up to the size given: asking whether more follows is the caller's.
  const std::string guestBytes = "0123456789";
  const struct {
    std::int64_t claimed;
    WriteResult result;
  } rows[] = {{10, WriteResult::kDone}, {11, WriteResult::kGuestSizeChanged}, {4, WriteResult::kDone}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.claimed);
    WriterFiles files;
    const std::string pixels = noiseBytes(400, 9);
    InputFile host;
    InputFile guest;
    OutputFile output;
    ASSERT_TRUE(host.open(files.put("host", pixels)));
    ASSERT_TRUE(guest.open(files.put("guest", guestBytes)));
    ASSERT_TRUE(output.open(files.path("out")));
    const StegoSource hostBytes = [&host](std::uint8_t* dst, std::size_t n) { return host.read(dst, n); };
    const StegoSink outputBytes = [&output](const std::uint8_t* data, std::size_t n) { return output.write(data, n); };
    const GuestSource guestSource{[&guest](std::uint8_t* dst, std::size_t n) { return guest.read(dst, n); },
                                  [&guest] { return guest.failed(); }};
    HiddenDataWrite write{hostBytes, outputBytes, guestSource, "g", row.claimed, nullptr, embed8x1, 400, false};
    const WriteResult result = writeHiddenData(write);
    EXPECT_EQ(result, row.result);
    if (result != WriteResult::kDone) continue;
    EXPECT_EQ(unusedHostBytes(write), 400 - (1 + 5 + row.claimed) * 8);
    ASSERT_EQ(writeUnusedBytes(write), WriteResult::kDone);
    ASSERT_TRUE(output.commit());
    // What was written reads back, and the unused bytes are the host's.
    MemoryHost written{files.read("out")};
    ASSERT_EQ(written.pixels.size(), 400u);
    const Decoded d = decode(written, 400);
    EXPECT_EQ(d.header.name, "g");
    EXPECT_EQ(d.bytes, guestBytes.substr(0, static_cast<std::size_t>(row.claimed)));
    const auto used = static_cast<std::size_t>((1 + 5 + row.claimed) * 8);
    EXPECT_EQ(written.pixels.substr(used), pixels.substr(used));
  }
}

}  // namespace
}  // namespace vesk::testing
