// The file layer: new files beneath the current directory, replaced and
// directly written outputs, and inputs whose size is not what it seemed.
#include "common/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "common/file_streams.h"
#include "common/signal_cleanup.h"

namespace fs = std::filesystem;

namespace vesk {
namespace {

// A file that cannot be opened reads as an empty string, so a check against "" cannot tell a
// missing file from an empty one.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Creates or truncates; std::ofstream follows a symlink at the path rather than replacing it.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The && short-circuits: commit is not attempted once write has failed, so a false result may come
// from either step.
bool writeAndCommit(OutputFile& out, const std::string& bytes) {
  return out.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) && out.commit();
}

// Every name in a directory (not recursive), links and FIFOs included.
std::set<std::string> namesIn(const fs::path& dir) {
  // A set makes the comparisons below independent of directory order and shows any extra name,
  // such as a leftover temporary file.
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A scratch tree: the test runs in root/work; root/outside holds a victim
// file that nothing may write. The parameter selects the fallbacks for
// kernels without openat2 and filesystems without O_TMPFILE.
class FileLayer : public ::testing::TestWithParam<bool> {
 protected:
  // The fallback choice is made before any file is touched, so every OutputFile in the test uses
  // the same code path.
  void SetUp() override {
    useFileFallbacksForTesting(GetParam());
    std::random_device random;
    // A random suffix keeps concurrent runs from sharing a tree.
    root_ = fs::temp_directory_path() / ("vesk-file-io-" + std::to_string(random()));
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "outside");
    put(root_ / "outside" / "victim", "original");
    previous_ = fs::current_path();
    // All relative names in the tests resolve inside root/work from here on, which is what the
    // "beneath the current directory" checks measure.
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    // The old directory is restored before the tree is removed, so the process is not left in a
    // deleted directory.
    fs::current_path(previous_);
    // Resetting to false keeps the fallback setting from leaking into the unparameterised tests
    // later in the file.
    useFileFallbacksForTesting(false);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  fs::path work() const { return root_ / "work"; }
  std::string victim() const { return slurp(root_ / "outside" / "victim"); }

  fs::path root_;
  fs::path previous_;
};

// One table row. status is what checkNewFileBeneath must report and opens is whether
// openNewBeneath must succeed; the two vary independently, since a name can be kFree yet
// unopenable when its directory is missing or is a file.
struct BeneathCase {
  std::string label;
  std::function<void()> prepare;  // runs in the work directory
  std::string name;
  NewFileStatus status;
  bool opens;
};

TEST_P(FileLayer, NewFilesBeneathTheCurrentDirectory) {
  const std::vector<BeneathCase> rows = {
      {"free name", [] {}, "new.txt", NewFileStatus::kFree, true},
      {"free name in a subdirectory", [] { fs::create_directory("sub"); }, "sub/new.txt", NewFileStatus::kFree, true},
      {"dot components", [] { fs::create_directory("sub"); }, "./sub/./new.txt", NewFileStatus::kFree, true},
      {"missing directory", [] {}, "nodir/new.txt", NewFileStatus::kFree, false},
      {"link at the final component", [] { fs::create_symlink("../outside/victim", "notes.txt"); }, "notes.txt",
       NewFileStatus::kExists, false},
      {"dangling link", [] { fs::create_symlink("../outside/absent", "notes.txt"); }, "notes.txt",
       NewFileStatus::kExists, false},
      {"link at a directory component leaving the directory",
       [] { fs::create_directory_symlink("../outside", "docs"); }, "docs/victim", NewFileStatus::kThroughLink, false},
      {"link at a directory component to a new name", [] { fs::create_directory_symlink("../outside", "docs"); },
       "docs/x.txt", NewFileStatus::kThroughLink, false},
      {"link at a directory component staying inside",
       [] {
         fs::create_directory("real");
         fs::create_directory_symlink("real", "docs");
       },
       "docs/x.txt", NewFileStatus::kThroughLink, false},
      {"link deeper down",
       [] {
         fs::create_directories("a/b");
         fs::create_directory_symlink("../../../outside", "a/b/c");
       },
       "a/b/c/x.txt", NewFileStatus::kThroughLink, false},
      {"parent components leaving the directory", [] { fs::create_directory("sub"); }, "sub/../../outside/x.txt",
       NewFileStatus::kThroughLink, false},
      {"FIFO", [] { ASSERT_EQ(mkfifo("pipe", 0600), 0); }, "pipe", NewFileStatus::kExists, false},
      {"existing file", [] { put("notes.txt", "mine"); }, "notes.txt", NewFileStatus::kExists, false},
      {"existing directory", [] { fs::create_directory("notes.txt"); }, "notes.txt", NewFileStatus::kExists, false},
      {"file where a directory is needed", [] { put("file", "mine"); }, "file/x.txt", NewFileStatus::kFree, false},
  };
  // Each row starts from an empty work directory and an outside directory holding only the victim
  // with its original text.
  for (const BeneathCase& row : rows) {
    SCOPED_TRACE(row.label);
    // remove_all on each entry deletes a symlink itself, not what it points to, so the victim
    // survives this cleanup.
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) fs::remove_all(entry.path());
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "outside")) fs::remove_all(entry.path());
    put(root_ / "outside" / "victim", "original");
    row.prepare();
    // The snapshots are taken after prepare, so a refused open must leave no new name, a temporary
    // file included.
    const std::set<std::string> before = namesIn(work());
    const std::set<std::string> outsideBefore = namesIn(root_ / "outside");

    EXPECT_EQ(checkNewFileBeneath(row.name), row.status);
    OutputFile out;
    const bool opened = out.openNewBeneath(row.name);
    EXPECT_EQ(opened, row.opens);
    if (opened) {
      EXPECT_TRUE(writeAndCommit(out, "secret"));
      // row.name is relative to work(), so the committed file must sit at that exact path and not
      // behind any link.
      EXPECT_EQ(slurp(work() / row.name), "secret");
      // Once committed, the name is taken, so a second check reports kExists.
      EXPECT_EQ(checkNewFileBeneath(row.name), NewFileStatus::kExists);
    } else {
      // An OutputFile whose open failed must also refuse write and commit rather than write
      // somewhere else.
      EXPECT_FALSE(out.write(reinterpret_cast<const std::uint8_t*>("x"), 1));
      EXPECT_FALSE(out.commit());
      EXPECT_EQ(namesIn(work()), before);
    }
    // Whatever the row, nothing outside the work directory is written or created.
    EXPECT_EQ(victim(), "original");
    EXPECT_EQ(namesIn(root_ / "outside"), outsideBefore);
  }
}

TEST_P(FileLayer, NewFileNeverReplacesWhatAppearsBeforeCommit) {
  OutputFile out;
  // The name is free when opened; the file named "late.txt" is created only after that.
  ASSERT_TRUE(out.openNewBeneath("late.txt"));
  ASSERT_TRUE(out.write(reinterpret_cast<const std::uint8_t*>("secret"), 6));
  put("late.txt", "appeared meanwhile");
  // Commit fails rather than overwrite a file that appeared between open and commit, and the
  // newcomer's contents stay as they were.
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(slurp("late.txt"), "appeared meanwhile");
  // No temporary file remains after the refused commit.
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"late.txt"});

  OutputFile linked;
  ASSERT_TRUE(linked.openNewBeneath("link.txt"));
  // A symlink appearing at the name before commit is treated the same way: it is neither followed
  // nor replaced.
  fs::create_symlink("../outside/victim", "link.txt");
  EXPECT_FALSE(writeAndCommit(linked, "secret"));
  EXPECT_EQ(victim(), "original");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"late.txt", "link.txt"}));
}

// Three outputs are destroyed at the end of the block without commit: a new name, a replaced file
// with partial data, and a new name with no data.
TEST_P(FileLayer, NothingIsLeftWithoutCommit) {
  put("existing", "old");
  {
    OutputFile fresh;
    ASSERT_TRUE(fresh.openNewBeneath("fresh"));
    ASSERT_TRUE(fresh.write(reinterpret_cast<const std::uint8_t*>("part"), 4));
    OutputFile replacing;
    ASSERT_TRUE(replacing.open("existing"));
    ASSERT_TRUE(replacing.write(reinterpret_cast<const std::uint8_t*>("part"), 4));
    OutputFile named;
    ASSERT_TRUE(named.open("new"));
    // The temporary file is unnamed, or named briefly and shortly.
    for (const std::string& name : namesIn(work())) {
      // While the outputs are open, the only other name allowed is ".vesk-" followed by six
      // characters.
      EXPECT_TRUE(name == "existing" || (name.rfind(".vesk-", 0) == 0 && name.size() == 12)) << name;
    }
  }
  // After destruction only the original file remains, with its old contents.
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"existing"});
  EXPECT_EQ(slurp("existing"), "old");
}

TEST_P(FileLayer, ReplacingKeepsModeAndHardLinks) {
  // The old contents are longer than the new, so the check below also shows that the old tail is
  // not kept.
  put("out", "old contents that are longer");
  ASSERT_EQ(chmod("out", 0640), 0);
  fs::create_hard_link("out", "other-name");
  struct stat before {};
  ASSERT_EQ(stat("out", &before), 0);

  OutputFile out;
  ASSERT_TRUE(out.open("out"));
  // A regular file is not written directly; its bytes reach it only at commit.
  EXPECT_FALSE(out.writesDirectly());
  ASSERT_TRUE(writeAndCommit(out, "new"));
  struct stat after {};
  ASSERT_EQ(stat("out", &after), 0);
  EXPECT_EQ(slurp("out"), "new");
  // Both names see the new bytes, and the inode check below shows that the file was rewritten in
  // place rather than renamed over.
  EXPECT_EQ(slurp("other-name"), "new");
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"out", "other-name"}));

  // A single link is replaced by a rename: a new inode, the same mode.
  fs::remove("other-name");
  // With only one name left the inode may change, so only the mode and the contents are checked.
  OutputFile again;
  ASSERT_TRUE(again.open("out"));
  ASSERT_TRUE(writeAndCommit(again, "newer"));
  ASSERT_EQ(stat("out", &after), 0);
  EXPECT_EQ(slurp("out"), "newer");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"out"});
}

TEST_P(FileLayer, ReplacingKeepsAnotherUsersOwnership) {
  // Only root can give a file an owner other than itself, so the test skips otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  put("theirs", "their old contents");
  ASSERT_EQ(chown("theirs", 4321, 4321), 0);
  OutputFile out;
  ASSERT_TRUE(out.open("theirs"));
  ASSERT_TRUE(writeAndCommit(out, "new"));
  struct stat after {};
  ASSERT_EQ(stat("theirs", &after), 0);
  // The replacement keeps the owner and group the file had, not those of the process writing it.
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4321u);
  EXPECT_EQ(slurp("theirs"), "new");
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"theirs"});
}

TEST_P(FileLayer, ReplacingKeepsExtendedAttributes) {
  put("tagged", "old contents");
  // Some filesystems reject user.* attributes, and the test skips when setting one fails.
  if (setxattr("tagged", "user.tag", "keep", 4, 0) != 0) {
    GTEST_SKIP() << "the filesystem of the temporary directory has no user attributes";
  }
  struct stat before {};
  ASSERT_EQ(stat("tagged", &before), 0);
  OutputFile out;
  ASSERT_TRUE(out.open("tagged"));
  ASSERT_TRUE(writeAndCommit(out, "new"));
  EXPECT_EQ(slurp("tagged"), "new");
  char value[16] = {};
  // getxattr returns the attribute's length, which is 4 for "keep".
  EXPECT_EQ(getxattr("tagged", "user.tag", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "keep");
  struct stat after {};
  ASSERT_EQ(stat("tagged", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // written in place, not renamed over
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"tagged"});
}

TEST_P(FileLayer, LongNamesAndLinksToTheTarget) {
  // A 250-byte name, near the common 255-byte limit for one path component, is both created and
  // then replaced.
  const std::string longName(250, 'n');
  OutputFile out;
  ASSERT_TRUE(out.open(longName));
  ASSERT_TRUE(writeAndCommit(out, "first"));
  OutputFile again;
  ASSERT_TRUE(again.open(longName));
  ASSERT_TRUE(writeAndCommit(again, "second"));
  EXPECT_EQ(slurp(longName), "second");

  // A link named with -o is written through, as the shell's redirection does.
  fs::create_symlink("../outside/victim", "via-link");
  OutputFile through;
  ASSERT_TRUE(through.open("via-link"));
  ASSERT_TRUE(writeAndCommit(through, "chosen"));
  // The link stays a link: the bytes went to its target, and the link was not replaced by a
  // regular file.
  EXPECT_TRUE(fs::is_symlink("via-link"));
  EXPECT_EQ(victim(), "chosen");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{longName, "via-link"}));
}

// A process interrupted while writing leaves the target as it was and no
// temporary file (a named one is removed by the signal handler).
TEST_P(FileLayer, InterruptionLeavesTheTargetAndNoTemporaryFile) {
  put("target", "original");
  const std::string bytes(200000, 'x');  // more than the buffer: written to the file
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool replacing : {true, false}) {
      SCOPED_TRACE(std::to_string(signal) + (replacing ? " replacing" : " new name"));
      // Each signal is tried on a replaced file and on a new name, each in a forked child so the
      // signal ends only that child.
      const pid_t pid = fork();
      if (pid == 0) {
        installOutputSignalHandling();
        OutputFile out;
        const bool opened = replacing ? out.open("target") : out.openNewBeneath("fresh");
        // _exit avoids running the test framework's exit handlers in the child; exit code 3 means
        // the setup failed before the signal.
        if (!opened || !out.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) _exit(3);
        raise(signal);
        // Reached only if the signal did not end the process; the parent then sees a normal exit
        // and the WIFSIGNALED check fails.
        _exit(4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      // Neither "fresh" nor any temporary name survives the interrupted child.
      EXPECT_EQ(namesIn(work()), std::set<std::string>{"target"});
      EXPECT_EQ(slurp("target"), "original");
    }
  }
}

TEST_P(FileLayer, MissingDirectoryAndDirectoryTargetFail) {
  OutputFile out;
  // The same OutputFile is reused after each failed open: a missing directory, a directory as the
  // target and the empty name are all refused.
  EXPECT_FALSE(out.open("nodir/out"));
  fs::create_directory("dir");
  EXPECT_FALSE(out.open("dir"));
  EXPECT_FALSE(out.open(""));
  // The failed opens leave no file behind.
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"dir"});
}

// Every FileLayer test runs twice, with false named "Preferred" and true named "Fallbacks" in the
// test names.
INSTANTIATE_TEST_SUITE_P(KernelFeatures, FileLayer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Fallbacks") : std::string("Preferred");
                         });

// Descriptor names are written through the open descriptor: an appending
// file keeps what it had, a pipe receives the bytes.
TEST(DirectOutput, DescriptorNamesWriteThroughTheDescriptor) {
  const fs::path log = fs::temp_directory_path() / ("vesk-append-" + std::to_string(getpid()));
  put(log, "kept\n");
  // With O_APPEND, writes through /dev/fd/N add to the end instead of truncating, so both
  // prefixes' lines follow "kept\n" in order.
  const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    OutputFile out;
    ASSERT_TRUE(out.open(prefix + std::to_string(appending)));
    // A descriptor name is written directly, not through a temporary file.
    EXPECT_TRUE(out.writesDirectly());
    EXPECT_TRUE(writeAndCommit(out, prefix + "\n"));
  }
  ::close(appending);
  EXPECT_EQ(slurp(log), "kept\n/dev/fd/\n/proc/self/fd/\n");
  fs::remove(log);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  OutputFile piped;
  // A pipe's write end opened by descriptor name receives the bytes at once.
  ASSERT_TRUE(piped.open("/dev/fd/" + std::to_string(ends[1])));
  EXPECT_TRUE(writeAndCommit(piped, "through the pipe"));
  ::close(ends[1]);
  char buffer[64] = {};
  EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 16);
  EXPECT_EQ(std::string(buffer), "through the pipe");
  ::close(ends[0]);
}

// A link to a descriptor name, a chain of links ending in one and a name
// beneath a link to /dev/fd or /proc/self all stand for the descriptor; a
// loop of links is refused.
TEST(DirectOutput, LinksToDescriptorNamesWriteThroughTheDescriptor) {
  const fs::path dir = fs::temp_directory_path() / ("vesk-links-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path log = dir / "log";
  put(log, "kept\n");
  const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  const std::string number = std::to_string(appending);
  // to-fd points at the descriptor name, to-link at to-fd, fds at the /dev/fd directory and self
  // at /proc/self, so each name below resolves to the same descriptor in a different way.
  fs::create_symlink("/dev/fd/" + number, dir / "to-fd");
  fs::create_symlink("to-fd", dir / "to-link");
  fs::create_symlink("/dev/fd", dir / "fds");
  fs::create_symlink("/proc/self", dir / "self");
  std::string expected = "kept\n";
  for (const std::string& name : std::vector<std::string>{"to-fd", "to-link", "fds/" + number, "self/fd/" + number,
                                                          "./self/../self/fd/" + number}) {
    SCOPED_TRACE(name);
    OutputFile out;
    ASSERT_TRUE(out.open((dir / name).string()));
    EXPECT_TRUE(out.writesDirectly());
    EXPECT_TRUE(writeAndCommit(out, name + "\n"));
    expected += name + "\n";
  }
  ::close(appending);
  EXPECT_EQ(slurp(log), expected);
  // No link was replaced or removed and no temporary file was left in the directory.
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"log", "to-fd", "to-link", "fds", "self"}));

  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  OutputFile looping;
  // Two links pointing at each other cannot be resolved, so open fails instead of looping.
  EXPECT_FALSE(looping.open((dir / "loop-a").string()));
  fs::remove_all(dir);
}

// An output that writes straight into an input is told apart from one that
// replaces the input through a temporary file, whatever the names.
TEST(DirectOutput, WritesIntoTellsAnOutputThatFeedsTheInput) {
  const fs::path file = fs::temp_directory_path() / ("vesk-feeds-" + std::to_string(getpid()));
  const fs::path link = file.string() + "-link";
  put(file, "input");
  fs::create_symlink(file, link);
  InputFile in;
  ASSERT_TRUE(in.open(file.string()));
  // This second descriptor on the input file gives /dev/fd/N and /proc/self/fd/N names that write
  // straight into the file being read.
  const int appending = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const struct {
    std::string name;
    bool feeds;
  } rows[] = {{"/dev/fd/" + std::to_string(appending), true},
              {"/proc/self/fd/" + std::to_string(appending), true},
              {file.string(), false},
              {link.string(), false},
              {"/dev/fd/" + std::to_string(ends[1]), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OutputFile out;
    ASSERT_TRUE(out.open(row.name));
    EXPECT_EQ(out.writesInto(in), row.feeds);
  }
  InputFile closed;
  OutputFile unopened;
  // An output that was never opened, or an input that was never opened, never counts as feeding.
  EXPECT_FALSE(unopened.writesInto(in));
  OutputFile out;
  ASSERT_TRUE(out.open("/dev/fd/" + std::to_string(appending)));
  EXPECT_FALSE(out.writesInto(closed));
  ::close(appending);
  ::close(ends[0]);
  ::close(ends[1]);
  // Nothing was committed or written, so the input keeps its contents.
  EXPECT_EQ(slurp(file), "input");
  fs::remove(link);
  fs::remove(file);
}

TEST(DirectOutput, UnusableDescriptorsAreRefused) {
  const int readOnly = ::open("/proc/self/cmdline", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  OutputFile out;
  // A descriptor opened read-only cannot be written and is refused.
  EXPECT_FALSE(out.open("/dev/fd/" + std::to_string(readOnly)));
  ::close(readOnly);
  EXPECT_FALSE(out.open("/dev/fd/" + std::to_string(readOnly)));  // closed now
  // A descriptor number that is not open is refused as well.
  EXPECT_FALSE(out.open("/dev/fd/999999"));
}

TEST(DirectOutput, FifoIsWrittenWithoutReplacingIt) {
  const fs::path fifo = fs::temp_directory_path() / ("vesk-fifo-" + std::to_string(getpid()));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening the reader non-blocking first means a reader exists, so the later open for writing
  // does not wait for one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile out;
  ASSERT_TRUE(out.open(fifo.string()));
  EXPECT_TRUE(out.writesDirectly());
  EXPECT_TRUE(writeAndCommit(out, "fifo bytes"));
  char buffer[32] = {};
  // The 10 bytes of "fifo bytes" arrive through the FIFO.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer), "fifo bytes");
  ::close(reader);
  // The FIFO is still a FIFO: it was written to, not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  fs::remove(fifo);
}

TEST(InputFileTest, MisreportedSizeAndGrowth) {
  // Files under /proc report a size of 0 but have content.
  InputFile proc;
  ASSERT_TRUE(proc.open("/proc/self/status"));
  EXPECT_EQ(proc.sizeWhenOpened(), 0);
  // Reports more bytes even though the recorded size is 0, which it can only know by peeking a
  // byte.
  EXPECT_TRUE(proc.moreBytesFollow());
  std::uint8_t first[4] = {};
  ASSERT_TRUE(proc.readExactly(first, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 4), "Name");  // the peeked byte was not lost

  const fs::path file = fs::temp_directory_path() / ("vesk-grow-" + std::to_string(getpid()));
  put(file, "abc");
  InputFile in;
  ASSERT_TRUE(in.open(file.string()));
  std::uint8_t bytes[3];
  ASSERT_TRUE(in.readExactly(bytes, 3));
  // At the recorded end of the file, with all 3 bytes read, nothing more follows.
  EXPECT_FALSE(in.moreBytesFollow());
  std::ofstream(file, std::ios::app) << "d";
  // Bytes appended after opening are noticed, and finding them does not set the failure flag.
  EXPECT_TRUE(in.moreBytesFollow());
  EXPECT_FALSE(in.failed());
  fs::remove(file);
}

TEST(InputFileTest, OnlyRegularFilesOpen) {
  InputFile in;
  // Only regular files open; a directory, a character device, the empty name and a FIFO are all
  // refused.
  EXPECT_FALSE(in.open(fs::temp_directory_path().string()));
  EXPECT_FALSE(in.open("/dev/null"));
  EXPECT_FALSE(in.open(""));
  const fs::path fifo = fs::temp_directory_path() / ("vesk-infifo-" + std::to_string(getpid()));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(in.open(fifo.string()));  // returns at once: no writer is waited for
  fs::remove(fifo);
}

// The stream over an input file: single bytes and blocks mix, the end seen by
// seeking is the size at opening, and reading forward goes to the true end.
TEST(FileStreams, InputStreamReadsSeeksAndGoesToTheTrueEnd) {
  const fs::path file = fs::temp_directory_path() / ("vesk-stream-in-" + std::to_string(getpid()));
  std::string bytes(10000, '\0');
  // The pattern i*7+3 makes neighbouring bytes differ (3, 10, 17, ...), so a read at the wrong
  // offset shows up.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  put(file, bytes);
  InputFile in;
  ASSERT_TRUE(in.open(file.string()));
  InputFileStream stream(in);
  EXPECT_EQ(stream.get(), static_cast<unsigned char>(bytes[0]));  // fills the stream's own buffer
  EXPECT_EQ(stream.tellg(), 1);
  std::string block(6000, '\0');
  stream.read(block.data(), 6000);  // part from that buffer, part from the file
  EXPECT_EQ(block, bytes.substr(1, 6000));
  // 1 byte from get plus 6000 from read puts the position at 6001.
  EXPECT_EQ(stream.tellg(), 6001);
  stream.seekg(0, std::ios::end);
  EXPECT_EQ(stream.tellg(), 10000);
  // Seeking back inside the file after reaching the end still yields the right byte.
  stream.seekg(9998);
  EXPECT_EQ(stream.get(), static_cast<unsigned char>(bytes[9998]));

  std::ofstream(file, std::ios::app) << "grown";
  stream.seekg(0, std::ios::end);
  // Seeking to the end uses the size recorded at opening, even after the file has grown.
  EXPECT_EQ(stream.tellg(), 10000);  // the size when it was opened
  stream.seekg(9999);
  std::string tail(100, '\0');
  stream.read(tail.data(), 100);
  // Reading forward from 9999 gets the last original byte plus the 5 appended ones, 6 in all, even
  // though 100 were asked for.
  EXPECT_EQ(stream.gcount(), 6);
  EXPECT_EQ(tail.substr(0, 6), bytes.substr(9999) + "grown");
  // The short read sets eof but neither badbit nor the stream's own read-failure flag.
  EXPECT_TRUE(stream.eof());
  EXPECT_FALSE(stream.bad());
  EXPECT_FALSE(stream.readFailed());
  fs::remove(file);

  // A file that announces no size is read whole all the same.
  InputFile proc;
  ASSERT_TRUE(proc.open("/proc/self/status"));
  InputFileStream procStream(proc);
  procStream.seekg(0, std::ios::end);
  // /proc reports size 0, so the end seen by seeking is 0 while reading forward still yields the
  // whole content.
  EXPECT_EQ(procStream.tellg(), 0);
  procStream.seekg(0);
  std::string status((std::istreambuf_iterator<char>(procStream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status.rfind("Name:", 0), 0U);
  EXPECT_GT(status.size(), 100U);
}

// The stream over an output file counts what it is given, sets badbit on a
// failed write or leaves the failure to the commit, as chosen.
TEST(FileStreams, OutputStreamCountsAndReportsFailures) {
  // Given no OutputFile, the stream only counts: 12 bytes of "twelve bytes" plus '!' makes 13.
  OutputFileStream counting(nullptr);
  counting << "twelve bytes";
  counting.put('!');
  EXPECT_TRUE(counting.good());
  EXPECT_EQ(counting.bytesWritten(), 13U);

  const fs::path file = fs::temp_directory_path() / ("vesk-stream-out-" + std::to_string(getpid()));
  {
    OutputFile out;
    ASSERT_TRUE(out.open(file.string()));
    OutputFileStream stream(&out);
    stream << "written";
    stream.put('.');
    // The stream is flushed before commit so that the bytes it holds reach the file being
    // committed.
    ASSERT_TRUE(stream.flush());
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(slurp(file), "written.");
  fs::remove(file);

  struct stat before {};
  // Every write to /dev/full fails; its inode and device number are recorded to check afterwards
  // that it was not replaced.
  ASSERT_EQ(stat("/dev/full", &before), 0);
  for (const WriteFailures failures : {WriteFailures::kAtOnce, WriteFailures::kAtCommit}) {
    OutputFile full;
    ASSERT_TRUE(full.open("/dev/full"));
    OutputFileStream stream(&full, failures);
    stream << std::string(70000, 'x');
    // kAtOnce sets badbit as soon as a write fails, while kAtCommit leaves the stream good and
    // leaves the failure to commit.
    EXPECT_EQ(stream.bad(), failures == WriteFailures::kAtOnce);
    // The count is of the bytes the stream was given, not of the bytes that reached the device.
    EXPECT_EQ(stream.bytesWritten(), 70000U);
    // With either setting, commit reports the failure.
    EXPECT_FALSE(full.commit());
  }
  struct stat after {};
  ASSERT_EQ(stat("/dev/full", &after), 0);
  // The device is still the same character device, not a regular file renamed over it.
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace vesk
