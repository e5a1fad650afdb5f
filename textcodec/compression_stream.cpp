#include "textcodec/compression_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/console.h"
#include "common/little_endian.h"
#include "textcodec/code_model.h"

namespace vesk {
namespace {

constexpr std::size_t kInitialCapacity = 8;
// The uncompressed length is stored as a signed 32-bit value.
constexpr std::size_t kMaxUncompressedBytes = std::numeric_limits<std::int32_t>::max();
// Codes up to this length are decoded by one table lookup; longer ones look
// up their first kLookupBits bits and walk the tree from there.
constexpr int kLookupBits = 13;
// The piece size of the coders that hand their result to a sink: input bytes
// per encoded piece, output bytes per decoded piece. Small enough for the
// piece to stay in the cache between coding and writing.
constexpr std::size_t kSliceBytes = std::size_t{128} << 10;

std::unique_ptr<std::uint8_t[]> allocateBytes(std::size_t n) {
  // Uninitialised on purpose: every byte is written before it is read.
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(n, 1)]);
}

// Grows `buffer` to hold at least `needed` bytes, doubling its capacity, or to
// exactly `needed` when `exact` is set; keeps the first `length` bytes.
bool growBuffer(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t& capacity, std::size_t length, std::size_t needed,
                bool exact) {
  if (needed <= capacity) return true;
  std::size_t newCapacity = capacity;
  if (exact) {
    newCapacity = needed;
  } else {
    while (newCapacity < needed) newCapacity *= 2;
  }
  std::unique_ptr<std::uint8_t[]> grown = allocateBytes(newCapacity);
  if (!grown) return false;
  if (length != 0) std::memcpy(grown.get(), buffer.get(), length);
  buffer = std::move(grown);
  capacity = newCapacity;
  return true;
}

// Adds the occurrences of each byte value in data[0..n) to `counts`,
// counting into four tables in turn so that runs of one value do not
// serialise on a single counter.
void countSingleBytes(const std::uint8_t* data, std::size_t n, ByteCounts& counts) {
  std::vector<std::uint32_t> tables(4 * kLeafCount, 0);
  std::uint32_t* t0 = tables.data();
  std::uint32_t* t1 = t0 + kLeafCount;
  std::uint32_t* t2 = t1 + kLeafCount;
  std::uint32_t* t3 = t2 + kLeafCount;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    ++t0[word & 0xFF];
    ++t1[(word >> 8) & 0xFF];
    ++t2[(word >> 16) & 0xFF];
    ++t3[(word >> 24) & 0xFF];
    ++t0[(word >> 32) & 0xFF];
    ++t1[(word >> 40) & 0xFF];
    ++t2[(word >> 48) & 0xFF];
    ++t3[word >> 56];
  }
  for (; i < n; ++i) ++t0[data[i]];
  for (int v = 0; v < kLeafCount; ++v) counts[v] += std::uint64_t{t0[v]} + t1[v] + t2[v] + t3[v];
}

// The same by 16-bit units: half the counter updates, into two tables of
// 65536 counters, each unit then credited to both of its bytes. Faster when
// few byte values occur (as in text), because the pairs in use then fit the
// cache; slower on data where any pair is as likely as any other. False,
// with nothing counted, when the tables cannot be allocated.
bool countBytePairs(const std::uint8_t* data, std::size_t n, ByteCounts& counts) {
  constexpr std::size_t kPairs = std::size_t{1} << 16;
  const std::unique_ptr<std::uint32_t[]> tables(new (std::nothrow) std::uint32_t[2 * kPairs]());
  if (!tables) return false;
  std::uint32_t* even = tables.get();
  std::uint32_t* odd = even + kPairs;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    ++even[word & 0xFFFF];
    ++odd[(word >> 16) & 0xFFFF];
    ++even[(word >> 32) & 0xFFFF];
    ++odd[word >> 48];
  }
  for (; i < n; ++i) ++counts[data[i]];
  for (std::size_t unit = 0; unit < kPairs; ++unit) {
    const std::uint64_t occurrences = std::uint64_t{even[unit]} + odd[unit];
    counts[unit & 0xFF] += occurrences;
    counts[unit >> 8] += occurrences;
  }
  return true;
}

// Occurrences of each byte value. The first kCountSampleBytes decide how the
// rest is counted: by pairs when fewer than kFewValues values occur there.
constexpr std::size_t kCountSampleBytes = std::size_t{1} << 16;
constexpr int kFewValues = 128;

ByteCounts countBytes(const std::uint8_t* data, std::size_t n) {
  ByteCounts counts{};
  const std::size_t sample = std::min(n, kCountSampleBytes);
  countSingleBytes(data, sample, counts);
  const auto distinct = std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; });
  const bool byPairs = n - sample >= kCountSampleBytes && distinct < kFewValues;
  if (!byPairs || !countBytePairs(data + sample, n - sample, counts)) {
    countSingleBytes(data + sample, n - sample, counts);
  }
  return counts;
}

// Stores the 64 bits of `value` at dst[0..8), most significant byte first.
inline void storeBigEndian64(std::uint8_t* dst, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

inline std::uint64_t loadBigEndian64(const std::uint8_t* src) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | src[i];
  return value;
}

struct EncodeEntry {
  std::uint32_t code;
  std::uint32_t length;
};

// The bytes written past the end of the code bits by encodeBytes: its 8-byte
// stores may reach up to 7 bytes beyond the last byte it counts.
constexpr std::size_t kEncodeSlackBytes = 8;

// The code bits not yet written whole, right-aligned in a 64-bit word, and
// where the next whole byte goes.
struct BitSink {
  std::uint64_t pending = 0;
  unsigned pendingBits = 0;  // 0..7 between groups
  std::uint8_t* out;
};

// Appends a group of `groupBits` (1..57) code bits to the pending bits and
// writes every whole byte with one 8-byte store: the pending bits are moved to
// the top of the word and written in full, but `out` advances only by the
// whole bytes, so the partly filled byte and the bytes after it are written
// again by the next store. At most 7 bits stay pending, so the group and
// those bits always fit the 64-bit word.
inline void emitGroup(std::uint64_t group, unsigned groupBits, std::uint64_t& pending, unsigned& pendingBits,
                      std::uint8_t*& out) {
  pending = (pending << groupBits) | group;
  pendingBits += groupBits;
  // Every group has at least one bit, so 1 <= pendingBits <= 64.
  storeBigEndian64(out, pending << (64 - pendingBits));
  out += pendingBits >> 3;
  pendingBits &= 7;
}

// Encodes data[i..) in groups of kGroup codes while a whole group remains and
// returns the index of the first byte not encoded. The codes of a group are
// joined in a register of their own, independent of the sink, so that only one
// shift-and-or per group waits on the previous group. Requires
// kGroup * longestCode <= 57 (see emitGroup).
template <int kGroup>
std::size_t encodeGroups(const std::uint8_t* data, std::size_t i, std::size_t n, const EncodeEntry* codes,
                         BitSink& sink) {
  std::uint64_t pending = sink.pending;
  unsigned pendingBits = sink.pendingBits;
  std::uint8_t* out = sink.out;
  for (; n - i >= kGroup; i += kGroup) {
    std::uint64_t group = 0;
    unsigned groupBits = 0;
    for (int k = 0; k < kGroup; ++k) {
      const EncodeEntry entry = codes[data[i + k]];
      group = (group << entry.length) | entry.code;
      groupBits += entry.length;
    }
    emitGroup(group, groupBits, pending, pendingBits, out);
  }
  sink.pending = pending;
  sink.pendingBits = pendingBits;
  sink.out = out;
  return i;
}

// Below this input size the pair table costs more to build than it saves.
constexpr std::size_t kPairTableMinBytes = std::size_t{1} << 16;
// Two pairs of codes of at most this length fit a group of 56 bits.
constexpr int kPairTableLongestCode = 14;

// The codes of the byte values and, where they pay off, of all byte pairs.
struct CodeBook {
  EncodeEntry codes[kLeafCount];
  int longestCode = 0;
  // Null, or one entry per byte pair (first | second << 8): the two codes
  // joined, the first code in the high bits.
  std::unique_ptr<EncodeEntry[]> pairs;

  // `expectedBytes` is the number of bytes the book will encode. Without the
  // memory for the pair table the book simply has none.
  CodeBook(const CodeTree& tree, int longest, std::size_t expectedBytes) : longestCode(longest) {
    for (int v = 0; v < kLeafCount; ++v) codes[v] = {tree[v].code, static_cast<std::uint32_t>(tree[v].length)};
    if (longest > kPairTableLongestCode || expectedBytes < kPairTableMinBytes) return;
    pairs.reset(new (std::nothrow) EncodeEntry[std::size_t{kLeafCount} * kLeafCount]);
    if (!pairs) return;
    for (int first = 0; first < kLeafCount; ++first) {
      for (int second = 0; second < kLeafCount; ++second) {
        pairs[static_cast<std::size_t>(first | second << 8)] = {
            (codes[first].code << codes[second].length) | codes[second].code,
            codes[first].length + codes[second].length};
      }
    }
  }
};

// As encodeGroups<4>, but each group joins two byte-pair codes instead of
// four byte codes: the same bits with half the lookups. Requires codes of at
// most kPairTableLongestCode bits.
std::size_t encodePairGroups(const std::uint8_t* data, std::size_t i, std::size_t n, const EncodeEntry* pairs,
                             BitSink& sink) {
  static_assert(4 * kPairTableLongestCode <= 57);
  std::uint64_t pending = sink.pending;
  unsigned pendingBits = sink.pendingBits;
  std::uint8_t* out = sink.out;
  for (; n - i >= 4; i += 4) {
    const EncodeEntry first = pairs[data[i] | data[i + 1] << 8];
    const EncodeEntry second = pairs[data[i + 2] | data[i + 3] << 8];
    const std::uint64_t group = (std::uint64_t{first.code} << second.length) | second.code;
    emitGroup(group, first.length + second.length, pending, pendingBits, out);
  }
  sink.pending = pending;
  sink.pendingBits = pendingBits;
  sink.out = out;
  return i;
}

// Writes the codes of data[0..n) through `sink`, most significant bit first,
// and leaves the last 0 to 7 bits pending in it. `sink.out` must have
// kEncodeSlackBytes bytes of room past the last whole byte. Codes are 1 to 32
// bits long; the group size is the largest that keeps a group within 57 bits.
void encodeBytes(const std::uint8_t* data, std::size_t n, const CodeBook& book, BitSink& sink) {
  std::size_t i = 0;
  if (book.pairs) {
    i = encodePairGroups(data, i, n, book.pairs.get(), sink);
  } else if (book.longestCode <= 14) {
    i = encodeGroups<4>(data, i, n, book.codes, sink);
  } else if (book.longestCode <= 19) {
    i = encodeGroups<3>(data, i, n, book.codes, sink);
  } else if (book.longestCode <= 28) {
    i = encodeGroups<2>(data, i, n, book.codes, sink);
  }
  encodeGroups<1>(data, i, n, book.codes, sink);
}

// Writes the pending bits, if any, as one byte padded with 0 bits.
void finishBits(BitSink& sink) {
  if (sink.pendingBits > 0) {
    *sink.out++ = static_cast<std::uint8_t>(sink.pending << (8 - sink.pendingBits));
    sink.pendingBits = 0;
  }
}

// One entry per kLookupBits-bit window of the code bits. Bits 0..5 hold the
// number of bits the entry consumes, bits 6..7 the number of symbols it
// yields. Short codes: 1 to 3 symbols whose codes all fit the window, in
// bits 8..31, the first in bits 8..15. A code longer than kLookupBits has
// symbol count 0 and, in bits 8..23, the internal node reached after the
// window. The bit count sits at the bottom so that consuming it takes a
// single shift by the entry (a shift uses only the low 6 bits of its count).
constexpr std::uint32_t kBitCountMask = 0x3F;
constexpr std::uint32_t kSymbolCountShift = 6;
constexpr std::uint32_t kSymbolsShift = 8;
constexpr int kMaxSymbolsPerEntry = 3;

inline int symbolCountOf(std::uint32_t entry) { return static_cast<int>((entry >> kSymbolCountShift) & 3); }
inline int bitCountOf(std::uint32_t entry) { return static_cast<int>(entry & kBitCountMask); }
inline std::uint32_t symbolsOf(std::uint32_t entry) { return entry >> kSymbolsShift; }

struct DecodeTables {
  std::vector<std::uint32_t> single;    // one symbol per entry
  std::vector<std::uint32_t> multiple;  // as many symbols as fit, up to three
};

DecodeTables buildDecodeTables(const CodeTree& tree) {
  constexpr std::uint32_t kWindows = std::uint32_t{1} << kLookupBits;
  // First the table of single codes, filled by walking the tree.
  std::vector<std::uint32_t> single(kWindows, 0);
  struct Position {
    int node;
    std::uint32_t code;
    int depth;
  };
  std::vector<Position> stack = {{kRootNode, 0, 0}};
  while (!stack.empty()) {
    const Position at = stack.back();
    stack.pop_back();
    const CodeNode& node = tree[at.node];
    if (node.isLeaf()) {
      const int shift = kLookupBits - at.depth;
      const std::uint32_t entry = (std::uint32_t{node.symbol} << kSymbolsShift) |
                                  (std::uint32_t{1} << kSymbolCountShift) | static_cast<std::uint32_t>(at.depth);
      std::fill(single.begin() + (at.code << shift), single.begin() + ((at.code + 1) << shift), entry);
    } else if (at.depth == kLookupBits) {
      single[at.code] = static_cast<std::uint32_t>(at.node) << kSymbolsShift;
    } else {
      stack.push_back({node.child1, (at.code << 1) | 1, at.depth + 1});
      stack.push_back({node.child2, at.code << 1, at.depth + 1});
    }
  }
  // Then follow each short code with the next ones while they fit the window.
  std::vector<std::uint32_t> multiple(single);
  for (std::uint32_t window = 0; window < kWindows; ++window) {
    std::uint32_t entry = single[window];
    if (symbolCountOf(entry) == 0) continue;
    int bits = bitCountOf(entry);
    for (int count = 1; count < kMaxSymbolsPerEntry; ++count) {
      const std::uint32_t next = single[(window << bits) & (kWindows - 1)];
      const int nextBits = bitCountOf(next);
      if (symbolCountOf(next) == 0 || bits + nextBits > kLookupBits) break;
      bits += nextBits;
      entry = (entry & ~std::uint32_t{0xFF}) | ((symbolsOf(next) & 0xFF) << (kSymbolsShift + 8 * count)) |
              (static_cast<std::uint32_t>(count + 1) << kSymbolCountShift) | static_cast<std::uint32_t>(bits);
    }
    multiple[window] = entry;
  }
  return {std::move(single), std::move(multiple)};
}

// Reads the code bits of [data, end) most significant first. Past the end it
// supplies 0 bits and counts them, so that decoding never reads outside the
// buffer and exhaustion is detected afterwards.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, const std::uint8_t* end) : start_(data), next_(data), end_(end) {}

  // True when at least 8 unread bytes remain, so refillFast may be used.
  bool hasFastRoom() const { return end_ - next_ >= 8; }
  // Tops the accumulator up to at least 56 bits from 8 bytes in the buffer.
  void refillFast() {
    bits_ |= loadBigEndian64(next_) >> count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // Tops the accumulator up to at least 57 bits, byte by byte.
  void refill() {
    while (count_ <= 56) {
      if (next_ < end_)
        bits_ |= static_cast<std::uint64_t>(*next_++) << (56 - count_);
      else
        ++missingBytes_;
      count_ += 8;
    }
  }
  std::uint64_t peek() const { return bits_; }
  int available() const { return count_; }
  void consume(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  // True when more bits were consumed than the buffer holds.
  bool exhausted() const {
    const std::int64_t delivered = 8 * ((next_ - start_) + missingBytes_);
    return delivered - count_ > 8 * (end_ - start_);
  }

 private:
  const std::uint8_t* start_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t bits_ = 0;  // unread bits, left-aligned
  int count_ = 0;           // how many of them are valid
  std::int64_t missingBytes_ = 0;
};

// Finishes a code longer than kLookupBits: skips the looked-up bits and walks
// the tree bit by bit from the node the table entry names.
std::uint8_t decodeLongCode(const CodeTree& tree, std::uint32_t entry, BitReader& reader) {
  reader.consume(kLookupBits);
  int node = static_cast<int>(symbolsOf(entry) & 0xFFFF);
  while (!tree[node].isLeaf()) {
    if (reader.available() == 0) reader.refill();
    const bool one = (reader.peek() >> 63) != 0;
    reader.consume(1);
    node = one ? tree[node].child1 : tree[node].child2;
  }
  return tree[node].symbol;
}

// Writes the three symbol bytes of a table entry, and one byte more, to
// out[0..4): one 4-byte store where the byte order allows it.
inline void storeSymbols(std::uint8_t* out, std::uint32_t symbols) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &symbols, 4);
  } else {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(symbols >> (8 * i));
  }
}

constexpr int kWindowShift = 64 - kLookupBits;
// With at least 56 bits at hand, four windows of kLookupBits bits need no
// further refill; they yield at most 12 bytes, and the last store of four
// bytes begins at most 9 bytes in.
static_assert(4 * kLookupBits <= 56);
constexpr std::ptrdiff_t kFastRoomBytes = 4 * kMaxSymbolsPerEntry + 1;

// Decodes codes of up to kLookupBits bits into [out, outEnd), four table
// lookups per refill, while at least 8 code bytes and kFastRoomBytes output
// bytes remain. Returns where it stopped: at the end of that room, or before
// a longer code. The bits all come from the buffer, so exhaustion cannot
// occur here. Works on a copy of the reader so that its state stays in
// registers.
std::uint8_t* decodeShortCodes(const std::uint32_t* lookup, BitReader& reader, std::uint8_t* out,
                               const std::uint8_t* outEnd) {
  BitReader local = reader;
  while (outEnd - out >= kFastRoomBytes && local.hasFastRoom()) {
    local.refillFast();
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t entry = lookup[local.peek() >> kWindowShift];
      const int symbols = symbolCountOf(entry);
      if (symbols == 0) {
        reader = local;
        return out;
      }
      storeSymbols(out, symbolsOf(entry));
      out += symbols;
      local.consume(bitCountOf(entry));
    }
  }
  reader = local;
  return out;
}

// Decodes the next `n` bytes into `out`; false when the code bits run out
// first. May be called again with the same reader for the bytes that follow.
bool decodeBytes(const CodeTree& tree, const DecodeTables& tables, BitReader& reader, std::uint8_t* out,
                 std::size_t n) {
  const std::uint32_t* lookup = tables.multiple.data();
  std::uint8_t* const outEnd = out + n;
  for (;;) {
    out = decodeShortCodes(lookup, reader, out, outEnd);
    if (outEnd - out < kFastRoomBytes || !reader.hasFastRoom()) break;
    // Stopped before a code longer than the window.
    reader.refillFast();
    *out++ = decodeLongCode(tree, lookup[reader.peek() >> kWindowShift], reader);
  }
  // The rest one code at a time, checking that the code bits last.
  while (out < outEnd) {
    if (reader.available() < kLookupBits) reader.refill();
    const std::uint32_t entry = tables.single[reader.peek() >> kWindowShift];
    if (symbolCountOf(entry) == 0) {
      *out++ = decodeLongCode(tree, entry, reader);
    } else {
      *out++ = static_cast<std::uint8_t>(symbolsOf(entry));
      reader.consume(bitCountOf(entry));
    }
    if (reader.exhausted()) return false;
  }
  return !reader.exhausted();
}

DecompressStatus statusOf(TreeStatus status) {
  switch (status) {
    case TreeStatus::kComplete:
      return DecompressStatus::kOk;
    case TreeStatus::kIncomplete:
      return DecompressStatus::kIncompleteCode;
    case TreeStatus::kTooManyNodes:
      return DecompressStatus::kTooManyNodes;
  }
  return DecompressStatus::kIncompleteCode;
}

}  // namespace

std::string percentageDisplay(std::int64_t n) {
  std::string display = "00%";
  std::int64_t step = n / 100;
  while (step * 100 < n) ++step;
  // An update after every step-th byte: the percentage shown is the number of
  // bytes done divided by step, which never exceeds 100.
  const std::int64_t updates = step > 0 ? n / step : 0;
  for (std::int64_t percent = 1; percent <= updates; ++percent) {
    display += "\b\b\b";
    if (percent < 10) display += '0';
    display += std::to_string(percent);
    display += '%';
  }
  if (updates >= 100) display += '\b';
  display += "\b\b\b";
  return display;
}

CompressionStream::CompressionStream()
    : inputCapacity_(kInitialCapacity),
      outputCapacity_(kInitialCapacity),
      input_(allocateBytes(kInitialCapacity)),
      output_(allocateBytes(kInitialCapacity)) {
  if (!input_) inputCapacity_ = 0;
  if (!output_) outputCapacity_ = 0;
}

bool CompressionStream::reserveInput(std::size_t n) {
  return growBuffer(input_, inputCapacity_, inputLength_, n, /*exact=*/true);
}

std::size_t CompressionStream::feed(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return 0;
  if (inputCapacity_ == 0 || !growBuffer(input_, inputCapacity_, inputLength_, inputLength_ + n, false)) {
    return 0;
  }
  std::memcpy(input_.get() + inputLength_, bytes, n);
  inputLength_ += n;
  return n;
}

std::uint8_t* CompressionStream::feedSpace(std::size_t n) {
  if (inputCapacity_ == 0 || !growBuffer(input_, inputCapacity_, inputLength_, inputLength_ + n, false)) {
    return nullptr;
  }
  std::uint8_t* space = input_.get() + inputLength_;
  inputLength_ += n;
  return space;
}

bool CompressionStream::growOutput(std::size_t needed) {
  if (outputCapacity_ == 0) return false;
  return growBuffer(output_, outputCapacity_, outputLength_, needed, false);
}

std::size_t CompressionStream::appendOutput(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return 0;
  if (!growOutput(outputLength_ + n)) return 0;
  std::memcpy(output_.get() + outputLength_, bytes, n);
  outputLength_ += n;
  return n;
}

bool CompressionStream::appendOutputByte(std::uint8_t byte) {
  if (!growOutput(outputLength_ + 1)) return false;
  output_[outputLength_++] = byte;
  return true;
}

void CompressionStream::writeBits(std::uint32_t code, int n) {
  if (n <= 0) return;
  const std::uint64_t bits = n >= 32 ? code : code & ((std::uint32_t{1} << n) - 1);
  writeBitBuffer_ = (writeBitBuffer_ << n) | bits;
  writeBitCount_ += n;
  // Emit full bytes but keep the last 1 to 8 bits pending.
  while (writeBitCount_ > 8) {
    writeBitCount_ -= 8;
    appendOutputByte(static_cast<std::uint8_t>(writeBitBuffer_ >> writeBitCount_));
  }
  writeBitBuffer_ &= (std::uint64_t{1} << writeBitCount_) - 1;
}

void CompressionStream::flushBits() {
  if (writeBitCount_ == 0) return;
  appendOutputByte(static_cast<std::uint8_t>(writeBitBuffer_ << (8 - writeBitCount_)));
  writeBitBuffer_ = 0;
  writeBitCount_ = 0;
}

bool CompressionStream::compress(bool showProgress) { return compressTo(nullptr, showProgress); }

bool CompressionStream::compress(bool showProgress, const OutputSink& sink) { return compressTo(&sink, showProgress); }

DecompressStatus CompressionStream::decompress(bool showProgress) { return decompressTo(nullptr, showProgress); }

DecompressStatus CompressionStream::decompress(bool showProgress, const OutputSink& sink) {
  return decompressTo(&sink, showProgress);
}

bool CompressionStream::compressTo(const OutputSink* sink, bool showProgress) {
  const std::size_t n = inputLength_;
  if (n > kMaxUncompressedBytes) return false;
  const std::uint8_t* data = input_.get();

  const ByteCounts counts = countBytes(data, n);
  const CodeLengths lengths = computeCodeLengths(counts);
  const std::vector<std::uint8_t> table = buildLengthTable(lengths);
  const int tableLength = static_cast<int>(table.size());

  std::uint64_t totalBits = 0;
  for (int v = 0; v < kLeafCount; ++v) totalBits += counts[v] * static_cast<std::uint64_t>(lengths[v]);
  averageBitsPerByte_ =
      n == 0 ? 0.0f : static_cast<float>(static_cast<long double>(totalBits) / static_cast<long double>(n));

  std::uint8_t header[kCompressedHeaderBytes];
  encodeFixed32(header, static_cast<std::uint32_t>(n));
  encodeFixed16(header + kUncompressedLengthBytes, static_cast<std::uint16_t>(tableLength));

  // The codes come from the canonical tree rebuilt from the table, exactly as
  // the decoder will see them.
  LengthLists lists(table.data(), tableLength, countTableGroups(table.data(), tableLength).groupCount);
  CodeTree tree;
  buildCanonicalTree(lists, tree);
  assignCodes(tree);
  const int longestCode = *std::max_element(lengths.begin(), lengths.end());
  const CodeBook book(tree, longestCode, n);

  if (sink == nullptr) {
    // The size of the result is known in advance: allocate it once.
    const std::size_t total = kCompressedHeaderBytes + table.size() + (totalBits + 7) / 8;
    if (!growBuffer(output_, outputCapacity_, outputLength_, outputLength_ + total + kEncodeSlackBytes,
                    /*exact=*/true)) {
      return false;
    }
    appendOutput(header, sizeof header);
    appendOutput(table.data(), table.size());
    std::uint8_t* const begin = output_.get() + outputLength_;
    BitSink bits{0, 0, begin};
    encodeBytes(data, n, book, bits);
    finishBits(bits);
    outputLength_ += static_cast<std::size_t>(bits.out - begin);
  } else {
    // Each slice of the input yields at most longestCode bits per byte, plus
    // the byte of pending bits and the store slack.
    const std::size_t pieceBytes = kSliceBytes * static_cast<std::size_t>(longestCode) / 8 + 1 + kEncodeSlackBytes;
    const std::unique_ptr<std::uint8_t[]> piece = allocateBytes(pieceBytes);
    if (!piece) return false;
    (*sink)(header, sizeof header);
    (*sink)(table.data(), table.size());
    BitSink bits{0, 0, piece.get()};
    for (std::size_t done = 0; done < n; done += std::min(n - done, kSliceBytes)) {
      bits.out = piece.get();
      encodeBytes(data + done, std::min(n - done, kSliceBytes), book, bits);
      if (done + kSliceBytes >= n) finishBits(bits);
      (*sink)(piece.get(), static_cast<std::size_t>(bits.out - piece.get()));
    }
  }

  if (showProgress) console().text(percentageDisplay(static_cast<std::int64_t>(n)));
  return true;
}

DecompressStatus CompressionStream::decompressTo(const OutputSink* sink, bool showProgress) {
  const std::uint8_t* const data = input_.get();
  const std::size_t size = inputLength_;
  if (size < static_cast<std::size_t>(kCompressedHeaderBytes)) return DecompressStatus::kTruncatedHeader;
  const auto n = static_cast<std::int32_t>(decodeFixed32(data));
  if (n < 0) return DecompressStatus::kNegativeLength;
  const auto tableLength = static_cast<std::int16_t>(decodeFixed16(data + kUncompressedLengthBytes));
  if (tableLength < 0) return DecompressStatus::kNegativeTableLength;
  if (size - kCompressedHeaderBytes < static_cast<std::size_t>(tableLength)) {
    return DecompressStatus::kTruncatedTable;
  }
  const std::uint8_t* const table = data + kCompressedHeaderBytes;
  const TableGroups groups = countTableGroups(table, tableLength);
  if (groups.overrun) return DecompressStatus::kTableOverrun;

  LengthLists lists(table, tableLength, groups.groupCount);
  CodeTree tree;
  const DecompressStatus treeStatus = statusOf(buildCanonicalTree(lists, tree));
  if (treeStatus != DecompressStatus::kOk) return treeStatus;

  // Every code is at least one bit long, so k code bytes hold at most 8k
  // codes: refuse a larger length before allocating for it.
  const std::uint8_t* const codeBits = table + tableLength;
  const std::size_t codeBytes = size - kCompressedHeaderBytes - static_cast<std::size_t>(tableLength);
  const auto count = static_cast<std::size_t>(n);
  if (count / 8 > codeBytes || (count / 8 == codeBytes && count % 8 != 0)) {
    return DecompressStatus::kCodeBitsExhausted;
  }
  const DecodeTables tables = buildDecodeTables(tree);
  BitReader reader(codeBits, codeBits + codeBytes);
  if (sink == nullptr) {
    if (!growBuffer(output_, outputCapacity_, outputLength_, outputLength_ + count, /*exact=*/true)) {
      return DecompressStatus::kNoMemory;
    }
    if (!decodeBytes(tree, tables, reader, output_.get() + outputLength_, count)) {
      return DecompressStatus::kCodeBitsExhausted;
    }
    outputLength_ += count;
  } else {
    const std::unique_ptr<std::uint8_t[]> piece = allocateBytes(std::min(count, kSliceBytes));
    if (!piece) return DecompressStatus::kNoMemory;
    for (std::size_t done = 0; done < count; done += std::min(count - done, kSliceBytes)) {
      const std::size_t length = std::min(count - done, kSliceBytes);
      if (!decodeBytes(tree, tables, reader, piece.get(), length)) return DecompressStatus::kCodeBitsExhausted;
      (*sink)(piece.get(), length);
    }
  }
  if (showProgress) console().text(percentageDisplay(n));
  return DecompressStatus::kOk;
}

}  // namespace vesk
