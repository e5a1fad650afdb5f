// The streaming text codec: the compressor and decompressor of the
// compressed format (see compression_stream.h for the layout), working from
// a byte source into a byte sink in fixed blocks, on several threads.
//
// Memory stays bounded whatever the input size: `compressText` reads its
// source twice (once to count, once to code) through blocks of a fixed size;
// `decompressText` checks the header and table before anything else and
// then decodes window by window. Nothing here prints: progress is reported
// through a callback, failures through the returned status.
//
// Threads: `defaultThreadCount` (the number of cores, lowered by the
// environment variable VESK_THREADS when it holds a smaller positive number).
// When a thread cannot be started the work runs on fewer threads; an
// exception thrown on a worker thread (std::bad_alloc included) is carried
// back and rethrown to the caller.
#ifndef VESK_TEXTCODEC_TEXT_CODEC_H_
#define VESK_TEXTCODEC_TEXT_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vesk {

// The outcome of a codec operation.
enum class CodecStatus {
  kOk,
  kTruncatedHeader,      // fewer than 6 bytes
  kNegativeLength,       // the uncompressed length is negative as a signed 32-bit value
  kNegativeTableLength,  // the table length is 32768 or more
  kTruncatedTable,       // fewer table bytes than the table length says
  kTableOverrun,         // the last group claims more values than the table holds
  kIncompleteCode,       // the table describes no complete code (an empty table included)
  kTooManyNodes,         // the table would need a tree of more than 511 nodes
  kCodeBitsExhausted,    // the code bits end before N bytes are decoded
  kNoMemory,             // a buffer could not be allocated
  kTooLarge,             // compress: more than 2^31 - 1 input bytes
  kReadFailed,           // the source failed, or ended before its stated size
  kInputChanged,         // compress: the second reading differs from the first
  kWriteFailed,          // the sink refused a piece
};

// Where the bytes come from. `size` is the number of bytes the source holds
// (compress needs it; decompress uses it, when not negative, to refuse a
// stated length that the code bits cannot hold before decoding anything).
// `read` fills up to n bytes and returns how many arrived, fewer only at the
// end, or -1 on a failure. `rewind` goes back to the first byte (compress
// reads the source twice); false on a failure.
//
// `view` may be left empty. A source whose bytes are already in memory sets
// it to hand them over in place: it returns where the next n bytes are and
// moves past them, or nullptr when the source fails or holds fewer than n.
// The bytes stay valid and unchanged until the next call of `view` or
// `rewind`. Compress then takes its input through `view` instead of copying
// it through `read` (decompress always uses `read`).
struct ByteSource {
  std::int64_t size = -1;
  std::function<std::int64_t(std::uint8_t* dst, std::size_t n)> read;
  std::function<bool()> rewind;
  std::function<const std::uint8_t*(std::size_t n)> view;
};

// A source over bytes held in memory (which must outlive the source), with a
// `view` of them.
ByteSource memorySource(const std::uint8_t* data, std::size_t n);

// Receives the result in pieces, in order; false stops the operation with
// kWriteFailed. On any status but kOk the pieces received are not a valid
// result (a decompression may hand over pieces before it finds that the
// code bits end early).
using ByteSink = std::function<bool(const std::uint8_t* bytes, std::size_t n)>;

// Called on the calling thread as the work advances: `done` of `total`
// bytes counted (kCounting, compress only) or coded (kCoding: input bytes
// coded by compress, output bytes decoded by decompress). May be empty.
enum class CodecPhase { kCounting, kCoding };
using CodecProgress = std::function<void(CodecPhase phase, std::int64_t done, std::int64_t total)>;

// Sizes of the work units; zero takes the default. Smaller units exercise
// the block joins and segment stitching on small inputs.
struct CodecTuning {
  int threads = 0;               // default: defaultThreadCount()
  std::size_t blockBytes = 0;    // compress: input bytes per block (default 512 KiB)
  std::size_t segmentBytes = 0;  // decompress: code bytes per thread and window, decoded as four
                                 // segments of a quarter of this size, in one loop (default 1 MiB)
};

int defaultThreadCount();

struct CompressResult {
  CodecStatus status = CodecStatus::kOk;
  std::uint64_t compressedBytes = 0;  // bytes handed to the sink
  float averageBitsPerByte = 0;       // code bits over input bytes; 0 for an empty input
};

// Compresses the source's `size` bytes into the sink. The source must give
// the same bytes on both readings (kInputChanged or kReadFailed otherwise).
CompressResult compressText(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress = {},
                            const CodecTuning& tuning = {});

// Decompresses a compressed file from the source into the sink. The header
// and table are checked before the progress callback is first called; every
// failure after that first call is kCodeBitsExhausted, kReadFailed or
// kWriteFailed. Bytes after the code bits do not change the result.
CodecStatus decompressText(const ByteSource& source, const ByteSink& sink, const CodecProgress& progress = {},
                           const CodecTuning& tuning = {});

}  // namespace vesk

#endif  // VESK_TEXTCODEC_TEXT_CODEC_H_
