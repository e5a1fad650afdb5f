/*
 * Runs the built vesk binary as a child process inside a fresh temporary sandbox directory and
 * captures its standard output and standard error through pipes. The child can also get resource
 * limits, an unprivileged identity, an append-to-file stdout, or a signal that is sent once /proc
 * shows it holding a large enough temporary output file. The sandbox records every input written
 * through writeInput, and each run() then checks them for existence and unchanged bytes alongside
 * the exit status and stderr. runCase chains these steps: create a sandbox, write the inputs, run
 * once, then compare the output and the full file set.
 */
#include "tests/cli_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace vesk::testing {
namespace {

// A run that takes longer than this is killed and counts as a hang.
constexpr unsigned kRunTimeoutSeconds = 120;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

constexpr uid_t kUnprivilegedId = 65534;

// Supplementary groups and the gid are changed before the uid, because once the uid is
// unprivileged the process may no longer change them; `&&` stops at the first failing call.
bool dropPrivileges() {
  return setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
         setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0;
}

// True when process `pid` has a temporary output file open in `dir` (an
// unnamed one shows as "dir/#inode (deleted)") of at least `bytes` bytes.
bool holdsTemporaryOutput(pid_t pid, const fs::path& dir, long long bytes) {
  // Each entry under /proc/<pid>/fd is a symlink naming what the child has open.
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fds, ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    // Skips unreadable links and targets not directly under `dir` plus "/", so a file in a
    // subdirectory still matches when its name qualifies.
    if (ec || target.compare(0, dir.string().size() + 1, dir.string() + "/") != 0) continue;
    const std::string name = target.substr(dir.string().size() + 1);
    if (name.rfind("#", 0) != 0 && name.rfind(".vesk-", 0) != 0) continue;
    struct stat info {};
    // stat on the fd link follows it to the open file itself, so the size is found even for an
    // unnamed or deleted file.
    if (stat(entry.path().c_str(), &info) == 0 && info.st_size >= bytes) return true;
  }
  return false;
}

}  // namespace

// Only root can switch to another user. The drop and the execute-permission check happen in a
// forked child so that this process keeps its privileges, and exit status 0 means both succeeded.
bool canRunUnprivileged() {
  if (geteuid() != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) _exit(dropPrivileges() && access(VESK_BINARY, X_OK) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Tries random names until create_directory reports that it made a new directory; it returns false
// when the name already exists.
CliSandbox::CliSandbox() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("vesk-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      dir_ = candidate;
      break;
    }
  }
}

CliSandbox::~CliSandbox() {
  std::error_code ec;
  // Owner permissions are restored first so that remove_all can enter the directory even if they
  // were taken away. The error_code overloads keep the destructor from throwing.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

void CliSandbox::writeInput(const std::string& name, std::string_view bytes) {
  const fs::path target = dir_ / name;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Recording the bytes makes every later run() verify this file; writing the same name again
  // replaces the recorded bytes.
  inputs_[name] = std::string(bytes);
}

std::string CliSandbox::readFile(const std::string& name) const { return slurp(dir_ / name); }

bool CliSandbox::exists(const std::string& name) const { return fs::exists(dir_ / name); }

std::string CliSandbox::run(const std::vector<std::string>& args, const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  // With no reader left, the child's writes to stdout hit a closed pipe, as behind `head -c0`;
  // poll ignores the -1 descriptor.
  if (options.closeStdout) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  std::vector<std::string> words = {VESK_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv pointers point into `words`, which stays alive until execv in the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Setup failures exit with 126 or 125 and a failed exec with 127, so the normal-exit check
    // below reports a nonzero code instead of hanging.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int out = outPipe[1];
    if (!options.appendStdoutTo.empty()) {
      // The path is taken relative to the sandbox, because chdir has already run.
      out = open(options.appendStdoutTo.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
      if (out < 0) _exit(126);
    }
    dup2(out, STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(errPipe[0]);
    // The limits are set before privileges are dropped and are inherited across execv; soft and
    // hard limits are equal, so the program cannot raise them.
    if (options.addressSpaceLimit != 0) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.fileSizeLimit != 0) {
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.unprivileged && !dropPrivileges()) _exit(125);
    // The program starts as a shell would start it: no signal ignored or
    // blocked by this test process.
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    // Clears the inherited signal mask so that no signal stays blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The alarm survives execv, and SIGALRM's default action kills a hung run, which then fails
    // the normal-exit expectation.
    alarm(kRunTimeoutSeconds);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must close its write ends, or read would never see end-of-file and the loop would
  // not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  std::string out;
  std::string err;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  // Counts the pipes still open; with closeStdout only stderr is read.
  int open = outPipe[0] >= 0 ? 2 : 1;
  bool interrupted = false;
  char buffer[65536];
  while (open > 0) {
    const bool watching = options.interruptWith != 0 && !interrupted;
    // While an interrupt is pending, poll wakes every 5 ms so /proc can be checked even when the
    // child prints nothing; otherwise it blocks.
    if (poll(fds, 2, watching ? 5 : -1) < 0) break;
    // The default interruptAfterBytes is 1 << 20 = 1048576 bytes, and the signal is sent at most
    // once.
    if (watching && holdsTemporaryOutput(pid, dir_, options.interruptAfterBytes)) {
      kill(pid, options.interruptWith);
      interrupted = true;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      // End-of-file or a read error retires that pipe.
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes have closed.
  waitpid(pid, &status, 0);
  // An interrupted run must both have triggered the signal and died by it; any other run must exit
  // normally with status 0.
  if (options.interruptWith != 0) {
    EXPECT_TRUE(interrupted) << "the run ended before its output reached " << options.interruptAfterBytes << " bytes";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == options.interruptWith)
        << "vesk did not end by signal " << options.interruptWith << " (status " << status << ")";
  } else {
    EXPECT_TRUE(WIFEXITED(status)) << "vesk did not exit normally (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // Stderr is handed to the caller when requested; otherwise any output there fails the test.
  if (options.errorOutput != nullptr) {
    *options.errorOutput = err;
  } else {
    EXPECT_EQ(err, "") << "vesk wrote to standard error";
  }
  // Checks every input recorded in this sandbox, including inputs from earlier runs on it.
  for (const auto& [name, bytes] : inputs_) {
    EXPECT_TRUE(fs::exists(dir_ / name)) << "input " << name << " was removed";
    EXPECT_TRUE(slurp(dir_ / name) == bytes) << "input " << name << " was modified";
  }
  return out;
}

FileMap CliSandbox::files() const {
  FileMap result;
  // Walks subdirectories too and keys each regular file by its path relative to the sandbox, so
  // inputs are included.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.is_regular_file()) {
      result[fs::relative(entry.path(), dir_).string()] = slurp(entry.path());
    }
  }
  return result;
}

void runCase(const CliCase& testCase) {
  SCOPED_TRACE(testCase.label);
  CliSandbox sandbox;
  for (const auto& [name, bytes] : testCase.inputs) sandbox.writeInput(name, bytes);
  const std::string out = sandbox.run(testCase.args);
  EXPECT_EQ(out, std::string(kBanner) + testCase.expectedOutput);
  FileMap expected = testCase.inputs;
  // A created file with an input's name replaces that input's expected bytes, and comparing whole
  // maps fails on any extra or missing file.
  for (const auto& [name, bytes] : testCase.created) expected[name] = bytes;
  EXPECT_EQ(sandbox.files(), expected);
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  // Each int is narrowed to char, so 0xFF becomes the single byte 0xFF.
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

}  // namespace vesk::testing
