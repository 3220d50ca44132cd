// The built program meeting what a real system can do to it: a configuration
// name that is a FIFO, an output file that cannot grow.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/binary_run.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::BinaryOptions;
using testing::dos;
using testing::run_binary;
using testing::TempTree;

const std::vector<std::string> kUnset = {"DRAVIX", "DRAVIX_VFATBIOS", "DRAVIX_SCRIPT"};

// A FIFO found by name would block the run until something wrote to it: only
// a regular file counts as one found, wherever it is looked for.
TEST(BinaryFaults, AFifoIsNoConfigurationFileTheProgramFindsByItself) {
  TempTree tree;
  tree.file("site/A.HTM");
  const auto bin = tree.dir("bin");
  const auto program = bin / "dravix";
  std::filesystem::copy_file(DRAVIX_BINARY, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_EQ(::mkfifo((tree.root() / "site/DRAVIX.CFG").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((tree.root() / "site/NAMED.CFG").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((bin / "dravix.CFG").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"in the current directory and beside the program", {}},
      {"named by DRAVIX", {{"DRAVIX", "NAMED.CFG"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.program = program.string();
    options.timeout_seconds = 20;
    const auto r = run_binary(tree.root() / "site", {}, c.env, kUnset, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dos("TYPE I\nSTOR A.HTM A.HTM\nQUIT\n"));
    EXPECT_EQ(r.err, dos("Searching directory []...\n"));
  }
}

// One the user names is opened as it is (a refusal would be a message), and
// both its sections are read although a pipe cannot start over.
TEST(BinaryFaults, AFifoNamedWithDashCIsOpened) {
  TempTree tree;
  tree.file("INDEX.HTM", "home");
  const auto fifo = tree.root() / "CONFIG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string text = "[dravix.generic]\r\nstartremotedir www\r\n[dravix.case]\r\n\\.HTM$ 0\r\n";
    static_cast<void>(::write(fd, text.data(), text.size()));
    ::close(fd);
  });
  BinaryOptions options;
  options.timeout_seconds = 20;
  const auto r = run_binary(tree.root(), {"-C", "CONFIG"}, {}, kUnset, options);
  // A writer still waiting for a reader is let go.
  const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) ::close(release);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, dos("Searching directory []...\n"));
  EXPECT_EQ(r.out, dos("TYPE I\nCWD www\nSTOR index.htm index.htm\nQUIT\n"));
}

// A FIFO of the base-time file's name holds no base time: every file is
// listed, nothing waits on it, and the refresh that cannot happen is named.
TEST(BinaryFaults, AFifoIsNoBaseTimeFile) {
  TempTree tree;
  tree.file("site/A.HTM");
  ASSERT_EQ(::mkfifo((tree.root() / "site/BASETIME.___").c_str(), 0644), 0);
  BinaryOptions options;
  options.timeout_seconds = 20;
  const auto r = run_binary(tree.root(), {"-t", "-T", "site"}, {}, kUnset, options);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, dos("TYPE I\nSTOR site/A.HTM site\\A.HTM\nQUIT\n"));
  EXPECT_EQ(r.err, dos("Searching directory [site]...\n"
                       "dravix: warning: site\\BASETIME.___: cannot refresh the base time.\n"));
  struct stat st {};
  ASSERT_EQ(::lstat((tree.root() / "site/BASETIME.___").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file that cannot grow past a limit fails its writes as a full disk does;
// the output is cut back to what it held before the run, so the next run's
// script does not follow a fragment of a line.
TEST(BinaryFaults, AnOutputFileThatCannotGrowIsLeftAsItWas) {
  TempTree tree;
  for (int i = 0; i < 300; ++i) tree.file("site/F" + std::to_string(i) + ".HTM");
  const std::string before = "TYPE I\r\nSTOR OLD.HTM OLD.HTM\r\nQUIT\r\n";
  tree.file("OUT.TXT", before);
  BinaryOptions options;
  // 4 blocks of 512 or 1024 bytes, whichever the shell counts in: less than
  // the script's 7 KiB.
  options.setup = "trap '' XFSZ; ulimit -f 4 || exit 99";
  const auto r = run_binary(tree.root(), {"-O", "OUT.TXT", "site"}, {}, kUnset, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, dos("Searching directory [site]...\ndravix: OUT.TXT: write error.\n"));
  EXPECT_EQ(tree.read("OUT.TXT"), before);
}

}  // namespace
}  // namespace dravix
