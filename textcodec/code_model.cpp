#include "textcodec/code_model.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace vesk {
namespace {

// The depths of the leaves of a tree built by buildFrequencyTree.
CodeLengths leafDepths(const CodeTree& tree) {
  CodeLengths lengths{};
  for (int leaf = 0; leaf < kLeafCount; ++leaf) {
    int depth = 0;
    for (int node = leaf; tree[node].parent != kNoNode; node = tree[node].parent) ++depth;
    lengths[leaf] = depth;
  }
  return lengths;
}

// One item of a package-merge list: a leaf, or a package of two items of the
// list one level further down.
struct MergeItem {
  std::int64_t weight;
  int symbol;  // the leaf's byte value, or -1 for a package
  int first;   // a package's two items, by index in the lower list
  int second;
};

void countLeaves(const std::vector<std::vector<MergeItem>>& lists, int level, int index, CodeLengths& lengths) {
  const MergeItem& item = lists[level][index];
  if (item.symbol >= 0) {
    ++lengths[item.symbol];
    return;
  }
  countLeaves(lists, level - 1, item.first, lengths);
  countLeaves(lists, level - 1, item.second, lengths);
}

// All 256 values at length 8 need a count of 256, which a count byte cannot
// hold. The cheapest complete code with counts that fit moves the most
// frequent value to length 7 and the two least frequent to length 9
// (2/2^8 + 253/2^8 + 2/2^9 = 1). Values are ranked by count, most frequent
// first, equal counts by increasing byte value.
void splitFullLength(const ByteCounts& counts, CodeLengths& lengths) {
  std::array<int, kLeafCount> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&counts](int a, int b) { return counts[a] > counts[b]; });
  lengths[order[0]] = 7;
  lengths[order[kLeafCount - 2]] = 9;
  lengths[order[kLeafCount - 1]] = 9;
}

}  // namespace

CodeLengths limitedCodeLengths(const ByteCounts& counts, int limit) {
  std::vector<MergeItem> leaves;
  for (int value = 0; value < kLeafCount; ++value) {
    if (counts[value] != 0) {
      leaves.push_back({static_cast<std::int64_t>(counts[value]), value, -1, -1});
    }
  }
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const MergeItem& a, const MergeItem& b) { return a.weight < b.weight; });

  std::vector<std::vector<MergeItem>> lists = {leaves};
  for (int level = 1; level < limit; ++level) {
    const std::vector<MergeItem>& lower = lists.back();
    std::vector<MergeItem> packages;
    for (std::size_t i = 0; i + 1 < lower.size(); i += 2) {
      packages.push_back({lower[i].weight + lower[i + 1].weight, -1, static_cast<int>(i), static_cast<int>(i + 1)});
    }
    std::vector<MergeItem> merged;
    merged.reserve(leaves.size() + packages.size());
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged),
               [](const MergeItem& a, const MergeItem& b) { return a.weight < b.weight; });
    lists.push_back(std::move(merged));
  }

  CodeLengths lengths{};
  const int selected = 2 * static_cast<int>(leaves.size()) - 2;
  for (int i = 0; i < selected; ++i) {
    countLeaves(lists, static_cast<int>(lists.size()) - 1, i, lengths);
  }
  return lengths;
}

void clearTree(CodeTree& tree) {
  for (int i = 0; i < kNodeCount; ++i) {
    tree[i] = CodeNode{};
    if (i < kLeafCount) tree[i].symbol = static_cast<std::uint8_t>(i);
  }
}

void buildFrequencyTree(const ByteCounts& counts, CodeTree& tree) {
  clearTree(tree);
  for (int leaf = 0; leaf < kLeafCount; ++leaf) tree[leaf].weight = static_cast<std::int64_t>(counts[leaf]);

  int next = kRootNode;
  for (;;) {
    // The scan order and the slot rule below settle ties between equal
    // weights, and with them the bytes of every compressed file: the slot
    // holding the larger weight is replaced, and `second` when both are equal.
    int first = kNoNode;
    int second = kNoNode;
    for (int c = 0; c < next; ++c) {
      const CodeNode& node = tree[c];
      if (node.parent != kNoNode || node.weight == 0) continue;
      if (first == kNoNode) {
        first = c;
      } else if (second == kNoNode) {
        second = c;
      } else if (node.weight < tree[first].weight || node.weight < tree[second].weight) {
        if (tree[first].weight <= tree[second].weight) {
          second = c;
        } else {
          first = c;
        }
      }
    }
    if (second == kNoNode) break;
    CodeNode& parent = tree[next];
    parent.weight = tree[first].weight + tree[second].weight;
    parent.child1 = static_cast<std::int16_t>(first);
    parent.child2 = static_cast<std::int16_t>(second);
    tree[first].parent = static_cast<std::int16_t>(next);
    tree[second].parent = static_cast<std::int16_t>(next);
    ++next;
  }

  const CodeLengths depths = leafDepths(tree);
  for (int leaf = 0; leaf < kLeafCount; ++leaf) tree[leaf].length = depths[leaf];
}

CodeLengths computeCodeLengths(const ByteCounts& counts) {
  const int distinct =
      static_cast<int>(std::count_if(counts.begin(), counts.end(), [](std::uint64_t n) { return n != 0; }));
  CodeLengths lengths{};
  if (distinct < 2) {
    // No code exists for fewer than two values; pad with the smallest values
    // that do not occur so that every byte costs exactly one bit.
    int listed = 0;
    for (int value = 0; value < kLeafCount; ++value) {
      if (counts[value] != 0) {
        lengths[value] = 1;
        ++listed;
      }
    }
    for (int value = 0; value < kLeafCount && listed < 2; ++value) {
      if (lengths[value] == 0) {
        lengths[value] = 1;
        ++listed;
      }
    }
    return lengths;
  }

  CodeTree tree;
  buildFrequencyTree(counts, tree);
  for (int leaf = 0; leaf < kLeafCount; ++leaf) lengths[leaf] = tree[leaf].length;
  if (*std::max_element(lengths.begin(), lengths.end()) > kMaxCodeLength) {
    lengths = limitedCodeLengths(counts, kMaxCodeLength);
  }
  if (std::count(lengths.begin(), lengths.end(), 8) == kLeafCount) splitFullLength(counts, lengths);
  return lengths;
}

std::vector<std::uint8_t> buildLengthTable(const CodeLengths& lengths) {
  const int longest = *std::max_element(lengths.begin(), lengths.end());
  std::vector<std::uint8_t> table;
  table.reserve(kMaxTableBytes);
  for (int length = 1; length <= longest; ++length) {
    const std::size_t countAt = table.size();
    table.push_back(0);
    for (int value = 0; value < kLeafCount; ++value) {
      if (lengths[value] == length) {
        table.push_back(static_cast<std::uint8_t>(value));
        ++table[countAt];
      }
    }
  }
  return table;
}

TableGroups countTableGroups(const std::uint8_t* table, int tableLength) {
  TableGroups groups;
  int position = 0;
  while (position < tableLength) {
    position += table[position] + 1;
    ++groups.groupCount;
  }
  groups.overrun = position > tableLength;
  return groups;
}

LengthLists::LengthLists(const std::uint8_t* table, int tableLength, int groupCount)
    : values_(table, table + tableLength) {
  begin_.reserve(static_cast<std::size_t>(groupCount));
  end_.reserve(static_cast<std::size_t>(groupCount));
  int position = 0;
  for (int group = 0; group < groupCount; ++group) {
    const int count = values_[static_cast<std::size_t>(position)];
    begin_.push_back(position + 1);
    end_.push_back(position + 1 + count);
    position += count + 1;
  }
}

int LengthLists::popSymbol(int depth) {
  if (depth <= 0 || depth > groupCount()) return kNoNode;
  int& next = begin_[static_cast<std::size_t>(depth - 1)];
  if (next >= end_[static_cast<std::size_t>(depth - 1)]) return kNoNode;
  return values_[static_cast<std::size_t>(next++)];
}

namespace {

class CanonicalFill {
 public:
  CanonicalFill(LengthLists& lists, CodeTree& tree) : lists_(lists), tree_(tree) {}

  TreeStatus fill(int node, int depth) {
    for (const bool oneBranch : {true, false}) {
      int child = lists_.popSymbol(depth);
      const bool newNode = child == kNoNode;
      if (newNode) {
        // Below the last group no value can ever take a position: the table
        // describes an incomplete code and the fill would never end.
        if (depth + 1 > lists_.groupCount()) return TreeStatus::kIncomplete;
        if (next_ >= kNodeCount) return TreeStatus::kTooManyNodes;
        child = next_++;
      }
      (oneBranch ? tree_[node].child1 : tree_[node].child2) = static_cast<std::int16_t>(child);
      tree_[child].parent = static_cast<std::int16_t>(node);
      if (newNode) {
        const TreeStatus status = fill(child, depth + 1);
        if (status != TreeStatus::kComplete) return status;
      }
    }
    return TreeStatus::kComplete;
  }

 private:
  LengthLists& lists_;
  CodeTree& tree_;
  int next_ = kRootNode + 1;
};

}  // namespace

TreeStatus buildCanonicalTree(LengthLists& lists, CodeTree& tree) {
  clearTree(tree);
  return CanonicalFill(lists, tree).fill(kRootNode, 1);
}

void assignCodes(CodeTree& tree) {
  for (int leaf = 0; leaf < kLeafCount; ++leaf) {
    CodeNode& node = tree[leaf];
    if (node.parent == kNoNode) continue;
    std::uint32_t code = 0;
    int steps = 0;
    for (int current = leaf; tree[current].parent != kNoNode; current = tree[current].parent) {
      if (tree[tree[current].parent].child1 == current && steps < kMaxCodeLength) {
        code |= std::uint32_t{1} << steps;
      }
      ++steps;
    }
    node.code = code;
    node.length = steps;
  }
}

}  // namespace vesk
