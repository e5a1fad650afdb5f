// The static Huffman code of the text compressor and its stored form.
//
// A code gives every byte value that occurs a code length; only the lengths
// are stored, as a code-length table: for each length L = 1..M one count byte
// C_L, then the C_L byte values of that length in increasing order. Both the
// compressor and the decompressor rebuild the same canonical tree from the
// table (`buildCanonicalTree`): depth first, the 1-branch before the 0-branch,
// the values of each length taking the first free positions in table order.
//
// The code tree is a fixed array of 511 `CodeNode`s: nodes 0..255 are the
// leaves of the byte values, nodes 256..510 the internal nodes, created in
// increasing index order. Nothing here allocates beyond the table and the
// per-length lists, and nothing prints.
#ifndef VESK_TEXTCODEC_CODE_MODEL_H_
#define VESK_TEXTCODEC_CODE_MODEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

inline constexpr int kLeafCount = 256;
inline constexpr int kNodeCount = 511;  // 256 leaves + at most 255 internal nodes
inline constexpr int kRootNode = 256;   // the first internal node created
inline constexpr int kNoNode = -1;      // an empty node reference
// A code is held in a 32-bit word.
inline constexpr int kMaxCodeLength = 32;
// A count byte holds at most this many byte values of one length.
inline constexpr int kMaxValuesPerLength = 255;
// M count bytes plus the byte values: at most 32 + 256.
inline constexpr int kMaxTableBytes = kMaxCodeLength + kLeafCount;

struct CodeNode {
  std::int16_t parent = kNoNode;
  std::int16_t child1 = kNoNode;  // reached by a 1 bit; empty in a leaf
  std::int16_t child2 = kNoNode;  // reached by a 0 bit; empty in a leaf
  // Leaves: occurrence count; internal nodes of the frequency tree: the sum of
  // the children's weights. 64-bit so that any sum of counts fits.
  std::int64_t weight = 0;
  std::uint32_t code = 0;   // right-aligned: the last bit of the code is bit 0
  std::int32_t length = 0;  // code length in bits; 0 for a value not coded
  std::uint8_t symbol = 0;  // the leaf's byte value

  bool isLeaf() const { return child1 == kNoNode; }
};

using CodeTree = std::array<CodeNode, kNodeCount>;
using ByteCounts = std::array<std::uint64_t, kLeafCount>;  // occurrences per byte value
using CodeLengths = std::array<int, kLeafCount>;           // 0 = value not coded

// Sets every node to its cleared state and each leaf's symbol to its index.
void clearTree(CodeTree& tree);

// Builds the frequency tree of `counts` by repeated merging of the two
// lightest parentless nodes (ties settled by the scan order of the nodes) and
// sets each leaf's length to its depth. Counts must sum to at most 2^62.
void buildFrequencyTree(const ByteCounts& counts, CodeTree& tree);

// The code lengths the compressor stores for `counts`: the depths of the
// frequency tree, adjusted where the table could not hold them:
//  - fewer than two values occur: the value that occurs (if any) and the
//    smallest values that do not occur make up two values of length 1;
//  - all 256 values at length 8: one value at 7, 253 at 8, two at 9;
//  - a length above 32: the optimal code limited to 32 bits (package-merge).
// The result is always a complete code with lengths 1..32 and at most 255
// values per length.
CodeLengths computeCodeLengths(const ByteCounts& counts);

// The optimal code lengths of `counts` with no length above `limit`
// (package-merge; leaves ordered by count, then byte value, so the result is
// deterministic). Requires at least two values that occur and no more than
// 2^limit of them.
CodeLengths limitedCodeLengths(const ByteCounts& counts, int limit);

// The code-length table of `lengths` (lengths 0..32, at most 255 per length).
std::vector<std::uint8_t> buildLengthTable(const CodeLengths& lengths);

// How a code-length table of `tableLength` bytes divides into groups: walk
// from position 0, adding (count byte) + 1, while the position is below the
// table length. `overrun` is true when the last group claims more values than
// the table holds.
struct TableGroups {
  int groupCount = 0;
  bool overrun = false;
};
TableGroups countTableGroups(const std::uint8_t* table, int tableLength);

// The code-length table as one list of byte values per code length.
class LengthLists {
 public:
  // `table` holds `tableLength` bytes that divide into `groupCount` groups
  // without overrun (see countTableGroups).
  LengthLists(const std::uint8_t* table, int tableLength, int groupCount);

  int groupCount() const { return static_cast<int>(begin_.size()); }
  // Removes and returns the leaf (= byte value) at the front of the list of
  // code length `depth`; kNoNode when depth is 0, beyond the last group, or
  // the list is empty.
  int popSymbol(int depth);

 private:
  std::vector<std::uint8_t> values_;  // all groups' values, group after group
  std::vector<int> begin_;            // per group: index of its next value
  std::vector<int> end_;              // per group: one past its last value
};

enum class TreeStatus {
  kComplete,      // every position of the tree holds a value
  kIncomplete,    // the table leaves positions free: it describes no code
  kTooManyNodes,  // the table would need more than the 255 internal nodes
};

// Clears `tree` and fills it from `lists`: root kRootNode at depth 1, each
// node's child1 then child2 taking the next value of its depth or else a new
// internal node filled one level deeper. Values left over in the lists are
// ignored. Never creates a node beyond the array, never descends below the
// last group.
TreeStatus buildCanonicalTree(LengthLists& lists, CodeTree& tree);

// Sets code and length of every leaf that has a parent by walking up to the
// root; a child1 edge is a 1 bit. Requires a tree of depth at most 32.
void assignCodes(CodeTree& tree);

}  // namespace vesk

#endif  // VESK_TEXTCODEC_CODE_MODEL_H_
