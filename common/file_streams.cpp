/*
 * Adapts the program's files to std::streambuf: input refills a fixed get area in underflow() but
 * reads large requests straight into the caller's memory, tracking filePosition_ for seeks; output
 * keeps no buffer and passes every byte to OutputFile::write().
 */
#include "common/file_streams.h"

#include <algorithm>
#include <cstring>
#include <ios>

namespace vesk {
namespace {

// Thrown inside a stream buffer, this makes the stream set badbit.
[[noreturn]] void failRead() { throw std::ios_base::failure("read error"); }

}  // namespace

InputFileBuffer::int_type InputFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = file_.read(reinterpret_cast<std::uint8_t*>(buffer_), sizeof buffer_);
  filePosition_ += static_cast<std::int64_t>(got);
  setg(buffer_, buffer_, buffer_ + got);
  // Only a read error throws, so the stream gets badbit instead of a plain end of file.
  if (got == 0) {
    if (file_.failed()) failRead();
    return traits_type::eof();
  }
  return traits_type::to_int_type(buffer_[0]);
}

std::streamsize InputFileBuffer::xsgetn(char_type* dst, std::streamsize n) {
  // What the get area holds first, then straight from the file.
  const auto held = std::min<std::streamsize>(n, egptr() - gptr());
  if (held > 0) {
    std::memcpy(dst, gptr(), static_cast<std::size_t>(held));
    gbump(static_cast<int>(held));
  }
  // When more is wanted the get area is now empty, so reading past it keeps filePosition_ just
  // past the consumed bytes.
  const auto wanted = static_cast<std::size_t>(n - held);
  if (wanted == 0) return n;
  const std::size_t got = file_.read(reinterpret_cast<std::uint8_t*>(dst + held), wanted);
  filePosition_ += static_cast<std::int64_t>(got);
  if (got < wanted && file_.failed()) failRead();
  return held + static_cast<std::streamsize>(got);
}

InputFileBuffer::pos_type InputFileBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  std::int64_t base = 0;
  if (dir == std::ios_base::cur) {
    // Subtracts bytes read ahead but not yet taken: filePosition_ 4096 with 96 unread gives 4000;
    // offset 0 answers tellg without dropping the buffer.
    base = filePosition_ - (egptr() - gptr());
    if (offset == 0) return pos_type(base);
  } else if (dir == std::ios_base::end) {
    base = file_.sizeWhenOpened();
  }
  return seekpos(pos_type(base + offset), which);
}

InputFileBuffer::pos_type InputFileBuffer::seekpos(pos_type position, std::ios_base::openmode /*which*/) {
  const auto target = static_cast<std::int64_t>(position);
  if (target < 0 || !file_.seek(target)) return pos_type(off_type(-1));
  // An empty get area makes the next read refill from the new position.
  setg(buffer_, buffer_, buffer_);
  filePosition_ = target;
  return position;
}

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c) {
  // A request with no character writes nothing and reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char_type byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize OutputFileBuffer::xsputn(const char_type* data, std::streamsize n) {
  written_ += static_cast<std::uint64_t>(n);
  if (file_ == nullptr) return n;
  const bool ok = file_->write(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(n));
  // Returning 0 makes the ostream set badbit; kAtCommit hides the failure here until commit.
  return ok || failures_ == WriteFailures::kAtCommit ? n : 0;
}

}  // namespace vesk
