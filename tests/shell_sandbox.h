// A fresh directory in which a test runs the real program through the shell,
// as a user types it (redirections, links, ulimit), for the cases that the
// argument-vector harness (tests/cli_harness.h) cannot express.
#ifndef VESK_TESTS_SHELL_SANDBOX_H_
#define VESK_TESTS_SHELL_SANDBOX_H_

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vesk::testing {

// A fresh directory for one test, removed afterwards.
class ShellSandbox {
 public:
  ShellSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-shell-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~ShellSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ShellSandbox(const ShellSandbox&) = delete;
  ShellSandbox& operator=(const ShellSandbox&) = delete;

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Runs `script` with sh in the sandbox; $V is the program. Returns the
  // shell's exit status (the status of the script's last command).
  int shell(const std::string& script) const {
    const std::string command =
        "cd '" + dir_.string() + "' && V='" + std::string(VESK_BINARY) + "' && export V && sh -c '" + script + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::filesystem::path dir_;
};

// `n` pseudo-random bytes, the same for the same seed.
inline std::string pseudoRandomBytes(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

inline ino_t inodeOf(const std::filesystem::path& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace vesk::testing

#endif  // VESK_TESTS_SHELL_SANDBOX_H_
