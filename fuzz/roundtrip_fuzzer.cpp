// Compressing arbitrary bytes and decompressing the result must give them
// back exactly.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  CompressionStream compressor;
  if (compressor.feed(data, size) != size || !compressor.compress(false)) return 0;
  CompressionStream decompressor;
  decompressor.feed(compressor.outputData(), compressor.outputSize());
  fuzz::require(decompressor.decompress(false) == DecompressStatus::kOk, "every compressed file decodes");
  fuzz::require(decompressor.outputSize() == size, "the decoded length equals the input length");
  fuzz::require(size == 0 || std::memcmp(decompressor.outputData(), data, size) == 0,
                "the decoded bytes equal the input");
  return 0;
}
