#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dravix::testing {

inline std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_host(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A temporary directory, current while the test runs, with the host path,
// the DOS spelling and the making of the files, directories and links below
// it.
class HostTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    char name[] = "/tmp/dravix-host-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    ASSERT_EQ(::chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    static_cast<void>(::chdir(old_cwd_.c_str()));
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  std::string host(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  // The DOS spelling of a host path below the tree.
  std::string dos(std::string_view relative = {}) const {
    std::string out = "C:" + root_;
    if (!relative.empty()) out += "/" + std::string(relative);
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  void file(std::string_view relative, std::string_view bytes = "x", std::int64_t mtime = 1000000000) {
    write_host(host(relative), bytes);
    const decltype(stat::st_mtim) times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host(relative).c_str(), times, 0), 0);
  }
  void directory(std::string_view relative) { ASSERT_EQ(::mkdir(host(relative).c_str(), 0755), 0); }
  void link(std::string_view target, std::string_view relative) {
    ASSERT_EQ(::symlink(std::string(target).c_str(), host(relative).c_str()), 0);
  }
  std::string cwd() const {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
  }
  // True when the platform's current directory is the host directory `dir`:
  // a file made by a relative path lands there. The process's own working
  // directory never moves.
  bool current_is(Platform& p, const std::string& dir) const {
    if (cwd() != root_) return false;
    if (!p.open_text("HERE.TMP", OpenMode::write)) return false;
    const bool there = std::filesystem::exists(dir + "/HERE.TMP");
    return p.remove_file("HERE.TMP") && there;
  }

  std::string root_;
  std::string old_cwd_;
};

}  // namespace dravix::testing
