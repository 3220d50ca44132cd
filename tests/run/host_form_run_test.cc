// Whole runs in the host form against the in-memory DOS: LF line ends and
// local paths in host names, with and without the long-name driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::install_lfn_driver;
using testing::run_with;

// A site with long names, a quote and two levels, current at C:\. INDEX.HTM
// has no long name: its host name is its 8.3 name.
void make_site(SimulatedPlatform& p) {
  p.set_host_names(true);
  p.set_environment("DRAVIX_SCRIPT", "host");
  p.add_directory("C:\\SITE", "site");
  p.add_file("C:\\SITE\\INDEX.HTM", "home");
  p.add_file("C:\\SITE\\MYPAGE~1.HTM", "blank", 0, "My Page.htm");
  p.add_file("C:\\SITE\\SAY_HI~1.HTM", "quotes", 0, "Say \"Hi\".htm");
  p.add_directory("C:\\SITE\\SUBDIR~1", "sub dir");
  p.add_file("C:\\SITE\\SUBDIR~1\\LASTON~1.HTM", "deep", 0, "Last One.htm");
}

TEST(HostFormInMemory, LongNamesWithTheDriver) {
  SimulatedPlatform p;
  make_site(p);
  install_lfn_driver(p);
  EXPECT_EQ(run_with(p, {"-R", "-F", "-h", "site"}), 0) << p.stderr_bytes();
  EXPECT_EQ(p.stdout_bytes(),
            "binary\n"
            "mkdir site\n"
            "put site/INDEX.HTM site/INDEX.HTML\n"
            "put \"site/My Page.htm\" \"site/My Page.html\"\n"
            "put \"site/Say \"\\\"\"Hi\"\\\"\".htm\" \"site/Say \"\\\"\"Hi\"\\\"\".html\"\n"
            "mkdir \"site/sub dir\"\n"
            "put \"site/sub dir/Last One.htm\" \"site/sub dir/Last One.html\"\n"
            "bye\n");
  EXPECT_EQ(p.stderr_bytes(),
            "Searching directory [site]...\n"
            "Searching directory [site\\SUBDIR~1]...\n");
}

TEST(HostFormInMemory, ShortNamesInCdModeWithoutTheDriver) {
  SimulatedPlatform p;
  make_site(p);
  p.set_current("C:\\SITE");
  EXPECT_EQ(run_with(p, {"-R", "-c", "-l"}), 0) << p.stderr_bytes();
  EXPECT_EQ(p.stdout_bytes(),
            "TYPE I\n"
            "STOR index.htm INDEX.HTM\n"
            "STOR mypage~1.htm \"My Page.htm\"\n"
            "STOR say_hi~1.htm \"Say \"\\\"\"Hi\"\\\"\".htm\"\n"
            "MKD subdir~1\n"
            "CWD subdir~1\n"
            "STOR laston~1.htm \"sub dir/Last One.htm\"\n"
            "CWD ..\n"
            "QUIT\n");
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

// The shell's completion ends a directory argument with '/': in every host
// form that names the same directory, and the script is the one without it.
// The DOS form keeps the argument as typed.
TEST(HostFormInMemory, ATrailingSeparatorNamesTheSameDirectory) {
  const auto script = [](const char* form, std::vector<std::string> args) {
    SimulatedPlatform p;
    p.set_host_names(true);
    p.set_environment("DRAVIX_SCRIPT", form);
    p.add_directory("C:\\SITE", "site");
    p.add_file("C:\\SITE\\INDEX.HTM", "home");
    p.add_directory("C:\\SITE\\SUBDIR~1", "sub dir");
    p.add_file("C:\\SITE\\SUBDIR~1\\A.HTM", "a");
    p.add_directory("C:\\\x95\x5c");  // 表: its second byte is no separator
    p.add_file("C:\\\x95\x5c\\B.HTM", "b");
    testing::install_lfn_driver(p);
    EXPECT_EQ(testing::run_with(p, args), 0) << p.stderr_bytes();
    return p.stdout_bytes();
  };
  for (const char* form : {"host", "sftp", "lftp"}) {
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-R"}, {"-R", "-c"}}) {
      SCOPED_TRACE(std::string(form) + (mode.size() > 1 ? ", cd mode" : ""));
      auto with = [&](const char* directory) {
        std::vector<std::string> args = mode;
        args.push_back(directory);
        return script(form, args);
      };
      const std::string plain = with("site");
      EXPECT_EQ(plain.find("//"), std::string::npos) << plain;
      EXPECT_EQ(with("site/"), plain);
      EXPECT_EQ(with("site\\"), plain);
      EXPECT_EQ(with("site//"), plain);
      EXPECT_EQ(with("site/\\"), plain);
      // Cut to its lead byte, 表 would show as 0x95 before a '/'.
      const std::string sjis = with("\x95\x5c");
      EXPECT_NE(sjis.find("B.HTM"), std::string::npos);
      EXPECT_EQ(sjis.find("\x95/"), std::string::npos) << sjis;
      EXPECT_EQ(with("\x95\x5c\\"), sjis);
    }
  }
  const std::string dos = script("dos", {"-R", "site/"});
  EXPECT_EQ(dos,
            testing::dos("TYPE I\n"
                         "STOR site//INDEX.HTM site/\\INDEX.HTM\n"
                         "STOR site//SUBDIR~1/A.HTM site/\\SUBDIR~1\\A.HTM\n"
                         "QUIT\n"));
}

}  // namespace
}  // namespace dravix
