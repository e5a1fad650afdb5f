// The code model: code lengths with their tie-breaks and adjustments, the
// code-length table, LengthLists, the canonical tree and the bit patterns.
#include "textcodec/code_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

ByteCounts countsOf(const std::string& text) {
  ByteCounts counts{};
  for (const char c : text) ++counts[static_cast<std::uint8_t>(c)];
  return counts;
}

// The table and the codes (as strings of '0'/'1') the compressor derives.
struct Code {
  Bytes table;
  std::map<int, std::string> codes;
};

Code productionCode(const ByteCounts& counts) {
  Code result;
  result.table = buildLengthTable(computeCodeLengths(counts));
  const int tableLength = static_cast<int>(result.table.size());
  LengthLists lists(result.table.data(), tableLength, countTableGroups(result.table.data(), tableLength).groupCount);
  CodeTree tree;
  EXPECT_EQ(buildCanonicalTree(lists, tree), TreeStatus::kComplete);
  assignCodes(tree);
  for (int v = 0; v < kLeafCount; ++v) {
    if (tree[v].length == 0) continue;
    std::string bits;
    for (int k = tree[v].length - 1; k >= 0; --k) bits += ((tree[v].code >> k) & 1) ? '1' : '0';
    result.codes[v] = bits;
  }
  return result;
}

// A straightforward reading of the code model (the README's "Compressed text
// format"), written independently of the production code: the merge loop over
// a list of live nodes, depths by following parents, the table by sorting
// (length, value) pairs, and the bit patterns in closed form as the complement
// of the canonical code that gives the first value of the shortest length
// code 0.
Code referenceCode(const ByteCounts& counts) {
  struct Node {
    std::int64_t weight;
    int parent = -1;
  };
  std::vector<Node> nodes;
  for (int v = 0; v < 256; ++v) nodes.push_back({static_cast<std::int64_t>(counts[v])});
  for (;;) {
    int first = -1;
    int second = -1;
    for (int c = 0; c < static_cast<int>(nodes.size()); ++c) {
      if (nodes[c].parent != -1 || nodes[c].weight == 0) continue;
      if (first < 0)
        first = c;
      else if (second < 0)
        second = c;
      else if (nodes[c].weight < nodes[first].weight || nodes[c].weight < nodes[second].weight) {
        (nodes[first].weight <= nodes[second].weight ? second : first) = c;
      }
    }
    if (second < 0) break;
    nodes.push_back({nodes[first].weight + nodes[second].weight});
    nodes[first].parent = nodes[second].parent = static_cast<int>(nodes.size()) - 1;
  }
  std::vector<std::pair<int, int>> byLength;  // (length, value)
  for (int v = 0; v < 256; ++v) {
    int depth = 0;
    for (int n = v; nodes[n].parent != -1; n = nodes[n].parent) ++depth;
    if (depth > 0) byLength.push_back({depth, v});
  }
  std::sort(byLength.begin(), byLength.end());
  Code result;
  const int longest = byLength.empty() ? 0 : byLength.back().first;
  for (int length = 1; length <= longest; ++length) {
    Bytes values;
    for (const auto& [l, v] : byLength) {
      if (l == length) values.push_back(static_cast<std::uint8_t>(v));
    }
    result.table.push_back(static_cast<std::uint8_t>(values.size()));
    result.table.insert(result.table.end(), values.begin(), values.end());
  }
  std::uint64_t canonical = 0;
  int previousLength = byLength.empty() ? 0 : byLength.front().first;
  bool firstCode = true;
  for (const auto& [length, value] : byLength) {
    if (!firstCode) ++canonical;
    canonical <<= (length - previousLength);
    previousLength = length;
    firstCode = false;
    const std::uint64_t code = ((std::uint64_t{1} << length) - 1) - canonical;
    std::string bits;
    for (int k = length - 1; k >= 0; --k) bits += ((code >> k) & 1) ? '1' : '0';
    result.codes[value] = bits;
  }
  return result;
}

TEST(CodeModel, ShortTextsGiveTheTablesAndCodesWorkedOutByHand) {
  struct Row {
    std::string text;
    Bytes table;
    std::map<int, std::string> codes;
  };
  const std::vector<Row> rows = {
      // one value at length 1 (a), none at 2, four at 3 (b c d r)
      {"abracadabra",
       {0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r'},
       {{'a', "1"}, {'b', "011"}, {'c', "010"}, {'d', "001"}, {'r', "000"}}},
      // no value at length 1, l at 2, five at 3, space and d at 4
      {"hello world",
       {0x00, 0x01, 'l', 0x05, 'e', 'h', 'o', 'r', 'w', 0x02, ' ', 'd'},
       {{'l', "11"},
        {'e', "101"},
        {'h', "100"},
        {'o', "011"},
        {'r', "010"},
        {'w', "001"},
        {' ', "0001"},
        {'d', "0000"}}},
      // two values at length 1, the 1-branch going to the smaller value
      {"ab", {0x02, 'a', 'b'}, {{'a', "1"}, {'b', "0"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Code code = productionCode(countsOf(row.text));
    EXPECT_EQ(code.table, row.table);
    EXPECT_EQ(code.codes, row.codes);
  }
}

TEST(CodeModel, FrequencyTreeMergesInTheOrderTheSlotRuleGives) {
  CodeTree tree;
  buildFrequencyTree(countsOf("abracadabra"), tree);
  // c+d, then r+b, then (r+b)+(c+d), then a with the rest.
  const std::vector<std::pair<int, int>> merges = {{'c', 'd'}, {'r', 'b'}, {257, 256}, {'a', 258}};
  for (std::size_t i = 0; i < merges.size(); ++i) {
    SCOPED_TRACE(i);
    const CodeNode& node = tree[kRootNode + i];
    EXPECT_EQ(node.child1, merges[i].first);
    EXPECT_EQ(node.child2, merges[i].second);
    EXPECT_EQ(node.weight, tree[node.child1].weight + tree[node.child2].weight);
  }
  EXPECT_EQ(tree[kRootNode + 4].weight, 0);  // no fifth merge
  EXPECT_EQ(tree[kRootNode + 3].parent, kNoNode);
  for (const auto& [value, length] : std::map<int, int>{{'a', 1}, {'b', 3}, {'c', 3}, {'d', 3}, {'r', 3}, {'z', 0}}) {
    EXPECT_EQ(tree[value].length, length) << static_cast<char>(value);
  }
}

TEST(CodeModel, FrequencyTreeTieBreaksWorkedByHand) {
  // Three byte values 0, 1, 2; each row worked through the scan by hand.
  struct Row {
    std::string label;
    std::array<std::uint64_t, 3> counts;
    std::pair<int, int> firstMerge;  // child1, child2 of node 256
    std::array<int, 3> lengths;
  };
  const std::vector<Row> rows = {
      // first = 0 (2), second = 1 (2); 2 (1) is lighter and the slots are
      // equal: it replaces second. 256 = {0, 2}; then 257 = {1, 256}.
      {"equal slots: second is replaced", {2, 2, 1}, {0, 2}, {2, 1, 2}},
      // first = 0 (3), second = 1 (2); 2 (1) replaces the heavier slot,
      // first. 256 = {2, 1}; then 257 = {0, 256}.
      {"heavier first slot is replaced", {3, 2, 1}, {2, 1}, {1, 2, 2}},
      // first = 0 (1), second = 1 (2); 2 (2) is lighter than neither slot
      // and is passed over. 256 = {0, 1}; then 257 = {2, 256}.
      {"a weight equal to a slot is passed over", {1, 2, 2}, {0, 1}, {2, 2, 1}},
      // first = 0 (2), second = 1 (1); 2 (1) is lighter than first only:
      // it replaces first, the heavier slot. 256 = {2, 1}; then 257 = {0, 256}.
      {"lighter than one slot only", {2, 1, 1}, {2, 1}, {1, 2, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ByteCounts counts{};
    std::copy(row.counts.begin(), row.counts.end(), counts.begin());
    CodeTree tree;
    buildFrequencyTree(counts, tree);
    EXPECT_EQ(tree[kRootNode].child1, row.firstMerge.first);
    EXPECT_EQ(tree[kRootNode].child2, row.firstMerge.second);
    for (int value = 0; value < 3; ++value) EXPECT_EQ(tree[value].length, row.lengths[value]) << value;
  }
}

TEST(CodeModel, TablesAndCodesMatchAStraightforwardReadingOfTheRules) {
  std::mt19937 random(12345);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    ByteCounts counts{};
    const int distinct = 2 + static_cast<int>(random() % 255);
    const int shape = trial % 4;  // flat, small, skewed, many ties
    std::vector<int> values(256);
    for (int v = 0; v < 256; ++v) values[v] = v;
    std::shuffle(values.begin(), values.end(), random);
    for (int i = 0; i < distinct; ++i) {
      std::uint64_t count = 0;
      switch (shape) {
        case 0:
          count = 1 + random() % 1000;
          break;
        case 1:
          count = 1 + random() % 4;
          break;
        case 2:
          count = 1 + (std::uint64_t{1} << (random() % 20)) + random() % 7;
          break;
        default:
          count = 1 + 5 * (random() % 3);
          break;
      }
      counts[values[i]] = count;
    }
    const Code expected = referenceCode(counts);
    if (std::all_of(expected.codes.begin(), expected.codes.end(), [](const auto& c) { return c.second.size() == 8; }) &&
        expected.codes.size() == 256) {
      continue;  // all 256 values at length 8: adjusted, checked elsewhere
    }
    const Code actual = productionCode(counts);
    EXPECT_EQ(actual.table, expected.table);
    EXPECT_EQ(actual.codes, expected.codes);
  }
}

// The sum of 2^-length over the coded values, times 2^32: 2^32 for a complete code.
std::uint64_t kraftSum(const CodeLengths& lengths) {
  std::uint64_t sum = 0;
  for (const int length : lengths) {
    if (length > 0) sum += std::uint64_t{1} << (32 - length);
  }
  return sum;
}

TEST(CodeModel, FewerThanTwoValuesArePaddedToTwoValuesOfLengthOne) {
  struct Row {
    std::string label;
    ByteCounts counts;
    Bytes table;
  };
  ByteCounts empty{};
  ByteCounts onlyA{};
  onlyA['a'] = 5;
  ByteCounts onlyZero{};
  onlyZero[0] = 3;
  ByteCounts onlyFF{};
  onlyFF[0xFF] = 1;
  const std::vector<Row> rows = {
      {"empty", empty, {0x02, 0x00, 0x01}},
      {"only a", onlyA, {0x02, 0x00, 'a'}},
      {"only 0", onlyZero, {0x02, 0x00, 0x01}},
      {"only FF", onlyFF, {0x02, 0x00, 0xFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const CodeLengths lengths = computeCodeLengths(row.counts);
    EXPECT_EQ(buildLengthTable(lengths), row.table);
    EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << 32);
  }
}

TEST(CodeModel, AllValuesAtLengthEightAreSplitIntoSevenEightAndNine) {
  struct Row {
    std::string label;
    ByteCounts counts;
    int atSeven;
    std::vector<int> atNine;
  };
  ByteCounts equal{};
  equal.fill(40);
  ByteCounts varied{};
  for (int v = 0; v < 256; ++v) varied[v] = 100 + (v * 37) % 50;  // within a factor of 2: all at 8
  varied[77] = 160;
  varied[12] = 90;
  varied[200] = 91;
  const std::vector<Row> rows = {
      // equal counts: the smallest value at 7, the two largest at 9
      {"equal counts", equal, 0, {254, 255}},
      {"most frequent at 7, least frequent at 9", varied, 77, {12, 200}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CodeTree tree;
    buildFrequencyTree(row.counts, tree);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(tree[v].length, 8);
    const CodeLengths lengths = computeCodeLengths(row.counts);
    EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << 32);
    for (int v = 0; v < 256; ++v) {
      const bool nine = std::find(row.atNine.begin(), row.atNine.end(), v) != row.atNine.end();
      EXPECT_EQ(lengths[v], v == row.atSeven ? 7 : nine ? 9 : 8) << v;
    }
    const Bytes table = buildLengthTable(lengths);
    ASSERT_EQ(table.size(), 9u + 256u);
    EXPECT_EQ(table[6], 1);        // count byte of length 7
    EXPECT_EQ(table[8], 253);      // count byte of length 8
    EXPECT_EQ(table[8 + 254], 2);  // count byte of length 9
  }
}

TEST(CodeModel, CodesLongerThan32BitsAreLimitedToAnOptimalCompleteCode) {
  // Fibonacci counts make the frequency tree a chain as deep as the values.
  for (const int values : {34, 40, 45}) {
    SCOPED_TRACE(values);
    ByteCounts counts{};
    std::uint64_t a = 1;
    std::uint64_t b = 1;
    for (int i = 0; i < values; ++i) {
      counts[i * 5] = a;
      const std::uint64_t next = a + b;
      a = b;
      b = next;
    }
    CodeTree tree;
    buildFrequencyTree(counts, tree);
    int deepest = 0;
    for (int v = 0; v < 256; ++v) deepest = std::max(deepest, static_cast<int>(tree[v].length));
    ASSERT_EQ(deepest, values - 1);

    const CodeLengths lengths = computeCodeLengths(counts);
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), kMaxCodeLength);
    EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << 32);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(lengths[v] > 0, counts[v] > 0) << v;
    // A more frequent value never has a longer code.
    for (int i = 0; i + 1 < values; ++i) EXPECT_GE(lengths[i * 5], lengths[(i + 1) * 5]) << i;

    std::uint64_t cost = 0;
    std::uint64_t unlimited = 0;
    for (int v = 0; v < 256; ++v) {
      cost += counts[v] * static_cast<std::uint64_t>(lengths[v]);
      unlimited += counts[v] * static_cast<std::uint64_t>(tree[v].length);
    }
    EXPECT_GE(cost, unlimited);
  }
}

// The cheapest code with lengths 1..limit over the given counts, by trying
// every assignment whose lengths satisfy the Kraft inequality.
std::uint64_t bruteForceCost(const std::vector<std::uint64_t>& counts, int limit) {
  const int n = static_cast<int>(counts.size());
  std::vector<int> lengths(n, 1);
  std::uint64_t best = ~std::uint64_t{0};
  for (;;) {
    std::uint64_t kraft = 0;
    std::uint64_t cost = 0;
    for (int i = 0; i < n; ++i) {
      kraft += std::uint64_t{1} << (limit - lengths[i]);
      cost += counts[i] * lengths[i];
    }
    if (kraft <= (std::uint64_t{1} << limit)) best = std::min(best, cost);
    int i = 0;
    while (i < n && lengths[i] == limit) lengths[i++] = 1;
    if (i == n) break;
    ++lengths[i];
  }
  return best;
}

TEST(CodeModel, LimitedCodeLengthsAreOptimalAndComplete) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 3 + static_cast<int>(random() % 5);  // 3..7 values
    int limit = 1;
    while ((1 << limit) < n) ++limit;
    limit += static_cast<int>(random() % 2);
    std::vector<std::uint64_t> weights;
    ByteCounts counts{};
    for (int i = 0; i < n; ++i) {
      const std::uint64_t w = 1 + (random() % 2 ? random() % 5 : std::uint64_t{1} << (random() % 12));
      weights.push_back(w);
      counts[i * 31] = w;
    }
    const CodeLengths lengths = limitedCodeLengths(counts, limit);
    std::uint64_t cost = 0;
    std::uint64_t kraft = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_GE(lengths[i * 31], 1);
      EXPECT_LE(lengths[i * 31], limit);
      cost += weights[i] * static_cast<std::uint64_t>(lengths[i * 31]);
      kraft += std::uint64_t{1} << (limit - lengths[i * 31]);
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << limit);
    EXPECT_EQ(cost, bruteForceCost(weights, limit));
  }
}

TEST(CodeModel, TableGroupsAreCountedByWalkingTheCountBytes) {
  struct Row {
    std::string label;
    Bytes table;
    int groups;
    bool overrun;
  };
  const std::vector<Row> rows = {
      {"empty table", {}, 0, false},
      {"abracadabra", {0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r'}, 3, false},
      {"only count bytes of zero", {0x00, 0x00, 0x00}, 3, false},
      {"last group claims one value too many", {0x01, 'a', 0x02, 'b'}, 2, true},
      {"count byte read as unsigned", {0x80, 0x01}, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const TableGroups groups = countTableGroups(row.table.data(), static_cast<int>(row.table.size()));
    EXPECT_EQ(groups.groupCount, row.groups);
    EXPECT_EQ(groups.overrun, row.overrun);
  }
}

TEST(CodeModel, PopSymbolYieldsEachListInTableOrderThenNothing) {
  // No value at length 1, then the 128 values 0x80..0xFF at length 2.
  Bytes table = {0x00, 0x80};
  for (int v = 0x80; v <= 0xFF; ++v) table.push_back(static_cast<std::uint8_t>(v));
  LengthLists lists(table.data(), static_cast<int>(table.size()), 2);
  EXPECT_EQ(lists.groupCount(), 2);
  EXPECT_EQ(lists.popSymbol(0), kNoNode);
  EXPECT_EQ(lists.popSymbol(1), kNoNode);
  EXPECT_EQ(lists.popSymbol(3), kNoNode);
  for (int v = 0x80; v <= 0xFF; ++v) EXPECT_EQ(lists.popSymbol(2), v);
  EXPECT_EQ(lists.popSymbol(2), kNoNode);
}

TEST(CodeModel, CanonicalTreeRefusesTablesThatDescribeNoCode) {
  struct Row {
    std::string label;
    Bytes table;
    TreeStatus status;
  };
  // Eight empty lengths, 255 values at length 9 and 2 at length 10: the
  // positions at depth 9 alone need 2^9 - 1 internal nodes.
  Bytes tooDeep(8, 0x00);
  tooDeep.push_back(0xFF);
  for (int i = 0; i < 255; ++i) tooDeep.push_back(static_cast<std::uint8_t>(i));
  tooDeep.insert(tooDeep.end(), {0x02, 0x00, 0x01});
  const std::vector<Row> rows = {
      {"abracadabra", {0x01, 'a', 0x00, 0x04, 'b', 'c', 'd', 'r'}, TreeStatus::kComplete},
      {"too many values are ignored", {0x03, 'a', 'b', 'c'}, TreeStatus::kComplete},
      {"empty table", {}, TreeStatus::kIncomplete},
      {"one value", {0x01, 'a'}, TreeStatus::kIncomplete},
      {"a missing value at the last length", {0x01, 'a', 0x01, 'b'}, TreeStatus::kIncomplete},
      {"only empty lengths", {0x00, 0x00, 0x00, 0x00}, TreeStatus::kIncomplete},
      {"more positions than nodes", tooDeep, TreeStatus::kTooManyNodes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int length = static_cast<int>(row.table.size());
    LengthLists lists(row.table.data(), length, countTableGroups(row.table.data(), length).groupCount);
    CodeTree tree;
    EXPECT_EQ(buildCanonicalTree(lists, tree), row.status);
  }
}

TEST(CodeModel, CanonicalTreeFillsEveryDepthFromTheOneBranch) {
  // Two values at length 2, four at length 3.
  const Bytes table = {0x00, 0x02, 'x', 'y', 0x04, 'a', 'b', 'c', 'd'};
  LengthLists lists(table.data(), static_cast<int>(table.size()), 3);
  CodeTree tree;
  ASSERT_EQ(buildCanonicalTree(lists, tree), TreeStatus::kComplete);
  assignCodes(tree);
  const std::map<int, std::pair<std::uint32_t, int>> expected = {
      {'x', {0b11, 2}}, {'y', {0b10, 2}}, {'a', {0b011, 3}}, {'b', {0b010, 3}}, {'c', {0b001, 3}}, {'d', {0b000, 3}}};
  for (const auto& [value, code] : expected) {
    EXPECT_EQ(tree[value].code, code.first) << static_cast<char>(value);
    EXPECT_EQ(tree[value].length, code.second) << static_cast<char>(value);
    EXPECT_EQ(tree[value].symbol, value);
  }
  // Nodes 256 (root) .. 260 are the internal nodes; the next is never used.
  EXPECT_EQ(tree[260].parent, 258);
  EXPECT_EQ(tree[261].parent, kNoNode);
  EXPECT_EQ(tree['z'].parent, kNoNode);
}

}  // namespace
}  // namespace vesk
