// Microbenchmarks of the password keystream (stego/password_key.h): the XOR
// that qvxe and every hide and retrieve with a password run over each byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stego/password_key.h"

namespace {

// A password of `length` varied bytes (a run of one letter would let a
// clever loop cheat).
std::string makePassword(std::int64_t length) {
  std::string password;
  for (std::int64_t i = 0; i < length; ++i) password += static_cast<char>('!' + (i * 37) % 90);
  return password;
}

// xorBuffer over one buffer again and again; arguments: key length, buffer
// bytes. 64 KiB is qvxe's low-memory block, 16 MiB stands for a whole file.
void BM_XorBuffer(benchmark::State& state) {
  vesk::PasswordKey key(makePassword(state.range(0)));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(1)), 0x5A);
  for (auto _ : state) {
    key.xorBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_XorBuffer)->ArgsProduct({{1, 7, 16, 64, 1000, 5000}, {64 << 10, 16 << 20}});

// xorBuffer on short pieces, as the bit routines call it for a few bytes.
void BM_XorBufferShort(benchmark::State& state) {
  vesk::PasswordKey key(makePassword(13));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    key.xorBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XorBufferShort)->Arg(1)->Arg(8)->Arg(63)->Arg(64)->Arg(256);

// The byte-at-a-time step, for comparison with the block path.
void BM_XorByte(benchmark::State& state) {
  vesk::PasswordKey key(makePassword(state.range(0)));
  std::vector<std::uint8_t> buffer(64 << 10, 0x5A);
  for (auto _ : state) {
    for (std::uint8_t& byte : buffer) key.xorByte(byte);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_XorByte)->Arg(7)->Arg(64);

}  // namespace
