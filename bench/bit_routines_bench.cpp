// Microbenchmarks of the bit routines (stego/bit_routines.h): embedding and
// extracting blocks of data bytes, as hide and retrieve do, with and without
// a password.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "stego/bit_routines.h"

namespace {

struct Pair {
  vesk::EmbedRoutine embed;
  vesk::ExtractRoutine extract;
};

// Index into this table is the benchmark's first argument.
const Pair kPairs[] = {
    {vesk::embed8x1, vesk::extract8x1},   {vesk::embed8x2, vesk::extract8x2},   {vesk::embed8x4, vesk::extract8x4},
    {vesk::embed16x1, vesk::extract16x1}, {vesk::embed16x2, vesk::extract16x2},
};
constexpr std::size_t kDataBytes = 64 * 1024;  // one block of the hidden-data writer

void BM_Embed(benchmark::State& state) {
  const Pair& pair = kPairs[state.range(0)];
  const std::size_t hostBytes = kDataBytes * static_cast<std::size_t>(vesk::hostBytesPerByte(pair.embed));
  std::vector<std::uint8_t> host(hostBytes, 0x5A), out(hostBytes), data(kDataBytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  vesk::PasswordKey key("benchmark");
  for (auto _ : state) {
    pair.embed(host.data(), out.data(), data.data(), data.size(), state.range(1) ? &key : nullptr);
    benchmark::ClobberMemory();
  }
  // Host bytes per second: comparable with the speed of copying the image.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hostBytes));
}
BENCHMARK(BM_Embed)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

void BM_Extract(benchmark::State& state) {
  const Pair& pair = kPairs[state.range(0)];
  const std::size_t hostBytes = kDataBytes * static_cast<std::size_t>(vesk::hostBytesPerByte(pair.extract));
  std::vector<std::uint8_t> host(hostBytes), data(kDataBytes);
  for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<std::uint8_t>(i * 131);
  vesk::PasswordKey key("benchmark");
  for (auto _ : state) {
    pair.extract(host.data(), data.data(), data.size(), state.range(1) ? &key : nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(hostBytes));
}
BENCHMARK(BM_Extract)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

}  // namespace
