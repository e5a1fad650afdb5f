// Compressing arbitrary bytes and decompressing the result must give them
// back exactly; compressing into pieces through a sink gives the same file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  CompressionStream compressor;
  if (compressor.feed(data, size) != size || !compressor.compress(false)) return 0;
  std::vector<std::uint8_t> received;
  CompressionStream pieces;
  pieces.feed(data, size);
  fuzz::require(
      pieces.compress(false, [&received](const std::uint8_t* bytes,
                                         std::size_t n) { received.insert(received.end(), bytes, bytes + n); }),
      "compressing through a sink succeeds");
  fuzz::require(
      received == std::vector<std::uint8_t>(compressor.outputData(), compressor.outputData() + compressor.outputSize()),
      "the sink receives the compressed file");
  CompressionStream decompressor;
  decompressor.feed(compressor.outputData(), compressor.outputSize());
  fuzz::require(decompressor.decompress(false) == DecompressStatus::kOk, "every compressed file decodes");
  fuzz::require(decompressor.outputSize() == size, "the decoded length equals the input length");
  fuzz::require(size == 0 || std::memcmp(decompressor.outputData(), data, size) == 0,
                "the decoded bytes equal the input");
  return 0;
}
