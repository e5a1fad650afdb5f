// Compressing arbitrary bytes and decompressing the result must give them
// back exactly; compressing into pieces through a sink, or in small blocks on
// 2 to 4 threads, gives the same file, and decoding it on 2 to 4 threads in
// small segments gives the bytes back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textcodec/compression_stream.h"
#include "textcodec/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  CompressionStream compressor;
  // Inputs the stream will not take whole or cannot compress are skipped, not reported; from here
  // on the stream's in-memory file is the reference every other path is compared with.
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
  // The first byte sets the tuning, e.g. 'a' (97): 2 + 97 % 3 = 3 threads, then 1 + 32 % 100 = 33
  // and 16 + 97 % 61 = 52 for the two sizes; an empty input uses 0, giving 2, 1 and 16.
  const std::uint8_t knob = size > 0 ? data[0] : 0;
  const CodecTuning tuning{2 + knob % 3, std::size_t{1} + knob / 3 % 100, std::size_t{16} + knob % 61};
  std::vector<std::uint8_t> blocks;
  const CompressResult result = compressText(
      memorySource(data, size),
      [&blocks](const std::uint8_t* bytes, std::size_t n) {
        blocks.insert(blocks.end(), bytes, bytes + n);
        return true;
      },
      {}, tuning);
  fuzz::require(result.status == CodecStatus::kOk && blocks == received,
                "blocks coded on several threads join to the same file");
  std::vector<std::uint8_t> decoded;
  // Decodes the block-coded file with the same tuning; this tests the stream's file as well only
  // because the check above has shown both files equal.
  const CodecStatus decodedStatus = decompressText(
      memorySource(blocks.data(), blocks.size()),
      [&decoded](const std::uint8_t* bytes, std::size_t n) {
        decoded.insert(decoded.end(), bytes, bytes + n);
        return true;
      },
      {}, tuning);
  fuzz::require(decodedStatus == CodecStatus::kOk && decoded == std::vector<std::uint8_t>(data, data + size),
                "segments decoded on several threads give the input back");
  CompressionStream decompressor;
  decompressor.feed(compressor.outputData(), compressor.outputSize());
  fuzz::require(decompressor.decompress(false) == DecompressStatus::kOk, "every compressed file decodes");
  fuzz::require(decompressor.outputSize() == size, "the decoded length equals the input length");
  // The memcmp is skipped for an empty input, so it is never handed the data of an empty output.
  fuzz::require(size == 0 || std::memcmp(decompressor.outputData(), data, size) == 0,
                "the decoded bytes equal the input");
  return 0;
}
