// Standard streams over the program's files, so that the console functions
// hand their files to the library's stream interface (include/vesk/vesk.h)
// while keeping the program's file rules (common/file_io.h).
//
// InputFileStream reads an open InputFile from its current position in
// blocks straight into the caller's buffer. It reads to the true end of the
// file; seeking to the end goes to the size the file had when it was opened,
// which is what a reader that asks for the length learns. A read error sets
// badbit (readFailed() tells it from a plain end).
//
// OutputFileStream writes to an OutputFile, or only counts the bytes when
// given none. A failed write sets badbit, unless the stream was made with
// kAtCommit: then it goes on accepting bytes and the failure shows when the
// caller commits the OutputFile. Neither stream owns its file.
#ifndef VESK_COMMON_FILE_STREAMS_H_
#define VESK_COMMON_FILE_STREAMS_H_

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>

#include "common/file_io.h"

namespace vesk {

class InputFileBuffer : public std::streambuf {
 public:
  explicit InputFileBuffer(InputFile& file) : file_(file) {}

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* dst, std::streamsize n) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  InputFile& file_;
  std::int64_t filePosition_ = 0;  // just past the bytes the get area holds
  char buffer_[4096];
};

class InputFileStream : public std::istream {
 public:
  explicit InputFileStream(InputFile& file) : std::istream(nullptr), buffer_(file), file_(file) { rdbuf(&buffer_); }
  bool readFailed() const { return file_.failed(); }

 private:
  InputFileBuffer buffer_;
  InputFile& file_;
};

// When a failed write shows.
enum class WriteFailures { kAtOnce, kAtCommit };

class OutputFileBuffer : public std::streambuf {
 public:
  OutputFileBuffer(OutputFile* file, WriteFailures failures) : file_(file), failures_(failures) {}
  std::uint64_t bytesWritten() const { return written_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* data, std::streamsize n) override;

 private:
  OutputFile* file_;
  WriteFailures failures_;
  std::uint64_t written_ = 0;
};

class OutputFileStream : public std::ostream {
 public:
  explicit OutputFileStream(OutputFile* file, WriteFailures failures = WriteFailures::kAtOnce)
      : std::ostream(nullptr), buffer_(file, failures) {
    rdbuf(&buffer_);
  }
  // Bytes handed to the stream (all of them, also when writing failed).
  std::uint64_t bytesWritten() const { return buffer_.bytesWritten(); }

 private:
  OutputFileBuffer buffer_;
};

}  // namespace vesk

#endif  // VESK_COMMON_FILE_STREAMS_H_
