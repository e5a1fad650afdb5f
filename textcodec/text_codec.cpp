#include "textcodec/text_codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/little_endian.h"
#include "textcodec/code_model.h"
#include "textcodec/compression_stream.h"

namespace vesk {
namespace {

// The uncompressed length is stored as a signed 32-bit value.
constexpr std::int64_t kMaxUncompressedBytes = std::numeric_limits<std::int32_t>::max();
// Codes up to this length are decoded by one table lookup; longer ones look
// up their first kLookupBits bits and walk the tree from there. 14 bits hold
// about three codes of English text per lookup, and four lookups use up
// exactly the 56 bits of one load; the table (64 KiB) outgrows the first
// level cache, but on text the lookups saved more than pay for that.
constexpr int kLookupBits = 14;
// What the buffers of one operation may take together (the rest of the
// 32 MiB a run may use is left to the block counts, the tables and the
// program itself). Fewer threads work at once when their buffers would not fit.
constexpr std::size_t kBufferBudgetBytes = std::size_t{16} << 20;
constexpr std::size_t kDefaultBlockBytes = std::size_t{512} << 10;
// Input bytes per round of work: every round ends with all threads done, so
// rounds are long enough that starting and joining threads costs little,
// even where other processes keep the cores busy.
constexpr std::size_t kRoundBytes = std::size_t{8} << 20;
constexpr std::size_t kDefaultSegmentBytes = std::size_t{1} << 20;
// The code bytes of a thread in one window are decoded as this many
// segments, all of them in one loop.
constexpr std::size_t kSegmentsPerThread = 4;
constexpr int kInterleavedSegments = 4;
static_assert(kSegmentsPerThread % kInterleavedSegments == 0);
// At most this many blocks, so that their counts stay within a few MiB.
constexpr std::size_t kMaxBlocks = 4096;

// Blocks per round on `threads` threads: on one thread there is no thread to
// start or join, so a round is one pair of blocks, whose bytes stay in the
// cache from the reading to the coding; on more, at least two blocks per
// thread and at least kRoundBytes.
int roundBlocks(int threads, std::size_t blockBytes) {
  if (threads == 1) return 2;
  return std::max(2 * threads, static_cast<int>(kRoundBytes / blockBytes));
}

// Adds the occurrences of each byte value in data[0..n) to `counts`,
// counting into four tables in turn so that runs of one value do not
// serialise on a single counter.
void countSingleBytes(const std::uint8_t* data, std::size_t n, ByteCounts& counts) {
  std::array<std::uint32_t, 4 * kLeafCount> tables{};
  std::uint32_t* t0 = tables.data();
  std::uint32_t* t1 = t0 + kLeafCount;
  std::uint32_t* t2 = t1 + kLeafCount;
  std::uint32_t* t3 = t2 + kLeafCount;
  // Each byte is its own index, loaded straight from memory.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    ++t0[data[i]];
    ++t1[data[i + 1]];
    ++t2[data[i + 2]];
    ++t3[data[i + 3]];
    ++t0[data[i + 4]];
    ++t1[data[i + 5]];
    ++t2[data[i + 6]];
    ++t3[data[i + 7]];
  }
  for (; i < n; ++i) ++t0[data[i]];
  for (int v = 0; v < kLeafCount; ++v) counts[v] += std::uint64_t{t0[v]} + t1[v] + t2[v] + t3[v];
}

// The same by 16-bit units: half the counter updates, into one table of
// 65536 counters (`scratch`, all zero on entry and left zero), each unit then
// credited to both of its bytes. One table, not one per position, so that
// folding it into the byte counts after each block reads half as much. Faster when few byte values occur (as in
// text), because the pairs in use then fit the cache; slower on data where
// any pair is as likely as any other.
constexpr std::size_t kPairs = std::size_t{1} << 16;

void countBytePairs(const std::uint8_t* data, std::size_t n, std::uint32_t* pairs, ByteCounts& counts) {
  // Each unit is loaded by itself: an index straight from memory, with no
  // shift or mask to take it out of a wider word. Which of its bytes lands
  // in the high half does not matter, since both are credited the same.
  const auto unitAt = [data](std::size_t at) {
    std::uint16_t unit;
    std::memcpy(&unit, data + at, 2);
    return unit;
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    ++pairs[unitAt(i)];
    ++pairs[unitAt(i + 2)];
    ++pairs[unitAt(i + 4)];
    ++pairs[unitAt(i + 6)];
    ++pairs[unitAt(i + 8)];
    ++pairs[unitAt(i + 10)];
    ++pairs[unitAt(i + 12)];
    ++pairs[unitAt(i + 14)];
  }
  for (; i < n; ++i) ++counts[data[i]];
  // Unit (high << 8 | low) counts for both bytes: the sum of a row of the
  // table is what its high byte gets, the sum of a column what its low byte
  // gets. Plain sums over whole rows, which the compiler turns into vector
  // code, rather than a test of each counter. A block holds fewer than 2^32
  // units, so the 32-bit sums cannot overflow.
  std::array<std::uint32_t, kLeafCount> columns{};
  for (int high = 0; high < kLeafCount; ++high) {
    std::uint32_t* row = pairs + static_cast<std::size_t>(high) * kLeafCount;
    std::uint32_t rowSum = 0;
    for (int low = 0; low < kLeafCount; ++low) {
      rowSum += row[low];
      columns[static_cast<std::size_t>(low)] += row[low];
      row[low] = 0;
    }
    counts[static_cast<std::size_t>(high)] += rowSum;
  }
  for (int low = 0; low < kLeafCount; ++low)
    counts[static_cast<std::size_t>(low)] += columns[static_cast<std::size_t>(low)];
}

// Occurrences of each byte value. The first kCountSampleBytes decide how the
// rest is counted: by pairs when fewer than kFewValues values occur there
// and at least kPairCountMinBytes remain, enough to repay the folding of the
// pair table. The sample is counted byte by byte, the slower way for text,
// so it is kept short.
constexpr std::size_t kCountSampleBytes = std::size_t{4} << 10;
constexpr int kFewValues = 128;
constexpr std::size_t kPairCountMinBytes = std::size_t{64} << 10;

// Counts the bytes of one block; keeps its pair table from block to block.
// Without the memory for them it counts byte by byte.
class BlockCounter {
 public:
  ByteCounts count(const std::uint8_t* data, std::size_t n) {
    ByteCounts counts{};
    const std::size_t sample = std::min(n, kCountSampleBytes);
    countSingleBytes(data, sample, counts);
    const auto distinct = std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; });
    const bool byPairs = n - sample >= kPairCountMinBytes && distinct < kFewValues;
    if (byPairs && !scratch_) scratch_.reset(new (std::nothrow) std::uint32_t[kPairs]());
    if (byPairs && scratch_) {
      countBytePairs(data + sample, n - sample, scratch_.get(), counts);
    } else {
      countSingleBytes(data + sample, n - sample, counts);
    }
    return counts;
  }

 private:
  std::unique_ptr<std::uint32_t[]> scratch_;
};

// Stores the 64 bits of `value` at dst[0..8), most significant byte first.
inline void storeBigEndian64(std::uint8_t* dst, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) dst[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

inline std::uint64_t loadBigEndian64(const std::uint8_t* src) {
#if defined(__GNUC__)
  // One load and one byte swap, whatever the surrounding code.
  std::uint64_t value;
  std::memcpy(&value, src, 8);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
#else
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | src[i];
  return value;
#endif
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
// A pair table entry holds the two codes joined (the first in the high
// bits) at the top of the 64-bit word, and their total length in the low
// kPairLengthBits bits, which two codes of kPairTableLongestCode bits leave
// free.
constexpr int kPairLengthBits = 6;
constexpr std::uint64_t kPairLengthMask = (std::uint64_t{1} << kPairLengthBits) - 1;
static_assert(2 * kPairTableLongestCode + kPairLengthBits <= 64);

// The codes of the byte values and, where they pay off, of all byte pairs.
struct CodeBook {
  EncodeEntry codes[kLeafCount];
  int longestCode = 0;
  // Null, or one entry per byte pair (first | second << 8).
  std::unique_ptr<std::uint64_t[]> pairs;

  // `expectedBytes` is the number of bytes the book will encode. Without the
  // memory for the pair table the book simply has none.
  CodeBook(const CodeTree& tree, int longest, std::size_t expectedBytes) : longestCode(longest) {
    for (int v = 0; v < kLeafCount; ++v) codes[v] = {tree[v].code, static_cast<std::uint32_t>(tree[v].length)};
    if (longest > kPairTableLongestCode || expectedBytes < kPairTableMinBytes) return;
    // A value that was not counted has no code (length 0): a pair of two such
    // values is the zero entry, which the cleared table already holds, so
    // only the pairs with a counted value are worked out.
    pairs.reset(new (std::nothrow) std::uint64_t[std::size_t{kLeafCount} * kLeafCount]());
    if (!pairs) return;
    std::vector<int> counted;
    for (int v = 0; v < kLeafCount; ++v) {
      if (codes[v].length > 0) counted.push_back(v);
    }
    for (int second = 0; second < kLeafCount; ++second) {
      if (codes[second].length > 0) {
        for (int first = 0; first < kLeafCount; ++first) setPair(first, second);
      } else {
        for (const int first : counted) setPair(first, second);
      }
    }
  }

 private:
  void setPair(int first, int second) {
    const std::uint32_t length = codes[first].length + codes[second].length;
    const std::uint64_t code = (std::uint64_t{codes[first].code} << codes[second].length) | codes[second].code;
    pairs[static_cast<std::size_t>(first | second << 8)] = (code << (64 - length)) | length;
  }
};

// Byte pairs per group of the pair table: as many as fit 56 bits whatever
// the pairs, so that short codes take fewer, longer groups.
int pairsPerGroup(int longestCode) {
  if (8 * longestCode <= 56) return 4;
  if (6 * longestCode <= 56) return 3;
  return 2;
}

// The 16-bit unit at src[0..2), its first byte in the low bits: the index of
// a byte pair in the pair table.
inline std::uint16_t loadPairIndex(const std::uint8_t* src) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t value;
    std::memcpy(&value, src, 2);
    return value;
  } else {
    return static_cast<std::uint16_t>(src[0] | src[1] << 8);
  }
}

// The codes of the 2 * kPairs bytes at data[0..2 * kPairs) joined at the top
// of a word (the rest 0), and their number of bits, at most 56 by the choice
// of kPairs. Each entry is shifted down by the lengths before it: the sum of
// the entries so far holds that total in its low bits, since the lengths add
// up to less than 64. The length bits shifted down with the entries stay
// below bit 6, and are cleared at the end; the codes end above bit 7.
template <int kPairs>
inline std::uint64_t pairGroup(const std::uint8_t* data, const std::uint64_t* pairs, unsigned& bits) {
  static_assert(kPairs >= 2 && kPairs <= 4);
  std::uint64_t group = 0;
  std::uint64_t lengths = 0;
  for (int k = 0; k < kPairs; ++k) {
    const std::uint64_t entry = pairs[loadPairIndex(data + 2 * k)];
    group |= entry >> (lengths & kPairLengthMask);
    lengths += entry;
  }
  bits = static_cast<unsigned>(lengths & kPairLengthMask);
  return group & ~kPairLengthMask;
}

// Code bits at the top of a word: the form the pair loops keep the pending
// bits in, so that a group joins them with one shift and the word is written
// as it stands.
struct TopBits {
  std::uint64_t bits;
  unsigned count;  // 0..7 between groups

  explicit TopBits(const BitSink& sink)
      : bits(sink.pendingBits == 0 ? 0 : sink.pending << (64 - sink.pendingBits)), count(sink.pendingBits) {}
  void storeTo(BitSink& sink, std::uint8_t* out) const {
    sink.pending = count == 0 ? 0 : bits >> (64 - count);
    sink.pendingBits = count;
    sink.out = out;
  }
  // Appends a group of at most 56 bits at the top of `group` (the rest 0)
  // and writes the whole bytes at `out` with one 8-byte store, as emitGroup.
  void emit(std::uint64_t group, unsigned groupBits, std::uint8_t*& out) {
    bits |= group >> count;
    count += groupBits;
    storeBigEndian64(out, bits);
    out += count >> 3;
    bits <<= count & ~7u;
    count &= 7;
  }
};

// As encodeGroups, but each group joins kPairs byte-pair codes: the same
// bits with half the lookups. Requires codes of at most 56 / (2 * kPairs)
// bits.
template <int kPairs>
std::size_t encodePairGroups(const std::uint8_t* data, std::size_t i, std::size_t n, const std::uint64_t* pairs,
                             BitSink& sink) {
  TopBits pending(sink);
  std::uint8_t* out = sink.out;
  for (; n - i >= 2 * kPairs; i += 2 * kPairs) {
    unsigned bits;
    const std::uint64_t group = pairGroup<kPairs>(data + i, pairs, bits);
    pending.emit(group, bits, out);
  }
  pending.storeTo(sink, out);
  return i;
}

// Writes the codes of data[0..n) through `sink`, most significant bit first,
// and leaves the last 0 to 7 bits pending in it. `sink.out` must have
// kEncodeSlackBytes bytes of room past the last whole byte. Codes are 1 to 32
// bits long; the group size is the largest that keeps a group within 57 bits.
void encodeBytes(const std::uint8_t* data, std::size_t n, const CodeBook& book, BitSink& sink) {
  std::size_t i = 0;
  if (book.pairs) {
    switch (pairsPerGroup(book.longestCode)) {
      case 4:
        i = encodePairGroups<4>(data, i, n, book.pairs.get(), sink);
        break;
      case 3:
        i = encodePairGroups<3>(data, i, n, book.pairs.get(), sink);
        break;
      default:
        i = encodePairGroups<2>(data, i, n, book.pairs.get(), sink);
        break;
    }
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

// One entry per kLookupBits-bit window of the code bits. Short codes: 1 to 3
// symbols whose codes all fit the window, in bits 0..23, the first in bits
// 0..7; bits 24..29 hold the number of bits the entry consumes, bits 30..31
// the number of symbols it yields. A code longer than kLookupBits has symbol
// count 0, bit count 0 and, in bits 0..15, the internal node reached after
// the window. The symbols sit at the bottom so that the entry itself is
// stored as the output bytes (its top byte lands after them, where the next
// store overwrites it), and the bit count ends at bit 29 so that a shift by
// entry >> 24 needs no mask (a shift uses only the low 6 bits of its count).
constexpr int kBitCountShift = 24;
constexpr std::uint32_t kBitCountMask = 0x3F;
constexpr int kSymbolCountShift = 30;
constexpr std::uint32_t kSymbolsMask = 0xFFFFFF;
constexpr int kMaxSymbolsPerEntry = 3;

inline int symbolCountOf(std::uint32_t entry) { return static_cast<int>(entry >> kSymbolCountShift); }
inline int bitCountOf(std::uint32_t entry) { return static_cast<int>((entry >> kBitCountShift) & kBitCountMask); }
inline std::uint32_t symbolsOf(std::uint32_t entry) { return entry & kSymbolsMask; }
inline std::uint32_t makeEntry(std::uint32_t symbols, int count, int bits) {
  return symbols | (static_cast<std::uint32_t>(bits) << kBitCountShift) |
         (static_cast<std::uint32_t>(count) << kSymbolCountShift);
}

struct DecodeTables {
  std::vector<std::uint32_t> single;    // one symbol per entry
  std::vector<std::uint32_t> multiple;  // as many symbols as fit, up to three
  int shortestCode = 0;                 // bits of the shortest code; 0 when unknown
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
      const std::uint32_t entry = makeEntry(node.symbol, 1, at.depth);
      std::fill(single.begin() + (at.code << shift), single.begin() + ((at.code + 1) << shift), entry);
    } else if (at.depth == kLookupBits) {
      single[at.code] = makeEntry(static_cast<std::uint32_t>(at.node), 0, 0);
    } else {
      stack.push_back({node.child1, (at.code << 1) | 1, at.depth + 1});
      stack.push_back({node.child2, at.code << 1, at.depth + 1});
    }
  }
  // Then follow each short code with the next ones while they fit the window.
  std::vector<std::uint32_t> multiple(single);
  for (std::uint32_t window = 0; window < kWindows; ++window) {
    const std::uint32_t first = single[window];
    if (symbolCountOf(first) == 0) continue;
    std::uint32_t symbols = symbolsOf(first);
    int bits = bitCountOf(first);
    int count = 1;
    for (; count < kMaxSymbolsPerEntry; ++count) {
      const std::uint32_t next = single[(window << bits) & (kWindows - 1)];
      const int nextBits = bitCountOf(next);
      if (symbolCountOf(next) == 0 || bits + nextBits > kLookupBits) break;
      bits += nextBits;
      symbols |= symbolsOf(next) << (8 * count);
    }
    multiple[window] = makeEntry(symbols, count, bits);
  }
  // Every code longer than the window is longer than every code in it.
  int shortestCode = 0;
  for (const std::uint32_t entry : single) {
    if (symbolCountOf(entry) == 0) continue;
    if (shortestCode == 0 || bitCountOf(entry) < shortestCode) shortestCode = bitCountOf(entry);
  }
  return {std::move(single), std::move(multiple), shortestCode};
}

// Reads the code bits of [data, end) most significant first. Past the end it
// supplies 0 bits and counts them, so that decoding never reads outside the
// buffer and exhaustion is detected afterwards.
class BitReader {
 public:
  BitReader() = default;
  BitReader(const std::uint8_t* data, const std::uint8_t* end) : start_(data), next_(data), end_(end) {}
  // A reader whose first bit is bit `startBit` of [data, end).
  BitReader(const std::uint8_t* data, const std::uint8_t* end, std::uint64_t startBit)
      : start_(data), next_(data + std::min<std::uint64_t>(startBit / 8, end - data)), end_(end) {
    missingBytes_ = static_cast<std::int64_t>(startBit / 8) - (next_ - start_);
    // Seven bytes at most, so that refillFast may follow (it needs fewer
    // than 64 bits at hand).
    for (int i = 0; i < 7; ++i) {
      if (next_ < end_)
        bits_ |= static_cast<std::uint64_t>(*next_++) << (56 - count_);
      else
        ++missingBytes_;
      count_ += 8;
    }
    consume(static_cast<int>(startBit % 8));
  }

  // The next byte to be loaded into the accumulator.
  const std::uint8_t* nextByte() const { return next_; }
  // True when every bit consumed so far came from the buffer.
  bool inBuffer() const { return missingBytes_ == 0; }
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
  // How many bits of the buffer have been consumed.
  std::uint64_t bitPosition() const {
    return static_cast<std::uint64_t>(8 * ((next_ - start_) + missingBytes_) - count_);
  }
  // True when more bits were consumed than the buffer holds.
  bool exhausted() const {
    const std::int64_t delivered = 8 * ((next_ - start_) + missingBytes_);
    return delivered - count_ > 8 * (end_ - start_);
  }

 private:
  const std::uint8_t* start_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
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
// out[0..4): the entry itself in one 4-byte store where the byte order
// allows it.
inline void storeSymbols(std::uint8_t* out, std::uint32_t entry) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &entry, 4);
  } else {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(entry >> (8 * i));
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
      storeSymbols(out, entry);
      out += symbols;
      local.consume(bitCountOf(entry));
    }
  }
  reader = local;
  return out;
}

// Decodes the next `n` bytes into `out` and returns n, or, when the code
// bits run out first, how many bytes were decoded before that. May be called
// again with the same reader for the bytes that follow.
std::size_t decodeBytes(const CodeTree& tree, const DecodeTables& tables, BitReader& reader, std::uint8_t* out,
                        std::size_t n) {
  const std::uint32_t* lookup = tables.multiple.data();
  std::uint8_t* const outBegin = out;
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
    // The byte just decoded took bits beyond the end: it is no result.
    if (reader.exhausted()) return static_cast<std::size_t>(out - outBegin) - 1;
  }
  return n;
}

CodecStatus statusOf(TreeStatus status) {
  switch (status) {
    case TreeStatus::kComplete:
      return CodecStatus::kOk;
    case TreeStatus::kIncomplete:
      return CodecStatus::kIncompleteCode;
    case TreeStatus::kTooManyNodes:
      return CodecStatus::kTooManyNodes;
  }
  return CodecStatus::kIncompleteCode;
}

// Runs task(0) .. task(parts - 1), each part but the first on a thread of its
// own where one can be started; the parts no thread could take run on the
// caller. Rethrows on the caller the first exception a part threw.
template <typename Task>
void runParallel(int parts, const Task& task) {
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
  const auto guarded = [&task, &errors](int part) {
    try {
      task(part);
    } catch (...) {
      errors[static_cast<std::size_t>(part)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  int started = 1;
  try {
    threads.reserve(static_cast<std::size_t>(parts));
    for (; started < parts; ++started) threads.emplace_back(guarded, started);
  } catch (...) {
    // No more threads (a process or memory limit): the caller does the rest.
  }
  guarded(0);
  for (int part = started; part < parts; ++part) guarded(part);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// Runs task(worker, item) for item = 0 .. items - 1 on up to `threads`
// threads, each thread taking the next item as soon as it is free, so that a
// thread that the system leaves waiting holds up at most the item it took.
template <typename Task>
void runClaimed(int threads, int items, const Task& task) {
  std::atomic<int> next{0};
  runParallel(std::max(1, std::min(threads, items)), [&](int worker) {
    for (int item = next.fetch_add(1); item < items; item = next.fetch_add(1)) task(worker, item);
  });
}

int threadsOf(const CodecTuning& tuning) { return tuning.threads > 0 ? tuning.threads : defaultThreadCount(); }

// Reads exactly n bytes unless the source ends or fails first; returns how
// many arrived, or -1 on a failure.
std::int64_t readFully(const ByteSource& source, std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::int64_t piece = source.read(dst + got, n - got);
    if (piece < 0) return -1;
    if (piece == 0) break;
    got += static_cast<std::size_t>(piece);
  }
  return static_cast<std::int64_t>(got);
}

void report(const CodecProgress& progress, CodecPhase phase, std::int64_t done, std::int64_t total) {
  if (progress) progress(phase, done, total);
}

// ---------------------------------------------------------------- compress

// The code chosen from the counts of the first reading.
struct ChosenCode {
  CodeLengths lengths{};
  std::vector<std::uint8_t> table;
  CodeTree tree;
  int longestCode = 0;
  std::uint64_t totalBits = 0;
};

ChosenCode chooseCode(const ByteCounts& counts) {
  ChosenCode code;
  code.lengths = computeCodeLengths(counts);
  code.table = buildLengthTable(code.lengths);
  for (int v = 0; v < kLeafCount; ++v) code.totalBits += counts[v] * static_cast<std::uint64_t>(code.lengths[v]);
  // The codes come from the canonical tree rebuilt from the table, exactly as
  // the decoder will see them.
  const int tableLength = static_cast<int>(code.table.size());
  LengthLists lists(code.table.data(), tableLength, countTableGroups(code.table.data(), tableLength).groupCount);
  buildCanonicalTree(lists, code.tree);
  assignCodes(code.tree);
  code.longestCode = *std::max_element(code.lengths.begin(), code.lengths.end());
  return code;
}

// The counts of one block: a block holds fewer than 2^32 bytes.
using BlockCounts = std::array<std::uint32_t, kLeafCount>;

BlockCounts blockCountsOf(const ByteCounts& counts) {
  BlockCounts block;
  for (int v = 0; v < kLeafCount; ++v) block[v] = static_cast<std::uint32_t>(counts[v]);
  return block;
}

std::uint64_t bitsOf(const BlockCounts& counts, const CodeLengths& lengths) {
  std::uint64_t bits = 0;
  for (int v = 0; v < kLeafCount; ++v) bits += counts[v] * static_cast<std::uint64_t>(lengths[v]);
  return bits;
}

// The input blocks of a round, read into by both readings of a source
// without a view. Uninitialised: each reading fills the bytes it uses, so
// nothing is cleared first.
struct InputBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// Makes `buffer` hold `parts` blocks of `blockBytes`, keeping the bytes it
// already has when they are enough (the second reading reuses the first one's
// buffer); without the memory for all of them, of one block, and `parts`
// becomes 1 (the work then runs on fewer threads rather than failing).
void reserveParts(InputBuffer& buffer, int& parts, std::size_t blockBytes) {
  const std::size_t want = static_cast<std::size_t>(parts) * blockBytes;
  if (buffer.size >= want) return;
  buffer.bytes.reset();
  buffer.size = 0;
  try {
    buffer.bytes.reset(new std::uint8_t[want]);
    buffer.size = want;
  } catch (const std::bad_alloc&) {
    if (parts == 1) throw;
    parts = 1;
    buffer.bytes.reset(new std::uint8_t[blockBytes]);
    buffer.size = blockBytes;
  }
}

// The next n bytes of the source: in place where it has a view of them,
// otherwise read into `buffer` (which then holds at least n bytes); nullptr
// when the source fails or ends first.
const std::uint8_t* takeBytes(const ByteSource& source, std::size_t n, InputBuffer& buffer) {
  if (source.view) return source.view(n);
  if (readFully(source, buffer.bytes.get(), n) != static_cast<std::int64_t>(n)) return nullptr;
  return buffer.bytes.get();
}

// One reading of the source, from where it stands, in rounds of at most
// `parts` blocks of `blockBytes` bytes: `work(bytes, size, blocks, first)`
// takes each round (`blocks` blocks, the first of which is block `first`
// of the input) and returns kOk to go on. The progress of `phase` is
// reported after each round.
template <typename Work>
CodecStatus readRounds(const ByteSource& source, std::int64_t n, int parts, std::size_t blockBytes, InputBuffer& buffer,
                       CodecPhase phase, const CodecProgress& progress, Work&& work) {
  std::size_t block = 0;
  for (std::int64_t done = 0; done < n;) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(n - done, static_cast<std::size_t>(parts) * blockBytes));
    const std::uint8_t* bytes = takeBytes(source, want, buffer);
    if (bytes == nullptr) return CodecStatus::kReadFailed;
    const int round = static_cast<int>((want + blockBytes - 1) / blockBytes);
    if (CodecStatus status = work(bytes, want, round, block); status != CodecStatus::kOk) return status;
    block += static_cast<std::size_t>(round);
    done += static_cast<std::int64_t>(want);
    report(progress, phase, done, n);
  }
  return CodecStatus::kOk;
}

// The first reading: the counts of every block, `blockBytes` input bytes each.
CodecStatus countBlocks(const ByteSource& source, std::int64_t n, std::size_t blockBytes, int threads,
                        const CodecProgress& progress, InputBuffer& buffer, std::vector<BlockCounts>& blockCounts) {
  // Each counting thread keeps a pair table of 256 KiB; at most a quarter of
  // the budget over 512 KiB of them.
  const int workers = std::max(1, std::min<int>(threads, static_cast<int>(kBufferBudgetBytes / 4 / (2 * kPairs * 4))));
  // Blocks per round: no more than the input has.
  int parts = static_cast<int>(
      std::max<std::size_t>(1, std::min<std::size_t>(roundBlocks(workers, blockBytes), blockCounts.size())));
  if (!source.view) reserveParts(buffer, parts, blockBytes);
  std::vector<BlockCounter> counters(static_cast<std::size_t>(workers));
  if (!source.rewind()) return CodecStatus::kReadFailed;
  return readRounds(source, n, parts, blockBytes, buffer, CodecPhase::kCounting, progress,
                    [&](const std::uint8_t* bytes, std::size_t want, int round, std::size_t block) {
                      runClaimed(workers, round, [&](int worker, int part) {
                        const std::size_t offset = static_cast<std::size_t>(part) * blockBytes;
                        blockCounts[block + static_cast<std::size_t>(part)] =
                            blockCountsOf(counters[static_cast<std::size_t>(worker)].count(
                                bytes + offset, std::min(blockBytes, want - offset)));
                      });
                      return CodecStatus::kOk;
                    });
}

// One block's code bits, starting `startBit` (0..7) bits into its first byte.
struct CodedBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t bits = 0;  // code bits written, the leading startBit not included
};

void encodeBlock(const std::uint8_t* data, std::size_t n, const CodeBook& book, unsigned startBit, CodedBlock& out) {
  BitSink bits{0, startBit, out.bytes.get()};
  encodeBytes(data, n, book, bits);
  out.bits = static_cast<std::uint64_t>(bits.out - out.bytes.get()) * 8 + bits.pendingBits - startBit;
  finishBits(bits);
}

// Encodes dataA[0..) and dataB[0..) in groups of kPairs byte pairs, a group
// of each in turn, while a whole group remains in both (`both` is the smaller
// length), and returns the index of the first byte of each not encoded.
template <int kPairs>
std::size_t encodePairGroupsOfTwo(const std::uint8_t* dataA, const std::uint8_t* dataB, std::size_t both,
                                  const std::uint64_t* pairs, BitSink& a, BitSink& b) {
  TopBits pendingA(a);
  TopBits pendingB(b);
  std::uint8_t* outA = a.out;
  std::uint8_t* outB = b.out;
  std::size_t i = 0;
  for (; both - i >= 2 * kPairs; i += 2 * kPairs) {
    unsigned bitsA;
    unsigned bitsB;
    const std::uint64_t groupA = pairGroup<kPairs>(dataA + i, pairs, bitsA);
    const std::uint64_t groupB = pairGroup<kPairs>(dataB + i, pairs, bitsB);
    pendingA.emit(groupA, bitsA, outA);
    pendingB.emit(groupB, bitsB, outB);
  }
  pendingA.storeTo(a, outA);
  pendingB.storeTo(b, outB);
  return i;
}

// Two blocks in one loop, a group of each in turn, where the byte-pair codes
// are at hand: the two chains of shifts do not wait on each other, so one
// core works on both at once. The bits are those of encodeBlock.
void encodeBlockPair(const std::uint8_t* dataA, std::size_t nA, unsigned startA, CodedBlock& outA,
                     const std::uint8_t* dataB, std::size_t nB, unsigned startB, CodedBlock& outB,
                     const CodeBook& book) {
  BitSink a{0, startA, outA.bytes.get()};
  BitSink b{0, startB, outB.bytes.get()};
  std::size_t i = 0;
  if (book.pairs) {
    const std::uint64_t* pairs = book.pairs.get();
    const std::size_t both = std::min(nA, nB);
    switch (pairsPerGroup(book.longestCode)) {
      case 4:
        i = encodePairGroupsOfTwo<4>(dataA, dataB, both, pairs, a, b);
        break;
      case 3:
        i = encodePairGroupsOfTwo<3>(dataA, dataB, both, pairs, a, b);
        break;
      default:
        i = encodePairGroupsOfTwo<2>(dataA, dataB, both, pairs, a, b);
        break;
    }
  }
  encodeBytes(dataA + i, nA - i, book, a);
  encodeBytes(dataB + i, nB - i, book, b);
  outA.bits = static_cast<std::uint64_t>(a.out - outA.bytes.get()) * 8 + a.pendingBits - startA;
  outB.bits = static_cast<std::uint64_t>(b.out - outB.bytes.get()) * 8 + b.pendingBits - startB;
  finishBits(a);
  finishBits(b);
}

// Joins coded blocks at their bit offsets: the byte a block shares with the
// one before is kept back until the next block fills it in.
class BitJoiner {
 public:
  explicit BitJoiner(const ByteSink& sink) : sink_(sink) {}
  // Whole bytes before the code bits (the header and table).
  bool sink(const std::uint8_t* bytes, std::size_t n) {
    written_ += n;
    return n == 0 || sink_(bytes, n);
  }
  unsigned offset() const { return carryBits_; }
  // `block` starts offset() bits into its first byte, whose first bits are 0.
  bool append(CodedBlock& block) {
    const std::uint64_t bits = carryBits_ + block.bits;
    const std::size_t whole = static_cast<std::size_t>(bits / 8);
    block.bytes[0] |= carry_;
    carryBits_ = static_cast<unsigned>(bits % 8);
    carry_ = carryBits_ > 0 ? block.bytes[whole] : 0;
    written_ += whole;
    return whole == 0 || sink_(block.bytes.get(), whole);
  }
  bool finish() {
    if (carryBits_ == 0) return true;
    ++written_;
    return sink_(&carry_, 1);
  }
  std::uint64_t written() const { return written_; }

 private:
  const ByteSink& sink_;
  std::uint8_t carry_ = 0;
  unsigned carryBits_ = 0;
  std::uint64_t written_ = 0;
};

// The second reading: codes the blocks in parallel and joins them in order.
CodecStatus codeBlocks(const ByteSource& source, std::int64_t n, std::size_t blockBytes, int threads,
                       const ChosenCode& code, const std::vector<BlockCounts>& blockCounts,
                       const CodecProgress& progress, InputBuffer& buffer, BitJoiner& joiner) {
  // Room for a block of the longest codes, whatever the second reading
  // finds; uninitialised, so that only the bytes a block really fills take
  // memory.
  const std::size_t codedBytes = blockBytes * static_cast<std::size_t>(code.longestCode) / 8 + 2 + kEncodeSlackBytes;
  // Blocks per round, coded in pairs: as roundBlocks says where the buffers
  // allow, no more than the input has.
  int parts = std::max(1, std::min<int>(roundBlocks(threads, blockBytes),
                                        static_cast<int>(kBufferBudgetBytes / (blockBytes + codedBytes))));
  parts = static_cast<int>(std::max<std::size_t>(1, std::min(static_cast<std::size_t>(parts), blockCounts.size())));
  const CodeBook book(code.tree, code.longestCode, static_cast<std::size_t>(n));
  if (!source.view) reserveParts(buffer, parts, blockBytes);
  std::vector<CodedBlock> coded;
  try {
    coded.resize(static_cast<std::size_t>(parts));
    for (CodedBlock& block : coded) block.bytes.reset(new std::uint8_t[codedBytes]);
  } catch (const std::bad_alloc&) {
    if (parts == 1) throw;
    parts = 1;
    coded.clear();
    coded.resize(1);
    coded[0].bytes.reset(new std::uint8_t[codedBytes]);
  }
  std::vector<unsigned> startBits(static_cast<std::size_t>(parts));
  // Every buffer is in place: only now does the sink receive anything.
  std::uint8_t header[kCompressedHeaderBytes];
  encodeFixed32(header, static_cast<std::uint32_t>(n));
  encodeFixed16(header + kUncompressedLengthBytes, static_cast<std::uint16_t>(code.table.size()));
  if (!joiner.sink(header, sizeof header) || !joiner.sink(code.table.data(), code.table.size())) {
    return CodecStatus::kWriteFailed;
  }
  if (!source.rewind()) return CodecStatus::kReadFailed;
  report(progress, CodecPhase::kCoding, 0, n);
  const auto codeRound = [&](const std::uint8_t* bytes, std::size_t want, int round, std::size_t block) {
    // Each block starts where the bits of the blocks before it end.
    std::uint64_t offset = joiner.offset();
    for (int part = 0; part < round; ++part) {
      startBits[static_cast<std::size_t>(part)] = static_cast<unsigned>(offset % 8);
      offset += bitsOf(blockCounts[block + static_cast<std::size_t>(part)], code.lengths);
    }
    const auto blockData = [&](int part) { return bytes + static_cast<std::size_t>(part) * blockBytes; };
    const auto blockSize = [&](int part) {
      return std::min(blockBytes, want - static_cast<std::size_t>(part) * blockBytes);
    };
    runClaimed(threads, (round + 1) / 2, [&](int, int pair) {
      const int first = 2 * pair;
      const auto index = static_cast<std::size_t>(first);
      if (first + 1 < round) {
        encodeBlockPair(blockData(first), blockSize(first), startBits[index], coded[index], blockData(first + 1),
                        blockSize(first + 1), startBits[index + 1], coded[index + 1], book);
      } else {
        encodeBlock(blockData(first), blockSize(first), book, startBits[index], coded[index]);
      }
    });
    for (int part = 0; part < round; ++part) {
      // A block whose bits differ from its counts was not read as counted.
      CodedBlock& result = coded[static_cast<std::size_t>(part)];
      if (result.bits != bitsOf(blockCounts[block + static_cast<std::size_t>(part)], code.lengths)) {
        return CodecStatus::kInputChanged;
      }
      if (!joiner.append(result)) return CodecStatus::kWriteFailed;
    }
    return CodecStatus::kOk;
  };
  if (CodecStatus status = readRounds(source, n, parts, blockBytes, buffer, CodecPhase::kCoding, progress, codeRound);
      status != CodecStatus::kOk) {
    return status;
  }
  return joiner.finish() ? CodecStatus::kOk : CodecStatus::kWriteFailed;
}

CompressResult compressBlocks(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress,
                              const CodecTuning& tuning) {
  const std::int64_t n = source.size;
  if (n < 0) return {CodecStatus::kReadFailed};
  if (n > kMaxUncompressedBytes) return {CodecStatus::kTooLarge};
  const int threads = threadsOf(tuning);
  std::size_t blockBytes = tuning.blockBytes > 0 ? tuning.blockBytes : kDefaultBlockBytes;
  blockBytes = std::max(blockBytes, static_cast<std::size_t>(n) / kMaxBlocks + 1);
  // No block larger than the input, so that small inputs take little memory.
  blockBytes = std::min(blockBytes, std::max<std::size_t>(static_cast<std::size_t>(n), 1));
  std::vector<BlockCounts> blockCounts((static_cast<std::size_t>(n) + blockBytes - 1) / blockBytes);
  InputBuffer buffer;
  const CodecStatus counted = countBlocks(source, n, blockBytes, threads, progress, buffer, blockCounts);
  if (counted != CodecStatus::kOk) return {counted};
  ByteCounts counts{};
  for (const BlockCounts& block : blockCounts) {
    for (int v = 0; v < kLeafCount; ++v) counts[v] += block[v];
  }
  const ChosenCode code = chooseCode(counts);

  CompressResult result;
  result.averageBitsPerByte =
      n == 0 ? 0.0f : static_cast<float>(static_cast<long double>(code.totalBits) / static_cast<long double>(n));
  BitJoiner joiner(sink);
  result.status = codeBlocks(source, n, blockBytes, threads, code, blockCounts, progress, buffer, joiner);
  result.compressedBytes = joiner.written();
  return result;
}

// -------------------------------------------------------------- decompress

// A symbol of a segment's decoding starts at `bit`; it is output byte `index`.
struct Boundary {
  std::uint64_t bit;
  std::size_t index;
};
// The first symbols of a segment decoded from a guessed start whose
// positions are kept: the decoding of the segment before must meet one of
// them to show where the guess joins the true decoding.
constexpr int kKeptBoundaries = 64;
// Room left at the end of a window so that a segment decoder that stops just
// past its last bit never needs a bit beyond the window.
constexpr std::size_t kWindowMarginBytes = 64;

// A byte buffer left uninitialised: the decoder writes every byte before it
// reads or hands it on, so clearing it first would only cost time (and bring
// in every page of it at once).
class RawBytes {
 public:
  RawBytes() = default;
  explicit RawBytes(std::size_t n) { resize(n); }
  // Replaces the contents with n bytes of undefined value.
  void resize(std::size_t n) {
    bytes_.reset();
    bytes_.reset(new std::uint8_t[n]);
    size_ = n;
  }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// One segment of the code bits: the bits [startBit, stopBit) of the window,
// decoded from startBit until a symbol starts at or after stopBit.
struct Segment {
  std::uint64_t startBit = 0;
  std::uint64_t stopBit = 0;
  std::uint64_t endBit = 0;  // where the decoding stopped: a symbol start >= stopBit
  RawBytes out;
  std::size_t count = 0;
  std::array<Boundary, kKeptBoundaries> kept;
  int keptCount = 0;
};

// Where the decoding of a segment stands.
struct SegmentCursor {
  BitReader reader;
  std::uint8_t* out = nullptr;
  const std::uint8_t* outEnd = nullptr;
};

// Starts decoding a segment: its first symbols one at a time, keeping their
// positions. The window must hold kWindowMarginBytes beyond stopBit, and
// `segment.out` room for (stopBit - startBit) / shortest code + 16 bytes.
SegmentCursor beginSegment(const CodeTree& tree, const DecodeTables& tables, const std::uint8_t* window,
                           const std::uint8_t* windowEnd, Segment& segment) {
  SegmentCursor at{BitReader(window, windowEnd, segment.startBit), segment.out.data(),
                   segment.out.data() + segment.out.size()};
  segment.keptCount = 0;
  while (segment.keptCount < kKeptBoundaries && at.reader.bitPosition() < segment.stopBit) {
    segment.kept[static_cast<std::size_t>(segment.keptCount++)] = {
        at.reader.bitPosition(), static_cast<std::size_t>(at.out - segment.out.data())};
    at.reader.refillFast();
    const std::uint32_t entry = tables.single[at.reader.peek() >> kWindowShift];
    if (symbolCountOf(entry) == 0) {
      *at.out++ = decodeLongCode(tree, entry, at.reader);
    } else {
      *at.out++ = static_cast<std::uint8_t>(symbolsOf(entry));
      at.reader.consume(bitCountOf(entry));
    }
  }
  return at;
}

// True while the segment has bits before stopBit and room for a group.
inline bool segmentGoesOn(const SegmentCursor& at, const Segment& segment) {
  return at.reader.bitPosition() < segment.stopBit && at.outEnd - at.out >= kFastRoomBytes;
}

// Decodes one group: up to four table entries (of up to three symbols each)
// after one refill, or a code longer than the window. The last group of a
// segment may end a few codes past stopBit.
inline void decodeGroup(const CodeTree& tree, const std::uint32_t* lookup, SegmentCursor& at) {
  at.reader.refillFast();
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t entry = lookup[at.reader.peek() >> kWindowShift];
    if (symbolCountOf(entry) == 0) {
      *at.out++ = decodeLongCode(tree, entry, at.reader);
      return;
    }
    storeSymbols(at.out, entry);
    at.out += symbolCountOf(entry);
    at.reader.consume(bitCountOf(entry));
  }
}

void endSegment(const SegmentCursor& at, Segment& segment) {
  segment.endBit = at.reader.bitPosition();
  segment.count = static_cast<std::size_t>(at.out - segment.out.data());
}

// Decodes a segment from startBit until a symbol starts at or after stopBit.
void decodeSegment(const CodeTree& tree, const DecodeTables& tables, const std::uint8_t* window,
                   const std::uint8_t* windowEnd, Segment& segment) {
  SegmentCursor at = beginSegment(tree, tables, window, windowEnd, segment);
  while (segmentGoesOn(at, segment)) decodeGroup(tree, tables.multiple.data(), at);
  endSegment(at, segment);
}

// The code bits of one segment in the interleaved loop: the 56 bits from a
// bit position of the window, left-aligned, then a single 1 bit (the
// marker) and zeros. Consuming bits shifts the marker up with them, so where
// the marker stands tells how many bits were consumed since the load: the
// loop keeps no count of its own.
constexpr int kMarkerBit = 7;
static_assert(4 * kLookupBits <= 64 - 8);
inline std::uint64_t loadLane(const std::uint8_t* window, std::uint64_t position) {
  const std::uint64_t bits = loadBigEndian64(window + position / 8) << (position % 8);
  return (bits & ~std::uint64_t{0xFF}) | (std::uint64_t{1} << kMarkerBit);
}
inline std::uint64_t consumedOf(std::uint64_t bits) {
#if defined(__GNUC__)
  // The marker keeps the bits from being 0: no test for that case.
  return static_cast<std::uint64_t>(__builtin_ctzll(bits) - kMarkerBit);
#else
  return static_cast<std::uint64_t>(std::countr_zero(bits) - kMarkerBit);
#endif
}

// Decodes the code longer than the window that starts at `position`, and
// loads the bits after it.
[[gnu::noinline]] void decodeLaneLongCode(const CodeTree& tree, std::uint32_t entry, const std::uint8_t* window,
                                          const std::uint8_t* windowEnd, std::uint64_t& position, std::uint64_t& bits,
                                          std::uint8_t*& out) {
  BitReader reader(window, windowEnd, position);
  *out++ = decodeLongCode(tree, entry, reader);
  position = reader.bitPosition();
  bits = loadLane(window, position);
}

// Decodes kWays segments, from where their cursors stand, while each of
// them starts a group before its limit (a bit position): a group is one
// load of the bits of each segment, then four table entries of each in
// turn, so the chains of lookups do not wait on each other and one core
// works on all of them at once. A code longer than the window is decoded at
// the start of a group; met later in a group, its entry consumes no bits and
// yields no symbol, so its segment waits for the next group.
template <int kWays>
void decodeLanes(const CodeTree& tree, const std::uint32_t* lookup, const std::uint8_t* window,
                 const std::uint8_t* windowEnd, const std::array<std::uint64_t, kWays>& limit,
                 std::array<SegmentCursor, kWays>& at) {
  // One record per segment rather than one array per field: the compiler
  // then keeps each segment's state in scalar registers instead of packing
  // the same field of every segment into a vector register.
  struct Lane {
    std::uint64_t bits;
    std::uint8_t* out;
    std::uint64_t position;
  };
  std::array<Lane, kWays> lane;
  for (int w = 0; w < kWays; ++w) lane[w] = {std::uint64_t{1} << kMarkerBit, at[w].out, at[w].reader.bitPosition()};
  for (;;) {
    bool goOn = true;
    for (int w = 0; w < kWays; ++w) {
      lane[w].position += consumedOf(lane[w].bits);
      goOn &= lane[w].position < limit[w];
    }
    if (!goOn) break;
    bool longCode = false;
    for (Lane& l : lane) {
      l.bits = loadLane(window, l.position);
      longCode |= symbolCountOf(lookup[l.bits >> kWindowShift]) == 0;
    }
    if (longCode) [[unlikely]] {
      // Through a copy, so that the lanes themselves stay in registers.
      std::array<Lane, kWays> copy = lane;
      for (Lane& l : copy) {
        const std::uint32_t entry = lookup[l.bits >> kWindowShift];
        if (symbolCountOf(entry) == 0) decodeLaneLongCode(tree, entry, window, windowEnd, l.position, l.bits, l.out);
      }
      lane = copy;
    }
    for (int k = 0; k < 4; ++k) {
      for (Lane& l : lane) {
        const std::uint32_t entry = lookup[l.bits >> kWindowShift];
        storeSymbols(l.out, entry);
        l.out += entry >> kSymbolCountShift;
        l.bits <<= (entry >> kBitCountShift) & 63;
      }
    }
  }
  for (int w = 0; w < kWays; ++w) {
    at[w].reader = BitReader(window, windowEnd, lane[w].position);
    at[w].out = lane[w].out;
  }
}

// Decodes kWays segments on one thread: their first symbols one at a time,
// then most of their codes interleaved, then the rest of each alone.
template <int kWays>
void decodeSegmentsInterleaved(const CodeTree& tree, const DecodeTables& tables, const std::uint8_t* window,
                               const std::uint8_t* windowEnd, Segment* segments) {
  const std::uint32_t* lookup = tables.multiple.data();
  std::array<SegmentCursor, kWays> at{};
  for (int w = 0; w < kWays; ++w) at[w] = beginSegment(tree, tables, window, windowEnd, segments[w]);
  // A group starts only before stopBit, so its bits lie in the window (which
  // holds kWindowMarginBytes beyond). The same limit stands for the output
  // room: each symbol takes at least the shortest code's bits, so while
  // fewer than (room - 16) * shortest bits are consumed, fewer than
  // room - 16 bytes are written, and a group stores at most a long code's
  // byte and then kFastRoomBytes.
  static_assert(kFastRoomBytes + 1 <= 16);
  std::array<std::uint64_t, kWays> limit{};
  bool fast = true;
  for (int w = 0; w < kWays; ++w) {
    const std::uint64_t roomBits = static_cast<std::uint64_t>(std::max<std::size_t>(segments[w].out.size(), 16) - 16) *
                                   static_cast<std::uint64_t>(tables.shortestCode);
    limit[w] = std::min(segments[w].stopBit, segments[w].startBit + roomBits);
    fast &= at[w].reader.inBuffer();
  }
  if (fast) decodeLanes<kWays>(tree, lookup, window, windowEnd, limit, at);
  for (int w = 0; w < kWays; ++w) {
    while (segmentGoesOn(at[w], segments[w])) decodeGroup(tree, lookup, at[w]);
    endSegment(at[w], segments[w]);
  }
}

// Hands decoded bytes to the sink, no more than the length still owed.
class OutputLimit {
 public:
  OutputLimit(const ByteSink& sink, std::uint64_t total) : sink_(sink), left_(total) {}
  bool put(const std::uint8_t* bytes, std::size_t n) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    left_ -= take;
    return take == 0 || sink_(bytes, take);
  }
  std::uint64_t left() const { return left_; }

 private:
  const ByteSink& sink_;
  std::uint64_t left_;
};

// Stitches the segments of one window in order, starting from the true code
// boundary `bit`: decodes one symbol at a time from the true position until
// it reaches a symbol start of the next segment's own decoding, from where
// that decoding is the true one. A segment that is never met this way is
// decoded again from the true position. Returns the true position after the
// last segment, or nothing when the sink refused a piece.
bool stitchSegments(const CodeTree& tree, const DecodeTables& tables, const std::uint8_t* window,
                    const std::uint8_t* windowEnd, std::vector<Segment>& segments, int count, std::uint64_t& bit,
                    OutputLimit& output) {
  std::vector<std::uint8_t> bridge;
  for (int k = 0; k < count && output.left() > 0; ++k) {
    Segment& segment = segments[static_cast<std::size_t>(k)];
    BitReader reader(window, windowEnd, bit);
    bridge.clear();
    int next = 0;
    bool met = false;
    for (;;) {
      const std::uint64_t at = reader.bitPosition();
      while (next < segment.keptCount && segment.kept[static_cast<std::size_t>(next)].bit < at) ++next;
      if (next == segment.keptCount || at >= segment.stopBit) break;
      if (segment.kept[static_cast<std::size_t>(next)].bit == at) {
        met = true;
        break;
      }
      reader.refillFast();
      const std::uint32_t entry = tables.single[reader.peek() >> kWindowShift];
      if (symbolCountOf(entry) == 0) {
        bridge.push_back(decodeLongCode(tree, entry, reader));
      } else {
        bridge.push_back(static_cast<std::uint8_t>(symbolsOf(entry)));
        reader.consume(bitCountOf(entry));
      }
    }
    if (!output.put(bridge.data(), bridge.size())) return false;
    if (!met) {
      // The guessed decoding was never met: decode the segment again from
      // the true position (which may already lie at or past its end).
      segment.startBit = reader.bitPosition();
      if (segment.startBit >= segment.stopBit) {
        bit = segment.startBit;
        continue;
      }
      decodeSegment(tree, tables, window, windowEnd, segment);
      next = 0;
    }
    const std::size_t from = segment.kept[static_cast<std::size_t>(next)].index;
    if (!output.put(segment.out.data() + from, segment.count - from)) return false;
    bit = segment.endBit;
  }
  return true;
}

// The code bits, read through a window of fixed size. `bit` is the true
// position of the next code in the window.
class CodeWindow {
 public:
  CodeWindow(const ByteSource& source, std::size_t capacity) : source_(source), bytes_(capacity) {}
  const std::uint8_t* data() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + length_; }
  std::size_t length() const { return length_; }
  bool atEnd() const { return atEnd_; }
  std::uint64_t bit = 0;

  // Drops the bytes before the one holding `bit` and fills the window up
  // from the source; false on a read failure.
  bool refill() {
    const std::size_t drop = std::min<std::size_t>(static_cast<std::size_t>(bit / 8), length_);
    std::memmove(bytes_.data(), bytes_.data() + drop, length_ - drop);
    length_ -= drop;
    bit -= 8 * drop;
    if (atEnd_) return true;
    const std::int64_t got = readFully(source_, bytes_.data() + length_, bytes_.size() - length_);
    if (got < 0) return false;
    length_ += static_cast<std::size_t>(got);
    atEnd_ = length_ < bytes_.size();
    return true;
  }

 private:
  const ByteSource& source_;
  RawBytes bytes_;
  std::size_t length_ = 0;
  bool atEnd_ = false;
};

// The header and table of a compressed file, checked.
struct CheckedHeader {
  CodecStatus status = CodecStatus::kOk;
  std::int32_t n = 0;
  std::int64_t tableLength = 0;
  CodeTree tree;
  int shortestCode = 0;
};

CheckedHeader refused(CodecStatus status) {
  CheckedHeader header;
  header.status = status;
  return header;
}

CheckedHeader readHeader(const ByteSource& source) {
  CheckedHeader header;
  std::uint8_t bytes[kCompressedHeaderBytes];
  const std::int64_t got = readFully(source, bytes, sizeof bytes);
  if (got < 0) return refused(CodecStatus::kReadFailed);
  if (got < kCompressedHeaderBytes) return refused(CodecStatus::kTruncatedHeader);
  header.n = static_cast<std::int32_t>(decodeFixed32(bytes));
  if (header.n < 0) return refused(CodecStatus::kNegativeLength);
  const auto tableLength = static_cast<std::int16_t>(decodeFixed16(bytes + kUncompressedLengthBytes));
  if (tableLength < 0) return refused(CodecStatus::kNegativeTableLength);
  header.tableLength = tableLength;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(tableLength));
  const std::int64_t tableGot = readFully(source, table.data(), table.size());
  if (tableGot < 0) return refused(CodecStatus::kReadFailed);
  if (tableGot < tableLength) return refused(CodecStatus::kTruncatedTable);
  const TableGroups groups = countTableGroups(table.data(), tableLength);
  if (groups.overrun) return refused(CodecStatus::kTableOverrun);
  LengthLists lists(table.data(), tableLength, groups.groupCount);
  header.status = statusOf(buildCanonicalTree(lists, header.tree));
  header.shortestCode = kMaxCodeLength;
  for (int leaf = 0; leaf < kLeafCount; ++leaf) {
    if (header.tree[leaf].parent != kNoNode) {
      int depth = 0;
      for (int node = leaf; header.tree[node].parent != kNoNode; node = header.tree[node].parent) ++depth;
      header.shortestCode = std::min(header.shortestCode, depth);
    }
  }
  header.n = header.status == CodecStatus::kOk ? header.n : 0;
  return header;
}

// Decodes the window's code bits in groups of kInterleavedSegments segments
// (those of a group interleaved on one thread), leaving kWindowMarginBytes undecoded at its end.
bool decodeParallel(const CodeTree& tree, const DecodeTables& tables, CodeWindow& window, int threads,
                    std::vector<Segment>& segments, OutputLimit& output) {
  const std::uint64_t first = window.bit;
  const std::uint64_t last = 8 * static_cast<std::uint64_t>(window.length() - kWindowMarginBytes);
  if (first >= last) return true;
  const int count = static_cast<int>(segments.size());
  const std::uint64_t span = (last / 8 - first / 8) / static_cast<std::uint64_t>(count);
  for (int k = 0; k < count; ++k) {
    Segment& segment = segments[static_cast<std::size_t>(k)];
    segment.startBit = k == 0 ? first : 8 * (first / 8 + span * static_cast<std::uint64_t>(k));
    segment.stopBit = k + 1 == count ? last : 8 * (first / 8 + span * static_cast<std::uint64_t>(k + 1));
  }
  runClaimed(threads, count / kInterleavedSegments, [&](int, int k) {
    decodeSegmentsInterleaved<kInterleavedSegments>(tree, tables, window.data(), window.end(),
                                                    segments.data() + kInterleavedSegments * k);
  });
  return stitchSegments(tree, tables, window.data(), window.end(), segments, count, window.bit, output);
}

// Decodes `want` bytes from the window one stream at a time and returns
// want, or, when the code bits run out first, how many came before that.
std::size_t decodeSequential(const CodeTree& tree, const DecodeTables& tables, CodeWindow& window, std::uint8_t* out,
                             std::size_t want) {
  BitReader reader(window.data(), window.end(), window.bit);
  const std::size_t decoded = decodeBytes(tree, tables, reader, out, want);
  window.bit = reader.bitPosition();
  return decoded;
}

// True when the window, holding the last code bits, still holds enough of
// them to be decoded in segments: each at least 1/256 of the segment size
// (4 KiB by default) and 64 bytes. The bits of its end (kWindowMarginBytes)
// are decoded as one stream in any case, which finds where the code bits
// run out.
bool worthSegments(const CodeWindow& window, std::size_t segmentCount, std::size_t segmentBytes) {
  const std::size_t left = window.length() - std::min<std::size_t>(window.length(), window.bit / 8);
  return left >= 2 * kWindowMarginBytes + segmentCount * std::max<std::size_t>(segmentBytes / 256, 64);
}

CodecStatus decodeStream(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress,
                         const CodecTuning& tuning) {
  const CheckedHeader header = readHeader(source);
  if (header.status != CodecStatus::kOk) return header.status;
  // Every code is at least one bit long, so k code bytes hold at most 8k
  // codes: refuse a larger length before decoding anything.
  const auto n = static_cast<std::uint64_t>(header.n);
  if (source.size >= 0) {
    const std::int64_t codeBytes = source.size - kCompressedHeaderBytes - header.tableLength;
    if (codeBytes < 0 || n / 8 > static_cast<std::uint64_t>(codeBytes) ||
        (n / 8 == static_cast<std::uint64_t>(codeBytes) && n % 8 != 0)) {
      return CodecStatus::kCodeBitsExhausted;
    }
  }
  int threads = threadsOf(tuning);
  std::size_t segmentBytes = tuning.segmentBytes > 0 ? tuning.segmentBytes : kDefaultSegmentBytes;
  // Sequential pieces of output: small enough that the window always holds
  // their code bits (at most 32 per byte) while it is not at the end.
  const std::size_t pieceBytes = std::max<std::size_t>(segmentBytes / 4, 1);
  // No segment larger than the code bits, so that small files take little memory.
  if (source.size >= 0) {
    const auto codeBytes = static_cast<std::size_t>(source.size - kCompressedHeaderBytes - header.tableLength);
    segmentBytes = std::min(segmentBytes, codeBytes / static_cast<std::size_t>(threads) + 16);
  }
  // A segment of s code bytes yields at most 8s / shortest code bytes.
  const auto segmentOutBytes = [&header](std::size_t bytes) {
    return bytes * 8 / static_cast<std::size_t>(header.shortestCode) + 64;
  };
  while (threads > 1 &&
         static_cast<std::size_t>(threads) *
                 (segmentBytes + kSegmentsPerThread * segmentOutBytes(segmentBytes / kSegmentsPerThread)) >
             kBufferBudgetBytes) {
    if (segmentBytes > (std::size_t{16} << 10)) {
      segmentBytes /= 2;
    } else {
      --threads;
    }
  }
  // A window no larger than the code bits (plus its margin): a small file is
  // read whole into a small window.
  const auto windowBytes = [&](int parts) {
    std::size_t bytes =
        std::max(static_cast<std::size_t>(parts) * segmentBytes, 4 * pieceBytes) + 2 * kWindowMarginBytes;
    if (source.size >= 0) {
      const auto codeBytes = static_cast<std::size_t>(source.size - kCompressedHeaderBytes - header.tableLength);
      bytes = std::min(bytes, codeBytes + 2 * kWindowMarginBytes);
    }
    return bytes;
  };
  // Four segments per thread (two pairs), each of a quarter of its bytes.
  std::vector<Segment> segments;
  try {
    segments.resize(kSegmentsPerThread * static_cast<std::size_t>(threads));
    for (Segment& segment : segments) {
      segment.out.resize(segmentOutBytes(segmentBytes / kSegmentsPerThread + kWindowMarginBytes));
    }
  } catch (const std::bad_alloc&) {
    // Without the memory for the segments, one thread decodes, one stream
    // at a time.
    segments.clear();
    threads = 1;
  }
  CodeWindow window(source, windowBytes(threads));
  RawBytes piece(static_cast<std::size_t>(std::min<std::uint64_t>(n, pieceBytes)));
  const DecodeTables tables = buildDecodeTables(header.tree);

  OutputLimit output(sink, n);
  report(progress, CodecPhase::kCoding, 0, header.n);
  while (output.left() > 0) {
    if (!window.refill()) return CodecStatus::kReadFailed;
    if (!segments.empty() && (!window.atEnd() || worthSegments(window, segments.size(), segmentBytes))) {
      if (!decodeParallel(header.tree, tables, window, threads, segments, output)) return CodecStatus::kWriteFailed;
    } else {
      // Not at the end, the window holds the bits of a whole piece; at the
      // end it holds every code bit that is left.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(output.left(), piece.size()));
      // The bytes before a fault go out too: a target that cannot be taken
      // back (a pipe) then holds everything that was decoded.
      const std::size_t decoded = decodeSequential(header.tree, tables, window, piece.data(), want);
      if (!output.put(piece.data(), decoded)) return CodecStatus::kWriteFailed;
      if (decoded < want) return CodecStatus::kCodeBitsExhausted;
    }
    report(progress, CodecPhase::kCoding, static_cast<std::int64_t>(n - output.left()), header.n);
  }
  return CodecStatus::kOk;
}

}  // namespace

int defaultThreadCount() {
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  threads = std::max(threads, 1);
  // A smaller count may be asked for (tests pin it this way).
  if (const char* text = std::getenv("VESK_THREADS"); text != nullptr) {
    char* end = nullptr;
    const long asked = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && asked > 0 && asked < threads) threads = static_cast<int>(asked);
  }
  return threads;
}

ByteSource memorySource(const std::uint8_t* data, std::size_t n) {
  auto position = std::make_shared<std::size_t>(0);
  ByteSource source;
  source.size = static_cast<std::int64_t>(n);
  source.read = [data, n, position](std::uint8_t* dst, std::size_t want) -> std::int64_t {
    const std::size_t take = std::min(want, n - *position);
    if (take > 0) std::memcpy(dst, data + *position, take);
    *position += take;
    return static_cast<std::int64_t>(take);
  };
  source.rewind = [position] {
    *position = 0;
    return true;
  };
  source.view = [data, n, position](std::size_t want) -> const std::uint8_t* {
    if (want > n - *position) return nullptr;
    const std::uint8_t* at = data + *position;
    *position += want;
    return at;
  };
  return source;
}

CompressResult compressText(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress,
                            const CodecTuning& tuning) {
  try {
    return compressBlocks(source, sink, progress, tuning);
  } catch (const std::bad_alloc&) {
    return {CodecStatus::kNoMemory};
  }
}

CodecStatus decompressText(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress,
                           const CodecTuning& tuning) {
  try {
    return decodeStream(source, sink, progress, tuning);
  } catch (const std::bad_alloc&) {
    return CodecStatus::kNoMemory;
  }
}

}  // namespace vesk
