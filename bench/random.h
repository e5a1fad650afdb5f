// SplitMix64: a small, fast pseudo-random generator whose output is fixed by
// its seed on every platform (unlike the standard library's distributions),
// so benchmark inputs are the same wherever they are generated.
#ifndef VESK_BENCH_RANDOM_H_
#define VESK_BENCH_RANDOM_H_

#include <cstdint>

namespace vesk::bench {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1), from the top 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Uniform in [0, bound - 1] for small bounds (the tiny modulo bias does
  // not matter for test data).
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

}  // namespace vesk::bench

#endif  // VESK_BENCH_RANDOM_H_
