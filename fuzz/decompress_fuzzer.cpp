// Decompressing arbitrary bytes. Properties: no crash, no read outside the
// input, a refused input leaves an empty output, and decoding into pieces
// through a sink, or on 2 to 4 threads in small segments stitched together,
// gives the same status and bytes as decoding in memory.
#include <cstdint>
#include <vector>

#include "common/little_endian.h"
#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"
#include "textcodec/text_codec.h"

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
  CompressionStream pieces;
  pieces.feed(data, size);
  std::vector<std::uint8_t> received;
  const DecompressStatus piecesStatus = pieces.decompress(false, [&received](const std::uint8_t* bytes, std::size_t n) {
    received.insert(received.end(), bytes, bytes + n);
  });
  fuzz::require(piecesStatus == status, "the sink gives the same status");
  if (status == DecompressStatus::kOk) {
    fuzz::require(received == std::vector<std::uint8_t>(stream.outputData(), stream.outputData() + stream.outputSize()),
                  "the sink receives the decoded bytes");
  }
  // The thread count and segment size come from the input's last byte, so
  // that every input also runs the stitching of segments on small files.
  const std::uint8_t knob = size > 0 ? data[size - 1] : 0;
  const CodecTuning tuning{2 + knob % 3, 0, std::size_t{16} + knob / 3 % 64};
  std::vector<std::uint8_t> parallel;
  const CodecStatus parallelStatus = decompressText(
      memorySource(data, size),
      [&parallel](const std::uint8_t* bytes, std::size_t n) {
        parallel.insert(parallel.end(), bytes, bytes + n);
        return true;
      },
      {}, tuning);
  fuzz::require(parallelStatus == status, "decoding on several threads gives the same status");
  if (status == DecompressStatus::kOk) {
    fuzz::require(parallel == received, "decoding on several threads gives the same bytes");
  }
  return 0;
}
