#include "common/file_io.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk {

std::int64_t getFileSize(const std::string& name) {
  InputFile file;
  if (!file.open(name)) return 0;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(name, ec);
  if (ec) return 0;
  return static_cast<std::int64_t>(size);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& name) {
  close();
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(name, ec)) return false;
  file_ = std::fopen(name.c_str(), "rb");
  return file_ != nullptr;
}

std::size_t InputFile::read(std::uint8_t* dst, std::size_t n) {
  if (file_ == nullptr || n == 0) return 0;
  return std::fread(dst, 1, n, file_);
}

bool InputFile::failed() const { return file_ == nullptr || std::ferror(file_) != 0; }

void InputFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& name) {
  discard();
  if (name.empty()) return false;
  std::error_code ec;
  fs::path target(name);
  // Write through a link to the file it names, as truncating it would.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  target_ = target.string();

  if (exists && !fs::is_regular_file(status)) {
    // Devices and pipes cannot be replaced by a rename: write them directly.
    file_ = std::fopen(target_.c_str(), "wb");
    ok_ = file_ != nullptr;
    return ok_;
  }

  // "x" makes the creation exclusive, so an existing file is never clobbered
  // by a name that happens to be taken.
  const fs::path directory = target.parent_path();
  std::string base = ".";
  base += target.filename().string();
  base += ".vesk-tmp";
  for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
    const fs::path candidate = directory / (base + std::to_string(attempt));
    file_ = std::fopen(candidate.string().c_str(), "wbx");
    if (file_ != nullptr)
      temporary_ = candidate.string();
    else if (!fs::exists(candidate, ec))
      break;  // not a name clash: give up
  }
  if (file_ == nullptr) return false;
  if (exists) {
    fs::permissions(temporary_, status.permissions(), ec);  // best effort
  }
  ok_ = true;
  return true;
}

bool OutputFile::write(const std::uint8_t* data, std::size_t n) {
  if (!ok_ || file_ == nullptr) return false;
  if (n != 0 && std::fwrite(data, 1, n, file_) != n) ok_ = false;
  return ok_;
}

bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  if (ok_ && !temporary_.empty()) {
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec)
      ok_ = false;
    else
      temporary_.clear();
  }
  const bool committed = ok_;
  discard();
  return committed;
}

void OutputFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
  }
  ok_ = false;
}

}  // namespace vesk
