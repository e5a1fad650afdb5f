// Runs the real vesk executable in a fresh temporary directory and reports
// what it printed and which files it left behind.
//
// Every run checks the guarantees that hold for every command: exit code 0,
// nothing on standard error, and every input file the case created still
// present with its bytes unchanged.
#ifndef VESK_TESTS_CLI_HARNESS_H_
#define VESK_TESTS_CLI_HARNESS_H_

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::testing {

// What the banner prints before anything else.
inline constexpr std::string_view kBanner =
    "Welcome to Quovan's Steganography Suite!\n"
    "You are running VESK 0.6\n"
    "<vesk-dev@example.org>\n"
    "\n";

using FileMap = std::map<std::string, std::string>;  // relative path -> bytes

struct RunOptions {
  // When non-zero, the process's address space is limited to this many bytes.
  unsigned long long addressSpaceLimit = 0;
  // When non-zero, files the process writes are limited to this many bytes
  // (as `ulimit -f` does).
  unsigned long long fileSizeLimit = 0;
  // Runs as the unprivileged user and group 65534 (see canRunUnprivileged()).
  bool unprivileged = false;
  // When set, standard output is appended to this file (relative to dir())
  // instead of being captured; run() then returns "".
  std::string appendStdoutTo = {};
  // Closes the reading end of standard output at once, like `| head -c0`.
  bool closeStdout = false;
  // When set, standard error is captured here instead of being required empty.
  std::string* errorOutput = nullptr;
  // When non-zero, this signal is sent once the process holds an output file
  // in dir() (the unnamed or ".vesk-" temporary result) of at least
  // interruptAfterBytes bytes; the run must then end by that signal.
  int interruptWith = 0;
  long long interruptAfterBytes = 1 << 20;
};

// True when runs can drop to the unprivileged user: the tests run as root
// and that user can execute the program.
bool canRunUnprivileged();

class CliSandbox {
 public:
  CliSandbox();
  ~CliSandbox();
  CliSandbox(const CliSandbox&) = delete;
  CliSandbox& operator=(const CliSandbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  // Creates an input file; it is checked to be unchanged after every run.
  void writeInput(const std::string& name, std::string_view bytes);
  std::string readFile(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs vesk with argv[1..] = args in dir() and returns standard output.
  // Fails the current test when the exit code is not 0, when anything was
  // written to standard error, or when an input was modified or removed.
  std::string run(const std::vector<std::string>& args, const RunOptions& options = {});

  // Every regular file below dir(), by relative path.
  FileMap files() const;

 private:
  std::filesystem::path dir_;
  FileMap inputs_;
};

// One row of a table-driven command-line test.
struct CliCase {
  std::string label;
  std::vector<std::string> args;
  FileMap inputs;
  std::string expectedOutput;  // everything after the banner, compared whole
  FileMap created;             // files that must exist afterwards besides the inputs
};

// Runs the case and checks output and the complete set of files afterwards.
void runCase(const CliCase& testCase);

std::string bytesOf(std::initializer_list<int> values);

}  // namespace vesk::testing

#endif  // VESK_TESTS_CLI_HARNESS_H_
