// The upload record's temporary file on a real tree: whatever is planted
// under its name is never followed or written through, a record a stopped
// run left is replaced, and runs at once leave one whole record.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace dravix {
namespace {

using testing::run_binary;
using testing::TempTree;

// The tests look for three names in the site's directory: DRAVIX.$$$ while a run is writing,
// DRAVIX.$$P for the pending record it leaves, and DRAVIX.REC once -U has confirmed the upload.
constexpr const char* kConfig = "[dravix.generic]\nupload_record DRAVIX.REC\n";

// A record as a whole run leaves it, a pending one too: its closing line
// counts its entries.
bool is_whole_record(const std::string& text) {
  // A record with version 1 in this line fails, so an old leftover cannot pass for a newly written
  // one.
  if (!text.starts_with("dravix upload record 2\r\n")) return false;
  std::size_t entries = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("F ") || line.starts_with("D ")) ++entries;
    // The closing line must give the right count and be the last thing in the text. One "F " line
    // followed by "end 1" is whole; "end 0", or more bytes after the closing line, is not.
    if (line.starts_with("end ")) return line == "end " + std::to_string(entries) && end + 2 == text.size();
    at = end + 2;
  }
  // The text ended on a line boundary but without a closing line, as when a run stops between two
  // lines.
  return false;
}

TEST(RecordTemporary, WhatIsPlantedUnderItsNameIsNeverFollowed) {
  struct Case {
    const char* what;
    // Called after the other site's record is confirmed and just before the run under test.
    std::function<void(const TempTree&)> plant;
    int status;
    std::string warning;  // empty: the record is written
  } cases[] = {
      {"a link to another site's record",
       [](const TempTree& t) {
         // A relative link target is resolved from the link's own directory, me/site, so this
         // reaches the other site's record. Writing through it would change the bytes compared
         // below.
         std::filesystem::create_symlink("../../other/DRAVIX.REC", t.root() / "me/site/DRAVIX.$$$");
       },
       2, "DRAVIX.$$$ is a symbolic link, which is not followed"},
      {"a link to nothing",
       [](const TempTree& t) { std::filesystem::create_symlink("../../nowhere", t.root() / "me/site/DRAVIX.$$$"); }, 2,
       "DRAVIX.$$$ is a symbolic link, which is not followed"},
      {"a link to a directory",
       [](const TempTree& t) { std::filesystem::create_directory_symlink("../../other", t.root() / "me/site/DRAVIX.$$$"); },
       2, "DRAVIX.$$$ is a symbolic link, which is not followed"},
      {"a directory", [](const TempTree& t) { t.dir("me/site/DRAVIX.$$$"); }, 2,
       "DRAVIX.$$$ is there and is no upload record"},
      {"a file that is no record", [](const TempTree& t) { t.file("me/site/DRAVIX.$$$", "notes\n"); }, 2,
       "DRAVIX.$$$ is there and is no upload record"},
      {"a record a stopped run left",
       [](const TempTree& t) { t.file("me/site/DRAVIX.$$$", "dravix upload record 1\r\nform dos\r\nF 1 1 x\r\n"); }, 0,
       ""},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.file("dravix.cfg", kConfig);
    tree.file("me/site/index.html", "home");
    tree.file("other/index.html", "theirs");
    // The other site's record, its upload confirmed.
    ASSERT_EQ(run_binary(tree.root() / "other", {"-C", "../dravix.cfg", "-O", "../up.txt"}).status, 0);
    // Confirms the upload made by the run above, which puts the record under its final name, read
    // next.
    ASSERT_EQ(run_binary(tree.root() / "other", {"-C", "../dravix.cfg", "-U", "../up.txt"}).status, 0);
    const std::string theirs = tree.read("other/DRAVIX.REC");
    ASSERT_TRUE(is_whole_record(theirs)) << theirs;
    c.plant(tree);
    const auto r = run_binary(tree.root() / "me/site", {"-C", "../../dravix.cfg"});
    EXPECT_EQ(r.status, c.status) << c.what << r.err;
    EXPECT_EQ(tree.read("other/DRAVIX.REC"), theirs) << c.what;
    const std::filesystem::path record = tree.root() / "me/site/DRAVIX.$$P";
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.what << r.err;
      EXPECT_TRUE(is_whole_record(tree.read("me/site/DRAVIX.$$P"))) << c.what;
      // index.html holds the four bytes of "home". The leftover had only an entry starting "F 1
      // 1", so this entry must come from the new run.
      EXPECT_NE(tree.read("me/site/DRAVIX.$$P").find("F 4 "), std::string::npos) << c.what;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree.root() / "me/site/DRAVIX.$$$")));
    } else {
      EXPECT_NE(r.err.find("dravix: warning: DRAVIX.REC: the upload record is not written (" + c.warning + ").\r\n"),
                std::string::npos)
          << c.what << r.err;
      // symlink_status looks at the name itself. A plain exists follows links and would report a
      // link to nothing as absent.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record))) << c.what;
      // What was planted is there as it was.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tree.root() / "me/site/DRAVIX.$$$")));
    }
    // Renaming a planted link into place would leave a link under the pending name.
    EXPECT_FALSE(std::filesystem::is_symlink(record)) << c.what;
  }
}

TEST(RecordTemporary, AFileAnotherRunIsWritingIsLeftToIt) {
  TempTree tree;
  tree.file("dravix.cfg", kConfig);
  tree.file("site/index.html", "home");
  // Another run, mid-way: its file made new and locked, its first line out.
  const std::string temporary = (tree.root() / "site/DRAVIX.$$$").string();
  // O_CLOEXEC keeps the descriptor out of the started program. A flock lock belongs to the open
  // file, so an inherited copy would share it and hold it past the close below.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // These bytes alone look like what a stopped run leaves; only the lock tells the two apart.
  const std::string first = "dravix upload record 2\r\n";
  ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  const auto r = run_binary(tree.root() / "site", {"-C", "../dravix.cfg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(DRAVIX.$$$ is being written by another run)"), std::string::npos) << r.err;
  // The refused run must neither truncate the file nor add to it.
  EXPECT_EQ(tree.read("site/DRAVIX.$$$"), first);
  ::close(fd);
  // Once that run is gone, what it left is a leftover.
  const auto after = run_binary(tree.root() / "site", {"-C", "../dravix.cfg"});
  // Closing the descriptor released the lock, so the same file with the same bytes no longer stops
  // a run.
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(is_whole_record(tree.read("site/DRAVIX.$$P")));
}

TEST(RecordTemporary, RunsAtOnceLeaveOneWholeRecord) {
  TempTree tree;
  tree.file("dravix.cfg", kConfig);
  // Spreads 300 one-byte pages over ten directories, 30 in each. The long record gives the runs
  // more time to overlap.
  for (int i = 0; i < 300; ++i) tree.file("site/dir" + std::to_string(i % 10) + "/page" + std::to_string(i) + ".html", "p");
  // Later rounds start with the pending record of the round before in place, so replacing one is
  // covered too.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<testing::BinaryRun>> runs;
    for (int i = 0; i < 6; ++i)
      runs.push_back(std::async(std::launch::async, [&] { return run_binary(tree.root() / "site", {"-R", "-C", "../dravix.cfg"}); }));
    // All six runs are started before the first get. Each get waits for its run, so the files are
    // checked only after the last has ended.
    for (auto& run : runs) {
      const auto r = run.get();
      // Each run writes the record or says why it did not.
      if (r.status != 0) {
        // A run that finds the temporary file in use may give up, so how many succeed is left
        // open.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("the upload record is not written"), std::string::npos) << r.err;
      }
    }
    const std::string record = tree.read("site/DRAVIX.$$P");
    EXPECT_TRUE(is_whole_record(record)) << record.substr(0, 200);
    // Each page holds one byte, so its entry begins with "F 1 ". This rules out a record that is
    // whole but has no entries.
    EXPECT_NE(record.find("F 1 "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree.root() / "site/DRAVIX.$$$")));
  }
}

}  // namespace
}  // namespace dravix
