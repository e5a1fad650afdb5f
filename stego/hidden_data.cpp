#include "stego/hidden_data.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/console.h"
#include "common/little_endian.h"

namespace vesk {
namespace {

// Data bytes moved per block; host blocks are this times hostBytesPerByte
// (at most 8), so hiding and retrieving stay within about 1 MiB of buffers
// whatever the size of host and guest.
constexpr std::size_t kDataBlockBytes = 64 * 1024;
constexpr std::size_t kHostBlockBytes = kDataBlockBytes * 8;

// No file name that can be created is longer than this; a longer decoded name
// can only be noise.
constexpr std::size_t kMaxNameBytes = 4096;

constexpr char kWrongDataHint[] =
    "Maybe no data is actually hidden in the image, or you supplied a wrong value for -b or a wrong password!";

// Reads the host's pixel area in blocks and hands out contiguous runs of it,
// never reading past the pixel area nor past a limit set by the caller.
class PixelReader {
 public:
  PixelReader(InputFile& in, std::int64_t available)
      : in_(in), remaining_(std::max<std::int64_t>(available, 0)), unread_(remaining_), buffer_(kHostBlockBytes) {}

  // Consumes the next `n` (at most kHostBlockBytes) pixel bytes; null when the
  // pixel area ends first or the file cannot be read (see failed()).
  const std::uint8_t* take(std::size_t n) {
    if (static_cast<std::int64_t>(n) > remaining_) return nullptr;
    if (end_ - begin_ < n) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - end_), unread_));
      const std::size_t got = in_.read(buffer_.data() + end_, want);
      end_ += got;
      unread_ -= static_cast<std::int64_t>(got);
      if (end_ - begin_ < n) {
        failed_ = true;
        return nullptr;
      }
    }
    const std::uint8_t* run = buffer_.data() + begin_;
    begin_ += n;
    remaining_ -= static_cast<std::int64_t>(n);
    return run;
  }

  // From now on only `bytes` more pixel bytes will be taken: read no further.
  void limit(std::int64_t bytes) {
    remaining_ = std::min(remaining_, bytes);
    unread_ = std::min(unread_, std::max<std::int64_t>(0, remaining_ - static_cast<std::int64_t>(end_ - begin_)));
  }

  std::int64_t remaining() const { return remaining_; }
  bool failed() const { return failed_; }

 private:
  InputFile& in_;
  std::int64_t remaining_;  // pixel bytes not yet taken
  std::int64_t unread_;     // pixel bytes not yet read from the file
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

bool hasControlBytes(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// A name that would leave the current directory (absolute, or with a ".."
// component) is reduced to its last component; empty when none is usable.
// Other names, directory parts included, are kept as they are.
bool leavesCurrentDirectory(const std::string& name) {
  if (!name.empty() && name.front() == '/') return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

std::string lastComponent(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last == "." || last == "..") last.clear();
  return last;
}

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

WriteResult writeHiddenData(InputFile& hostInput, OutputFile& output, InputFile& guestInput, const std::string& name,
                            bool scramble, PasswordKey* key, int hostBytesPerByte, std::int64_t guestSize,
                            EmbedRoutine routine, std::int64_t available) {
  const std::size_t perByte = static_cast<std::size_t>(hostBytesPerByte);
  std::vector<std::uint8_t> data(kDataBlockBytes);
  std::vector<std::uint8_t> host(kDataBlockBytes * perByte);
  std::vector<std::uint8_t> out(kDataBlockBytes * perByte);

  // Embeds data[0 .. count-1] into the next count * perByte host bytes.
  auto embedBlock = [&](std::size_t count, PasswordKey* blockKey) {
    const std::size_t hostBytes = count * perByte;
    if (!hostInput.readExactly(host.data(), hostBytes)) return WriteResult::kHostReadFailed;
    routine(host.data(), out.data(), data.data(), count, blockKey);
    return output.write(out.data(), hostBytes) ? WriteResult::kDone : WriteResult::kOutputWriteFailed;
  };

  // Name, terminator and size, then the guest's bytes.
  std::string prefix = name;
  prefix.push_back('\0');
  std::uint8_t size[kGuestSizeBytes];
  encodeFixed32(size, static_cast<std::uint32_t>(guestSize));
  prefix.append(reinterpret_cast<const char*>(size), sizeof size);
  for (std::size_t done = 0; done < prefix.size();) {
    const std::size_t count = std::min(prefix.size() - done, data.size());
    std::memcpy(data.data(), prefix.data() + done, count);
    if (WriteResult r = embedBlock(count, key); r != WriteResult::kDone) return r;
    done += count;
  }
  for (std::int64_t left = guestSize; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kDataBlockBytes));
    if (!guestInput.readExactly(data.data(), count)) return WriteResult::kGuestReadFailed;
    if (WriteResult r = embedBlock(count, key); r != WriteResult::kDone) return r;
    left -= static_cast<std::int64_t>(count);
  }
  guestInput.close();

  const std::int64_t unused =
      available - requiredHostBytes(static_cast<std::int64_t>(name.size()), guestSize, hostBytesPerByte);
  if (unused <= 0) return WriteResult::kDone;
  console().line("Beginning to copy " + std::to_string(unused) + " unused bytes.");

  std::int64_t toCopy = unused;
  if (scramble) {
    console().line("Scrambling up the unused bytes due to -s,\nthis might be very slow.");
    // Whole routine calls get random carrying bits; the few bytes left over
    // are copied unchanged below.
    for (std::int64_t units = unused / hostBytesPerByte; units > 0;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(units, kDataBlockBytes));
      scrambleGenerator().fill(data.data(), count);
      if (WriteResult r = embedBlock(count, nullptr); r != WriteResult::kDone) return r;
      units -= static_cast<std::int64_t>(count);
    }
    toCopy = unused % hostBytesPerByte;
  }
  while (toCopy > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(toCopy, host.size()));
    if (!hostInput.readExactly(host.data(), count)) return WriteResult::kHostReadFailed;
    if (!output.write(host.data(), count)) return WriteResult::kOutputWriteFailed;
    toCopy -= static_cast<std::int64_t>(count);
  }
  return WriteResult::kDone;
}

bool readHiddenData(InputFile& hostInput, PasswordKey* key, ExtractRoutine routine, std::int64_t available,
                    const std::string& hostName) {
  const std::size_t perByte = static_cast<std::size_t>(hostBytesPerByte(routine));
  PixelReader reader(hostInput, available);
  auto reportShortHost = [&](const std::string& what) {
    if (hostInput.failed())
      console().line("Failed to read " + hostName);
    else
      console().line(what + "\n" + kWrongDataHint);
  };

  std::string name;
  for (;;) {
    const std::uint8_t* run = reader.take(perByte);
    if (run == nullptr || name.size() > kMaxNameBytes) {
      reportShortHost("No hidden file name was found in the image.");
      return false;
    }
    std::uint8_t byte = 0;
    routine(run, &byte, 1, key);
    if (byte == 0) break;
    name.push_back(static_cast<char>(byte));
  }
  const std::uint8_t* run = reader.take(kGuestSizeBytes * perByte);
  if (run == nullptr) {
    reportShortHost("The image ends inside the hidden data.");
    return false;
  }
  std::uint8_t sizeBytes[kGuestSizeBytes];
  routine(run, sizeBytes, kGuestSizeBytes, key);
  const auto size = static_cast<std::int32_t>(decodeFixed32(sizeBytes));

  // Nothing from the image reaches the console raw: a name with control
  // bytes could drive the terminal (and is what a wrong password produces).
  if (hasControlBytes(name)) {
    console().line(std::string("The hidden file name contains control characters.\n") + kWrongDataHint);
    return false;
  }
  const std::int64_t room = reader.remaining() / static_cast<std::int64_t>(perByte);
  if (size < 0 || size > room) {
    console().line("The hidden file claims " + std::to_string(size) + " bytes, but the image holds at most " +
                   std::to_string(room) + " more.\n" + kWrongDataHint);
    return false;
  }
  if (leavesCurrentDirectory(name)) {
    const std::string local = lastComponent(name);
    if (local.empty()) {
      console().line("The hidden file name " + name + " leaves no file name to create in the current directory!");
      return false;
    }
    console().line("The hidden file name " + name + " points outside the current directory;\nit is created as " +
                   local + " in the current directory instead.");
    name = local;
  }
  if (sameFile(name, hostName)) {
    console().line("The hidden file name " + name + " names the image that is being read;\nit is not overwritten!");
    return false;
  }

  console().line("Creating the file " + name + " with " + std::to_string(size) + " bytes.");
  console().line();
  OutputFile out;
  if (!out.open(name)) {
    console().line("Failed to open " + name +
                   ", maybe no data is actually hidden in the image,\nor you supplied a wrong value for -b!");
    return false;
  }
  reader.limit(static_cast<std::int64_t>(size) * static_cast<std::int64_t>(perByte));
  std::vector<std::uint8_t> data(kHostBlockBytes / perByte);
  for (std::int64_t left = size; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, data.size()));
    run = reader.take(count * perByte);
    if (run == nullptr) {
      console().line("Failed to read " + hostName);
      return false;
    }
    routine(run, data.data(), count, key);
    if (!out.write(data.data(), count)) break;
    left -= static_cast<std::int64_t>(count);
  }
  if (!out.commit()) {
    console().line("Failed to write " + name);
    return false;
  }
  return true;
}

}  // namespace vesk
