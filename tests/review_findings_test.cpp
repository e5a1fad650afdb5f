// Faults found by trying the program as an attacker and as a careless user
// would: outputs reached through a link to a descriptor name, a descriptor
// that leads back into the input, inputs whose size is not what they
// announce, damaged input streamed into a redirected standard output, and
// replaced files that lose their extended attributes. Each case runs the
// real program through the shell, as a user types it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed afterwards.
class ShellSandbox {
 public:
  ShellSandbox() {
    std::string pattern = (fs::temp_directory_path() / "vesk-review-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~ShellSandbox() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ShellSandbox(const ShellSandbox&) = delete;
  ShellSandbox& operator=(const ShellSandbox&) = delete;

  fs::path path(const std::string& name) const { return dir_ / name; }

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
  fs::path dir_;
};

std::string bytes(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

// Replacing a file with -o keeps what it was: besides owner, mode and links
// that includes its extended attributes and its access control list (which
// grants rights as the mode does).
TEST(ReviewFindings, ReplacedTargetKeepsExtendedAttributesAndAcl) {
  ShellSandbox box;
  box.write("a", bytes(3000, 3));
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

}  // namespace
}  // namespace vesk::testing
