/*
 * Keeps one private working directory per process under the system temporary directory, and gives
 * the fuzz targets file helpers that act on the current directory. enterPrivateDirectory must come
 * first, because clearDirectory deletes entries of whatever directory is current. The chosen path
 * sits in a function-local static that the atexit handler reads to remove the tree.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace vesk::fuzz {
namespace {

// A function-local static is built on its first call, which comes before the atexit registration,
// so it is destroyed only after removePrivateDirectory has run.
fs::path& privateDirectory() {
  static fs::path directory;
  return directory;
}

void removePrivateDirectory() {
  std::error_code ec;
  // The private directory is the current one, so the handler first moves to the temporary
  // directory and then removes the tree; errors only land in ec.
  fs::current_path(fs::temp_directory_path(), ec);
  if (!privateDirectory().empty()) fs::remove_all(privateDirectory(), ec);
}

}  // namespace

void enterPrivateDirectory() {
  if (!privateDirectory().empty()) return;
  std::random_device random;
  fs::path candidate;
  // create_directory returns false when the name already exists, so a clash with a leftover
  // directory draws another random number.
  do {
    candidate = fs::temp_directory_path() / ("vesk-fuzz-" + std::to_string(random()));
  } while (!fs::create_directory(candidate));
  privateDirectory() = candidate;
  fs::current_path(candidate);
  std::atexit(removePrivateDirectory);
}

void clearDirectory(const std::vector<std::string>& keep) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (!kept) fs::remove_all(entry.path(), ec);
  }
}

void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool fileExists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace vesk::fuzz
