// Decompressing arbitrary bytes. Properties: no crash, no read outside the
// input, and a refused input leaves an empty output.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  CompressionStream stream;
  if (stream.feed(data, size) != size) return 0;
  const DecompressStatus status = stream.decompress(false);
  fuzz::require(status == DecompressStatus::kOk || stream.outputSize() == 0, "a refused input gives no output");
  if (status == DecompressStatus::kOk && size >= 4) {
    const std::uint32_t n = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                            (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    fuzz::require(stream.outputSize() == n, "a decoded file has the stored length");
  }
  return 0;
}
