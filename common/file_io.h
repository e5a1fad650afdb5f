// Files as the functions of this program use them.
//
// InputFile reads a regular file in blocks; anything that is not a regular
// file (a directory, a device, a missing name) fails to open, so no function
// ever reads an endless or meaningless stream.
//
// OutputFile never leaves a half-written file behind: a regular file (or a
// new name) is written to a temporary file in the same directory, which
// replaces the target only when commit() succeeds; without a successful
// commit the temporary file is removed and an existing target is untouched.
// A target that exists but is not a regular file (a device such as /dev/null)
// is written directly.
#ifndef VESK_COMMON_FILE_IO_H_
#define VESK_COMMON_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk {

// Size in bytes of the regular file `name`, or 0 when it cannot be opened for
// reading (missing, unreadable, or not a regular file). An empty file also
// gives 0. Sizes are 64-bit so that callers can refuse what they cannot hold.
std::int64_t getFileSize(const std::string& name);

// True when both names exist and refer to the same file, however spelled
// (relative or absolute paths, links, hard links).
bool sameFile(const std::string& a, const std::string& b);

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file for binary reading; false when that is not possible.
  bool open(const std::string& name);
  // Reads up to `n` bytes into `dst` and returns how many arrived; fewer than
  // `n` means the end of the file or a read error (see failed()).
  std::size_t read(std::uint8_t* dst, std::size_t n);
  // Reads exactly `n` bytes; false when the file ends early or fails.
  bool readExactly(std::uint8_t* dst, std::size_t n) { return read(dst, n) == n; }
  // True after a read error (not after a plain end of file).
  bool failed() const;
  void close();

 private:
  std::FILE* file_ = nullptr;
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards the output unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares to write `name`; false when it cannot be created.
  bool open(const std::string& name);
  // Appends `n` bytes. Returns false, now and on every later call, once any
  // write has failed (a full disk, for example).
  bool write(const std::uint8_t* data, std::size_t n);
  // Flushes, closes and puts the file in place; false if any step failed, in
  // which case the output is discarded.
  bool commit();

 private:
  void discard();

  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;  // empty when writing the target directly
  bool ok_ = false;
};

}  // namespace vesk

#endif  // VESK_COMMON_FILE_IO_H_
