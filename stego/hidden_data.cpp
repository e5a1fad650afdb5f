#include "stego/hidden_data.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/little_endian.h"

namespace vesk {
namespace {

// Data bytes moved per block; host blocks are this times hostBytesPerByte
// (at most 8), so hiding and retrieving stay within about 1 MiB of buffers
// whatever the size of host and guest.
constexpr std::size_t kDataBlockBytes = 64 * 1024;
static_assert(PixelReader::kBlockBytes == kDataBlockBytes * 8);

}  // namespace

std::int64_t requiredHostBytes(std::int64_t nameLength, std::int64_t guestSize, int hostBytesPerByte) {
  return (nameLength + std::max<std::int64_t>(guestSize, 0) + kHiddenOverheadBytes) * hostBytesPerByte;
}

namespace {

constexpr std::uint32_t kScrambleMultiplier = 214013u;
constexpr std::uint32_t kScrambleIncrement = 2531011u;

// One step of the generator is s -> a*s + c (mod 2^32); k steps at once are
// s -> a^k*s + c*(a^(k-1) + ... + a + 1). With k lanes, each lane jumps k
// steps, and the lanes are independent of each other, so the compiler can
// run them side by side in vector registers instead of one long chain.
constexpr std::size_t kScrambleLanes = 8;

constexpr std::uint32_t jumpMultiplier() {
  std::uint32_t a = 1;
  for (std::size_t i = 0; i < kScrambleLanes; ++i) a *= kScrambleMultiplier;
  return a;
}

constexpr std::uint32_t jumpIncrement() {
  std::uint32_t sum = 0;
  std::uint32_t power = 1;
  for (std::size_t i = 0; i < kScrambleLanes; ++i) {
    sum += power;
    power *= kScrambleMultiplier;
  }
  return kScrambleIncrement * sum;
}

}  // namespace

std::uint32_t ScrambleGenerator::next() {
  state_ = state_ * kScrambleMultiplier + kScrambleIncrement;
  return (state_ >> 16) & 0x7FFFu;
}

void ScrambleGenerator::fill(std::uint8_t* dst, std::size_t n) {
  std::uint32_t state = state_;
  std::size_t i = 0;
  if (n >= 2 * kScrambleLanes) {
    std::uint32_t lanes[kScrambleLanes];
    for (std::size_t j = 0; j < kScrambleLanes; ++j) {
      state = state * kScrambleMultiplier + kScrambleIncrement;
      lanes[j] = state;
      dst[j] = static_cast<std::uint8_t>(state >> 16);
    }
    constexpr std::uint32_t kJumpMultiplier = jumpMultiplier();
    constexpr std::uint32_t kJumpIncrement = jumpIncrement();
    for (i = kScrambleLanes; i + kScrambleLanes <= n; i += kScrambleLanes) {
      // Bytes go through a local array: a store through `dst` could alias
      // `lanes` as far as the compiler knows, which would keep it scalar.
      std::uint8_t bytes[kScrambleLanes];
      for (std::size_t j = 0; j < kScrambleLanes; ++j) {
        lanes[j] = lanes[j] * kJumpMultiplier + kJumpIncrement;
        bytes[j] = static_cast<std::uint8_t>(lanes[j] >> 16);
      }
      std::memcpy(dst + i, bytes, kScrambleLanes);
    }
    state = lanes[kScrambleLanes - 1];
  }
  for (; i < n; ++i) {
    state = state * kScrambleMultiplier + kScrambleIncrement;
    dst[i] = static_cast<std::uint8_t>(state >> 16);
  }
  state_ = state;
}

ScrambleGenerator& scrambleGenerator() {
  static ScrambleGenerator generator;
  return generator;
}

namespace {

// Moves whole blocks between the host, the output and a block of data bytes.
class BlockEmbedder {
 public:
  explicit BlockEmbedder(const HiddenDataWrite& write)
      : write_(write),
        perByte_(static_cast<std::size_t>(hostBytesPerByte(write.routine))),
        data_(kDataBlockBytes),
        host_(kDataBlockBytes * perByte_),
        out_(kDataBlockBytes * perByte_) {}

  std::uint8_t* data() { return data_.data(); }
  std::size_t perByte() const { return perByte_; }

  // Embeds data()[0 .. count-1] (count <= kDataBlockBytes) into the next
  // count * perByte() host bytes.
  WriteResult embed(std::size_t count, PasswordKey* key) {
    const std::size_t hostBytes = count * perByte_;
    if (write_.hostInput(host_.data(), hostBytes) != hostBytes) return WriteResult::kHostReadFailed;
    write_.routine(host_.data(), out_.data(), data_.data(), count, key);
    return write_.output(out_.data(), hostBytes) ? WriteResult::kDone : WriteResult::kOutputWriteFailed;
  }

  // Copies the next `count` host bytes unchanged.
  WriteResult copy(std::int64_t count) {
    while (count > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(count, host_.size()));
      if (write_.hostInput(host_.data(), n) != n) return WriteResult::kHostReadFailed;
      if (!write_.output(host_.data(), n)) return WriteResult::kOutputWriteFailed;
      count -= static_cast<std::int64_t>(n);
    }
    return WriteResult::kDone;
  }

 private:
  const HiddenDataWrite& write_;
  std::size_t perByte_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> host_;
  std::vector<std::uint8_t> out_;
};

}  // namespace

WriteResult writeHiddenData(const HiddenDataWrite& write) {
  BlockEmbedder embedder(write);
  // Name, terminator and size, then the guest's bytes.
  std::string prefix = write.name;
  prefix.push_back('\0');
  std::uint8_t size[kGuestSizeBytes];
  encodeFixed32(size, static_cast<std::uint32_t>(write.guestSize));
  prefix.append(reinterpret_cast<const char*>(size), sizeof size);
  for (std::size_t done = 0; done < prefix.size();) {
    const std::size_t count = std::min(prefix.size() - done, kDataBlockBytes);
    std::memcpy(embedder.data(), prefix.data() + done, count);
    if (WriteResult r = embedder.embed(count, write.key); r != WriteResult::kDone) return r;
    done += count;
  }
  const GuestSource& guest = write.guest;
  for (std::int64_t left = write.guestSize; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kDataBlockBytes));
    if (guest.read(embedder.data(), count) != count) {
      return guest.failed() ? WriteResult::kGuestReadFailed : WriteResult::kGuestSizeChanged;
    }
    if (WriteResult r = embedder.embed(count, write.key); r != WriteResult::kDone) return r;
    left -= static_cast<std::int64_t>(count);
  }
  if (guest.failed()) return WriteResult::kGuestReadFailed;
  return WriteResult::kDone;
}

std::int64_t unusedHostBytes(const HiddenDataWrite& write) {
  return write.available - requiredHostBytes(static_cast<std::int64_t>(write.name.size()), write.guestSize,
                                             hostBytesPerByte(write.routine));
}

WriteResult writeUnusedBytes(const HiddenDataWrite& write) {
  const std::int64_t unused = unusedHostBytes(write);
  if (unused <= 0) return WriteResult::kDone;
  BlockEmbedder embedder(write);
  const auto perByte = static_cast<std::int64_t>(embedder.perByte());
  std::int64_t toCopy = unused;
  ScrambleGenerator& generator = write.generator != nullptr ? *write.generator : scrambleGenerator();
  if (write.scramble) {
    // Whole routine calls get random carrying bits; the few bytes left over
    // are copied unchanged.
    for (std::int64_t units = unused / perByte; units > 0;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(units, kDataBlockBytes));
      generator.fill(embedder.data(), count);
      if (WriteResult r = embedder.embed(count, nullptr); r != WriteResult::kDone) return r;
      units -= static_cast<std::int64_t>(count);
    }
    toCopy = unused % perByte;
  }
  return embedder.copy(toCopy);
}

PixelReader::PixelReader(Source source, std::int64_t available)
    : source_(std::move(source)),
      remaining_(std::max<std::int64_t>(available, 0)),
      unread_(remaining_),
      buffer_(kBlockBytes) {}

const std::uint8_t* PixelReader::take(std::size_t n) {
  if (n > kBlockBytes || static_cast<std::int64_t>(n) > remaining_) return nullptr;
  if (end_ - begin_ < n) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - end_), unread_));
    const std::size_t got = want == 0 ? 0 : source_(buffer_.data() + end_, want);
    end_ += got;
    unread_ -= static_cast<std::int64_t>(got);
    if (end_ - begin_ < n) return nullptr;
  }
  const std::uint8_t* run = buffer_.data() + begin_;
  begin_ += n;
  remaining_ -= static_cast<std::int64_t>(n);
  return run;
}

void PixelReader::limit(std::int64_t bytes) {
  remaining_ = std::min(remaining_, std::max<std::int64_t>(bytes, 0));
  unread_ = std::min(unread_, std::max<std::int64_t>(0, remaining_ - static_cast<std::int64_t>(end_ - begin_)));
}

HiddenDataReader::HiddenDataReader(PixelReader::Source source, PasswordKey* key, ExtractRoutine routine,
                                   std::int64_t available)
    : pixels_(std::move(source), available),
      key_(key),
      routine_(routine),
      perByte_(static_cast<std::size_t>(hostBytesPerByte(routine))) {}

HiddenHeader HiddenDataReader::readHeader() {
  HiddenHeader header;
  for (;;) {
    // A longer name cannot be created anywhere; what is still without a
    // terminator here is noise (no data, a wrong password or -b).
    if (header.name.size() > kMaxHiddenNameBytes) return header;
    const std::uint8_t* run = pixels_.take(perByte_);
    if (run == nullptr) return header;
    std::uint8_t byte = 0;
    routine_(run, &byte, 1, key_);
    if (byte == 0) break;
    header.name.push_back(static_cast<char>(byte));
  }
  const std::uint8_t* run = pixels_.take(kGuestSizeBytes * perByte_);
  if (run == nullptr) {
    header.status = HiddenStatus::kEndsInsideSize;
    return header;
  }
  std::uint8_t sizeBytes[kGuestSizeBytes];
  routine_(run, sizeBytes, kGuestSizeBytes, key_);
  header.size = static_cast<std::int32_t>(decodeFixed32(sizeBytes));
  header.room = pixels_.remaining() / static_cast<std::int64_t>(perByte_);
  if (header.size < 0 || header.size > header.room) {
    header.status = HiddenStatus::kSizeOutOfRange;
    return header;
  }
  header.status = HiddenStatus::kOk;
  size_ = header.size;
  return header;
}

ContentResult HiddenDataReader::readContent(const Sink& sink) {
  pixels_.limit(static_cast<std::int64_t>(size_) * static_cast<std::int64_t>(perByte_));
  std::vector<std::uint8_t> data(PixelReader::kBlockBytes / perByte_);
  for (std::int64_t left = size_; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, data.size()));
    const std::uint8_t* run = pixels_.take(count * perByte_);
    if (run == nullptr) return ContentResult::kHostReadFailed;
    routine_(run, data.data(), count, key_);
    if (!sink(data.data(), count)) return ContentResult::kOutputWriteFailed;
    left -= static_cast<std::int64_t>(count);
  }
  return ContentResult::kDone;
}

}  // namespace vesk
