// Decompressing arbitrary bytes. Properties: no crash, no read outside the
// input, and a refused input leaves an empty output.
#include <cstdint>

#include "common/little_endian.h"
#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::ostringstream silenced;
  ConsoleRedirect redirect(&silenced);
  CompressionStream stream;
  if (stream.feed(data, size) != size) return 0;
  const DecompressStatus status = stream.decompress(true);
  fuzz::require(status == DecompressStatus::kOk || stream.outputSize() == 0, "a refused input gives no output");
  if (status == DecompressStatus::kOk) {
    fuzz::require(size >= 4 && stream.outputSize() == decodeFixed32(data), "a decoded file has the stored length");
  }
  return 0;
}
