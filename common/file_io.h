// Files as the functions of this program use them.
//
// InputFile reads a regular file in blocks; anything that is not a regular
// file (a directory, a device, a FIFO, a missing name) fails to open, so no
// function ever reads an endless or meaningless stream.
//
// OutputFile never leaves a half-written file behind. A regular target (or a
// new name) is written to an unnamed temporary file (O_TMPFILE; a short named
// one ".vesk-XXXXXX" where the filesystem lacks it) in the target's
// directory, which takes the target's place only when commit() succeeds;
// without a successful commit nothing is left and an existing target is
// untouched, also when SIGINT, SIGTERM or SIGHUP ends the run (once the
// program has called installOutputSignalHandling(), common/signal_cleanup.h). An existing target keeps its owner, mode,
// hard links and extended attributes (an access control list among them): where putting a new file in its place would
// change one of them, the finished result is copied into the existing file instead. A target that is not a regular
// file (a pipe, a terminal, a device) and the names of open descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), also when reached through symbolic links, are written directly, through the descriptor, without
// truncating anything.
#ifndef VESK_COMMON_FILE_IO_H_
#define VESK_COMMON_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vesk {

// True when both names exist and refer to the same file, however spelled
// (relative or absolute paths, links, hard links).
bool sameFile(const std::string& a, const std::string& b);

// What stands in the way of creating a file whose name came from outside.
enum class NewFileStatus {
  kFree,    // nothing exists at the name and no component is a link; creation may still fail (e.g. missing directory)
  kExists,  // something exists at the name: file, directory, FIFO, device, symbolic link (dangling or not)
  kThroughLink,  // a directory component is a symbolic link, or the name would leave the current directory
};
// `relativeName` is relative to the current directory (the caller has already
// removed absolute and ".." forms).
NewFileStatus checkNewFileBeneath(const std::string& relativeName);

// Makes this process use the fallbacks for kernels and filesystems without
// openat2 or O_TMPFILE (a walk over the components, a named temporary file),
// so that they can be tested on any machine.
void useFileFallbacksForTesting(bool on);

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file for binary reading; false when that is not possible.
  // A FIFO or device swapped in at the name is refused without blocking.
  bool open(const std::string& name);
  // Reads up to `n` bytes into `dst` and returns how many arrived; fewer than
  // `n` means the end of the file or a read error (see failed()).
  std::size_t read(std::uint8_t* dst, std::size_t n);
  // Reads exactly `n` bytes; false when the file ends early or fails.
  bool readExactly(std::uint8_t* dst, std::size_t n) { return read(dst, n) == n; }
  // True when at least one more byte can be read (the byte stays unread):
  // after reading the size the file had when it was opened, this tells that
  // the file grew or that its size was misreported. False at the end of the
  // file and after a read error.
  bool moreBytesFollow();
  // True after a read error (not after a plain end of file).
  bool failed() const;
  // The size the file had when it was opened. Files whose size is not known
  // in advance (those under /proc) announce 0; see moreBytesFollow(). 64-bit,
  // so that callers can refuse what they cannot hold.
  std::int64_t sizeWhenOpened() const { return sizeWhenOpened_; }
  // Goes to byte `offset` from the start; false on a failure.
  bool seek(std::int64_t offset);
  void close();

 private:
  friend class OutputFile;  // compares the open files (OutputFile::writesInto)
  std::FILE* file_ = nullptr;
  std::int64_t sizeWhenOpened_ = 0;
};

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // discards the output unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares to write `name`, a name the user chose: an existing regular file
  // is replaced at commit() (false when the user may not write it), anything
  // else is written directly. False when it cannot be created.
  bool open(const std::string& name);
  // Prepares a NEW regular file at `relativeName` beneath the current
  // directory, following no symbolic link in any component; commit() puts it
  // in place without ever replacing anything that appeared meanwhile (then
  // commit fails). False when it cannot be created (missing directory,
  // permission, a link...). Without a successful commit nothing is left behind.
  bool openNewBeneath(const std::string& relativeName);
  // True when the bytes go straight to the target (a pipe, a terminal, a
  // device, an open descriptor), so that a failure cannot take them back.
  bool writesDirectly() const;
  // True when write() puts its bytes straight into the file that `in` has
  // open (the same file, compared by device and inode of the open
  // descriptors): a descriptor that appends to the input, for example. A
  // command that reads `in` while it writes must refuse then, or it reads its
  // own output back. A target replaced through a temporary file is never
  // written straight, also when it is the input.
  bool writesInto(const InputFile& in) const;
  // Appends `n` bytes. Returns false, now and on every later call, once any
  // write has failed (a full disk, for example).
  bool write(const std::uint8_t* data, std::size_t n);
  // Flushes, closes and puts the file in place; false if any step failed, in
  // which case the output is discarded.
  bool commit();

 private:
  struct State;
  void discard();

  std::unique_ptr<State> state_;
};

}  // namespace vesk

#endif  // VESK_COMMON_FILE_IO_H_
