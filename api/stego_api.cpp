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
#include "api/observer_calls.h"
#include "api/stream_bytes.h"
#include "common/little_endian.h"
#include "stego/bit_routines.h"
#include "stego/hidden_data.h"
#include "stego/hidden_name.h"
#include "stego/password_key.h"
#include "vesk/vesk.h"

namespace vesk {
namespace {

using api::HostImage;
using api::notify;
using api::readSome;

// The most largestGuest ever reports, however large the host's pixel area: 2147483647 bytes.
constexpr std::int64_t kMaxGuestBytes = std::numeric_limits<std::int32_t>::max();
// Guest bytes of unknown size are read in blocks of this size.
constexpr std::size_t kGuestBlockBytes = 64 * 1024;

// An empty password gives no key, so HiddenDataWrite and HiddenDataReader then receive a null
// pointer.
std::unique_ptr<PasswordKey> makeKey(const Settings& settings) {
  if (settings.password.empty()) return nullptr;
  return std::make_unique<PasswordKey>(settings.password);
}

// A host that delivered fewer pixel bytes than its header announced.
Status shortHost(const std::istream& host) { return host.bad() ? Status::kReadFailed : Status::kHostTruncated; }
// Reads and checks the host's header and tells the observer what it found.
Status checkHost(std::istream& host, HostImage* image, Observer* observer,
                 std::optional<ImageFormat> only = std::nullopt) {
  HostCheck check;
  // readHostImage fills `check` even when it refuses the host, so the observer learns why the host
  // was refused.
  const Status status = api::readHostImage(host, image, &check, only);
  // On kReadFailed the observer hears nothing; every other outcome, refusals included, is
  // reported.
  if (status != Status::kReadFailed) notify(observer, [&](Observer& o) { o.hostChecked(check); });
  return status;
}

// A guest of unknown size, read to its end: at most `largest` + 1 bytes, one
// more than fits telling that it is too large.
Status holdGuest(std::istream& in, std::int64_t largest, std::vector<std::uint8_t>* held) {
  std::vector<std::uint8_t> block(kGuestBlockBytes);
  for (;;) {
    // Asking for one byte past `largest` is what detects an oversized guest. With largest 100000,
    // the first read asks for 65536 bytes and the second for 34465; if both arrive, 100001 bytes
    // are held and the guest is too large. With largest -1 (a host too small for the name), the
    // first ask is 0 bytes and the call returns kGuestTooLarge at once.
    const std::int64_t wanted = largest + 1 - static_cast<std::int64_t>(held->size());
    const std::size_t ask = static_cast<std::size_t>(std::min<std::int64_t>(wanted, kGuestBlockBytes));
    const std::size_t got = readSome(in, block.data(), ask);
    held->insert(held->end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    if (static_cast<std::int64_t>(held->size()) > largest) return Status::kGuestTooLarge;
    // A short read means the end of the stream or a failure; the bad bit below tells them apart.
    if (got < ask) break;
  }
  return in.bad() ? Status::kReadFailed : Status::kOk;
}

// A host that ran out while the pixels were being copied counts as truncated unless its stream
// went bad.
Status writeStatus(WriteResult result, const std::istream& host) {
  switch (result) {
    case WriteResult::kDone:
      return Status::kOk;
    case WriteResult::kHostReadFailed:
      return shortHost(host);
    case WriteResult::kGuestReadFailed:
    case WriteResult::kGuestSizeChanged:  // fewer than guestSize bytes
      return Status::kReadFailed;
    case WriteResult::kOutputWriteFailed:
      return Status::kWriteFailed;
  }
  return Status::kWriteFailed;
}

Status hideChecked(std::istream& host, std::istream& guestIn, std::string_view name, std::ostream& out,
                   const Settings& settings, std::int64_t guestSize, Observer* observer) {
  // A name the vesk program would not create on retrieval is refused here,
  // as the program refuses it on hiding.
  if (name.empty() || checkHiddenName(name) != NameVerdict::kAcceptable) return Status::kInvalidSettings;
  // kUnknownSize is the only negative size accepted.
  if (guestSize < 0 && guestSize != kUnknownSize) return Status::kInvalidSettings;
  HostImage image;
  if (Status s = checkHost(host, &image, observer); s != Status::kOk) return s;
  const int perByte = api::hostBytesPerDataByte(image.info, settings.bitsPerByte);
  // For example, 4 bits per byte in a 16-bit host gives 0.
  if (perByte == 0) return Status::kInvalidSettings;
  const std::int64_t largest = largestGuest(image.info, settings.bitsPerByte, static_cast<std::int64_t>(name.size()));

  GuestSource guest{[&guestIn](std::uint8_t* dst, std::size_t n) { return readSome(guestIn, dst, n); },
                    [&guestIn] { return guestIn.bad(); }};
  std::vector<std::uint8_t> held;
  std::size_t heldRead = 0;
  // A guest of unknown size is read whole into memory first, so its size is known before anything
  // is written. The source is then replaced by one that serves `held` from `heldRead` onwards and
  // never reports a stream failure.
  if (guestSize == kUnknownSize) {
    if (Status s = holdGuest(guestIn, largest, &held); s != Status::kOk) return s;
    guestSize = static_cast<std::int64_t>(held.size());
    guest = {[&](std::uint8_t* dst, std::size_t n) {
               const std::size_t count = std::min(n, held.size() - heldRead);
               std::memcpy(dst, held.data() + heldRead, count);
               heldRead += count;
               return count;
             },
             [] { return false; }};
  } else if (guestSize > largest) {
    return Status::kGuestTooLarge;
  }

  // The header goes out before any pixel byte; for a BMP its size field is rewritten to header
  // plus pixel area.
  const std::vector<std::uint8_t> header = api::outputHeader(image);
  if (!api::writeBytes(out, header.data(), header.size())) return Status::kWriteFailed;
  const std::unique_ptr<PasswordKey> key = makeKey(settings);
  ScrambleGenerator generator;
  const HiddenDataWrite hidden{
      [&host](std::uint8_t* dst, std::size_t n) { return readSome(host, dst, n); },
      [&out](const std::uint8_t* data, std::size_t n) { return api::writeBytes(out, data, n); },
      guest,
      std::string(name),
      guestSize,
      key.get(),
      image.info.bitsPerPixel == 16 ? embedFor16BitPixels(settings.bitsPerByte)
                                    : embedFor8BitSamples(settings.bitsPerByte),
      image.info.pixelBytes,
      settings.scramble,
      &generator};
  WriteResult result = writeHiddenData(hidden);
  if (result == WriteResult::kDone) {
    const std::int64_t unused = unusedHostBytes(hidden);
    // If the observer returns false, the header and hidden data are already in `out`; the call
    // stops before the remaining host bytes are copied.
    if (!notify(observer, true, [unused](Observer& o) { return o.guestHidden(unused); })) return Status::kCancelled;
    // The host bytes not needed for the data are copied unchanged, so the output keeps the host's
    // full pixel area.
    result = writeUnusedBytes(hidden);
  }
  if (Status s = writeStatus(result, host); s != Status::kOk) return s;
  return out.flush() ? Status::kOk : Status::kWriteFailed;
}

// What is wrong with the decoded name and size, in the order the vesk
// program reports it.
HiddenProblem hiddenProblem(const HiddenHeader& header) {
  // A missing name or size is reported before anything else. An out-of-range size is held back
  // until the name itself has passed its checks.
  switch (header.status) {
    case HiddenStatus::kNoName:
      return HiddenProblem::kNoName;
    case HiddenStatus::kEndsInsideSize:
      return HiddenProblem::kEndsInsideSize;
    case HiddenStatus::kOk:
    case HiddenStatus::kSizeOutOfRange:
      break;
  }
  switch (checkHiddenName(header.name)) {
    case NameVerdict::kAcceptable:
      break;
    case NameVerdict::kControlCharacters:
      return HiddenProblem::kControlCharacters;
    case NameVerdict::kBidiControls:
      return HiddenProblem::kBidiControls;
    case NameVerdict::kTooLong:
      return HiddenProblem::kNameTooLong;
  }
  if (header.status == HiddenStatus::kSizeOutOfRange) return HiddenProblem::kSizeOutOfRange;
  return header.name.empty() ? HiddenProblem::kEmptyName : HiddenProblem::kNone;
}

// The status of a name and size that could not be handed over.
Status hiddenStatus(HiddenProblem problem, const std::istream& host) {
  switch (problem) {
    case HiddenProblem::kNone:
      return Status::kOk;
    case HiddenProblem::kNoName:
    case HiddenProblem::kEndsInsideSize:
      // If the host ran out while the name or size was being read, the fault lies with the picture
      // rather than with the settings.
      return host.eof() || host.bad() ? shortHost(host) : Status::kNoHiddenData;
    default:
      return Status::kNoHiddenData;
  }
}

// Hands the decoded file to `choose` and writes the content where it says.
Status deliverContent(std::istream& host, HiddenDataReader& reader, const ContentTarget& choose,
                      const HiddenFile& found) {
  std::ostream* out = nullptr;
  // `choose` is the caller's function, not an Observer member, so its exceptions are caught here.
  // A memory failure stays kOutOfMemory; anything else becomes kCallbackFailed.
  try {
    out = choose ? choose(found) : nullptr;
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  } catch (...) {
    return Status::kCallbackFailed;
  }
  // A missing `choose` and a null target are both treated as the caller declining the file.
  if (out == nullptr) return Status::kRefused;
  // Passing `out` lets a stream exception count as a write failure once `out` has failed.
  return api::guarded(out, [&] {
    switch (
        reader.readContent([out](const std::uint8_t* data, std::size_t n) { return api::writeBytes(*out, data, n); })) {
      case ContentResult::kDone:
        break;
      case ContentResult::kHostReadFailed:
        return shortHost(host);
      case ContentResult::kOutputWriteFailed:
        return Status::kWriteFailed;
    }
    return out->flush() ? Status::kOk : Status::kWriteFailed;
  });
}

Status retrieveChecked(std::istream& host, const Settings& settings, const ContentTarget& choose, HiddenFile* found,
                       Observer* observer) {
  HostImage image;
  if (Status s = checkHost(host, &image, observer); s != Status::kOk) return s;
  // The same bits-per-byte check as hiding, so retrieval refuses 4 bits per byte in a 16-bit host.
  if (api::hostBytesPerDataByte(image.info, settings.bitsPerByte) == 0) return Status::kInvalidSettings;
  const ExtractRoutine routine = image.info.bitsPerPixel == 16 ? extractFor16BitPixels(settings.bitsPerByte)
                                                               : extractFor8BitSamples(settings.bitsPerByte);
  const std::unique_ptr<PasswordKey> key = makeKey(settings);
  // The reader is limited to the host's pixel area, pixelBytes.
  HiddenDataReader reader([&host](std::uint8_t* dst, std::size_t n) { return readSome(host, dst, n); }, key.get(),
                          routine, image.info.pixelBytes);
  const HiddenHeader header = reader.readHeader();
  // An out-of-range size is still recorded, so the observer and the caller see what was decoded.
  if (header.status == HiddenStatus::kOk || header.status == HiddenStatus::kSizeOutOfRange) {
    found->name = header.name;
    found->size = header.size;
  }
  const HiddenProblem problem = hiddenProblem(header);
  // `room` goes to the observer whatever the problem; `found` keeps its earlier values when
  // nothing was decoded.
  notify(observer, [&](Observer& o) { o.hiddenFileChecked(found->name, found->size, problem, header.room); });
  if (Status s = hiddenStatus(problem, host); s != Status::kOk) return s;
  return deliverContent(host, reader, choose, *found);
}

}  // namespace

Status inspectHost(std::istream& host, HostInfo* info, Observer* observer, std::optional<ImageFormat> only) {
  // With no output stream, every stream exception becomes kReadFailed.
  return api::guarded(nullptr, [&] {
    HostImage image;
    const Status status = checkHost(host, &image, observer, only);
    // Also when only the pixel area was refused: the header itself is sound.
    if (info != nullptr && image.info.bitsPerPixel != 0) *info = image.info;
    return status;
  });
}

std::int64_t largestGuest(const HostInfo& info, int bitsPerByte, std::int64_t nameLength) {
  const int perByte = api::hostBytesPerDataByte(info, bitsPerByte);
  if (perByte == 0 || nameLength < 0) return -1;
  // Host bytes divided by bytes per data byte give the data bytes the host can carry. For example,
  // a 24-bit host with 30000 pixel bytes at 2 bits per byte (4 host bytes each) carries 7500 data
  // bytes, less the name and the fixed overhead. A negative result becomes -1.
  const std::int64_t largest = info.pixelBytes / perByte - nameLength - kHiddenOverheadBytes;
  return largest < 0 ? -1 : std::min(largest, kMaxGuestBytes);
}

std::int64_t hostBytesNeeded(const HostInfo& info, int bitsPerByte, std::int64_t nameLength, std::int64_t guestSize) {
  const int perByte = api::hostBytesPerDataByte(info, bitsPerByte);
  // -1 marks unusable settings or negative lengths; the count itself comes from requiredHostBytes.
  if (perByte == 0 || nameLength < 0 || guestSize < 0) return -1;
  return requiredHostBytes(nameLength, guestSize, perByte);
}

Status hide(std::istream& host, std::istream& guest, std::string_view name, std::ostream& out, const Settings& settings,
            std::int64_t guestSize, Observer* observer) {
  // `out` is handed to guarded so a stream exception can be told apart as a read or a write
  // failure.
  return api::guarded(&out, [&] { return hideChecked(host, guest, name, out, settings, guestSize, observer); });
}

Status retrieve(std::istream& host, const Settings& settings, const ContentTarget& choose, HiddenFile* found,
                Observer* observer) {
  HiddenFile local;
  // A null `found` is replaced by a local, so the retrieval code can always write the decoded name
  // and size.
  HiddenFile* result = found != nullptr ? found : &local;
  return api::guarded(nullptr, [&] { return retrieveChecked(host, settings, choose, result, observer); });
}

}  // namespace vesk
