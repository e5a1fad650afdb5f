// Bytes over the standard streams the library is given: reading and writing
// a block and asking how much a stream still holds. Nothing here throws beyond what the
// caller's stream does.
#ifndef VESK_API_STREAM_BYTES_H_
#define VESK_API_STREAM_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace vesk::api {

// Reads up to `n` bytes into `dst`; the count that arrived (fewer at the end
// of the stream or after a failure: look at the stream's state).
std::size_t readSome(std::istream& in, std::uint8_t* dst, std::size_t n);

// Bytes from the current position to the end, or -1 when the stream cannot
// seek (a pipe). The position is restored.
std::int64_t bytesToEnd(std::istream& in);

// Writes `n` bytes; false when the stream failed.
bool writeBytes(std::ostream& out, const std::uint8_t* data, std::size_t n);

}  // namespace vesk::api

#endif  // VESK_API_STREAM_BYTES_H_
