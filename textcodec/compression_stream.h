// CompressionStream: the in-memory form of the text codec (text_codec.h):
// the whole input fed into a buffer, the whole result in another.
//
// Use: construct; `feed` the whole input (optionally `reserveInput` first);
// call exactly one of `compress` or `decompress`; take the result with
// `outputData` / `outputSize` (and, after `compress`, `averageBitsPerByte`),
// or receive it piece by piece through an `OutputSink` instead. The stream
// owns both buffers; `outputData` stays valid while it lives.
//
// Compressed format (little-endian): uncompressed length N (4 bytes), table
// length H (2 bytes), the H-byte code-length table (see code_model.h), then
// the codes of the N bytes, most significant bit first, the last byte padded
// with 0 bits.
//
// With showProgress the codec operations print the percentage display of
// `PercentageDisplay` on the console as the coding advances. A decompression
// that fails after its display began ends it with the closing backspaces.
// Nothing else is printed here.
#ifndef VESK_TEXTCODEC_COMPRESSION_STREAM_H_
#define VESK_TEXTCODEC_COMPRESSION_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "textcodec/text_codec.h"

namespace vesk {

// Header of the compressed format: uncompressed length + table length.
inline constexpr int kUncompressedLengthBytes = 4;
inline constexpr int kTableLengthBytes = 2;
inline constexpr int kCompressedHeaderBytes = kUncompressedLengthBytes + kTableLengthBytes;

// Why `decompress` refused its input (kOk, or one of the decompression
// statuses of CodecStatus).
using DecompressStatus = CodecStatus;

class CompressionStream {
 public:
  CompressionStream();
  CompressionStream(const CompressionStream&) = delete;
  CompressionStream& operator=(const CompressionStream&) = delete;

  // Makes room for `n` input bytes in total, so that feeding them does not
  // regrow the buffer. False when the memory is not available.
  bool reserveInput(std::size_t n);
  // Appends `n` bytes to the input, doubling the capacity (which starts at 8)
  // while it is too small. Returns n, or 0 when the memory is not available.
  std::size_t feed(const std::uint8_t* bytes, std::size_t n);
  // Extends the input by `n` bytes and returns where the caller must write
  // them (so that a file can be read straight into the buffer); nullptr when
  // the memory is not available.
  std::uint8_t* feedSpace(std::size_t n);
  // The same as feed for the output buffer.
  std::size_t appendOutput(const std::uint8_t* bytes, std::size_t n);

  // Encodes the whole input into the output buffer. Every input of up to
  // 2^31 - 1 bytes is accepted (see computeCodeLengths for the inputs a plain
  // Huffman code cannot store). False for a larger input, which the format
  // cannot describe, or when the output buffer cannot be allocated.
  bool compress(bool showProgress);
  // Decodes the compressed file held in the input buffer into the output
  // buffer. Reads nothing outside the input buffer and allocates at most
  // 8 output bytes per code byte; on failure the output is empty.
  DecompressStatus decompress(bool showProgress);

  // Receives a result in pieces, in order; together they are the bytes the
  // in-memory operation would leave in the output buffer.
  using OutputSink = std::function<void(const std::uint8_t* bytes, std::size_t n)>;
  // The same operations, handing the result to `sink` piece by piece instead
  // of keeping it, so that the whole result is never held in memory; the
  // output buffer is left as it was. `decompress` may hand over pieces before
  // it finds that the code bits end early: on any status but kOk the caller
  // must discard what it received.
  bool compress(bool showProgress, const OutputSink& sink);
  DecompressStatus decompress(bool showProgress, const OutputSink& sink);

  std::size_t outputSize() const { return outputLength_; }
  const std::uint8_t* outputData() const { return output_.get(); }
  float averageBitsPerByte() const { return averageBitsPerByte_; }
  std::size_t inputSize() const { return inputLength_; }

 private:
  bool growOutput(std::size_t needed);
  // The operations above, handing the result to `sink`.
  bool compressTo(const ByteSink& sink, bool showProgress);
  DecompressStatus decompressTo(const ByteSink& sink, bool showProgress);

  std::size_t inputCapacity_;
  std::size_t outputCapacity_;
  std::size_t inputLength_ = 0;
  std::size_t outputLength_ = 0;
  std::unique_ptr<std::uint8_t[]> input_;
  std::unique_ptr<std::uint8_t[]> output_;
  float averageBitsPerByte_ = 0;
};

// The percentage display of a coding of `n` bytes, as console bytes: "00%",
// then after every ceil(n / 100) bytes three backspaces and the new
// percentage (two digits at least), and finally backspaces back to where
// "00%" began. The caller prints each piece when the coding reaches it.
class PercentageDisplay {
 public:
  explicit PercentageDisplay(std::int64_t n);
  std::string start() const { return "00%"; }
  // The updates for the bytes up to `done` that were not shown yet.
  std::string advanceTo(std::int64_t done);
  // The closing backspaces: one more when the display shows 100%.
  std::string finish() const { return shown_ >= 100 ? "\b\b\b\b" : "\b\b\b"; }

 private:
  std::int64_t step_ = 0;
  std::int64_t shown_ = 0;
};

// The complete display over `n` coded bytes: start, every update, finish.
std::string percentageDisplay(std::int64_t n);

}  // namespace vesk

#endif  // VESK_TEXTCODEC_COMPRESSION_STREAM_H_
