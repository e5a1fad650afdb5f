// Outputs named with -o, in every function that writes one: replaced files
// keep their owner, mode and hard links; a user replaces only what he may
// write; descriptor names and devices are written through, never replaced;
// long names, file-size limits and signals leave no debris and no damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/cli_harness.h"
#include "tests/image_fixtures.h"
#include "tests/shell_sandbox.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A function as these tests run it: its arguments for an output name and
// the last line it prints for each ending.
struct Function {
  std::string label;
  std::function<std::vector<std::string>(const std::string& output)> args;
  std::string success;
  std::function<std::string(const std::string& output)> openFailed;
  std::function<std::string(const std::string& output)> writeFailed;
  // The text functions show their progress while their result streams out,
  // so where the output and the console share one file or pipe the two
  // interleave.
  bool printsWhileWriting = false;
};

std::string text() {
  std::string lines;
  for (int i = 1; i <= 100000; ++i) lines += std::to_string(i) + "\n";
  return lines;
}

// Inputs for every function: hosts of 12 KiB, a small guest and a text of
// 580 KiB (with its compressed form): every output exceeds 1 KiB, and the
// text functions need more memory than the program needs to start.
FileMap commonInputs() {
  static const FileMap inputs = [] {
    FileMap files = {{"host.bmp", makeNoiseBmp(64, 64, 24, 1)},
                     {"host.tga", makeNoiseTga(64, 64, 24, 2)},
                     {"g.txt", "a guest of a few bytes\n"},
                     {"text.txt", text()}};
    CliSandbox sandbox;
    sandbox.writeInput("text.txt", files["text.txt"]);
    sandbox.run({"tcompress", "-i", "text.txt", "-o", "text.tc"});
    files["text.tc"] = sandbox.readFile("text.tc");
    return files;
  }();
  return inputs;
}

std::vector<Function> functions() {
  const auto hideFailed = [](const std::string& verb) {
    return [verb](const std::string& out) { return "Failed to " + verb + " " + out; };
  };
  const auto textFailed = [](const std::string& verb) {
    return [verb](const std::string& out) { return "Failed to " + verb + " \"" + out + "\"!"; };
  };
  const auto qvxeFailed = [](const std::string& verb) {
    return [verb](const std::string& out) { return "Couldn't " + verb + " " + out + "!"; };
  };
  return {
      {"bmphide",
       [](const std::string& out) {
         return std::vector<std::string>{"bmphide", "-h", "host.bmp", "-g", "g.txt", "-p", "pw", "-o", out};
       },
       "File was successfully hidden.", hideFailed("open"), hideFailed("write")},
      {"tgahide",
       [](const std::string& out) {
         return std::vector<std::string>{"tgahide", "-h", "host.tga", "-g", "g.txt", "-o", out};
       },
       "File was successfully hidden.", hideFailed("open"), hideFailed("write")},
      {"hide",
       [](const std::string& out) {
         return std::vector<std::string>{"hide", "-h", "host.bmp", "-g", "g.txt", "-o", out};
       },
       "File was successfully hidden.", hideFailed("open"), hideFailed("write")},
      {"qvxe",
       [](const std::string& out) {
         return std::vector<std::string>{"qvxe", "-i", "text.txt", "-p", "key", "-o", out};
       },
       "All data was processed.", qvxeFailed("open"), qvxeFailed("write")},
      {"tcompress",
       [](const std::string& out) {
         return std::vector<std::string>{"tcompress", "-i", "text.txt", "-o", out};
       },
       "Average bits per byte: ", textFailed("open"), textFailed("write"), true},
      {"tdecompress",
       [](const std::string& out) {
         return std::vector<std::string>{"tdecompress", "-i", "text.tc", "-o", out};
       },
       "Done\n\n", textFailed("open"), textFailed("write"), true},
  };
}

// What a function writes to a fresh name: the bytes every replaced or
// directly written output must hold.
std::string referenceResult(const Function& function) {
  CliSandbox sandbox;
  for (const auto& [name, bytes] : commonInputs()) sandbox.writeInput(name, bytes);
  sandbox.run(function.args("reference"));
  EXPECT_TRUE(sandbox.exists("reference")) << function.label;
  return sandbox.readFile("reference");
}

// Every name in the sandbox (hidden ones, links and FIFOs included).
std::set<std::string> namesIn(const CliSandbox& sandbox) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    names.insert(fs::relative(entry.path(), sandbox.dir()).string());
  }
  return names;
}

struct Identity {
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_uid, info.st_gid, info.st_mode, info.st_nlink};
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

enum class Ending { kWritten, kOpenRefused, kWriteFailed };

struct TargetCase {
  std::string label;
  std::string target;                        // the -o name
  std::function<void(CliSandbox&)> prepare;  // puts the victim in place
  RunOptions options;
  Ending ending;
  bool keepsIdentity = false;  // an existing target keeps inode, owner, mode
};

constexpr char kOriginal[] = "original contents of the victim\n";

void putVictim(CliSandbox& sandbox, const std::string& name, mode_t mode) {
  const fs::path path = sandbox.path(name);
  fs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary);
    out << kOriginal;
  }
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void runTargetCase(const Function& function, const std::string& reference, const TargetCase& row) {
  SCOPED_TRACE(function.label + ": " + row.label);
  CliSandbox sandbox;
  for (const auto& [name, bytes] : commonInputs()) sandbox.writeInput(name, bytes);
  row.prepare(sandbox);
  const bool existed = fs::exists(sandbox.path(row.target));
  const Identity before = existed ? identityOf(sandbox.path(row.target)) : Identity{};
  std::set<std::string> expectedNames = namesIn(sandbox);

  const std::string out = sandbox.run(function.args(row.target), row.options);
  std::string last;
  switch (row.ending) {
    case Ending::kWritten:
      last = function.success;
      expectedNames.insert(row.target);
      break;
    case Ending::kOpenRefused:
      last = function.openFailed(row.target) + "\n";
      break;
    case Ending::kWriteFailed:
      last = function.writeFailed(row.target) + "\n";
      break;
  }
  if (row.ending == Ending::kWritten) {
    EXPECT_NE(out.find(last), std::string::npos) << out;
    EXPECT_TRUE(sandbox.readFile(row.target) == reference) << "the target does not hold the result";
  } else {
    EXPECT_TRUE(endsWith(out, last)) << out;
    EXPECT_EQ(out.find(function.success), std::string::npos) << out;
    if (existed) {
      EXPECT_TRUE(sandbox.readFile(row.target) == kOriginal) << "the target was changed";
    }
  }
  if (existed && (row.keepsIdentity || row.ending != Ending::kWritten)) {
    EXPECT_EQ(identityOf(sandbox.path(row.target)), before);
  }
  EXPECT_EQ(namesIn(sandbox), expectedNames);
}

TEST(OutputFiles, ReplacedAndNewTargets) {
  const std::vector<TargetCase> rows = {
      {"new name", "target", [](CliSandbox&) {}, {}, Ending::kWritten},
      {"existing file keeps its mode",
       "target",
       [](CliSandbox& s) { putVictim(s, "target", 0604); },
       {},
       Ending::kWritten},
      {"hard-linked file stays linked",
       "target",
       [](CliSandbox& s) {
         putVictim(s, "target", 0644);
         fs::create_hard_link(s.path("target"), s.path("twin"));
       },
       {},
       Ending::kWritten,
       true},
      {"250-byte name", std::string(250, 'n'), [](CliSandbox&) {}, {}, Ending::kWritten},
      {"250-byte name replaced",
       std::string(250, 'n'),
       [](CliSandbox& s) { putVictim(s, std::string(250, 'n'), 0644); },
       {},
       Ending::kWritten},
      {"missing directory", "nodir/target", [](CliSandbox&) {}, {}, Ending::kOpenRefused},
      {"file-size limit on a new name", "target", [](CliSandbox&) {}, {.fileSizeLimit = 1024}, Ending::kWriteFailed},
      {"file-size limit on an existing file",
       "target",
       [](CliSandbox& s) { putVictim(s, "target", 0644); },
       {.fileSizeLimit = 1024},
       Ending::kWriteFailed},
  };
  for (const Function& function : functions()) {
    const std::string reference = referenceResult(function);
    for (const TargetCase& row : rows) runTargetCase(function, reference, row);
  }
}

TEST(OutputFiles, HardLinkSeesTheNewContents) {
  for (const Function& function : functions()) {
    SCOPED_TRACE(function.label);
    CliSandbox sandbox;
    for (const auto& [name, bytes] : commonInputs()) sandbox.writeInput(name, bytes);
    putVictim(sandbox, "target", 0644);
    fs::create_hard_link(sandbox.path("target"), sandbox.path("twin"));
    sandbox.run(function.args("target"));
    EXPECT_TRUE(sandbox.readFile("twin") == sandbox.readFile("target"));
    EXPECT_NE(sandbox.readFile("twin"), kOriginal);
  }
}

TEST(OutputFiles, OtherUsersFiles) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "needs root and an unprivileged user (65534) that can run the program";
  const auto openUp = [](CliSandbox& s) { ASSERT_EQ(chmod(s.dir().c_str(), 0777), 0); };
  const auto ownedByNobody = [](CliSandbox& s, const std::string& name, mode_t mode) {
    putVictim(s, name, mode);
    ASSERT_EQ(chown(s.path(name).c_str(), 65534, 65534), 0);
  };
  const RunOptions asNobody{.unprivileged = true};
  const std::vector<TargetCase> rows = {
      {"root replaces another user's file, which keeps its owner",
       "target",
       [](CliSandbox& s) {
         putVictim(s, "target", 0640);
         ASSERT_EQ(chown(s.path("target").c_str(), 4321, 4321), 0);
       },
       {},
       Ending::kWritten,
       true},
      {"write-protected file of the user", "target",
       [&](CliSandbox& s) {
         openUp(s);
         ownedByNobody(s, "target", 0444);
       },
       asNobody, Ending::kOpenRefused},
      {"root's file in a directory open to all", "target",
       [&](CliSandbox& s) {
         openUp(s);
         putVictim(s, "target", 0644);
       },
       asNobody, Ending::kOpenRefused},
      {"the user's file in root's directory", "target", [&](CliSandbox& s) { ownedByNobody(s, "target", 0644); },
       asNobody, Ending::kWritten, true},
      {"new name in root's directory", "target", [](CliSandbox&) {}, asNobody, Ending::kOpenRefused},
      {"new name in a directory open to all", "target", openUp, asNobody, Ending::kWritten},
  };
  for (const Function& function : functions()) {
    const std::string reference = referenceResult(function);
    for (const TargetCase& row : rows) runTargetCase(function, reference, row);
  }
}

// True when every byte of `part` occurs in `whole` in the same order. The
// text commands print their progress while the result streams out, so on a
// shared descriptor the result arrives interleaved with the messages.
bool holdsInOrder(const std::string& whole, const std::string& part) {
  std::size_t next = 0;
  for (const char c : whole) {
    if (next < part.size() && c == part[next]) ++next;
  }
  return next == part.size();
}

// The device nodes and descriptor links a faulty output could replace.
std::map<std::string, std::string> deviceNodes() {
  std::map<std::string, std::string> nodes;
  for (const char* name : {"/dev/null", "/dev/full", "/dev/stdout", "/dev/stderr", "/dev/fd"}) {
    struct stat info {};
    std::string description = "missing";
    if (lstat(name, &info) == 0) {
      description = std::to_string(info.st_ino) + " " + std::to_string(info.st_mode) + " " +
                    std::to_string(info.st_rdev) + " " + std::to_string(info.st_uid);
      std::error_code ec;
      if (S_ISLNK(info.st_mode)) description += " -> " + fs::read_symlink(name, ec).string();
    }
    nodes[name] = description;
  }
  return nodes;
}

TEST(OutputFiles, DescriptorsAndDevicesAreWrittenThrough) {
  const auto nodesBefore = deviceNodes();
  for (const Function& function : functions()) {
    SCOPED_TRACE(function.label);
    const std::string reference = referenceResult(function);
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      SCOPED_TRACE(name);
      // Into the harness's pipe: the result arrives before the last line.
      CliSandbox piped;
      for (const auto& [input, bytes] : commonInputs()) piped.writeInput(input, bytes);
      const std::string out = piped.run(function.args(name));
      if (function.printsWhileWriting) {
        EXPECT_TRUE(holdsInOrder(out, reference)) << "the result did not reach the pipe";
      } else {
        EXPECT_NE(out.find(reference), std::string::npos) << "the result did not reach the pipe";
      }
      EXPECT_NE(out.find(function.success), std::string::npos) << out;
      EXPECT_EQ(namesIn(piped).size(), commonInputs().size());

      // Appended to a log: what the log held stays in front.
      CliSandbox appended;
      for (const auto& [input, bytes] : commonInputs()) appended.writeInput(input, bytes);
      {
        std::ofstream log(appended.path("app.log"));
        log << "earlier entries\n";
      }
      EXPECT_EQ(appended.run(function.args(name), {.appendStdoutTo = "app.log"}), "");
      const std::string log = appended.readFile("app.log");
      EXPECT_EQ(log.rfind("earlier entries\n" + std::string(kBanner), 0), 0u) << log;
      EXPECT_NE(log.find(function.success), std::string::npos);
      if (function.printsWhileWriting) {
        EXPECT_TRUE(holdsInOrder(log, reference)) << "the result did not reach the log";
      } else {
        EXPECT_NE(log.find(reference), std::string::npos) << "the result did not reach the log";
      }
    }
    CliSandbox toStderr;
    for (const auto& [input, bytes] : commonInputs()) toStderr.writeInput(input, bytes);
    std::string err;
    toStderr.run(function.args("/dev/stderr"), {.errorOutput = &err});
    EXPECT_TRUE(err == reference) << "standard error did not receive the result";

    CliSandbox devices;
    for (const auto& [input, bytes] : commonInputs()) devices.writeInput(input, bytes);
    EXPECT_NE(devices.run(function.args("/dev/null")).find(function.success), std::string::npos);
    EXPECT_TRUE(endsWith(devices.run(function.args("/dev/full")), function.writeFailed("/dev/full") + "\n"));
    EXPECT_EQ(namesIn(devices).size(), commonInputs().size());
  }
  EXPECT_EQ(deviceNodes(), nodesBefore);
}

TEST(OutputFiles, ClosedPipeIsAWriteFailure) {
  // With standard output closed (as `| head -c0` does) the program neither
  // dies of SIGPIPE nor leaves anything; the harness checks the exit code.
  for (const Function& function : functions()) {
    SCOPED_TRACE(function.label);
    CliSandbox sandbox;
    for (const auto& [input, bytes] : commonInputs()) sandbox.writeInput(input, bytes);
    sandbox.run(function.args("/dev/stdout"), {.closeStdout = true});
    sandbox.run(function.args("target"), {.closeStdout = true});
    EXPECT_TRUE(sandbox.exists("target")) << "a closed console must not stop the output";
    EXPECT_EQ(namesIn(sandbox).size(), commonInputs().size() + 1);
  }
}

// A BMP host of about 300 MB (sparse, so it costs no disk space) makes a
// hide last long enough to be interrupted in the middle.
void putLargeHost(CliSandbox& sandbox, const std::string& name) {
  constexpr int kWidth = 8192;
  constexpr int kHeight = 12000;
  const long long size = 54 + static_cast<long long>(kWidth) * 3 * kHeight;
  {
    std::ofstream out(sandbox.path(name), std::ios::binary);
    out << makeBmp(kWidth, kHeight, 24, "", 1, 0, size);
  }
  fs::resize_file(sandbox.path(name), static_cast<std::uintmax_t>(size));
}

TEST(OutputFiles, InterruptionsLeaveNothingAndKeepTheTarget) {
  const std::vector<std::vector<std::string>> runs = {
      {"bmphide", "-h", "large.bmp", "-g", "g.txt", "-o", "target"},
      {"qvxe", "-i", "large.bmp", "-p", "key", "-o", "target"},
  };
  for (const std::vector<std::string>& args : runs) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(args.front() + " interrupted by signal " + std::to_string(signal));
      CliSandbox sandbox;
      sandbox.writeInput("g.txt", "guest\n");
      putLargeHost(sandbox, "large.bmp");
      const auto hostSize = fs::file_size(sandbox.path("large.bmp"));
      putVictim(sandbox, "target", 0644);
      const Identity before = identityOf(sandbox.path("target"));
      const std::set<std::string> names = namesIn(sandbox);

      const std::string out = sandbox.run(args, {.interruptWith = signal, .interruptAfterBytes = 8 << 20});
      EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
      EXPECT_EQ(out.find("processed"), std::string::npos) << out;
      EXPECT_EQ(namesIn(sandbox), names);
      EXPECT_TRUE(sandbox.readFile("target") == kOriginal) << "the target was changed";
      EXPECT_EQ(identityOf(sandbox.path("target")), before);
      EXPECT_EQ(fs::file_size(sandbox.path("large.bmp")), hostSize);
    }
  }
}

// A sanitizer reserves far more address space than any limit used here.
#ifndef VESK_SANITIZED
// The smallest address-space limit (in KiB, by 256 KiB steps) under which the
// program starts and prints its usage.
unsigned long long smallestWorkingLimitKiB() {
  for (unsigned long long kib = 2048; kib <= 65536; kib += 256) {
    const std::string command =
        "ulimit -v " + std::to_string(kib) + "; exec " + std::string(VESK_BINARY) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return kib;
  }
  return 0;
}

TEST(OutputFiles, RunningOutOfMemoryIsAMessage) {
  const unsigned long long base = smallestWorkingLimitKiB();
  ASSERT_NE(base, 0u);
  const std::string kOutOfMemory = "Not enough memory to finish this function!\n";
  std::vector<Function> all = functions();
  // retrieve, reading what bmphide hid.
  CliSandbox maker;
  for (const auto& [name, bytes] : commonInputs()) maker.writeInput(name, bytes);
  maker.run({"bmphide", "-h", "host.bmp", "-g", "g.txt", "-p", "pw", "-o", "hidden.bmp"});
  const std::string hidden = maker.readFile("hidden.bmp");

  for (const Function& function : all) {
    SCOPED_TRACE(function.label);
    const std::string reference = referenceResult(function);
    int outOfMemory = 0;
    for (unsigned long long kib = base; kib <= base + 8192; kib += 512) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      CliSandbox sandbox;
      for (const auto& [name, bytes] : commonInputs()) sandbox.writeInput(name, bytes);
      const std::set<std::string> before = namesIn(sandbox);
      // The harness checks the exit code 0 (no abort) and the inputs.
      const std::string out = sandbox.run(function.args("target"), {.addressSpaceLimit = kib << 10});
      if (out.find(function.success) != std::string::npos) {
        EXPECT_TRUE(sandbox.readFile("target") == reference);
      } else {
        // The text functions report memory they cannot reserve themselves.
        EXPECT_NE(out.find("Not enough memory"), std::string::npos) << out;
        EXPECT_EQ(namesIn(sandbox), before);
        ++outOfMemory;
      }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit made the function run out of memory";
  }
  int retrieveOutOfMemory = 0;
  for (unsigned long long kib = base; kib <= base + 8192; kib += 512) {
    SCOPED_TRACE("retrieve at " + std::to_string(kib) + " KiB");
    CliSandbox sandbox;
    sandbox.writeInput("hidden.bmp", hidden);
    const std::string out =
        sandbox.run({"bmpretrieve", "-h", "hidden.bmp", "-p", "pw"}, {.addressSpaceLimit = kib << 10});
    if (out.find("File was successfully retrieved.") != std::string::npos) {
      EXPECT_EQ(sandbox.readFile("g.txt"), commonInputs().at("g.txt"));
    } else {
      EXPECT_TRUE(endsWith(out, kOutOfMemory)) << out;
      EXPECT_EQ(namesIn(sandbox), std::set<std::string>{"hidden.bmp"});
      ++retrieveOutOfMemory;
    }
  }
  EXPECT_GT(retrieveOutOfMemory, 0);
}
#endif

// A link the user made to /dev/stdout (or to /proc/self/fd/1, or a name
// under a link to /dev/fd) stands for the descriptor just as the name itself
// does: appending to a log keeps the log and its earlier lines, and a pipe
// receives the result.
TEST(OutputFiles, LinkToAStandardOutputNameWritesThroughTheDescriptor) {
  struct Row {
    std::string label;
    std::string makeLink;  // shell commands
    std::string output;    // the -o argument
  };
  const Row rows[] = {
      {"link to /dev/stdout", "ln -s /dev/stdout out", "out"},
      {"link to /proc/self/fd/1", "ln -s /proc/self/fd/1 out", "out"},
      {"name under a link to /dev/fd", "ln -s /dev/fd fds", "fds/1"},
  };
  const std::string data = pseudoRandomBytes(5000, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ShellSandbox box;
    box.write("a", data);
    box.write("app.log", "earlier line\n");
    const ino_t before = inodeOf(box.path("app.log"));
    ASSERT_EQ(box.shell(row.makeLink + " && \"$V\" qvxe -i a -o " + row.output + " -p k >> app.log"), 0);
    const std::string log = box.read("app.log");
    EXPECT_EQ(log.rfind("earlier line\n", 0), 0u) << "the log lost its earlier content";
    EXPECT_NE(log.find("All data was processed."), std::string::npos);
    EXPECT_EQ(inodeOf(box.path("app.log")), before) << "the log was replaced by another file";
    EXPECT_GT(log.size(), data.size() + 13);

    ASSERT_EQ(box.shell("\"$V\" qvxe -i a -o " + row.output + " -p k | cat > piped"), 0);
    const std::string piped = box.read("piped");
    EXPECT_EQ(piped.find("Couldn't open"), std::string::npos);
    EXPECT_NE(piped.find("All data was processed."), std::string::npos);
    EXPECT_GT(piped.size(), data.size());
  }
}

// Replacing a file with -o keeps what it was: besides owner, mode and links
// that includes its extended attributes and its access control list (which
// grants rights as the mode does).
TEST(OutputFiles, ReplacedTargetKeepsExtendedAttributesAndAcl) {
  ShellSandbox box;
  box.write("a", pseudoRandomBytes(3000, 3));
  box.write("target", "old\n");
  const fs::path target = box.path("target");
  if (setxattr(target.c_str(), "user.tag", "keep", 4, 0) != 0) {
    GTEST_SKIP() << "the filesystem of the temporary directory has no user attributes";
  }
  // A minimal POSIX access ACL: owner rw, user 65534 rw, group none, mask rw, other none.
  const unsigned char acl[] = {2,    0, 0, 0,                           // version
                               1,    0, 6, 0, 0xff, 0xff, 0xff, 0xff,   // owner rw
                               2,    0, 6, 0, 0xfe, 0xff, 0,    0,      // user 65534 rw
                               4,    0, 0, 0, 0xff, 0xff, 0xff, 0xff,   // group
                               0x10, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,   // mask rw
                               0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};  // other
  const bool hasAcl = setxattr(target.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;

  ASSERT_EQ(box.shell("\"$V\" qvxe -i a -o target -p k > log"), 0);
  ASSERT_NE(box.read("log").find("All data was processed."), std::string::npos);
  ASSERT_EQ(fs::file_size(target), 3000u);
  char value[16] = {};
  EXPECT_EQ(getxattr(target.c_str(), "user.tag", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "keep");
  if (hasAcl) {
    EXPECT_GT(getxattr(target.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "the ACL was dropped";
  }
}

// The picture functions refuse a descriptor that appends to the host or the
// guest they read, before anything is written.
TEST(OutputFiles, HideIntoItsOwnInputThroughADescriptorIsRefused) {
  struct Row {
    std::string command;
    std::string input;  // the file descriptor 3 appends to
    std::string role;
  };
  const Row rows[] = {{"bmphide -h host.bmp", "host.bmp", "host"},
                      {"tgahide -h host.tga", "host.tga", "host"},
                      {"hide -h host.bmp", "host.bmp", "host"},
                      {"bmphide -h host.bmp", "g.txt", "guest"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " into " + row.input);
    ShellSandbox box;
    for (const auto& [name, bytes] : commonInputs()) box.write(name, bytes);
    ASSERT_EQ(box.shell("\"$V\" " + row.command + " -g g.txt -p pw -o /dev/fd/3 3>>" + row.input + " > log"), 0);
    const std::string log = box.read("log");
    EXPECT_TRUE(endsWith(log, "The output file /dev/fd/3 is the " + row.role + " file " + row.input +
                                  ";\nplease choose another output file with -o!\n"))
        << log;
    for (const auto& [name, bytes] : commonInputs()) EXPECT_TRUE(box.read(name) == bytes) << name;
  }
}

}  // namespace
}  // namespace vesk::testing
