// Microbenchmarks of the Huffman coder (textcodec/compression_stream.h,
// textcodec/text_codec.h): compress and decompress of an English-like text
// held in memory, each into a fresh stream's output buffer (allocation
// included), through a sink that discards the pieces (the coding alone), and
// the streaming coder and decoder on one core and on every core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "common/console.h"
#include "textcodec/compression_stream.h"
#include "textcodec/text_codec.h"

namespace {

// About 4 MiB of text with a skewed, English-like byte distribution.
const std::string& sampleText() {
  // Built once, on the first call, and shared by every benchmark, so generating the text is never
  // timed.
  static const std::string text = [] {
    const char* words[] = {"the ",  "of ",   "and ",  "a ",     "to ",       "in ",      "is ",    "you ",  "that ",
                           "it ",   "he ",   "was ",  "for ",   "on ",       "are ",     "as ",    "with ", "his ",
                           "they ", "at ",   "be ",   "this ",  "have ",     "from ",    "or ",    "one ",  "had ",
                           "by ",   "word ", "but ",  "not ",   "what ",     "all ",     "were ",  "we ",   "when ",
                           "your ", "can ",  "said ", "there ", "quickly, ", "Zephyr. ", "jumps\n"};
    std::string s;
    // A fixed seed makes the text identical on every run, so results from different runs can be
    // compared.
    std::uint32_t state = 12345;
    // Stops at the first word that reaches 4 MiB, so the text can exceed it by up to one word, at
    // most the 9 bytes of "quickly, ".
    while (s.size() < (4u << 20)) {
      state = state * 1664525u + 1013904223u;
      // A linear congruential step that wraps in 32 bits. The index takes bits 16 and up, because
      // the lowest bits of such a generator repeat with short periods, and reduces them modulo the
      // 43 words.
      s += words[(state >> 16) % (sizeof words / sizeof *words)];
    }
    return s;
  }();
  return text;
}

void BM_Compress(benchmark::State& state) {
  const std::string& text = sampleText();
  for (auto _ : state) {
    // Constructed inside the loop, so every iteration starts from an empty stream and its
    // construction and feeding are timed along with the coding.
    vesk::CompressionStream stream;
    stream.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    benchmark::DoNotOptimize(stream.compress(false));
  }
  // Throughput counts the uncompressed text, so compress and decompress figures are in the same
  // units.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
  const std::string& text = sampleText();
  // The compressed input is produced once, before the timed loop, so only decoding it into a new
  // stream is measured.
  vesk::CompressionStream compressor;
  compressor.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  compressor.compress(false);
  for (auto _ : state) {
    vesk::CompressionStream stream;
    stream.feed(compressor.outputData(), compressor.outputSize());
    benchmark::DoNotOptimize(stream.decompress(false));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

void BM_CompressToSink(benchmark::State& state) {
  const std::string& text = sampleText();
  // Created and fed outside the loop, so each iteration times only the compress call into the
  // sink.
  vesk::CompressionStream stream;
  stream.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t received = 0;
  // The sink only adds up the piece sizes. received is captured by reference and kept live by the
  // DoNotOptimize after the loop.
  const vesk::CompressionStream::OutputSink sink = [&received](const std::uint8_t*, std::size_t n) { received += n; };
  for (auto _ : state) benchmark::DoNotOptimize(stream.compress(false, sink));
  benchmark::DoNotOptimize(received);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CompressToSink)->Unit(benchmark::kMillisecond);

void BM_DecompressToSink(benchmark::State& state) {
  const std::string& text = sampleText();
  vesk::CompressionStream compressor;
  compressor.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  compressor.compress(false);
  vesk::CompressionStream stream;
  stream.feed(compressor.outputData(), compressor.outputSize());
  std::size_t received = 0;
  const vesk::CompressionStream::OutputSink sink = [&received](const std::uint8_t*, std::size_t n) { received += n; };
  for (auto _ : state) benchmark::DoNotOptimize(stream.decompress(false, sink));
  benchmark::DoNotOptimize(received);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecompressToSink)->Unit(benchmark::kMillisecond);

// The streaming coder on `threads` threads (0: every core), into a sink that
// discards the pieces.
void BM_Coder(benchmark::State& state, int threads) {
  const std::string& text = sampleText();
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  // Accepts every piece by returning true and keeps none of its bytes.
  const vesk::ByteSink discard = [](const std::uint8_t*, std::size_t) { return true; };
  for (auto _ : state) {
    // A new memory source on each iteration, so coding starts at the first byte every time.
    // threads fills the first option field and the other two are left 0.
    benchmark::DoNotOptimize(vesk::compressText(vesk::memorySource(data, text.size()), discard, {}, {threads, 0, 0}));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// Real time rather than the CPU time of the calling thread, which would leave out work done on the
// coder's other threads.
BENCHMARK_CAPTURE(BM_Coder, OneCore, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Coder, AllCores, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streaming decoder likewise; bytes processed are the decoded bytes.
void BM_Decoder(benchmark::State& state, int threads) {
  const std::string& text = sampleText();
  vesk::CompressionStream compressor;
  compressor.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  compressor.compress(false);
  const vesk::ByteSink discard = [](const std::uint8_t*, std::size_t) { return true; };
  for (auto _ : state) {
    // Decodes straight from the compressor's output buffer, which stays alive for the whole
    // function.
    benchmark::DoNotOptimize(vesk::decompressText(vesk::memorySource(compressor.outputData(), compressor.outputSize()),
                                                  discard, {}, {threads, 0, 0}));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_Decoder, OneCore, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decoder, AllCores, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
