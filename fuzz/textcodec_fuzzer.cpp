// The text codec on arbitrary bytes.
//
// The input is taken both as a compressed file and as data to compress.
// Properties: decompress never crashes or reads outside its buffers; when it
// accepts a file, it yields exactly the stored number of bytes; and every
// input compresses to a file that decompresses to the input again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "common/console.h"
#include "common/little_endian.h"
#include "textcodec/compression_stream.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::cerr << "property violated: " << what << "\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ostringstream silenced;
  vesk::ConsoleRedirect redirect(&silenced);

  vesk::CompressionStream decoder;
  if (size > 0) decoder.feed(data, size);
  if (decoder.decompress(true) == vesk::DecompressStatus::kOk) {
    require(size >= 4 && decoder.outputSize() == vesk::decodeFixed32(data), "decoded length equals the stored length");
  } else {
    require(decoder.outputSize() == 0, "a refused file yields nothing");
  }

  vesk::CompressionStream encoder;
  if (size > 0) encoder.feed(data, size);
  require(encoder.compress(false), "compress accepts every input");
  vesk::CompressionStream roundTrip;
  roundTrip.feed(encoder.outputData(), encoder.outputSize());
  require(roundTrip.decompress(false) == vesk::DecompressStatus::kOk, "a compressed file is accepted");
  require(roundTrip.outputSize() == size && (size == 0 || std::memcmp(roundTrip.outputData(), data, size) == 0),
          "the round trip restores the input");
  return 0;
}
