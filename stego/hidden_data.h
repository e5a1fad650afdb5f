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
#ifndef VESK_STEGO_HIDDEN_DATA_H_
#define VESK_STEGO_HIDDEN_DATA_H_

#include <cstdint>
#include <string>

#include "common/file_io.h"
#include "stego/bit_routines.h"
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

enum class WriteResult { kDone, kHostReadFailed, kGuestReadFailed, kOutputWriteFailed };

// Writes the rest of the host's pixel area to `output`: the hidden data, then
// the remaining `available` - U host bytes, copied or (with `scramble`) given
// random carrying bits. A remainder of unused bytes smaller than one routine
// call is copied unchanged. Prints "Beginning to copy ..." and the scramble
// notice; failures are returned for the caller to report.
// Preconditions: U <= available (checked by the caller), `guestSize` bytes
// are readable from `guestInput`, the host stream stands at the first pixel
// byte. `key` (may be null) is not released here.
WriteResult writeHiddenData(InputFile& hostInput, OutputFile& output, InputFile& guestInput, const std::string& name,
                            bool scramble, PasswordKey* key, int hostBytesPerByte, std::int64_t guestSize,
                            EmbedRoutine routine, std::int64_t available);

// Decodes the hidden data from the host's pixel area (`available` bytes from
// the current position), creates the file under the decoded name and writes
// the content into it. Prints its own messages, including every refusal; the
// caller prints the success line when this returns true.
// Names are never allowed to leave the current directory: an absolute name or
// one with a ".." component is created under its last component instead.
bool readHiddenData(InputFile& hostInput, PasswordKey* key, ExtractRoutine routine, std::int64_t available,
                    const std::string& hostName);

}  // namespace vesk

#endif  // VESK_STEGO_HIDDEN_DATA_H_
