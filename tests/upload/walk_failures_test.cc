// Base-time files that are not files or cannot be refreshed, and a walk that
// cannot return to a parent directory: whole runs on the simulated disk.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/run_helpers.h"
#include "support/script_run.h"

namespace dravix {
namespace {

using testing::dos;
using testing::write_script_with;

// One row is one run: setup works on a disk that already holds A.TXT, timefile becomes the
// base-time file name, and the remaining fields are what the run must give. In this table status 2
// goes with a refresh that failed and 0 with none that did; either way the script is whole and
// ends in QUIT.
struct BaseTimeCase {
  const char* what;
  std::function<void(SimulatedPlatform&)> setup;  // beside C:\S\A.TXT (time 50), current
  bool recursive;
  const char* timefile;
  std::string script;
  std::string errors;
  int status;
  std::vector<std::pair<std::string, std::int32_t>> times;  // afterwards
};

// Every run both filters by the base time and refreshes it, with the clock at 500, so a refresh
// that works leaves 499. In the first row C:\S has time 100 and A.TXT 50: had the directory
// counted as the base-time file, A.TXT would be missing from the script. The second row checks the
// same for a directory that bears the right name.
TEST(BaseTimeFiles, OnlyAFileHoldsABaseTimeAndAFailedRefreshIsReported) {
  const std::vector<BaseTimeCase> cases = {
      {"an empty name names no file, not the directory",
       [](SimulatedPlatform& p) { p.add_directory("C:\\S").mtime = 100; },
       false, "",
       "TYPE I\nSTOR A.TXT A.TXT\nQUIT\n",
       "Searching directory []...\n", 0,
       {{"C:\\S", 100}, {"C:\\S\\A.TXT", 50}}},
      {"a directory of that name is no base-time file and is not moved",
       [](SimulatedPlatform& p) { p.add_directory("C:\\S\\BASETIME.___").mtime = 100; },
       false, "BASETIME.___",
       "TYPE I\nSTOR A.TXT A.TXT\nQUIT\n",
       "Searching directory []...\ndravix: warning: BASETIME.___: cannot refresh the base time.\n", 2,
       {{"C:\\S\\BASETIME.___", 100}}},
      {"a DOS system file is still a file",
       [](SimulatedPlatform& p) {
         // Time 100 does act as the base here: NEW.TXT at 200 is listed and A.TXT at 50 is not.
         p.add_file("C:\\S\\BASETIME.___", "", 100, {}, attr::kSystem | attr::kArchive);
         p.add_file("C:\\S\\NEW.TXT", "", 200);
       },
       false, "BASETIME.___",
       "TYPE I\nSTOR NEW.TXT NEW.TXT\nQUIT\n",
       "Searching directory []...\n", 0,
       {{"C:\\S\\BASETIME.___", 499}}},
      {"one that cannot be created is named, the others are refreshed",
       [](SimulatedPlatform& p) {
         p.add_file("C:\\S\\SUB\\B.TXT", "", 50);
         // Only the path in SUB fails, so the 499 expected in C:\S shows that one failed refresh
         // does not hold up another.
         p.fail_open("C:\\S\\SUB\\BASETIME.___");
       },
       true, "BASETIME.___",
       "TYPE I\nSTOR A.TXT A.TXT\nSTOR SUB/B.TXT SUB\\B.TXT\nQUIT\n",
       "Searching directory []...\nSearching directory [SUB]...\n"
       "dravix: warning: SUB\\BASETIME.___: cannot refresh the base time.\n", 2,
       {{"C:\\S\\BASETIME.___", 499}}},
      {"one whose time cannot be set is named and keeps its time",
       [](SimulatedPlatform& p) {
         // Base 10 lets A.TXT at 50 through, so the old time was still read for the filter
         // although it cannot be replaced.
         p.add_file("C:\\S\\BASETIME.___", "notes", 10);
         p.fail_set_file_time("C:\\S\\BASETIME.___");
       },
       false, "BASETIME.___",
       "TYPE I\nSTOR A.TXT A.TXT\nQUIT\n",
       "Searching directory []...\ndravix: warning: BASETIME.___: cannot refresh the base time.\n", 2,
       {{"C:\\S\\BASETIME.___", 10}}},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file("C:\\S\\A.TXT", "", 50);
    c.setup(p);
    p.set_current("C:\\S");
    p.set_now(500);
    const auto r = write_script_with(p, [&](RunContext& ctx) {
      ctx.settings.timefile_use = 1;
      ctx.settings.timefile_update = 1;
      ctx.settings.recursive = c.recursive ? 1 : 0;
      // A failed ASSERT returns from the lambda only, not from the test.
      ASSERT_TRUE(ctx.settings.timefile_file.assign(c.timefile));
    });
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.script, dos(c.script)) << c.what;
    EXPECT_EQ(r.errors, dos(c.errors)) << c.what;
    for (const auto& [path, time] : c.times) {
      // Ends the test here, since the next line reads through the pointer.
      ASSERT_NE(p.find(path), nullptr) << c.what << ": " << path;
      EXPECT_EQ(p.find(path)->mtime, time) << c.what << ": " << path;
    }
  }
}

struct ReturnCase {
  const char* what;
  std::vector<std::string> files;  // below C:\S, listed in this order
  bool cd_mode;
  std::string script;
  std::string errors;
  std::vector<std::string> refreshed;      // base-time files made
  std::vector<std::string> not_refreshed;  // of directories whose listing was cut
};

// A failed return cuts the script off without QUIT, and Z.TXT, listed after the subdirectory, is
// missing. The directory just finished already has its base-time file, because the refresh comes
// before the way back. The parent gets none: its listing is incomplete, and a new base time would
// hide the unlisted files from the next run.
TEST(WalkFailures, NoReturnToTheParentEndsTheWalkThere) {
  const std::vector<ReturnCase> cases = {
      {"one level",
       {"A.TXT", "SUB\\B.TXT", "Z.TXT"},
       false,
       "TYPE I\nSTOR A.TXT A.TXT\nSTOR SUB/B.TXT SUB\\B.TXT\n",
       "Searching directory []...\nSearching directory [SUB]...\n"
       "dravix: SUB: cannot return to the parent directory.\n",
       {"C:\\S\\SUB\\BASETIME.___"},
       {"C:\\S\\BASETIME.___"}},
      {"from two levels down in cd mode",
       {"A\\B\\F.TXT", "A\\G.TXT", "Z.TXT"},
       true,
       "TYPE I\nCWD A\nCWD B\nSTOR F.TXT A\\B\\F.TXT\nCWD ..\nSTOR G.TXT A\\G.TXT\nCWD ..\n",
       "Searching directory []...\nSearching directory [A]...\nSearching directory [A\\B]...\n"
       "dravix: A: cannot return to the parent directory.\n",
       {"C:\\S\\A\\B\\BASETIME.___", "C:\\S\\A\\BASETIME.___"},
       {"C:\\S\\BASETIME.___"}},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    for (const auto& file : c.files) p.add_file("C:\\S\\" + file);
    p.fail_change_directory("C:\\S");  // never entered by name: only the way back fails
    p.set_current("C:\\S");
    const auto r = write_script_with(p, [&](RunContext& ctx) {
      ctx.settings.recursive = 1;
      // The filter stays off, so no file is left out for its time and the base-time files serve
      // only as marks of which listings were completed.
      ctx.settings.timefile_update = 1;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
    });
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.script, dos(c.script)) << c.what;
    EXPECT_EQ(r.errors, dos(c.errors)) << c.what;
    for (const auto& path : c.refreshed) EXPECT_NE(p.find(path), nullptr) << c.what << ": " << path;
    for (const auto& path : c.not_refreshed) EXPECT_EQ(p.find(path), nullptr) << c.what << ": " << path;
  }
}

}  // namespace
}  // namespace dravix
