// The streaming codec on several threads: blocks coded apart and joined at
// their bit offsets, segments decoded from guessed starts and stitched, and
// the refusals, progress and failures of the streaming operations.
#include "textcodec/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textcodec/compression_stream.h"

namespace vesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A sink that appends every piece to `bytes`.
ByteSink appendTo(Bytes& bytes) {
  return [&bytes](const std::uint8_t* data, std::size_t n) {
    bytes.insert(bytes.end(), data, data + n);
    return true;
  };
}

struct Compressed {
  CodecStatus status;
  Bytes file;
};

Compressed compressWith(const Bytes& data, const CodecTuning& tuning) {
  Bytes file;
  const CompressResult result = compressText(memorySource(data.data(), data.size()), appendTo(file), {}, tuning);
  EXPECT_EQ(result.compressedBytes, file.size());
  return {result.status, file};
}

struct Decompressed {
  CodecStatus status;
  Bytes data;
};

Decompressed decompressWith(const Bytes& file, const CodecTuning& tuning) {
  Bytes data;
  const CodecStatus status = decompressText(memorySource(file.data(), file.size()), appendTo(data), {}, tuning);
  return {status, data};
}

// The file of the in-memory stream on one thread in one block: the form the
// compression stream tests hold against a bit-by-bit writer.
Bytes oneBlockFile(const Bytes& data) { return compressWith(data, {1, std::size_t{1} << 30, 0}).file; }

// Text-like data over `distinct` values (skewed) or flat random bytes.
Bytes sample(std::mt19937& random, std::size_t size, int distinct, bool skewed) {
  Bytes data(size);
  std::geometric_distribution<int> geometric(0.25);
  for (std::uint8_t& b : data) {
    const int pick = skewed ? std::min(geometric(random), distinct - 1) : static_cast<int>(random() % distinct);
    b = static_cast<std::uint8_t>('a' + pick * 7 % 256);
  }
  return data;
}

TEST(TextCodec, BlocksCodedOnSeveralThreadsJoinToTheOneBlockFile) {
  std::mt19937 random(41);
  struct Row {
    std::size_t blockBytes;
    std::vector<std::size_t> sizes;  // around multiples of the block
  };
  const std::vector<Row> rows = {
      {1, {0, 1, 2, 3, 17}},
      {7, {6, 7, 8, 13, 14, 15, 70, 71, 300}},
      {64, {63, 64, 65, 128, 192, 1000, 4096, 4097}},
      // From 64 KiB on, text is coded a byte pair per lookup, two blocks in
      // one loop.
      {4096, {4095, 4096, 4097, 3 * 4096, 50000, 200001}},
  };
  for (const Row& row : rows) {
    for (const std::size_t size : row.sizes) {
      for (const bool skewed : {false, true}) {
        const Bytes data = sample(random, size, skewed ? 40 : 256, skewed);
        const Bytes expected = oneBlockFile(data);
        for (const int threads : {1, 2, 3, 5}) {
          SCOPED_TRACE("block " + std::to_string(row.blockBytes) + " size " + std::to_string(size) + " threads " +
                       std::to_string(threads) + (skewed ? " skewed" : " flat"));
          const Compressed compressed = compressWith(data, {threads, row.blockBytes, 0});
          ASSERT_EQ(compressed.status, CodecStatus::kOk);
          ASSERT_EQ(compressed.file, expected);
        }
      }
    }
  }
}

TEST(TextCodec, InputTakenInPlaceCodesAsInputReadThroughTheSource) {
  std::mt19937 random(61);
  // Sizes around multiples of the block; from 64 KiB on, text is coded a
  // byte pair per lookup.
  const std::size_t blockBytes = 4096;
  const std::vector<std::size_t> sizes = {1, 4095, 4096, 4097, 2 * 4096 + 1, 50000, 65535, 65536, 70001, 200003};
  for (const std::size_t size : sizes) {
    // Longest codes of about 4, 8 and 13 bits, and flat bytes.
    for (const int distinct : {5, 9, 14, 256}) {
      const Bytes data = sample(random, size, distinct, distinct < 256);
      for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE("size " + std::to_string(size) + " distinct " + std::to_string(distinct) + " threads " +
                     std::to_string(threads));
        const CodecTuning tuning{threads, blockBytes, 0};
        Bytes read;
        ByteSource readSource = memorySource(data.data(), data.size());
        readSource.view = nullptr;
        ASSERT_EQ(compressText(readSource, appendTo(read), {}, tuning).status, CodecStatus::kOk);
        // A view that hands each piece over in a buffer of its own, which
        // the next call overwrites: the coder must be done with a piece
        // before it asks for the next.
        Bytes inPlace;
        ByteSource viewSource = memorySource(data.data(), data.size());
        viewSource.read = [](std::uint8_t*, std::size_t) -> std::int64_t { return -1; };
        std::size_t position = 0;
        Bytes piece;
        viewSource.rewind = [&position] {
          position = 0;
          return true;
        };
        viewSource.view = [&](std::size_t n) -> const std::uint8_t* {
          if (n > data.size() - position) return nullptr;
          std::fill(piece.begin(), piece.end(), 0xA5);
          piece.assign(data.begin() + static_cast<long>(position), data.begin() + static_cast<long>(position + n));
          position += n;
          return piece.data();
        };
        ASSERT_EQ(compressText(viewSource, appendTo(inPlace), {}, tuning).status, CodecStatus::kOk);
        ASSERT_EQ(inPlace, read);
        ASSERT_EQ(compressWith(data, tuning).file, read);
      }
    }
  }
}

TEST(TextCodec, SegmentsDecodedFromGuessedStartsStitchToTheWholeText) {
  std::mt19937 random(43);
  struct Row {
    std::string label;
    Bytes data;
  };
  std::vector<Row> rows = {
      {"skewed text", sample(random, 200000, 60, true)},
      {"flat bytes", sample(random, 100000, 256, false)},
      {"two values", sample(random, 50000, 2, false)},
  };
  // Eight values equally often: every code is 3 bits long, so a start guessed
  // at a byte boundary meets the true boundaries only when it lies a
  // multiple of 3 bits from them; the other segments are decoded again.
  Bytes eight(90000);
  for (std::size_t i = 0; i < eight.size(); ++i) eight[i] = static_cast<std::uint8_t>('0' + random() % 8);
  rows.push_back({"fixed 3-bit codes", eight});
  // Long codes: counts that double from value to value.
  Bytes skewedLong;
  for (int v = 0; v < 18; ++v) skewedLong.insert(skewedLong.end(), std::size_t{1} << v, static_cast<std::uint8_t>(v));
  std::shuffle(skewedLong.begin(), skewedLong.end(), random);
  rows.push_back({"codes up to 17 bits", skewedLong});

  for (const Row& row : rows) {
    const Bytes file = oneBlockFile(row.data);
    // One thread decodes two segments interleaved; more threads two each.
    for (const int threads : {1, 2, 3, 4}) {
      for (const std::size_t segmentBytes : {16, 100, 1000, 8192}) {
        SCOPED_TRACE(row.label + ", threads " + std::to_string(threads) + ", segment " + std::to_string(segmentBytes));
        const Decompressed decoded = decompressWith(file, {threads, 0, segmentBytes});
        ASSERT_EQ(decoded.status, CodecStatus::kOk);
        ASSERT_TRUE(decoded.data == row.data);
      }
    }
  }
}

TEST(TextCodec, ParallelDecodingRefusesWhatOneThreadRefuses) {
  std::mt19937 random(47);
  const Bytes data = sample(random, 30000, 30, true);
  const Bytes file = oneBlockFile(data);
  const std::size_t codeStart = 6 + (file[4] | file[5] << 8);
  // Cut anywhere in the code bits, or followed by bytes that are never code.
  for (const std::size_t cut : {codeStart + 1, codeStart + 100, file.size() / 2, file.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes truncated(file.begin(), file.begin() + static_cast<long>(cut));
    for (const int threads : {1, 2, 4}) {
      EXPECT_EQ(decompressWith(truncated, {threads, 0, 64}).status, CodecStatus::kCodeBitsExhausted) << threads;
    }
  }
  Bytes extended = file;
  extended.insert(extended.end(), 5000, 0xFF);
  for (const int threads : {2, 4}) {
    const Decompressed decoded = decompressWith(extended, {threads, 0, 64});
    EXPECT_EQ(decoded.status, CodecStatus::kOk);
    EXPECT_TRUE(decoded.data == data);
  }
}

// Counts fib(1..values), each value's bytes spread over the data: the
// longest codes are values - 1 bits long, the shortest 1 bit.
Bytes fibonacciSample(std::mt19937& random, int values) {
  std::vector<std::size_t> counts = {1, 1};
  while (counts.size() < static_cast<std::size_t>(values)) counts.push_back(counts.end()[-1] + counts.end()[-2]);
  Bytes data;
  for (std::size_t i = 0; i < counts.size() && i < static_cast<std::size_t>(values); ++i) {
    data.insert(data.end(), counts[i], static_cast<std::uint8_t>(200 - 3 * i));
  }
  std::shuffle(data.begin(), data.end(), random);
  return data;
}

// Decoding from guessed starts must give what one stream decoded in order
// gives, whatever the codes: several short codes per table entry, entries of
// one code, codes longer than a lookup met anywhere in a group of lookups,
// and a length that ends inside the codes of one entry.
TEST(TextCodec, InterleavedDecodingMatchesOneStreamForEveryCodeShape) {
  std::mt19937 random(59);
  struct Row {
    std::string label;
    Bytes data;
  };
  std::vector<Row> rows = {
      {"one value", Bytes(30000, 'x')},
      {"two values", sample(random, 30000, 2, false)},
      {"every value", sample(random, 40000, 256, false)},
      {"skewed text", sample(random, 40000, 40, true)},
  };
  // Longest codes of 1 bit (two values) up to 24 bits.
  for (int values = 2; values <= 25; ++values) {
    rows.push_back({"longest code " + std::to_string(values - 1), fibonacciSample(random, values)});
  }
  for (Row& row : rows) {
    // Lengths that stop a few bytes short of the whole, so that the last
    // bytes wanted may lie inside the symbols of one entry.
    for (const std::size_t drop : {0, 1, 2}) {
      Bytes data(row.data.begin(), row.data.end() - static_cast<long>(std::min(drop, row.data.size())));
      const Bytes file = oneBlockFile(data);
      for (const int threads : {1, 2}) {
        for (const std::size_t segmentBytes : {16, 333, 4096}) {
          SCOPED_TRACE(row.label + ", " + std::to_string(data.size()) + " bytes, threads " + std::to_string(threads) +
                       ", segment " + std::to_string(segmentBytes));
          const Decompressed decoded = decompressWith(file, {threads, 0, segmentBytes});
          ASSERT_EQ(decoded.status, CodecStatus::kOk);
          ASSERT_TRUE(decoded.data == data);
        }
      }
    }
  }
}

// Code bits that end early, cut at every byte of a small file: the
// interleaved decoding refuses as one stream does and delivers the same bytes
// before the refusal.
TEST(TextCodec, CodeBitsEndingAtAnyByteAreRefusedAsOneStreamRefusesThem) {
  std::mt19937 random(61);
  for (const int values : {3, 12, 17}) {
    Bytes data = fibonacciSample(random, values);
    const Bytes text = sample(random, 1500, 30, true);
    data.insert(data.end(), text.begin(), text.end());
    const Bytes file = oneBlockFile(data);
    const std::size_t codeStart = 6 + (file[4] | file[5] << 8);
    for (std::size_t cut = codeStart; cut < file.size(); ++cut) {
      SCOPED_TRACE("longest code " + std::to_string(values - 1) + ", cut at " + std::to_string(cut));
      const Bytes truncated(file.begin(), file.begin() + static_cast<long>(cut));
      // A segment larger than the file: one window, decoded in order.
      const Decompressed reference = decompressWith(truncated, {1, 0, std::size_t{1} << 20});
      ASSERT_EQ(reference.status, CodecStatus::kCodeBitsExhausted);
      // Two threads at every 16th cut only: each window starts a thread.
      // Segments of 16 bytes leave the last window to one stream; of 1024,
      // the last window is decoded in segments up to its last 64 bytes.
      for (const int threads : {1, 2}) {
        for (const std::size_t segmentBytes : {16, 1024}) {
          if (threads == 2 && cut % 16 != 0) continue;
          const Decompressed decoded = decompressWith(truncated, {threads, 0, segmentBytes});
          ASSERT_EQ(decoded.status, CodecStatus::kCodeBitsExhausted) << threads << " " << segmentBytes;
          ASSERT_TRUE(decoded.data == reference.data) << threads << " " << segmentBytes;
        }
      }
    }
  }
}

TEST(TextCodec, ProgressReachesEveryByteInOrderOnTheCallingThread) {
  std::mt19937 random(53);
  const std::int64_t n = 20000000;  // several rounds of 1 MiB blocks
  const Bytes data = sample(random, static_cast<std::size_t>(n), 20, true);
  const std::thread::id caller = std::this_thread::get_id();
  struct Seen {
    std::vector<std::int64_t> counting;
    std::vector<std::int64_t> coding;
  };
  const auto record = [caller, n](Seen& seen) {
    return [&seen, caller, n](CodecPhase phase, std::int64_t done, std::int64_t total) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(total, n);
      (phase == CodecPhase::kCounting ? seen.counting : seen.coding).push_back(done);
    };
  };
  // Increasing, whole blocks until the last, which is the end.
  const auto checkSteps = [n](const std::vector<std::int64_t>& steps, std::int64_t block) {
    ASSERT_GE(steps.size(), 3u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end());
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i] % block, 0) << steps[i];
    EXPECT_EQ(steps.back(), n);
  };
  Seen compressing;
  Bytes file;
  const auto keep = [&file](const std::uint8_t* bytes, std::size_t size) {
    file.insert(file.end(), bytes, bytes + size);
    return true;
  };
  ASSERT_EQ(compressText(memorySource(data.data(), data.size()), keep, record(compressing), {2, 1 << 20, 0}).status,
            CodecStatus::kOk);
  checkSteps(compressing.counting, 1 << 20);
  checkSteps(compressing.coding, 1 << 20);
  EXPECT_EQ(compressing.coding.front(), 0);

  Seen decompressing;
  const auto discard = [](const std::uint8_t*, std::size_t) { return true; };
  ASSERT_EQ(decompressText(memorySource(file.data(), file.size()), discard, record(decompressing), {2, 0, 0}),
            CodecStatus::kOk);
  EXPECT_TRUE(decompressing.counting.empty());
  checkSteps(decompressing.coding, 1);
  EXPECT_EQ(decompressing.coding.front(), 0);
}

TEST(TextCodec, ASourceThatChangesOrFailsIsReported) {
  std::mt19937 random(59);
  Bytes first = sample(random, 5000, 20, true);
  first[4321] = 'a';  // the most frequent value: the shortest code
  Bytes second = first;
  second[4321] = 'a' + 12 * 7;  // a rare value: a longer code
  // A source whose second reading gives `after` instead of `before`.
  const auto changingSource = [](const Bytes& before, const Bytes& after) {
    auto readings = std::make_shared<int>(0);
    auto position = std::make_shared<std::size_t>(0);
    ByteSource changing;
    changing.size = static_cast<std::int64_t>(before.size());
    changing.rewind = [readings, position] {
      ++*readings;
      *position = 0;
      return true;
    };
    changing.read = [&before, &after, readings, position](std::uint8_t* dst, std::size_t n) -> std::int64_t {
      const Bytes& now = *readings == 1 ? before : after;
      const std::size_t take = std::min(n, now.size() - *position);
      std::copy(now.begin() + static_cast<long>(*position), now.begin() + static_cast<long>(*position + take), dst);
      *position += take;
      return static_cast<std::int64_t>(take);
    };
    return changing;
  };
  const auto discard = [](const std::uint8_t*, std::size_t) { return true; };
  EXPECT_EQ(compressText(changingSource(first, second), discard, {}, {2, 512, 0}).status, CodecStatus::kInputChanged);
  // Two values never counted side by side where the codes are joined by byte
  // pairs (64 KiB and more, short codes): they have no code, so the bits
  // differ from the counted ones.
  const Bytes longFirst = sample(random, 100000, 9, true);
  Bytes longSecond = longFirst;
  longSecond[77777] = 0x01;
  longSecond[77778] = 0x02;
  for (const int threads : {1, 2}) {
    EXPECT_EQ(compressText(changingSource(longFirst, longSecond), discard, {}, {threads, 0, 0}).status,
              CodecStatus::kInputChanged)
        << threads;
  }

  const auto failRead = [](std::uint8_t*, std::size_t) -> std::int64_t { return -1; };
  // Input taken in place through the view, and read through `read`.
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "read");
    const auto sourceOf = [inPlace](const Bytes& bytes, std::size_t n) {
      ByteSource source = memorySource(bytes.data(), n);
      if (!inPlace) source.view = nullptr;
      return source;
    };
    ByteSource shorter = sourceOf(first, first.size() - 1);
    shorter.size = static_cast<std::int64_t>(first.size());
    EXPECT_EQ(compressText(shorter, discard, {}, {2, 512, 0}).status, CodecStatus::kReadFailed);
    EXPECT_EQ(compressText(shorter, discard, {}, {1, 0, 0}).status, CodecStatus::kReadFailed);

    ByteSource failing = sourceOf(first, first.size());
    failing.read = failRead;
    if (inPlace) failing.view = [](std::size_t) -> const std::uint8_t* { return nullptr; };
    EXPECT_EQ(compressText(failing, discard, {}, {}).status, CodecStatus::kReadFailed);
  }

  ByteSource failing = memorySource(first.data(), first.size());
  failing.read = failRead;
  const Bytes file = oneBlockFile(first);
  failing.size = static_cast<std::int64_t>(file.size());
  EXPECT_EQ(decompressText(failing, discard, {}, {}), CodecStatus::kReadFailed);

  const auto refuse = [](const std::uint8_t*, std::size_t) { return false; };
  EXPECT_EQ(compressText(memorySource(first.data(), first.size()), refuse, {}, {}).status, CodecStatus::kWriteFailed);
  EXPECT_EQ(decompressText(memorySource(file.data(), file.size()), refuse, {}, {2, 0, 64}), CodecStatus::kWriteFailed);
}

TEST(TextCodec, ThreadCountFollowsTheEnvironmentOnlyDownwards) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  struct Row {
    const char* value;  // nullptr: unset
    int expected;
  };
  const std::vector<Row> rows = {
      {nullptr, cores}, {"1", 1}, {"0", cores}, {"-3", cores}, {"2x", cores}, {"", cores}, {"100000", cores},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value == nullptr ? "unset" : row.value);
    if (row.value == nullptr) {
      unsetenv("VESK_THREADS");
    } else {
      setenv("VESK_THREADS", row.value, 1);
    }
    EXPECT_EQ(defaultThreadCount(), row.expected);
  }
  unsetenv("VESK_THREADS");
}

}  // namespace
}  // namespace vesk
