// The hidden-data layout, its writer and its reader.
//
// Layout, in data bytes, each spread over hostBytesPerByte host bytes by the
// chosen bit routine and, with a password, XORed with one keystream that runs
// over all fields in this order:
//
//   offset   size  field
//   0        L     guestName       the name as given with -g, no terminator
//   L        1     nameTerminator  0x00
//   L + 1    4     guestSize       S, signed 32-bit little-endian
//   L + 5    S     guestData       the guest's bytes
//
// It begins at the first pixel byte and uses U = hostBytesPerByte * (L + 5 + S)
// host bytes. No signature, version or checksum.
//
// Nothing here prints: results are returned for the host functions to word.
#ifndef VESK_STEGO_HIDDEN_DATA_H_
#define VESK_STEGO_HIDDEN_DATA_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stego/bit_routines.h"
#include "stego/hidden_name.h"
#include "stego/password_key.h"

namespace vesk {

inline constexpr int kNameTerminatorBytes = 1;
inline constexpr int kGuestSizeBytes = 4;
// Data bytes of the layout besides the name and the content.
inline constexpr int kHiddenOverheadBytes = kNameTerminatorBytes + kGuestSizeBytes;

// Host bytes the layout needs for a name of `nameLength` bytes and a guest of
// `guestSize` bytes; 64-bit, so it cannot overflow for any real file.
std::int64_t requiredHostBytes(std::int64_t nameLength, std::int64_t guestSize, int hostBytesPerByte);

// The fixed-seed generator that gives the host's unused bytes random low
// bits: state = state * 214013 + 2531011 (mod 2^32), value = (state >> 16)
// AND 0x7FFF. The process-wide instance starts at state 1 and is never
// reseeded, so equal inputs always give equal outputs.
class ScrambleGenerator {
 public:
  std::uint32_t next();
  // Stores the low 8 bits of the next `n` values.
  void fill(std::uint8_t* dst, std::size_t n);

 private:
  std::uint32_t state_ = 1;
};

ScrambleGenerator& scrambleGenerator();

// Where the bytes of a hide come from and go. A source reads up to `n` bytes
// into `dst` and returns how many arrived (fewer only at its end or on a read
// error); a sink takes `n` bytes and returns false when they could not be
// written.
using StegoSource = std::function<std::size_t(std::uint8_t* dst, std::size_t n)>;
using StegoSink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

// The guest of a hide.
struct GuestSource {
  StegoSource read;  // at its start
  // True after a read error (a short read without one means the guest ended
  // early). Exactly guestSize bytes are read: whether more follow is the
  // caller's to ask afterwards.
  std::function<bool()> failed;
};

// One hide: where the bytes come from and go, and what is hidden.
struct HiddenDataWrite {
  StegoSource hostInput;  // at the first pixel byte
  StegoSink output;       // just after the header the caller wrote
  GuestSource guest;
  std::string name;  // stored as given with -g
  std::int64_t guestSize;
  PasswordKey* key;        // may be null; not released here
  EmbedRoutine routine;    // hostBytesPerByte comes from it
  std::int64_t available;  // pixel bytes of the host from the current position
  bool scramble;           // give the unused bytes random carrying bits
  // Where the random carrying bits come from: the process-wide generator
  // unless another is given (a library call starts a fresh one per picture).
  ScrambleGenerator* generator = nullptr;
};

enum class WriteResult {
  kDone,
  kHostReadFailed,
  kGuestReadFailed,
  // The guest ended before guestSize bytes: the stored size would not be
  // the size of what was stored.
  kGuestSizeChanged,
  kOutputWriteFailed,
};

// Writes the hidden data (name, terminator, size, content). Preconditions: requiredHostBytes(...) <= available (checked
// by the caller), the name passed checkHiddenName.
WriteResult writeHiddenData(const HiddenDataWrite& write);

// Host bytes of the pixel area that follow the hidden data; 0 or less when
// the hidden data fills it.
std::int64_t unusedHostBytes(const HiddenDataWrite& write);

// Writes the unused host bytes after writeHiddenData: copied, or with
// `scramble` given random carrying bits by the routine (a remainder smaller
// than one routine call is copied). Afterwards the output holds exactly
// `available` pixel bytes.
WriteResult writeUnusedBytes(const HiddenDataWrite& write);

// Reads the host's pixel area in blocks and hands out contiguous runs of it.
// It never reads past the pixel area, nor past a limit set once the caller
// knows how much it still needs, so that a retrieve reads the host only up
// to the end of the hidden file.
class PixelReader {
 public:
  // Reads up to `n` bytes into `dst` and returns how many arrived; fewer
  // only at the end of the file or on a read error.
  using Source = std::function<std::size_t(std::uint8_t* dst, std::size_t n)>;

  PixelReader(Source source, std::int64_t available);

  // Consumes the next `n` (at most kBlockBytes) pixel bytes; null when the
  // pixel area or the file ends first.
  const std::uint8_t* take(std::size_t n);
  // From now on at most `bytes` more pixel bytes will be taken: read no
  // further from the source than that.
  void limit(std::int64_t bytes);
  std::int64_t remaining() const { return remaining_; }

  static constexpr std::size_t kBlockBytes = 512 * 1024;

 private:
  Source source_;
  std::int64_t remaining_;  // pixel bytes not yet taken
  std::int64_t unread_;     // pixel bytes not yet read from the source
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

enum class HiddenStatus {
  kOk,
  // No terminator within the pixel area or within kMaxHiddenNameBytes + 1
  // bytes (or the file ended early).
  kNoName,
  // The pixel area (or the file) ends inside the size field.
  kEndsInsideSize,
  // The size is negative or more than the pixel area still holds.
  kSizeOutOfRange,
};

// What the start of the hidden data says. `name` and `size` are set for kOk
// and kSizeOutOfRange; `room` is the number of data bytes the pixel area
// still holds after the size field.
struct HiddenHeader {
  HiddenStatus status = HiddenStatus::kNoName;
  std::string name;
  std::int32_t size = 0;
  std::int64_t room = 0;
};

enum class ContentResult { kDone, kHostReadFailed, kOutputWriteFailed };

// Decodes the hidden data from `available` pixel bytes of a source:
// readHeader() once, then, when it gave kOk, readContent() once.
class HiddenDataReader {
 public:
  // Takes `n` decoded bytes; false when they cannot be written.
  using Sink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

  // `key` may be null; it is not released here.
  HiddenDataReader(PixelReader::Source source, PasswordKey* key, ExtractRoutine routine, std::int64_t available);

  HiddenHeader readHeader();
  // Decodes the `size` content bytes into `sink` in blocks, reading no host
  // byte beyond them.
  ContentResult readContent(const Sink& sink);

 private:
  PixelReader pixels_;
  PasswordKey* key_;
  ExtractRoutine routine_;
  std::size_t perByte_;
  std::int32_t size_ = 0;
};

}  // namespace vesk

#endif  // VESK_STEGO_HIDDEN_DATA_H_
