// A built-in vocabulary of common English words for the text workload.
//
// The words are ordered roughly from the most to the least frequent in
// ordinary prose, so that a Zipf distribution over their ranks gives text
// whose letter statistics resemble real English. All words are lower case
// ASCII; the list may contain the odd repeat, which the user removes.
#ifndef VESK_BENCH_ENGLISH_WORDS_H_
#define VESK_BENCH_ENGLISH_WORDS_H_

#include <string_view>

namespace vesk::bench {

// The words, separated by single spaces or line ends, most frequent first.
std::string_view englishWordsByFrequency();

}  // namespace vesk::bench

#endif  // VESK_BENCH_ENGLISH_WORDS_H_
