// The status texts, the qvxe transform and the text codec, over streams.
#include <algorithm>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

#include "stego/password_key.h"
#include "textcodec/compression_stream.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::int64_t kMaxUncompressedBytes = std::numeric_limits<std::int32_t>::max();
// A compressed file of the largest input is a little over 2^31 bytes; nothing
// beyond 2^32 - 1 bytes can be one.
constexpr std::int64_t kMaxCompressedBytes = std::numeric_limits<std::uint32_t>::max();

bool write(std::ostream& out, const std::uint8_t* data, std::size_t n) {
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

template <typename Body>
Status guarded(std::ostream& out, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  } catch (...) {
    return !out ? Status::kWriteFailed : Status::kReadFailed;
  }
}

// Feeds all of `in` into `stream`, refusing more than `limit` bytes.
Status feedAll(std::istream& in, CompressionStream& stream, std::int64_t limit, Status tooLarge) {
  std::vector<std::uint8_t> block(kBlockBytes);
  std::int64_t total = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    total += static_cast<std::int64_t>(got);
    if (total > limit) return tooLarge;
    if (got > 0 && stream.feed(block.data(), got) != got) return Status::kOutOfMemory;
    if (got < block.size()) break;
  }
  return in.bad() ? Status::kReadFailed : Status::kOk;
}

}  // namespace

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
      return "The picture is a TGA or BMP of a kind that cannot carry data: it needs 16, 24 or 32 bits per pixel, "
             "no colour table, no compression, rows stored bottom-up.";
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
      return "The function that chooses where the hidden file goes threw an exception.";
  }
  return "Unknown status.";
}

const char* version() { return VESK_VERSION_STRING; }

Status qvxe(std::istream& in, std::ostream& out, std::string_view password) {
  if (password.empty()) return Status::kInvalidSettings;
  return guarded(out, [&] {
    PasswordKey key(password);
    std::vector<std::uint8_t> block(kBlockBytes);
    for (;;) {
      in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      key.xorBuffer(block.data(), static_cast<std::int32_t>(got));
      if (!write(out, block.data(), got)) return Status::kWriteFailed;
      if (got < block.size()) break;
    }
    if (in.bad()) return Status::kReadFailed;
    return out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

Status compress(std::istream& in, std::ostream& out) {
  return guarded(out, [&] {
    CompressionStream stream;
    if (Status s = feedAll(in, stream, kMaxUncompressedBytes, Status::kInputTooLarge); s != Status::kOk) return s;
    bool written = true;
    const bool coded = stream.compress(false, [&](const std::uint8_t* bytes, std::size_t n) {
      if (written) written = write(out, bytes, n);
    });
    if (!coded) return Status::kOutOfMemory;
    return written && out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

Status decompress(std::istream& in, std::ostream& out) {
  return guarded(out, [&] {
    CompressionStream stream;
    if (Status s = feedAll(in, stream, kMaxCompressedBytes, Status::kCorruptInput); s != Status::kOk) return s;
    const DecompressStatus decoded = stream.decompress(false);
    if (decoded == DecompressStatus::kNoMemory) return Status::kOutOfMemory;
    if (decoded != DecompressStatus::kOk) return Status::kCorruptInput;
    if (!write(out, stream.outputData(), stream.outputSize())) return Status::kWriteFailed;
    return out.flush() ? Status::kOk : Status::kWriteFailed;
  });
}

}  // namespace vesk
