#include <gtest/gtest.h>

#include "support/binary_run.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_binary;
using testing::TempTree;

TEST(Binary, EmptyDirectoryGivesTheFrame) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TYPE I\r\nQUIT\r\n");
  EXPECT_EQ(r.err, "Searching directory []...\r\n");
}

TEST(Binary, OutputThatCannotBeOpenedGivesStatusTwo) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {"-O", "NODIR\\OUT.TXT"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dravix: NODIR\\OUT.TXT: cannot open.\r\n");
}

TEST(Binary, FullDiskIsAWriteError) {
  TempTree tree;
  const auto r = run_binary(tree.root(), {"-O", "C:\\dev\\full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("dravix: C:\\dev\\full: write error.\r\n"), std::string::npos) << r.err;
}

TEST(Binary, SampleSiteRecursively) {
  const auto r = run_binary(DRAVIX_SOURCE_DIR "/examples", {"-R", "-h", "-l", "-d", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Files with long names keep their 8.3 names, unlowered, in the local path.
  EXPECT_EQ(r.out, dos("TYPE I\n"
                       "STOR site/about.html site\\about.htm\n"
                       "STOR site/news.html site\\NEWS.HTM\n"
                       "STOR site/docs/guide.html site\\docs\\guide.htm\n"
                       "STOR site/docs/readme.txt site\\docs\\README.TXT\n"
                       "STOR site/index.html site\\INDEX.HTM\n"
                       "STOR site/logo.png site\\LOGO.PNG\n"
                       "QUIT\n"));
  EXPECT_EQ(r.err, dos("Searching directory [site]...\nSearching directory [site\\DOCS]...\n"));
}

}  // namespace
}  // namespace dravix
