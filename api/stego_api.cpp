// hide, retrieve and the capacity of a host, over streams.
#include <algorithm>
#include <cstring>
#include <ios>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "api/host_image.h"
#include "common/little_endian.h"
#include "stego/bit_routines.h"
#include "stego/hidden_data.h"
#include "stego/password_key.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

using api::HostImage;

// Data bytes moved per block; host blocks are at most 8 times as large.
constexpr std::size_t kDataBlockBytes = 64 * 1024;
constexpr std::int64_t kMaxGuestBytes = std::numeric_limits<std::int32_t>::max();
// No file name that can be created is longer; a longer decoded name is noise.
constexpr std::size_t kMaxNameBytes = 4096;

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && std::none_of(name.begin(), name.end(), isControl);
}

std::unique_ptr<PasswordKey> makeKey(const Settings& settings) {
  if (settings.password.empty()) return nullptr;
  return std::make_unique<PasswordKey>(settings.password);
}

bool readExactly(std::istream& in, std::uint8_t* dst, std::size_t n) {
  in.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

Status hostReadStatus(const std::istream& host) { return host.bad() ? Status::kReadFailed : Status::kHostTruncated; }

bool write(std::ostream& out, const std::uint8_t* data, std::size_t n) {
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

// Runs `body`, turning what it throws into a status.
template <typename Body>
Status guarded(std::ostream* out, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  } catch (...) {
    return out != nullptr && !*out ? Status::kWriteFailed : Status::kReadFailed;
  }
}

// Embeds data bytes into the host stream's next bytes and writes the result.
class Embedder {
 public:
  Embedder(std::istream& host, std::ostream& out, EmbedRoutine routine, int perByte)
      : host_(host),
        out_(out),
        routine_(routine),
        perByte_(static_cast<std::size_t>(perByte)),
        hostBlock_(kDataBlockBytes * perByte_),
        outBlock_(kDataBlockBytes * perByte_) {}

  // Embeds data[0 .. n-1]; consumes `data` when `key` is not null.
  Status embed(std::uint8_t* data, std::size_t n, PasswordKey* key) {
    for (std::size_t done = 0; done < n;) {
      const std::size_t count = std::min(n - done, kDataBlockBytes);
      if (!readExactly(host_, hostBlock_.data(), count * perByte_)) return hostReadStatus(host_);
      routine_(hostBlock_.data(), outBlock_.data(), data + done, count, key);
      if (!write(out_, outBlock_.data(), count * perByte_)) return Status::kWriteFailed;
      done += count;
    }
    return Status::kOk;
  }

  // Copies the next `n` host bytes unchanged.
  Status copy(std::int64_t n) {
    while (n > 0) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(n, hostBlock_.size()));
      if (!readExactly(host_, hostBlock_.data(), count)) return hostReadStatus(host_);
      if (!write(out_, hostBlock_.data(), count)) return Status::kWriteFailed;
      n -= static_cast<std::int64_t>(count);
    }
    return Status::kOk;
  }

 private:
  std::istream& host_;
  std::ostream& out_;
  EmbedRoutine routine_;
  std::size_t perByte_;
  std::vector<std::uint8_t> hostBlock_;
  std::vector<std::uint8_t> outBlock_;
};

// The guest's bytes: held in memory when its size was unknown, streamed
// otherwise.
struct Guest {
  std::istream& in;
  std::int64_t size;
  std::vector<std::uint8_t> held;
  bool isHeld = false;
};

// Reads a guest of unknown size to its end, at most `largest` + 1 bytes.
Status holdGuest(Guest* guest, std::int64_t largest) {
  guest->isHeld = true;
  std::vector<std::uint8_t> block(kDataBlockBytes);
  for (;;) {
    // One byte beyond the largest guest tells that the guest is too large.
    const std::int64_t wanted = largest + 1 - static_cast<std::int64_t>(guest->held.size());
    const std::size_t ask = static_cast<std::size_t>(std::min<std::int64_t>(wanted, kDataBlockBytes));
    guest->in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(ask));
    const auto got = static_cast<std::size_t>(guest->in.gcount());
    guest->held.insert(guest->held.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    if (static_cast<std::int64_t>(guest->held.size()) > largest) return Status::kGuestTooLarge;
    if (got < ask) break;
  }
  if (guest->in.bad()) return Status::kReadFailed;
  guest->size = static_cast<std::int64_t>(guest->held.size());
  return Status::kOk;
}

Status embedGuest(Embedder& embedder, Guest& guest, PasswordKey* key) {
  if (guest.isHeld) return embedder.embed(guest.held.data(), guest.held.size(), key);
  std::vector<std::uint8_t> block(kDataBlockBytes);
  for (std::int64_t left = guest.size; left > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kDataBlockBytes));
    if (!readExactly(guest.in, block.data(), count)) return Status::kReadFailed;
    if (Status s = embedder.embed(block.data(), count, key); s != Status::kOk) return s;
    left -= static_cast<std::int64_t>(count);
  }
  return Status::kOk;
}

// The host's pixel bytes after the hidden data: copied, or with scramble
// given random carrying bits from a generator that starts afresh for every
// picture (as it does for every run of the vesk program), the few bytes
// short of a whole routine call copied.
Status fillUnused(Embedder& embedder, std::int64_t unused, int perByte, bool scramble) {
  if (unused <= 0) return Status::kOk;
  if (scramble) {
    ScrambleGenerator generator;
    std::vector<std::uint8_t> random(kDataBlockBytes);
    for (std::int64_t units = unused / perByte; units > 0;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(units, kDataBlockBytes));
      generator.fill(random.data(), count);
      if (Status s = embedder.embed(random.data(), count, nullptr); s != Status::kOk) return s;
      units -= static_cast<std::int64_t>(count);
    }
    unused %= perByte;
  }
  return embedder.copy(unused);
}

Status hideChecked(std::istream& host, std::istream& guestIn, std::string_view name, std::ostream& out,
                   const Settings& settings, std::int64_t guestSize) {
  if (!validName(name) || (guestSize < 0 && guestSize != kUnknownSize)) return Status::kInvalidSettings;
  HostImage image;
  if (Status s = api::readHostImage(host, &image); s != Status::kOk) return s;
  const int perByte = api::hostBytesPerDataByte(image.info, settings.bitsPerByte);
  if (perByte == 0) return Status::kInvalidSettings;
  const auto nameLength = static_cast<std::int64_t>(name.size());
  const std::int64_t largest = largestGuest(image.info, settings.bitsPerByte, nameLength);
  Guest guest{guestIn, guestSize, {}, false};
  if (guestSize == kUnknownSize) {
    if (Status s = holdGuest(&guest, largest); s != Status::kOk) return s;
  } else if (guestSize > largest) {
    return Status::kGuestTooLarge;
  }

  const std::vector<std::uint8_t> header = api::outputHeader(image);
  if (!write(out, header.data(), header.size())) return Status::kWriteFailed;
  const bool sixteenBit = image.info.bitsPerPixel == 16;
  const EmbedRoutine routine =
      sixteenBit ? embedFor16BitPixels(settings.bitsPerByte) : embedFor8BitSamples(settings.bitsPerByte);
  Embedder embedder(host, out, routine, perByte);
  const std::unique_ptr<PasswordKey> key = makeKey(settings);

  // Name, terminator and size, then the content, all under one keystream.
  std::vector<std::uint8_t> prefix(name.begin(), name.end());
  prefix.resize(name.size() + kHiddenOverheadBytes, 0);
  encodeFixed32(prefix.data() + name.size() + kNameTerminatorBytes, static_cast<std::uint32_t>(guest.size));
  if (Status s = embedder.embed(prefix.data(), prefix.size(), key.get()); s != Status::kOk) return s;
  if (Status s = embedGuest(embedder, guest, key.get()); s != Status::kOk) return s;
  const std::int64_t unused = image.info.pixelBytes - requiredHostBytes(nameLength, guest.size, perByte);
  if (Status s = fillUnused(embedder, unused, perByte, settings.scramble); s != Status::kOk) return s;
  return out.flush() ? Status::kOk : Status::kWriteFailed;
}

// Hands out the host's pixel bytes in runs, never past the pixel area.
class PixelSource {
 public:
  PixelSource(std::istream& host, std::int64_t available) : host_(host), remaining_(available) {}

  // The next `n` pixel bytes, or null (see status()) when they are not there.
  const std::uint8_t* take(std::size_t n) {
    if (static_cast<std::int64_t>(n) > remaining_) {
      status_ = Status::kNoHiddenData;
      return nullptr;
    }
    block_.resize(n);
    if (!readExactly(host_, block_.data(), n)) {
      status_ = hostReadStatus(host_);
      return nullptr;
    }
    remaining_ -= static_cast<std::int64_t>(n);
    return block_.data();
  }

  std::int64_t remaining() const { return remaining_; }
  Status status() const { return status_; }

 private:
  std::istream& host_;
  std::int64_t remaining_;
  std::vector<std::uint8_t> block_;
  Status status_ = Status::kOk;
};

// Decodes the name and size; kNoHiddenData when they cannot be right.
Status decodeHeader(PixelSource& pixels, ExtractRoutine routine, int perByte, PasswordKey* key, HiddenFile* found) {
  const auto unit = static_cast<std::size_t>(perByte);
  found->name.clear();
  for (;;) {
    const std::uint8_t* run = pixels.take(unit);
    if (run == nullptr) return pixels.status();
    std::uint8_t byte = 0;
    routine(run, &byte, 1, key);
    if (byte == 0) break;
    if (found->name.size() == kMaxNameBytes) return Status::kNoHiddenData;
    found->name.push_back(static_cast<char>(byte));
  }
  const std::uint8_t* run = pixels.take(kGuestSizeBytes * unit);
  if (run == nullptr) return pixels.status();
  std::uint8_t sizeBytes[kGuestSizeBytes];
  routine(run, sizeBytes, kGuestSizeBytes, key);
  found->size = static_cast<std::int32_t>(decodeFixed32(sizeBytes));
  if (found->name.empty() || std::any_of(found->name.begin(), found->name.end(), isControl)) {
    return Status::kNoHiddenData;
  }
  if (found->size < 0 || found->size > pixels.remaining() / perByte) return Status::kNoHiddenData;
  return Status::kOk;
}

Status retrieveChecked(std::istream& host, const Settings& settings, const ContentTarget& choose, HiddenFile* found) {
  HostImage image;
  if (Status s = api::readHostImage(host, &image); s != Status::kOk) return s;
  const int perByte = api::hostBytesPerDataByte(image.info, settings.bitsPerByte);
  if (perByte == 0) return Status::kInvalidSettings;
  const ExtractRoutine routine = image.info.bitsPerPixel == 16 ? extractFor16BitPixels(settings.bitsPerByte)
                                                               : extractFor8BitSamples(settings.bitsPerByte);
  const std::unique_ptr<PasswordKey> key = makeKey(settings);
  PixelSource pixels(host, image.info.pixelBytes);
  if (Status s = decodeHeader(pixels, routine, perByte, key.get(), found); s != Status::kOk) return s;

  std::ostream* out = nullptr;
  try {
    out = choose ? choose(*found) : nullptr;
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  } catch (...) {
    return Status::kCallbackFailed;
  }
  if (out == nullptr) return Status::kRefused;
  return guarded(out, [&] {
    std::vector<std::uint8_t> data(kDataBlockBytes);
    for (std::int64_t left = found->size; left > 0;) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kDataBlockBytes));
      const std::uint8_t* run = pixels.take(count * static_cast<std::size_t>(perByte));
      if (run == nullptr) return pixels.status();
      routine(run, data.data(), count, key.get());
      if (!write(*out, data.data(), count)) return Status::kWriteFailed;
      left -= static_cast<std::int64_t>(count);
    }
    return out->flush() ? Status::kOk : Status::kWriteFailed;
  });
}

}  // namespace

Status inspectHost(std::istream& host, HostInfo* info) {
  return guarded(nullptr, [&] {
    HostImage image;
    const Status status = api::readHostImage(host, &image);
    if (status == Status::kOk && info != nullptr) *info = image.info;
    return status;
  });
}

std::int64_t largestGuest(const HostInfo& info, int bitsPerByte, std::int64_t nameLength) {
  const int perByte = api::hostBytesPerDataByte(info, bitsPerByte);
  if (perByte == 0 || nameLength < 0) return -1;
  const std::int64_t largest = info.pixelBytes / perByte - nameLength - kHiddenOverheadBytes;
  return largest < 0 ? -1 : std::min(largest, kMaxGuestBytes);
}

Status hide(std::istream& host, std::istream& guest, std::string_view name, std::ostream& out, const Settings& settings,
            std::int64_t guestSize) {
  return guarded(&out, [&] { return hideChecked(host, guest, name, out, settings, guestSize); });
}

Status retrieve(std::istream& host, const Settings& settings, const ContentTarget& choose, HiddenFile* found) {
  HiddenFile local;
  HiddenFile* result = found != nullptr ? found : &local;
  return guarded(nullptr, [&] { return retrieveChecked(host, settings, choose, result); });
}

}  // namespace vesk
