// EnglishTextGenerator: endless English-like prose, the same for the same seed.
//
// Words come from the built-in vocabulary (english_words.h), drawn with a
// Zipf-Mandelbrot distribution over their frequency ranks, the law that word
// frequencies of natural language follow. They are joined into sentences with
// a capital letter, commas and a closing mark, wrapped into lines of at most
// 72 characters and grouped into paragraphs separated by an empty line, so
// that byte statistics (letters, spaces, punctuation, line ends) resemble
// real English prose. Only integer and IEEE double arithmetic without library
// functions is used, so the output is identical on every platform.
#ifndef VESK_BENCH_ENGLISH_TEXT_H_
#define VESK_BENCH_ENGLISH_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "random.h"

namespace vesk::bench {

class EnglishTextGenerator {
 public:
  explicit EnglishTextGenerator(std::uint64_t seed);

  // Appends the next paragraph, ending with "\n\n", to `out`.
  void appendParagraph(std::string& out);

 private:
  std::string_view drawWord();
  void appendSentence(std::string& out, std::size_t& column);

  SplitMix64 random_;
  std::vector<std::string_view> words_;
  std::vector<double> cumulative_;  // cumulative_[r]: probability of ranks 0..r
};

}  // namespace vesk::bench

#endif  // VESK_BENCH_ENGLISH_TEXT_H_
