#include "common/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "common/signal_cleanup.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
struct open_how {
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_NO_SYMLINKS 0x04
#define RESOLVE_BENEATH 0x08
#endif
#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace fs = std::filesystem;

namespace vesk {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kNoDescriptor = -1;

bool fallbacksOnly = false;

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = kNoDescriptor;
}

// The directory part ("" for the current directory) and the last component.
std::pair<std::string, std::string> splitName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// Walks `path` one component at a time, refusing links, ".." and absolute
// names; for kernels without openat2 (or where a filter forbids it).
int walkDirectoryBeneath(const std::string& path, bool& throughLink) {
  if (!path.empty() && path.front() == '/') {
    throughLink = true;
    return kNoDescriptor;
  }
  int current = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  while (current >= 0 && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    int next = kNoDescriptor;
    if (part == "..") {
      throughLink = true;
    } else {
      // O_PATH with O_NOFOLLOW opens a link itself, so fstat tells it apart.
      next = openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      struct stat info {};
      if (next >= 0 && (fstat(next, &info) != 0 || !S_ISDIR(info.st_mode))) {
        throughLink = S_ISLNK(info.st_mode);
        closeIfOpen(next);
        errno = ENOTDIR;
      }
    }
    closeIfOpen(current);
    current = next;
  }
  return current;
}

// Opens the directory `path` (relative; "" is the current directory) for use
// as a base of *at calls, following no link and never leaving the current
// directory. On failure `throughLink` tells whether a link or an escape was
// the reason.
int openDirectoryBeneath(const std::string& path, bool& throughLink) {
  throughLink = false;
  const std::string where = path.empty() ? "." : path;
  if (fallbacksOnly) return walkDirectoryBeneath(where, throughLink);
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, where.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ELOOP || errno == EXDEV) {
    throughLink = true;
    return kNoDescriptor;
  }
  if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return kNoDescriptor;
  return walkDirectoryBeneath(where, throughLink);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t wrote = ::write(fd, data, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // a non-blocking descriptor we inherited
        pollfd waiting{fd, POLLOUT, 0};
        poll(&waiting, 1, -1);
        continue;
      }
      return false;
    }
    data += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// The descriptor that names such as /dev/stdout or /proc/self/fd/3 stand for.
std::optional<int> descriptorNamed(const std::string& name) {
  const std::string normal = fs::path(name).lexically_normal().string();
  if (normal == "/dev/stdin") return 0;
  if (normal == "/dev/stdout") return 1;
  if (normal == "/dev/stderr") return 2;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (normal.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = normal.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return std::stoi(digits);
  }
  return std::nullopt;
}

// What a name the user chose leads to: an open descriptor of this process, or
// a path with no symbolic link left in it.
struct ResolvedName {
  std::optional<int> descriptor;
  std::string path;
};

std::vector<std::string> componentsOf(const std::string& name) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(name)) {
    if (part != "/" && !part.empty()) parts.push_back(part.string());
  }
  return parts;
}

std::string readLink(const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlink(name.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Follows the links in `name` one at a time, as the kernel would, but stops
// at the first name that stands for an open descriptor (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N...): the kernel would follow that one on to the
// file behind the descriptor, while the user means the descriptor itself (a
// pipe, a file opened for appending). False after too many links.
bool resolveNamed(const std::string& name, ResolvedName& result) {
  constexpr int kMaxLinks = 40;
  bool absolute = !name.empty() && name.front() == '/';
  std::vector<std::string> done;  // resolved components, none of them a link
  std::deque<std::string> rest;   // the components still to resolve
  for (std::string& part : componentsOf(name)) rest.push_back(std::move(part));
  const auto joined = [&](bool withRest) {
    std::string path = absolute ? "/" : "";
    const auto append = [&path](const std::string& part) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += part;
    };
    for (const std::string& part : done) append(part);
    if (withRest) {
      for (const std::string& part : rest) append(part);
    }
    return path;
  };
  for (int links = 0;;) {
    // A ".." still ahead could step back over a link: only a name without
    // one is taken as it reads.
    if (absolute && std::find(rest.begin(), rest.end(), "..") == rest.end()) {
      result.descriptor = descriptorNamed(joined(true));
      if (result.descriptor) return true;
    }
    if (rest.empty()) break;
    std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty() && done.back() != "..") {
        done.pop_back();
      } else if (!absolute) {
        done.push_back(part);
      }
      continue;
    }
    done.push_back(std::move(part));
    const std::string here = joined(false);
    struct stat info {};
    if (lstat(here.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    const std::string target = readLink(here);
    if (++links > kMaxLinks || target.empty()) return false;
    // A relative link continues from its own directory, an absolute one
    // from the root.
    done.pop_back();
    if (target.front() == '/') {
      done.clear();
      absolute = true;
    }
    const std::vector<std::string> parts = componentsOf(target);
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }
  result.path = joined(false);
  return true;
}

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string randomTemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device random;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  }
  std::string name = ".vesk-";
  for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

void useFileFallbacksForTesting(bool on) { fallbacksOnly = on; }

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

NewFileStatus checkNewFileBeneath(const std::string& relativeName) {
  std::string name = relativeName;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (name.empty()) return NewFileStatus::kExists;  // the current directory
  if (name.front() == '/') return NewFileStatus::kThroughLink;
  const auto [directory, leaf] = splitName(name);
  if (leaf == "..") return NewFileStatus::kThroughLink;
  if (leaf == ".") return NewFileStatus::kExists;
  bool throughLink = false;
  int dirFd = openDirectoryBeneath(directory, throughLink);
  if (dirFd < 0) return throughLink ? NewFileStatus::kThroughLink : NewFileStatus::kFree;
  struct stat info {};
  const bool exists = fstatat(dirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  closeIfOpen(dirFd);
  return exists ? NewFileStatus::kExists : NewFileStatus::kFree;
}

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& name) {
  close();
  if (name.empty()) return false;
  // O_NONBLOCK: a FIFO put at the name must not make the open wait.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = fdopen(fd, "rb");
  if (file_ == nullptr) ::close(fd);
  sizeWhenOpened_ = static_cast<std::int64_t>(info.st_size);
  return file_ != nullptr;
}

std::size_t InputFile::read(std::uint8_t* dst, std::size_t n) {
  if (file_ == nullptr || n == 0) return 0;
  return std::fread(dst, 1, n, file_);
}

bool InputFile::moreBytesFollow() {
  if (file_ == nullptr || std::ferror(file_) != 0) return false;
  std::clearerr(file_);  // an earlier end of file is not the last word
  const int byte = std::fgetc(file_);
  if (byte == EOF) return false;
  std::ungetc(byte, file_);
  return true;
}

bool InputFile::seek(std::int64_t offset) {
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool InputFile::failed() const { return file_ == nullptr || std::ferror(file_) != 0; }

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  sizeWhenOpened_ = 0;
}

// --------------------------------------------------------------- OutputFile

// How the result reaches its target.
enum class Placement {
  kDirect,        // written straight to a descriptor (pipe, terminal, device, /dev/fd/N)
  kNewOnly,       // linked in at a name where nothing may exist
  kNewOrReplace,  // linked in at a free name, or renamed over a replaceable file
  kRewrite,       // finished in a temporary file, then copied into the existing target
};

struct OutputFile::State {
  Placement placement = Placement::kDirect;
  int fd = kNoDescriptor;         // where write() goes
  int dirFd = kNoDescriptor;      // the target's directory
  int tempDirFd = kNoDescriptor;  // the directory of a named temporary file
  int targetFd = kNoDescriptor;   // the existing target (kRewrite)
  std::string leaf;               // the target's name in dirFd
  std::string tempName;           // the named temporary file; empty when unnamed
  int slot = -1;                  // its registration for removal on a signal
  bool targetExisted = false;
  bool ok = true;
  std::uint64_t written = 0;
  std::vector<std::uint8_t> buffer;

  ~State() {
    closeIfOpen(fd);
    if (!tempName.empty()) unlinkat(tempDirFd, tempName.c_str(), 0);
    releaseTemporaryFile(slot);
    if (tempDirFd != dirFd) closeIfOpen(tempDirFd);
    closeIfOpen(dirFd);
    closeIfOpen(targetFd);
  }

  bool flush() {
    if (ok && !buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) ok = false;
    buffer.clear();
    return ok;
  }

  // Creates the temporary result in `directory` (owned by this state from
  // now on): unnamed where the filesystem allows it, else a short exclusive
  // name registered for removal on an interruption.
  bool createTemporary(int directory) {
    tempDirFd = directory;
    const int unnamed = fallbacksOnly ? kNoDescriptor : openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
      struct stat info {};
      // Linking it in later goes through /proc/self/fd, which must be there.
      if (fstatat(AT_FDCWD, procPathOf(unnamed).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        fd = unnamed;
        return true;
      }
      ::close(unnamed);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = randomTemporaryName();
      DeferredInterruptions quiet;  // created and registered as one step
      fd = openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        tempName = name;
        slot = registerTemporaryFile(directory, name.c_str());
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Gives the result the name `name` in dirFd unless something is there.
  bool linkNew(const std::string& name) {
    if (tempName.empty()) {
      return linkat(AT_FDCWD, procPathOf(fd).c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (linkat(tempDirFd, tempName.c_str(), dirFd, name.c_str(), 0) == 0) return true;
    // Filesystems without hard links may still rename without replacing.
    if (errno == EEXIST) return false;
    if (renameat2(tempDirFd, tempName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) return false;
    tempName.clear();
    return true;
  }

  // Puts the result at leaf, replacing what is there.
  bool replace() {
    if (tempName.empty()) {
      // An unnamed file cannot be renamed: give it a short name first.
      for (int attempt = 0; attempt < 100 && tempName.empty(); ++attempt) {
        const std::string name = randomTemporaryName();
        DeferredInterruptions quiet;
        if (linkNew(name)) {
          tempName = name;
          slot = registerTemporaryFile(dirFd, name.c_str());
        } else if (errno != EEXIST) {
          return false;
        }
      }
      if (tempName.empty()) return false;
    }
    if (renameat(tempDirFd, tempName.c_str(), dirFd, leaf.c_str()) != 0) return false;
    tempName.clear();
    return true;
  }

  // Copies the finished result into the existing target, which keeps its
  // inode (owner, mode, hard links). Interruptions wait until it is done.
  bool rewrite() {
    DeferredInterruptions quiet;
    const auto size = static_cast<off_t>(written);
    // Reserving the space first turns a full disk into a failure that has
    // not touched the target yet (where the filesystem can reserve).
    if (size > 0 && fallocate(targetFd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) return false;
    buffer.resize(kBufferBytes);
    off_t offset = 0;
    while (offset < size) {
      const ssize_t got = pread(fd, buffer.data(), buffer.size(), offset);
      if (got <= 0) return false;
      if (lseek(targetFd, offset, SEEK_SET) != offset ||
          !writeAll(targetFd, buffer.data(), static_cast<std::size_t>(got))) {
        return false;
      }
      offset += got;
    }
    buffer.clear();
    return ftruncate(targetFd, size) == 0 && fsync(targetFd) == 0;
  }

  // Prepares the target `name` that the user chose, after its links are
  // resolved (see resolveNamed).
  bool prepareNamed(const std::string& name) {
    ResolvedName resolved;
    if (name.back() == '/' || !resolveNamed(name, resolved)) return false;
    if (resolved.descriptor) return useDescriptor(*resolved.descriptor);
    const std::string& target = resolved.path;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      // A pipe, terminal or device: written directly, nothing truncated.
      placement = Placement::kDirect;
      fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      return fd >= 0;
    }
    const auto [directory, last] = splitName(target);
    if (last.empty()) return false;
    leaf = last;
    dirFd = ::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    placement = Placement::kNewOrReplace;
    // Opening the existing file for writing asks the same question as the
    // shell's redirection: may this user write it?
    targetFd = openat(dirFd, leaf.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (targetFd < 0) return errno == ENOENT && createTemporary(dirFd);
    targetExisted = true;
    struct stat old {};
    if (fstat(targetFd, &old) != 0 || !S_ISREG(old.st_mode)) return false;
    if (!createTemporary(dirFd)) {
      // The directory is closed to this user but the file is not: finish the
      // result in the temporary directory and copy it in.
      std::error_code ec;
      const fs::path elsewhere = fs::temp_directory_path(ec);
      const int elsewhereFd = ec ? kNoDescriptor : ::open(elsewhere.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (elsewhereFd < 0 || !createTemporary(elsewhereFd)) return false;
    }
    return keepIdentityOf(old);
  }

  // Chooses between renaming the result over the existing file `old` and
  // copying it in: a rename must not change owner, group, mode, links or
  // extended attributes (which hold an access control list, for example).
  bool keepIdentityOf(const struct stat& old) {
    struct stat fresh {};
    if (fstat(fd, &fresh) != 0) return false;
    const ssize_t attributes = flistxattr(targetFd, nullptr, 0);
    const bool noAttributes = attributes == 0 || (attributes < 0 && errno == ENOTSUP);
    const bool renameKeepsAll = tempDirFd == dirFd && old.st_nlink == 1 && noAttributes && old.st_uid == fresh.st_uid &&
                                (old.st_gid == fresh.st_gid || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) &&
                                fchmod(fd, old.st_mode & 07777) == 0;
    if (renameKeepsAll) {
      closeIfOpen(targetFd);
    } else {
      placement = Placement::kRewrite;
    }
    return true;
  }

  // Writes through a copy of the open descriptor `descriptor`.
  bool useDescriptor(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
    placement = Placement::kDirect;
    fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    return fd >= 0;
  }

  bool placeResult() {
    switch (placement) {
      case Placement::kDirect:
        return true;
      case Placement::kNewOnly:
        return linkNew(leaf);
      case Placement::kNewOrReplace:
        if (!targetExisted && linkNew(leaf)) return true;
        // The old file goes away with the rename: the new one must be on
        // the disk first, or a crash could lose both.
        return fsync(fd) == 0 && replace();
      case Placement::kRewrite:
        return rewrite();
    }
    return false;
  }
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& name) {
  discard();
  if (name.empty()) return false;
  auto state = std::make_unique<State>();
  state->buffer.reserve(kBufferBytes);

  const std::optional<int> descriptor = descriptorNamed(name);
  if (!(descriptor ? state->useDescriptor(*descriptor) : state->prepareNamed(name))) return false;
  state_ = std::move(state);
  return true;
}

bool OutputFile::openNewBeneath(const std::string& relativeName) {
  discard();
  if (relativeName.empty() || relativeName.front() == '/' || relativeName.back() == '/') return false;
  auto state = std::make_unique<State>();
  state->buffer.reserve(kBufferBytes);
  const auto [directory, leaf] = splitName(relativeName);
  if (leaf == "." || leaf == "..") return false;
  bool throughLink = false;
  state->dirFd = openDirectoryBeneath(directory, throughLink);
  if (state->dirFd < 0) return false;
  struct stat info {};
  if (fstatat(state->dirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  state->leaf = leaf;
  state->placement = Placement::kNewOnly;
  if (!state->createTemporary(state->dirFd)) return false;
  state_ = std::move(state);
  return true;
}

bool OutputFile::writesDirectly() const { return state_ != nullptr && state_->placement == Placement::kDirect; }

bool OutputFile::writesInto(const InputFile& in) const {
  if (state_ == nullptr || in.file_ == nullptr) return false;
  struct stat out {};
  struct stat read {};
  return fstat(state_->fd, &out) == 0 && fstat(fileno(in.file_), &read) == 0 && out.st_dev == read.st_dev &&
         out.st_ino == read.st_ino;
}

bool OutputFile::write(const std::uint8_t* data, std::size_t n) {
  if (state_ == nullptr || !state_->ok) return false;
  State& state = *state_;
  state.written += n;
  if (state.buffer.size() + n <= kBufferBytes) {
    state.buffer.insert(state.buffer.end(), data, data + n);
    return true;
  }
  if (!state.flush()) return false;
  if (n >= kBufferBytes) {
    if (!writeAll(state.fd, data, n)) state.ok = false;
  } else {
    state.buffer.insert(state.buffer.end(), data, data + n);
  }
  return state.ok;
}

bool OutputFile::commit() {
  if (state_ == nullptr) return false;
  const bool committed = state_->flush() && state_->placeResult();
  discard();
  return committed;
}

void OutputFile::discard() { state_.reset(); }

}  // namespace vesk
