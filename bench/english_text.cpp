#include "english_text.h"

#include <algorithm>
#include <unordered_set>

#include "english_words.h"

namespace vesk::bench {
namespace {

// Zipf-Mandelbrot weight 1 / (rank + kRankOffset): the offset flattens the
// head of the distribution as in real English, where "the" is about 6 % of
// all words rather than the 12 % a pure 1/rank law would give it.
constexpr double kRankOffset = 2.7;
constexpr std::size_t kLineWidth = 72;
constexpr std::uint32_t kMinSentenceWords = 4;
constexpr std::uint32_t kMaxExtraSentenceWords = 20;
constexpr std::uint32_t kMinParagraphSentences = 2;
constexpr std::uint32_t kMaxExtraParagraphSentences = 6;

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::unordered_set<std::string_view> seen;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    if (end > i) {
      const std::string_view word = text.substr(i, end - i);
      // Keep the first (most frequent) rank of a repeated word.
      if (seen.insert(word).second) words.push_back(word);
    }
    i = end;
  }
  return words;
}

}  // namespace

EnglishTextGenerator::EnglishTextGenerator(std::uint64_t seed)
    : random_(seed), words_(splitWords(englishWordsByFrequency())) {
  cumulative_.reserve(words_.size());
  double sum = 0;
  for (std::size_t rank = 0; rank < words_.size(); ++rank) {
    sum += 1.0 / (static_cast<double>(rank + 1) + kRankOffset);
    cumulative_.push_back(sum);
  }
  for (double& c : cumulative_) c /= sum;
}

std::string_view EnglishTextGenerator::drawWord() {
  const double u = random_.uniform();
  auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
  if (it == cumulative_.end()) --it;
  return words_[static_cast<std::size_t>(it - cumulative_.begin())];
}

void EnglishTextGenerator::appendSentence(std::string& out, std::size_t& column) {
  const std::uint32_t count = kMinSentenceWords + random_.below(kMaxExtraSentenceWords + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string word(drawWord());
    if (i == 0 || word == "i") word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (i + 1 < count && random_.below(100) < 8) word += ',';
    if (i + 1 == count) {
      const std::uint32_t mark = random_.below(100);
      word += mark < 90 ? '.' : (mark < 96 ? '?' : '!');
    }
    // A word that would pass the line width starts a new line.
    if (column > 0 && column + 1 + word.size() > kLineWidth) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
}

void EnglishTextGenerator::appendParagraph(std::string& out) {
  const std::uint32_t sentences = kMinParagraphSentences + random_.below(kMaxExtraParagraphSentences + 1);
  std::size_t column = 0;
  for (std::uint32_t i = 0; i < sentences; ++i) appendSentence(out, column);
  out += "\n\n";
}

}  // namespace vesk::bench
