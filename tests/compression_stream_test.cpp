// CompressionStream: buffers, compress, decompress and the percentage
// display, checked against a bit-by-bit reference writer.
#include "textcodec/compression_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "textcodec/code_model.h"

namespace vesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes compressBytes(const Bytes& data, float* averageBits = nullptr) {
  CompressionStream stream;
  if (!data.empty()) {
    EXPECT_EQ(stream.feed(data.data(), data.size()), data.size());
  }
  EXPECT_TRUE(stream.compress(false));
  if (averageBits != nullptr) *averageBits = stream.averageBitsPerByte();
  return Bytes(stream.outputData(), stream.outputData() + stream.outputSize());
}

struct Decoded {
  DecompressStatus status;
  Bytes data;
};

Decoded decompressBytes(const Bytes& file) {
  CompressionStream stream;
  if (!file.empty()) stream.feed(file.data(), file.size());
  const DecompressStatus status = stream.decompress(false);
  return {status, Bytes(stream.outputData(), stream.outputData() + stream.outputSize())};
}

// The bit writer the format is defined by: appends the low n bits of a code
// (n = 0..32), most significant first, and keeps the last 1 to 8 bits
// pending until the next bit arrives; flushBits pads the pending bits with 0
// bits into one byte.
class ReferenceBitWriter {
 public:
  void writeBits(std::uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (count_ == 8) {
        bytes_.push_back(pending_);
        pending_ = 0;
        count_ = 0;
      }
      pending_ |= static_cast<std::uint8_t>(((code >> i) & 1) << (7 - count_));
      ++count_;
    }
  }
  void flushBits() {
    if (count_ == 0) return;
    bytes_.push_back(pending_);
    pending_ = 0;
    count_ = 0;
  }
  void appendOutput(const std::uint8_t* bytes, std::size_t n) { bytes_.insert(bytes_.end(), bytes, bytes + n); }
  std::size_t outputSize() const { return bytes_.size(); }
  const std::uint8_t* outputData() const { return bytes_.data(); }

 private:
  Bytes bytes_;
  std::uint8_t pending_ = 0;
  int count_ = 0;
};

TEST(CompressionStream, FeedAndAppendKeepEveryByteInOrder) {
  CompressionStream stream;
  EXPECT_EQ(stream.outputSize(), 0u);
  const Bytes nine(9, 'x');
  EXPECT_EQ(stream.feed(nine.data(), nine.size()), 9u);
  const Bytes thousand(1000, 'y');
  EXPECT_EQ(stream.feed(thousand.data(), thousand.size()), 1000u);
  EXPECT_EQ(stream.inputSize(), 1009u);

  CompressionStream reserved;
  ASSERT_TRUE(reserved.reserveInput(5000));
  const Bytes block(5000, 'z');
  EXPECT_EQ(reserved.feed(block.data(), block.size()), 5000u);
  EXPECT_EQ(reserved.inputSize(), 5000u);

  const std::uint8_t some[3] = {1, 2, 3};
  EXPECT_EQ(stream.appendOutput(some, 3), 3u);
  EXPECT_EQ(stream.appendOutput(some, 1), 1u);
  EXPECT_EQ(Bytes(stream.outputData(), stream.outputData() + stream.outputSize()), (Bytes{1, 2, 3, 1}));
}

TEST(CompressionStream, WriteBitsKeepsTheLastByteUntilTheNextBitArrives) {
  ReferenceBitWriter stream;
  stream.writeBits(0xA5, 8);
  EXPECT_EQ(stream.outputSize(), 0u);  // eight bits pending
  stream.writeBits(1, 1);
  ASSERT_EQ(stream.outputSize(), 1u);
  EXPECT_EQ(stream.outputData()[0], 0xA5);
  stream.flushBits();
  ASSERT_EQ(stream.outputSize(), 2u);
  EXPECT_EQ(stream.outputData()[1], 0x80);
  stream.flushBits();  // nothing pending: nothing added
  EXPECT_EQ(stream.outputSize(), 2u);
}

TEST(CompressionStream, WriteBitsPacksAnySequenceMostSignificantBitFirst) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    ReferenceBitWriter stream;
    std::string bits;  // the reference: one character per bit
    const int calls = static_cast<int>(random() % 200);
    for (int i = 0; i < calls; ++i) {
      const int n = static_cast<int>(random() % 33);
      const std::uint32_t code = static_cast<std::uint32_t>(random());
      stream.writeBits(code, n);
      for (int k = n - 1; k >= 0; --k) bits += ((code >> k) & 1) ? '1' : '0';
      // A full byte is emitted only when a later bit arrives.
      EXPECT_EQ(stream.outputSize(), bits.empty() ? 0 : (bits.size() - 1) / 8);
    }
    stream.flushBits();
    while (bits.size() % 8 != 0) bits += '0';
    Bytes expected;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
      expected.push_back(static_cast<std::uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    }
    EXPECT_EQ(Bytes(stream.outputData(), stream.outputData() + stream.outputSize()), expected);
  }
}

TEST(CompressionStream, CompressesShortTextsToTheFilesWorkedOutByHand) {
  struct Row {
    std::string text;
    Bytes file;
    float averageBits;
  };
  const std::vector<Row> rows = {
      {"abracadabra",
       {0x0B, 0x00, 0x00, 0x00,                     // N = 11
        0x08, 0x00,                                 // H = 8
        0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r',  // a at 1; none at 2; b c d r at 3
        0xB1, 0x53, 0x62},                          // 23 code bits and one fill bit
       23.0f / 11.0f},
      {"hello world",
       {0x0B, 0x00, 0x00, 0x00, 0x0C, 0x00,                                 // N = 11, H = 12
        0x00, 0x01, 'l',  0x05, 'e',  'h',  'o', 'r', 'w', 0x02, ' ', 'd',  // lengths 1..4
        0x97, 0xD8, 0x96, 0xB0},
       32.0f / 11.0f},
      {"ab", {0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0x80}, 1.0f},
      // Code bits that fill the last byte exactly: no further byte follows.
      {"abababab", {0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0xAA}, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    float averageBits = 0;
    EXPECT_EQ(compressBytes(bytesOf(row.text), &averageBits), row.file);
    EXPECT_EQ(averageBits, row.averageBits);
    const Decoded decoded = decompressBytes(row.file);
    EXPECT_EQ(decoded.status, DecompressStatus::kOk);
    EXPECT_EQ(decoded.data, bytesOf(row.text));
  }
}

// The compressed file as the format defines it (header, length table, code
// bits), written through the per-byte bit writer with the codes of the
// canonical tree.
Bytes referenceFile(const Bytes& data) {
  ByteCounts counts{};
  for (const std::uint8_t b : data) ++counts[b];
  const Bytes table = buildLengthTable(computeCodeLengths(counts));
  const int tableLength = static_cast<int>(table.size());
  LengthLists lists(table.data(), tableLength, countTableGroups(table.data(), tableLength).groupCount);
  CodeTree tree;
  buildCanonicalTree(lists, tree);
  assignCodes(tree);
  ReferenceBitWriter writer;
  const std::uint8_t header[6] = {
      static_cast<std::uint8_t>(data.size()),       static_cast<std::uint8_t>(data.size() >> 8),
      static_cast<std::uint8_t>(data.size() >> 16), static_cast<std::uint8_t>(data.size() >> 24),
      static_cast<std::uint8_t>(tableLength),       static_cast<std::uint8_t>(tableLength >> 8)};
  writer.appendOutput(header, 6);
  writer.appendOutput(table.data(), table.size());
  for (const std::uint8_t b : data) writer.writeBits(tree[b].code, tree[b].length);
  writer.flushBits();
  return Bytes(writer.outputData(), writer.outputData() + writer.outputSize());
}

// Random data of `size` bytes over `distinct` values, flat or very skewed.
Bytes randomData(std::mt19937& random, std::size_t size, int distinct, bool skewed) {
  std::vector<std::uint8_t> alphabet(256);
  for (int v = 0; v < 256; ++v) alphabet[v] = static_cast<std::uint8_t>(v);
  std::shuffle(alphabet.begin(), alphabet.end(), random);
  Bytes data(size);
  std::geometric_distribution<int> geometric(0.3);
  for (std::uint8_t& b : data) {
    const int pick = skewed ? std::min(geometric(random), distinct - 1) : static_cast<int>(random() % distinct);
    b = alphabet[pick];
  }
  return data;
}

TEST(CompressionStream, RandomInputsRoundTripAndMatchTheBitByBitWriter) {
  std::mt19937 random(2024);
  std::vector<std::size_t> sizes = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 255, 1000, 4096, 65537, 1 << 20};
  for (int i = 0; i < 24; ++i) sizes.push_back(static_cast<std::size_t>(std::exp2(random() % 180 / 10.0)));
  int row = 0;
  for (const std::size_t size : sizes) {
    for (const bool skewed : {false, true}) {
      const int distinct = 1 + static_cast<int>(random() % 256);
      SCOPED_TRACE("size " + std::to_string(size) + " distinct " + std::to_string(distinct) +
                   (skewed ? " skewed" : " flat") + " row " + std::to_string(row++));
      const Bytes data = randomData(random, size, distinct, skewed);
      const Bytes file = compressBytes(data);
      if (size <= 70000) {
        ASSERT_EQ(file, referenceFile(data));
      }
      const Decoded decoded = decompressBytes(file);
      ASSERT_EQ(decoded.status, DecompressStatus::kOk);
      ASSERT_TRUE(decoded.data == data);
    }
  }
}

TEST(CompressionStream, InputsWithoutAnOrdinaryCodeRoundTrip) {
  struct Row {
    std::string label;
    Bytes data;
    Bytes tableStart;  // the first table bytes
    bool oneBitPerByte;
  };
  Bytes everyValueEquallyOften;
  for (int round = 0; round < 300; ++round) {
    for (int v = 0; v < 256; ++v) everyValueEquallyOften.push_back(static_cast<std::uint8_t>(v * 7 + round));
  }
  const std::vector<Row> rows = {
      {"empty", {}, {0x02, 0x00, 0x01}, true},
      {"one byte", {'q'}, {0x02, 0x00, 'q'}, true},
      {"one value repeated", Bytes(100000, 0x00), {0x02, 0x00, 0x01}, true},
      // no values at lengths 1..6, value 0 alone at 7, then 253 at 8
      {"every value equally often", everyValueEquallyOften, {0, 0, 0, 0, 0, 0, 1, 0x00, 253}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Bytes file = compressBytes(row.data);
    ASSERT_GE(file.size(), 6 + row.tableStart.size());
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 6 + static_cast<long>(row.tableStart.size())), row.tableStart);
    if (row.oneBitPerByte) {
      EXPECT_EQ(file.size(), 6 + row.tableStart.size() + (row.data.size() + 7) / 8);
    }
    const Decoded decoded = decompressBytes(file);
    EXPECT_EQ(decoded.status, DecompressStatus::kOk);
    EXPECT_TRUE(decoded.data == row.data);
  }
}

TEST(CompressionStream, FibonacciCountsNeedingCodesOver32BitsRoundTrip) {
  // Counts fib(1..34) make the plain code 33 bits deep; 14.9 million bytes.
  std::vector<std::uint64_t> counts = {1, 1};
  while (counts.size() < 34) counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
  Bytes data;
  for (std::size_t i = 0; i < counts.size(); ++i) data.insert(data.end(), counts[i], static_cast<std::uint8_t>(i * 7));
  std::mt19937 random(5);
  std::shuffle(data.begin(), data.end(), random);
  const Bytes file = compressBytes(data);
  const int tableLength = file[4] | file[5] << 8;
  EXPECT_EQ(countTableGroups(file.data() + 6, tableLength).groupCount, kMaxCodeLength);
  const Decoded decoded = decompressBytes(file);
  ASSERT_EQ(decoded.status, DecompressStatus::kOk);
  EXPECT_TRUE(decoded.data == data);
}

// Compress and decompress through a sink, which must receive exactly what the
// in-memory operation keeps, while the stream's own output stays empty.
Bytes compressThroughSink(const Bytes& data) {
  CompressionStream stream;
  if (!data.empty()) stream.feed(data.data(), data.size());
  Bytes received;
  EXPECT_TRUE(stream.compress(false, [&received](const std::uint8_t* bytes, std::size_t n) {
    received.insert(received.end(), bytes, bytes + n);
  }));
  EXPECT_EQ(stream.outputSize(), 0u);
  return received;
}

Decoded decompressThroughSink(const Bytes& file) {
  CompressionStream stream;
  if (!file.empty()) stream.feed(file.data(), file.size());
  Bytes received;
  const DecompressStatus status = stream.decompress(false, [&received](const std::uint8_t* bytes, std::size_t n) {
    received.insert(received.end(), bytes, bytes + n);
  });
  EXPECT_EQ(stream.outputSize(), 0u);
  return {status, received};
}

// Counts fib(1..values) give a code whose longest codes are values - 1 bits;
// so do those counts times `copies`.
Bytes fibonacciData(int values, std::mt19937& random, std::size_t copies = 1) {
  std::vector<std::uint64_t> counts = {1, 1};
  while (counts.size() < static_cast<std::size_t>(values)) {
    counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
  }
  Bytes data;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    data.insert(data.end(), counts[i] * copies, static_cast<std::uint8_t>(i * 5));
  }
  std::shuffle(data.begin(), data.end(), random);
  return data;
}

TEST(CompressionStream, EveryLongestCodeLengthMatchesTheBitByBitWriter) {
  // The encoder joins 4, 3, 2 or 1 codes per store depending on the longest
  // code; these lengths sit on both sides of each change, and 13/14 on both
  // sides of the decoder's one-lookup window.
  // From 64 KiB on, codes of up to 14 bits are joined by byte pairs, 4, 3
  // or 2 pairs per store: the inputs of 70000 bytes or more (the counts
  // repeated) sit on both sides of those changes.
  std::mt19937 random(17);
  struct Row {
    int longest;
    std::size_t copies;
  };
  const std::vector<Row> rows = {{12, 1},  {13, 1},   {14, 1},    {15, 1},   {19, 1},   {20, 1},
                                 {28, 1},  {29, 1},   {2, 20000}, {6, 2000}, {7, 1300}, {8, 800},
                                 {9, 500}, {10, 300}, {13, 80},   {14, 50},  {15, 30}};
  for (const auto& [longest, copies] : rows) {
    SCOPED_TRACE("longest code " + std::to_string(longest) + " copies " + std::to_string(copies));
    const Bytes data = fibonacciData(longest + 1, random, copies);
    const Bytes file = compressBytes(data);
    const int tableLength = file[4] | file[5] << 8;
    ASSERT_EQ(countTableGroups(file.data() + 6, tableLength).groupCount, longest);
    ASSERT_EQ(file, referenceFile(data));
    ASSERT_EQ(compressThroughSink(data), file);
    const Decoded decoded = decompressBytes(file);
    ASSERT_EQ(decoded.status, DecompressStatus::kOk);
    ASSERT_TRUE(decoded.data == data);
    const Decoded streamed = decompressThroughSink(file);
    ASSERT_EQ(streamed.status, DecompressStatus::kOk);
    ASSERT_TRUE(streamed.data == data);
  }
}

TEST(CompressionStream, SinkReceivesTheBytesOfTheInMemoryOperation) {
  // Sizes around multiples of the 128 KiB pieces the sink receives.
  std::mt19937 random(23);
  const std::vector<std::size_t> sizes = {0, 1, 13, 4095, 131071, 131072, 131073, 262144, 400000};
  for (const std::size_t size : sizes) {
    for (const bool skewed : {false, true}) {
      SCOPED_TRACE("size " + std::to_string(size) + (skewed ? " skewed" : " flat"));
      const Bytes data = randomData(random, size, 200, skewed);
      const Bytes file = compressBytes(data);
      // Inputs from 64 KiB on are encoded a byte pair per lookup.
      ASSERT_EQ(file, referenceFile(data));
      ASSERT_EQ(compressThroughSink(data), file);
      const Decoded streamed = decompressThroughSink(file);
      ASSERT_EQ(streamed.status, DecompressStatus::kOk);
      ASSERT_TRUE(streamed.data == data);
    }
  }
}

TEST(CompressionStream, CodeBitsEndingInAnyPieceAreRefusedThroughTheSink) {
  std::mt19937 random(29);
  const Bytes data = randomData(random, 400000, 60, true);
  const Bytes file = compressBytes(data);
  const std::size_t codeStart = 6 + (file[4] | file[5] << 8);
  for (const std::size_t cut : {codeStart, codeStart + 1, codeStart + 5000, file.size() / 2, file.size() - 9,
                                file.size() - 8, file.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes truncated(file.begin(), file.begin() + static_cast<long>(cut));
    EXPECT_EQ(decompressBytes(truncated).status, DecompressStatus::kCodeBitsExhausted);
    EXPECT_EQ(decompressThroughSink(truncated).status, DecompressStatus::kCodeBitsExhausted);
  }
}

TEST(CompressionStream, EveryShortLengthRoundTripsAndLosesItsLastCodeByte) {
  // The decoder's fast loop needs 8 code bytes and 13 output bytes of room;
  // these lengths end the decoding in it, at its boundary and before it.
  std::mt19937 random(31);
  for (const bool skewed : {false, true}) {
    const Bytes text = randomData(random, 80, 40, skewed);
    for (std::size_t n = 0; n <= text.size(); ++n) {
      SCOPED_TRACE("length " + std::to_string(n) + (skewed ? " skewed" : " flat"));
      const Bytes data(text.begin(), text.begin() + static_cast<long>(n));
      const Bytes file = compressBytes(data);
      ASSERT_EQ(file, referenceFile(data));
      const Decoded decoded = decompressBytes(file);
      ASSERT_EQ(decoded.status, DecompressStatus::kOk);
      ASSERT_TRUE(decoded.data == data);
      ASSERT_TRUE(decompressThroughSink(file).data == data);
      // The last byte always holds code bits, so without it the codes end early.
      if (n > 0) {
        const Bytes cut(file.begin(), file.end() - 1);
        EXPECT_EQ(decompressBytes(cut).status, DecompressStatus::kCodeBitsExhausted);
        EXPECT_EQ(decompressThroughSink(cut).status, DecompressStatus::kCodeBitsExhausted);
      }
    }
  }
}

TEST(CompressionStream, DecompressIgnoresTrailingBytesAndDecodesAnEmptyLength) {
  Bytes file = {0x0B, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r', 0xB1, 0x53, 0x62};
  file.insert(file.end(), {'j', 'u', 'n', 'k'});
  Decoded decoded = decompressBytes(file);
  EXPECT_EQ(decoded.status, DecompressStatus::kOk);
  EXPECT_EQ(decoded.data, bytesOf("abracadabra"));

  // N = 0 with a valid table and no code bytes.
  decoded = decompressBytes({0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b'});
  EXPECT_EQ(decoded.status, DecompressStatus::kOk);
  EXPECT_TRUE(decoded.data.empty());

  // Eight one-bit codes fill exactly one byte.
  decoded = decompressBytes({0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0xA5});
  EXPECT_EQ(decoded.status, DecompressStatus::kOk);
  EXPECT_EQ(decoded.data, bytesOf("ababbaba"));
}

TEST(CompressionStream, DecompressRefusesEveryInvalidFile) {
  struct Row {
    std::string label;
    Bytes file;
    DecompressStatus status;
  };
  // 8 empty lengths, 255 values at 9 and 2 at 10: more positions than nodes.
  Bytes tooManyNodes = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  tooManyNodes.insert(tooManyNodes.end(), 8, 0x00);
  tooManyNodes.push_back(0xFF);
  for (int i = 0; i < 255; ++i) tooManyNodes.push_back(static_cast<std::uint8_t>(i));
  tooManyNodes.insert(tooManyNodes.end(), {0x02, 0x00, 0x01});
  tooManyNodes[4] = static_cast<std::uint8_t>(tooManyNodes.size() - 6);
  tooManyNodes[5] = static_cast<std::uint8_t>((tooManyNodes.size() - 6) >> 8);
  tooManyNodes.push_back(0xFF);
  const std::vector<Row> rows = {
      {"empty file", {}, DecompressStatus::kTruncatedHeader},
      {"5-byte file", {0x0B, 0x00, 0x00, 0x00, 0x08}, DecompressStatus::kTruncatedHeader},
      {"negative length",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x02, 'a', 'b', 0x80},
       DecompressStatus::kNegativeLength},
      {"table length 32768",
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02, 'a', 'b', 0x80},
       DecompressStatus::kNegativeTableLength},
      {"table length past the end", {0x0B, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 'a'}, DecompressStatus::kTruncatedTable},
      {"last group claims too many values",
       {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 'a', 0x02, 0xFF},
       DecompressStatus::kTableOverrun},
      {"empty table", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}, DecompressStatus::kIncompleteCode},
      {"one value", {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 'a', 0xFF}, DecompressStatus::kIncompleteCode},
      {"only empty lengths", {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF}, DecompressStatus::kIncompleteCode},
      {"too many nodes", tooManyNodes, DecompressStatus::kTooManyNodes},
      {"code bits end early",
       {0x0B, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r', 0xB1, 0x53},
       DecompressStatus::kCodeBitsExhausted},
      {"two codes in one byte",
       {0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x04, 'a', 'b', 'c', 'd', 0x00},
       DecompressStatus::kOk},
      {"second code beyond the end",
       {0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x04, 'a', 'b', 'c', 'd', 0x00},
       DecompressStatus::kCodeBitsExhausted},
      {"nine one-bit codes in one byte",
       {0x09, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b', 0xA5},
       DecompressStatus::kCodeBitsExhausted},
      {"largest length, three code bytes",
       {0xFF, 0xFF, 0xFF, 0x7F, 0x03, 0x00, 0x02, 'a', 'b', 1, 2, 3},
       DecompressStatus::kCodeBitsExhausted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CompressionStream stream;
    if (!row.file.empty()) stream.feed(row.file.data(), row.file.size());
    EXPECT_EQ(stream.decompress(false), row.status);
    if (row.status != DecompressStatus::kOk) {
      EXPECT_EQ(stream.outputSize(), 0u);
    }
  }
}

TEST(CompressionStream, DamagedFilesAreRefusedOrDecodedToTheirStatedLength) {
  std::mt19937 random(11);
  const Bytes data = randomData(random, 3000, 40, true);
  const Bytes file = compressBytes(data);
  for (std::size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE("truncated to " + std::to_string(length));
    const Decoded decoded = decompressBytes(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    EXPECT_NE(decoded.status, DecompressStatus::kOk);
    EXPECT_TRUE(decoded.data.empty());
  }
  for (std::size_t position = 0; position < file.size(); ++position) {
    for (const std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
      SCOPED_TRACE("byte " + std::to_string(position) + " xor " + std::to_string(mask));
      Bytes damaged = file;
      damaged[position] ^= mask;
      const Decoded decoded = decompressBytes(damaged);
      if (decoded.status == DecompressStatus::kOk) {
        const std::uint32_t n = damaged[0] | damaged[1] << 8 | damaged[2] << 16 | std::uint32_t{damaged[3]} << 24;
        EXPECT_EQ(decoded.data.size(), n);
      } else {
        EXPECT_TRUE(decoded.data.empty());
      }
    }
  }
}

// The display as the per-byte rules produce it: a countdown from step, an
// update whenever it reaches 0.
std::string referenceDisplay(std::int64_t n) {
  std::string out = "00%";
  std::int64_t step = n / 100;
  while (step * 100 < n) ++step;
  std::int64_t countdown = step;
  int percent = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (--countdown == 0) {
      countdown = step;
      out += "\b\b\b";
      ++percent;
      if (percent < 10) out += "0";
      out += std::to_string(percent);
      out += "%";
    }
  }
  if (percent >= 100) out += "\b";
  out += "\b\b\b";
  return out;
}

TEST(CompressionStream, PercentageDisplayEqualsTheByteByByteDisplay) {
  for (std::int64_t n = 0; n <= 3000; ++n) ASSERT_EQ(percentageDisplay(n), referenceDisplay(n)) << n;
  for (const std::int64_t n : {99999, 100000, 100001, 1234567, 10000000}) {
    EXPECT_EQ(percentageDisplay(n), referenceDisplay(n)) << n;
  }
}

TEST(CompressionStream, BothOperationsPrintTheDisplayWithItsEndStates) {
  struct Row {
    std::int64_t n;
    std::string lastText;  // the last percentage shown, then the closing backspaces
  };
  const std::vector<Row> rows = {
      {11, "\b\b\b11%\b\b\b"}, {250, "\b\b\b83%\b\b\b"}, {300, "\b\b\b100%\b\b\b\b"},
      {0, "00%\b\b\b"},        {101, "\b\b\b50%\b\b\b"}, {303, "\b\b\b75%\b\b\b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    std::string text;
    for (std::int64_t i = 0; i < row.n; ++i) text += "abcde"[i * i % 5];
    std::ostringstream compressed;
    CompressionStream compressor;
    compressor.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    {
      ConsoleRedirect redirect(&compressed);
      ASSERT_TRUE(compressor.compress(true));
    }
    EXPECT_EQ(compressed.str(), referenceDisplay(row.n));
    EXPECT_TRUE(compressed.str().ends_with(row.lastText)) << compressed.str();

    std::ostringstream decompressed;
    CompressionStream decompressor;
    decompressor.feed(compressor.outputData(), compressor.outputSize());
    {
      ConsoleRedirect redirect(&decompressed);
      ASSERT_EQ(decompressor.decompress(true), DecompressStatus::kOk);
    }
    EXPECT_EQ(decompressed.str(), referenceDisplay(row.n));
  }
}

TEST(CompressionStream, RefusedDecompressionPrintsNothing) {
  std::ostringstream out;
  CompressionStream stream;
  const Bytes file = {0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 'a', 'b'};
  stream.feed(file.data(), file.size());
  {
    ConsoleRedirect redirect(&out);
    EXPECT_EQ(stream.decompress(true), DecompressStatus::kCodeBitsExhausted);
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vesk
