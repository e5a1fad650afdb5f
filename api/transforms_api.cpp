// The status texts, the qvxe transform and the text codec, over streams.
#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "api/observer_calls.h"
#include "api/stream_bytes.h"
#include "stego/password_key.h"
#include "textcodec/text_codec.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

// The block size qvxe works in, and the size of each read when an unseekable input is copied into
// memory.
constexpr std::size_t kBlockBytes = 256 * 1024;
// compress refuses any input larger than 2147483647 bytes.
constexpr std::int64_t kMaxUncompressedBytes = std::numeric_limits<std::int32_t>::max();
// A compressed file of the largest input is a little over 2^31 bytes; nothing
// beyond 2^32 - 1 bytes can be one.
constexpr std::int64_t kMaxCompressedBytes = std::numeric_limits<std::uint32_t>::max();

// The codec's progress, handed to `observer` when there is one.
CodecProgress progressFor(Observer* observer) {
  // No observer gives an empty callable, so the codec has nothing to call.
  if (observer == nullptr) return {};
  return [observer](CodecPhase phase, std::int64_t done, std::int64_t total) {
    // Every phase other than counting is reported as coding.
    const Observer::Phase seen = phase == CodecPhase::kCounting ? Observer::Phase::kCounting : Observer::Phase::kCoding;
    // An exception from the observer leaves as ObserverFailed, which guarded turns into
    // kCallbackFailed.
    api::notify(observer, [&](Observer& o) { o.progress(seen, done, total); });
  };
}

// Only problems of the compressed data map to a CodecProblem; success, size, memory, read and
// write outcomes fall to kNone.
CodecProblem problemOf(CodecStatus status) {
  switch (status) {
    case CodecStatus::kTruncatedHeader:
      return CodecProblem::kTruncatedHeader;
    case CodecStatus::kNegativeLength:
      return CodecProblem::kNegativeLength;
    case CodecStatus::kNegativeTableLength:
      return CodecProblem::kNegativeTableLength;
    case CodecStatus::kTruncatedTable:
      return CodecProblem::kTruncatedTable;
    case CodecStatus::kTableOverrun:
      return CodecProblem::kTableOverrun;
    case CodecStatus::kIncompleteCode:
      return CodecProblem::kIncompleteCode;
    case CodecStatus::kTooManyNodes:
      return CodecProblem::kTooManyNodes;
    case CodecStatus::kCodeBitsExhausted:
      return CodecProblem::kCodeBitsExhausted;
    case CodecStatus::kInputChanged:
      return CodecProblem::kInputChanged;
    default:
      return CodecProblem::kNone;
  }
}

// Tells `observer`, when there is one, how the coding ended.
void reportFinished(Observer* observer, CodecStatus status, float averageBitsPerByte) {
  // The average is reported only for a successful run; decompress always passes 0.
  const float average = status == CodecStatus::kOk ? averageBitsPerByte : 0.0f;
  api::notify(observer, [&](Observer& o) { o.codecFinished(problemOf(status), average); });
}

// Reads up to `n` bytes; the count that arrived, or -1 on a stream failure.
std::int64_t readOrFail(std::istream& in, std::uint8_t* dst, std::size_t n) {
  const std::size_t got = api::readSome(in, dst, n);
  // Only the bad bit counts as a failure; a short count at end of stream is a normal end.
  if (in.bad()) return -1;
  return static_cast<std::int64_t>(got);
}

// The codec's source over a stream: read in place when the stream can seek
// (the compressor reads its input twice), otherwise through a copy held in
// memory. `held` keeps that copy alive.
Status streamSource(std::istream& in, std::int64_t limit, ByteSource* source, std::vector<std::uint8_t>* held) {
  // The start position is taken before bytesToEnd, which restores it, so rewind returns to where
  // the input began rather than to the stream's beginning.
  const std::istream::pos_type start = in.tellg();
  const std::int64_t size = api::bytesToEnd(in);
  if (size >= 0) {
    // A seekable input's length is checked before any byte is read.
    if (size > limit) return Status::kInputTooLarge;
    source->size = size;
    source->read = [&in](std::uint8_t* dst, std::size_t n) { return readOrFail(in, dst, n); };
    source->rewind = [&in, start] {
      // The compressor's first pass leaves eof set, and seekg would fail without clearing it.
      in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
      in.seekg(start);
      return static_cast<bool>(in);
    };
    return Status::kOk;
  }
  std::vector<std::uint8_t> block(kBlockBytes);
  for (;;) {
    const std::int64_t got = readOrFail(in, block.data(), block.size());
    if (got < 0) return Status::kReadFailed;
    // The limit is checked before a block is appended, so the copy never exceeds the limit.
    if (static_cast<std::int64_t>(held->size()) + got > limit) return Status::kInputTooLarge;
    held->insert(held->end(), block.begin(), block.begin() + got);
    // A read shorter than a block ends the copy.
    if (static_cast<std::size_t>(got) < block.size()) break;
  }
  *source = memorySource(held->data(), held->size());
  return Status::kOk;
}

Status codecStatus(CodecStatus status) {
  switch (status) {
    case CodecStatus::kOk:
      return Status::kOk;
    case CodecStatus::kTooLarge:
      return Status::kInputTooLarge;
    case CodecStatus::kNoMemory:
      return Status::kOutOfMemory;
    case CodecStatus::kReadFailed:
    // kInputChanged counts as a read failure: the input differed between the compressor's two
    // passes.
    case CodecStatus::kInputChanged:
      return Status::kReadFailed;
    case CodecStatus::kWriteFailed:
      return Status::kWriteFailed;
    case CodecStatus::kTruncatedHeader:
    case CodecStatus::kNegativeLength:
    case CodecStatus::kNegativeTableLength:
    case CodecStatus::kTruncatedTable:
    case CodecStatus::kTableOverrun:
    case CodecStatus::kIncompleteCode:
    case CodecStatus::kTooManyNodes:
    case CodecStatus::kCodeBitsExhausted:
      return Status::kCorruptInput;
  }
  return Status::kCorruptInput;
}

}  // namespace

// The strings are static and need no freeing.
const char* statusText(Status status) {
  switch (status) {
    case Status::kOk:
      return "Success.";
    case Status::kInvalidSettings:
      return "The settings are not usable: bits per byte must be 1, 2 or 4 (1 or 2 for a 16-bit picture), a guest "
             "name 1 to 4096 bytes without control characters, a password at least one byte.";
    case Status::kNotAHost:
      return "The picture is neither an uncompressed TGA nor a BMP.";
    case Status::kUnsupportedHost:
      return "The picture is a TGA or BMP of a kind that cannot carry data: it needs 16 or more bits per pixel "
             "(TGA: 16, 24 or 32), no colour table, no compression, rows stored bottom-up.";
    case Status::kHostTruncated:
      return "The picture ends before the end its header announces.";
    case Status::kHostTooLarge:
      return "The picture's pixel area is larger than 2147483647 bytes.";
    case Status::kGuestTooLarge:
      return "The data does not fit in the picture.";
    case Status::kNoHiddenData:
      return "No hidden data was found: nothing is hidden in the picture, or it was hidden with another bits per "
             "byte value or password.";
    case Status::kRefused:
      return "The hidden file was declined.";
    case Status::kReadFailed:
      return "Reading an input failed.";
    case Status::kWriteFailed:
      return "Writing the output failed.";
    case Status::kCorruptInput:
      return "The input is not a complete compressed file.";
    case Status::kInputTooLarge:
      return "The input is larger than 2147483647 bytes.";
    case Status::kOutOfMemory:
      return "Not enough memory.";
    case Status::kCallbackFailed:
      return "A function given to the call (the ContentTarget or an Observer member) threw an exception.";
    case Status::kCancelled:
      return "The observer stopped the call.";
  }
  return "Unknown status.";
}

const char* version() { return VESK_VERSION_STRING; }

Status qvxe(std::istream& in, std::ostream& out, std::string_view password) {
  // An empty password is refused before anything is read.
  if (password.empty()) return Status::kInvalidSettings;
  return api::guarded(&out, [&] {
    PasswordKey key(password);
    std::vector<std::uint8_t> block(kBlockBytes);
    for (;;) {
      // The same key object transforms every block in turn, so the blocks go through xorBuffer in
      // stream order.
      in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      // The count fits in 32 bits because a block is at most 256 KiB.
      key.xorBuffer(block.data(), static_cast<std::int32_t>(got));
      if (!api::writeBytes(out, block.data(), got)) return Status::kWriteFailed;
      // The short last block is written before the loop ends; an input that ends exactly on a
      // block boundary gives one last empty read and an empty write.
      if (got < block.size()) break;
    }
    // The loop also stops on a failed read, so the bad bit decides between a read failure and the
    // end of input.
    if (in.bad()) return Status::kReadFailed;
    return out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

Status compress(std::istream& in, std::ostream& out, Observer* observer) {
  return api::guarded(&out, [&] {
    ByteSource source;
    std::vector<std::uint8_t> held;
    // `held` must stay alive for as long as `source` is used, because an unseekable input is
    // served from it.
    if (Status s = streamSource(in, kMaxUncompressedBytes, &source, &held); s != Status::kOk) return s;
    const CompressResult result = compressText(
        source, [&out](const std::uint8_t* bytes, std::size_t n) { return api::writeBytes(out, bytes, n); },
        progressFor(observer));
    // The observer is told how coding ended before the status is mapped, failures included.
    reportFinished(observer, result.status, result.averageBitsPerByte);
    if (Status s = codecStatus(result.status); s != Status::kOk) return s;
    return out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

Status decompress(std::istream& in, std::ostream& out, Observer* observer) {
  return api::guarded(&out, [&] {
    // Read straight through; the length, when the stream can tell it, lets
    // the decoder refuse a stated length the code bits cannot hold before it
    // writes anything.
    ByteSource source;
    source.size = api::bytesToEnd(in);
    // An unseekable input has a size of -1 and passes this check; a known size over 2^32 - 1 is
    // refused before any byte is read.
    if (source.size > kMaxCompressedBytes) return Status::kCorruptInput;
    source.read = [&in](std::uint8_t* dst, std::size_t n) { return readOrFail(in, dst, n); };
    const CodecStatus status = decompressText(
        source, [&out](const std::uint8_t* bytes, std::size_t n) { return api::writeBytes(out, bytes, n); },
        progressFor(observer));
    // Decoding reports no average.
    reportFinished(observer, status, 0.0f);
    if (Status s = codecStatus(status); s != Status::kOk) return s;
    return out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

}  // namespace vesk
