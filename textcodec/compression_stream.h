// CompressionStream: the in-memory codec of the text compression commands.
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
// With showProgress the codec operations print a percentage display on the
// console: "00%", then every ceil(N / 100) bytes three backspaces and the new
// percentage, and finally backspaces back to where "00%" began. The display is
// printed in one piece after the coding has finished; `decompress` prints it
// only when it succeeds. Nothing else is printed here.
#ifndef VESK_TEXTCODEC_COMPRESSION_STREAM_H_
#define VESK_TEXTCODEC_COMPRESSION_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

// Header of the compressed format: uncompressed length + table length.
inline constexpr int kUncompressedLengthBytes = 4;
inline constexpr int kTableLengthBytes = 2;
inline constexpr int kCompressedHeaderBytes = kUncompressedLengthBytes + kTableLengthBytes;

// Why `decompress` refused its input.
enum class DecompressStatus {
  kOk,
  kTruncatedHeader,      // fewer than 6 bytes
  kNegativeLength,       // the uncompressed length is negative as a signed 32-bit value
  kNegativeTableLength,  // the table length is 32768 or more
  kTruncatedTable,       // fewer table bytes than the table length says
  kTableOverrun,         // the last group claims more values than the table holds
  kIncompleteCode,       // the table describes no complete code (an empty table included)
  kTooManyNodes,         // the table would need a tree of more than 511 nodes
  kCodeBitsExhausted,    // the code bits end before N bytes are decoded
  kNoMemory,             // the output buffer could not be allocated
};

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
  // Appends one byte to the output; false when the memory is not available.
  bool appendOutputByte(std::uint8_t byte);
  // Appends the low `n` bits of `code` (n = 0..32), most significant first.
  // Between calls 0 to 8 bits are pending: a full byte goes to the output
  // only when the next bit arrives. `flushBits` appends the pending bits as
  // one byte padded with 0 bits, if there are any.
  void writeBits(std::uint32_t code, int n);
  void flushBits();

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
  std::size_t inputCapacity() const { return inputCapacity_; }
  std::size_t outputCapacity() const { return outputCapacity_; }

 private:
  bool growOutput(std::size_t needed);
  // The operations above; a null sink keeps the result in the output buffer.
  bool compressTo(const OutputSink* sink, bool showProgress);
  DecompressStatus decompressTo(const OutputSink* sink, bool showProgress);

  std::size_t inputCapacity_;
  std::size_t outputCapacity_;
  std::size_t inputLength_ = 0;
  std::size_t outputLength_ = 0;
  std::unique_ptr<std::uint8_t[]> input_;
  std::unique_ptr<std::uint8_t[]> output_;
  std::uint64_t writeBitBuffer_ = 0;  // pending bits, right-aligned
  int writeBitCount_ = 0;             // 0..8 between calls of writeBits
  float averageBitsPerByte_ = 0;
};

// The complete console bytes of the percentage display over `n` coded bytes:
// "00%", one update per ceil(n / 100) bytes, and the closing backspaces.
std::string percentageDisplay(std::int64_t n);

}  // namespace vesk

#endif  // VESK_TEXTCODEC_COMPRESSION_STREAM_H_
