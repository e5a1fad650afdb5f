// VESK as a library: hide a file in the low bits of a TGA or BMP picture and
// take it out again, ask a picture how much it can carry, and run the qvxe
// password transform and the text compressor on streams.
//
// Contract for every function here:
//   - It returns a Status; kOk is the only success. statusText() words it.
//   - It prints nothing, never exits, and lets no exception escape: an
//     allocation failure becomes kOutOfMemory, a stream or callback that
//     throws becomes kReadFailed, kWriteFailed or kCallbackFailed.
//   - Streams are read and written in binary, strictly forward. A function
//     that fails after it began writing leaves an incomplete output behind:
//     discard what it wrote unless the status is kOk.
//   - Sizes are 64-bit; the formats themselves hold at most 2^31 - 1 bytes.
//
// A picture written by hide() is byte for byte the picture the vesk program
// writes for the same host, guest name, guest bytes and options (-b, -p, -s),
// and either side reads what the other wrote.
#ifndef VESK_VESK_H_
#define VESK_VESK_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#if defined(VESK_BUILDING_LIBRARY)
#define VESK_API __attribute__((visibility("default")))
#else
#define VESK_API
#endif

namespace vesk {

enum class Status {
  kOk = 0,
  kInvalidSettings,  // bitsPerByte not 1, 2 or 4 (4 on a 16-bit host), a
                     // guest name hide() does not store, an empty qvxe password
  kNotAHost,         // neither an uncompressed TGA nor a BMP of a kind VESK uses
  kUnsupportedHost,  // a TGA or BMP of a kind VESK does not use (colour table,
                     // compression, fewer than 16 bits per pixel, top-down rows)
  kHostTruncated,    // the host ends inside its header or its pixel area
  kHostTooLarge,     // the pixel area exceeds 2^31 - 1 bytes
  kGuestTooLarge,    // the guest does not fit the host (see largestGuest)
  kNoHiddenData,     // nothing decodes to a name and a size that fit the host:
                     // no data hidden, or another bitsPerByte or password
  kRefused,          // the retrieve callback declined the hidden file
  kReadFailed,       // an input stream failed
  kWriteFailed,      // the output stream failed
  kCorruptInput,     // decompress: not a complete compressed file
  kInputTooLarge,    // compress: 2^31 bytes or more
  kOutOfMemory,
  kCallbackFailed,  // the retrieve callback threw an exception
  kCancelled,       // an Observer asked to stop (see Observer::guestHidden)
};

// A short English sentence for `status`, without a line end. Never null.
VESK_API const char* statusText(Status status);

// The library's version, "major.minor.patch".
VESK_API const char* version();

struct Settings {
  int bitsPerByte = 1;    // low bits of each host byte that carry data: 1, 2 or 4
                          // (16-bit hosts: 1 or 2)
  std::string password;   // empty: no password
  bool scramble = false;  // hide only: give the unused host bytes random low bits
};

enum class ImageFormat { kTga, kBmp };

// What a host's header says about it.
struct HostInfo {
  ImageFormat format = ImageFormat::kTga;
  int bitsPerPixel = 0;  // TGA: 16, 24 or 32; BMP: 16 or more. 16 is 5-5-5 pixels
                         // (one or two bits of each colour carry data); at other
                         // depths every byte carries bits, BMP row padding included
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixelBytes = 0;          // bytes that carry data, BMP row padding included
  std::int64_t paddingBytesPerRow = 0;  // BMP: 0 to 3 (rows are whole multiples of 4
                                        // bytes); always 0 for TGA
};

// Why a host's header was refused, in detail (Observer::hostChecked).
enum class HostProblem {
  kNone,
  kHeaderMismatch,     // a byte of the header's fixed part differs: offset, found, expected
  kEndsInsideHeader,   // the file ends after the fixed part, inside the header
  kDepthTooLow,        // fewer than 16 bits per pixel
  kBadDescriptor,      // TGA: the descriptor byte does not fit the depth
  kTooManyPlanes,      // BMP: the planes field is not 1 (planes)
  kCompressed,         // BMP: the compression field is not 0
  kPixelAreaTooLarge,  // the announced pixel area exceeds 2^31 - 1 bytes
  kPixelAreaNotHeld,   // the file holds fewer pixel bytes than announced (heldPixelBytes)
  kReversedRows,       // BMP: a negative height or width announces a negative pixel area
};

struct HostCheck {
  HostProblem problem = HostProblem::kNone;
  int offset = 0;    // kHeaderMismatch: the first offset that differs,
  int found = 0;     // the byte found there as a signed 8-bit value (-1 past the end)
  int expected = 0;  // and the byte the format requires, likewise
  unsigned planes = 0;
  std::int64_t announcedPixelBytes = 0;  // once the header is read: what it announces (may be negative)
  std::int64_t heldPixelBytes = 0;       // bytes the file holds after its header (-1: not known)
};

// Why retrieve() found no hidden file it could hand over, in detail.
enum class HiddenProblem {
  kNone,
  kNoName,             // no name ends within the picture's bytes (or within 4097 bytes)
  kEndsInsideSize,     // the picture ends inside the size field
  kControlCharacters,  // the name holds control characters (C0, DEL, C1, U+2028, U+2029)
  kBidiControls,       // the name holds bidirectional text controls
  kNameTooLong,        // beyond 4096 bytes, or beyond 255 between slashes
  kSizeOutOfRange,     // the size exceeds what the rest of the picture holds
  kEmptyName,
};

// Why the text codec refused an input, in detail (Observer::codecFinished).
enum class CodecProblem {
  kNone,
  kTruncatedHeader,      // shorter than the 6-byte header
  kNegativeLength,       // the stated length is negative as a signed 32-bit value
  kNegativeTableLength,  // the table length is 32768 or more
  kTruncatedTable,       // the file ends inside the code-length table
  kTableOverrun,         // the table's last group claims more values than it holds
  kIncompleteCode,       // the table describes no complete code
  kTooManyNodes,         // the table needs more than 511 tree nodes
  kCodeBitsExhausted,    // the code bits end before the stated length is decoded
  kInputChanged,         // compress: the second reading of a seekable input differed
};

// Follows a call as it goes, for callers that word their own messages or
// show progress (the vesk program builds all of its messages on this).
// Every member is called on the calling thread and does nothing by default.
// What a member throws is caught: the call then returns kCallbackFailed.
class VESK_API Observer {
 public:
  virtual ~Observer();

  // inspectHost, hide, retrieve: the host's header was checked. `check`
  // says why it was refused, or kNone with the announced pixel area.
  virtual void hostChecked(const HostCheck& check);

  // hide: every guest byte is in the picture, and `unusedHostBytes` host
  // bytes follow (copied, or given random low bits with scramble). Return
  // false to stop before they are written: hide() then returns kCancelled.
  virtual bool guestHidden(std::int64_t unusedHostBytes);

  // retrieve: the hidden name and size were decoded and checked; `problem`
  // is kNone when they are handed to the ContentTarget. `room` is the number
  // of content bytes the picture holds after the name.
  virtual void hiddenFileChecked(const std::string& name, std::int64_t size, HiddenProblem problem, std::int64_t room);

  // compress, decompress: `done` of `total` bytes counted (kCounting,
  // compress only: its first reading) or coded (kCoding: input bytes coded
  // by compress, output bytes written by decompress). All kCounting calls
  // come before the first kCoding call, which has `done` 0; within a phase
  // `done` never decreases, and it reaches `total` when the call succeeds
  // (an empty input gives only kCoding, 0 of 0). decompress makes its first
  // call only once the header and code table were accepted.
  enum class Phase { kCounting, kCoding };
  virtual void progress(Phase phase, std::int64_t done, std::int64_t total);

  // compress, decompress: the coding ended, whatever the outcome; called
  // once, unless the call refused its input by size or its stream failed
  // before the coding began. `problem` says why the input was refused: a
  // broken compressed file, or kInputChanged when compress read other bytes
  // the second time; kNone otherwise (the Status then tells success from a
  // failed stream or a lack of memory). compress on success also gives the
  // average code bits per input byte (0 for an empty input and on failure).
  virtual void codecFinished(CodecProblem problem, float averageBitsPerByte);
};

// Reads the host's header (18 bytes for TGA, 54 for BMP; the format is told
// from the content) and fills `info`. When `host` can seek, it also checks
// that the file is as long as the header says (a BMP's size field must equal
// the real size, as the vesk program requires) and seeks back; a pipe is
// taken on trust. On kOk the stream stands at the first pixel byte.
// `only`, when set, takes hosts of that format alone: any other content is
// checked against that format's header and refused (kNotAHost). `info` is
// filled once the header has passed its checks, also when the pixel area is
// then refused.
VESK_API Status inspectHost(std::istream& host, HostInfo* info, Observer* observer = nullptr,
                            std::optional<ImageFormat> only = std::nullopt);

// The largest guest, in bytes, that hide() accepts in a host described by
// `info` at `bitsPerByte` when the stored name is `nameLength` bytes long;
// -1 when `bitsPerByte` is not usable with this host or not even an empty
// guest fits.
VESK_API std::int64_t largestGuest(const HostInfo& info, int bitsPerByte, std::int64_t nameLength);

// The host bytes that a guest of `guestSize` bytes stored under a name of
// `nameLength` bytes takes at `bitsPerByte`; -1 when `bitsPerByte` is not
// usable with this host. It fits when this is at most info.pixelBytes.
VESK_API std::int64_t hostBytesNeeded(const HostInfo& info, int bitsPerByte, std::int64_t nameLength,
                                      std::int64_t guestSize);

// Passing kUnknownSize as the guest size makes hide() read the guest to its
// end first; it then holds at most largestGuest() + 1 bytes in memory.
inline constexpr std::int64_t kUnknownSize = -1;

// Hides `guestSize` bytes of `guest`, stored under `name`, in the host read
// from `host`, and writes the new picture to `out`: the host's header (a
// BMP's size field set to its header plus pixel area) and exactly its pixel
// area. Nothing is written to `out` unless the host and the settings are
// accepted and the guest fits. A guest that delivers fewer than `guestSize`
// bytes gives kReadFailed.
// `name` is stored byte for byte and comes back from retrieve() exactly; the
// vesk program creates a file of that name, directory part included. Only the
// names the vesk program takes are accepted: 1 to 4096 bytes, at most 255
// between slashes, no control characters (C0, DEL, C1) and no bidirectional
// text controls. The name travels in the picture: without a password anyone
// reads it, and with one it is only XORed with the password.
VESK_API Status hide(std::istream& host, std::istream& guest, std::string_view name, std::ostream& out,
                     const Settings& settings, std::int64_t guestSize = kUnknownSize, Observer* observer = nullptr);

// What retrieve() found in a picture before taking its content out.
struct HiddenFile {
  std::string name;       // the stored name, byte for byte (not sanitised)
  std::int64_t size = 0;  // bytes of content
};

// Chooses where the content goes: returns the stream to write it to (owned
// by the caller, kept alive until retrieve() returns), or null to refuse.
using ContentTarget = std::function<std::ostream*(const HiddenFile& found)>;

// Decodes the hidden name and size from the picture read from `host` and
// calls `choose` with them before any content is written; then writes the
// content to the stream it returned. A name or size that cannot be right (no
// terminator in the first 4097 bytes, a name hide() would not store, more
// content than the picture holds) gives kNoHiddenData without calling
// `choose`. `found`, when not null, receives what was decoded: on kOk and
// kRefused the name and size handed to `choose`; on kNoHiddenData, when a
// name and size were decoded but failed the checks, those (the name may hold
// control characters: do not print it raw).
// A wrong password often, but not always, gives kNoHiddenData; see the README
// for checking a retrieved file. The name is not made safe as a path: a
// caller that creates a file from it decides what to do with absolute names,
// ".." and directory parts.
VESK_API Status retrieve(std::istream& host, const Settings& settings, const ContentTarget& choose,
                         HiddenFile* found = nullptr, Observer* observer = nullptr);

// XORs every byte of `in` with the repeating bytes of `password` and writes
// the result to `out`; applying it again restores the input. The same bytes
// as the vesk program's qvxe. An empty password gives kInvalidSettings.
VESK_API Status qvxe(std::istream& in, std::ostream& out, std::string_view password);

// The static Huffman coder of the vesk program's tcompress and tdecompress,
// byte for byte the same files, on the same streaming codec (blocks coded on
// several threads, memory bounded). compress reads its input twice when the
// stream can seek and holds it in memory when it cannot; it refuses inputs
// of 2^31 bytes or more (kInputTooLarge). decompress streams; it refuses
// anything that is not a complete compressed file (kCorruptInput), before
// writing anything when the header or code table is broken, after writing
// the start of the text when the code bits end early.
VESK_API Status compress(std::istream& in, std::ostream& out, Observer* observer = nullptr);
VESK_API Status decompress(std::istream& in, std::ostream& out, Observer* observer = nullptr);

}  // namespace vesk

#endif  // VESK_VESK_H_
