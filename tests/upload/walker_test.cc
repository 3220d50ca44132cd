/*
 * Runs whole walks over simulated disks and compares the script, the messages, the exit status and
 * the final current directory with exact text. A test fills a platform, sets the current
 * directory, then lets write_script_with apply its lambda to the settings and hand back the
 * results; where an output file is set, the script is read from the disk instead. Entries are
 * listed in the order they were added, so the order of the add calls is part of each expectation.
 * The long-name tests at the end install a driver first and go through run_with with command-line
 * options, reading the platform's standard streams.
 */
#include <gtest/gtest.h>

#include "support/run_helpers.h"
#include "support/script_run.h"

namespace dravix {
namespace {

using testing::dos;
using testing::ScriptRun;
using testing::write_script_with;

// The example site: INDEX.HTM, LOGO.GIF and DOCS\README.TXT, listed in that
// order.
void example_site(SimulatedPlatform& p) {
  p.add_file("C:\\SITE\\INDEX.HTM");
  p.add_file("C:\\SITE\\LOGO.GIF");
  p.add_file("C:\\SITE\\DOCS\\README.TXT");
  // The walk starts here, so the script's paths begin below SITE and do not name it.
  p.set_current("C:\\SITE");
}

// One site, four spellings. STOR takes the remote name first, put the local one. In cd mode the
// remote name loses its directory, which moves into the cd lines, while the local path stays
// whole: docs/readme.txt becomes readme.txt, but docs\readme.txt is kept.
TEST(Walker, WorkedExampleInBothDialectsAndModes) {
  struct Case {
    ScriptDialect dialect;
    bool cd_mode;
    const char* script;
  } cases[] = {
      {kDialectFtpExe, false,
       "TYPE I\nCWD www\nSTOR index.html index.htm\nSTOR logo.gif logo.gif\n"
       "STOR docs/readme.txt docs\\readme.txt\nQUIT\n"},
      {kDialectUnix, false,
       "binary\ncd www\nput index.htm index.html\nput logo.gif logo.gif\n"
       "put docs\\readme.txt docs/readme.txt\nbye\n"},
      {kDialectFtpExe, true,
       "TYPE I\nCWD www\nSTOR index.html index.htm\nSTOR logo.gif logo.gif\nCWD docs\n"
       "STOR readme.txt docs\\readme.txt\nCWD ..\nQUIT\n"},
      {kDialectUnix, true,
       "binary\ncd www\nput index.htm index.html\nput logo.gif logo.gif\ncd docs\n"
       "put docs\\readme.txt readme.txt\ncdup\nbye\n"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    example_site(p);
    const ScriptRun r = write_script_with(p, [&](RunContext& ctx) {
      ctx.settings.recursive = 1;
      // Affects the remote name only: INDEX.HTM is sent as index.html but read from index.htm.
      ctx.settings.htm_to_html = 1;
      // Without a long-name driver the local path is lowered too; the messages keep DOCS as the
      // disk spells it.
      ctx.settings.all_upper_to_lower = 1;
      ctx.settings.start_remote_dir = "www";
      ctx.settings.dialect = c.dialect;
      ctx.settings.use_cd_cdup = c.cd_mode ? 1 : 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.script, dos(c.script));
    EXPECT_EQ(r.errors, dos("Searching directory []...\nSearching directory [DOCS]...\n"));
    EXPECT_EQ(p.current_directory(), "C:\\SITE");
  }
}

// IMG is listed before A.TXT, and DOCS before Z.TXT, so each of these files appears only if the
// listing of its directory resumes after the return from below.
TEST(Walker, TwoLevelsDeepAndBack) {
  SimulatedPlatform p;
  p.add_file("C:\\W\\DOCS\\IMG\\LOGO.GIF");
  p.add_file("C:\\W\\DOCS\\A.TXT");
  p.add_file("C:\\W\\Z.TXT");
  p.set_current("C:\\W");
  const auto r = write_script_with(p, [](RunContext& ctx) { ctx.settings.recursive = 1; });
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR DOCS/IMG/LOGO.GIF DOCS\\IMG\\LOGO.GIF\nSTOR DOCS/A.TXT DOCS\\A.TXT\n"
                          "STOR Z.TXT Z.TXT\nQUIT\n"));
  EXPECT_EQ(r.errors, dos("Searching directory []...\nSearching directory [DOCS]...\n"
                          "Searching directory [DOCS\\IMG]...\n"));
  EXPECT_EQ(p.current_directory(), "C:\\W");
}

TEST(Walker, SearchDirWithAndWithoutTrailingBackslash) {
  for (const char* dir : {"WEB", "WEB\\"}) {
    SimulatedPlatform p;
    p.add_file("C:\\WEB\\A.TXT");
    const auto r = write_script_with(p, [&](RunContext& ctx) { ASSERT_TRUE(ctx.settings.search_dir.assign(dir)); });
    EXPECT_EQ(r.script, dos("TYPE I\nSTOR WEB/A.TXT WEB\\A.TXT\nQUIT\n")) << dir;
    EXPECT_EQ(r.errors, dos(std::string("Searching directory [") + dir + "]...\n"));
    // The directory entered first stays current.
    EXPECT_EQ(p.current_directory(), "C:\\WEB");
  }
}

// Three names are left out at both levels: the base-time file, __RMTD__ and the output file.
// Neither base-time switch is on, so that exclusion does not depend on them.
TEST(Walker, ExclusionsByNameInEveryDirectory) {
  SimulatedPlatform p;
  for (const char* dir : {"C:\\S\\", "C:\\S\\SUB\\"}) {
    p.add_file(std::string(dir) + "BASETIME.___");
    p.add_file(std::string(dir) + "__RMTD__");
    p.add_file(std::string(dir) + "OUT.TXT");
    p.add_file(std::string(dir) + "KEEP.TXT");
  }
  // Disk name out.txt against setting Out.Txt: the match must ignore case on both sides. The
  // pointer is fetched under the old name before the entry is renamed.
  p.find("C:\\S\\SUB\\OUT.TXT")->name = "out.txt";
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.recursive = 1;
    ASSERT_TRUE(ctx.settings.output_file.assign("Out.Txt"));
  });
  EXPECT_EQ(p.contents("C:\\S\\OUT.TXT"),
            dos("TYPE I\nSTOR KEEP.TXT KEEP.TXT\nSTOR SUB/KEEP.TXT SUB\\KEEP.TXT\nQUIT\n"));
}

// The exclusion compares an entry's bare name with the whole setting. OUT.TXT is not equal to
// C:\S\OUT.TXT, so the script lists its own file.
TEST(Walker, OutputFileWithADirectoryPartIsListed) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\OUT.TXT");
  p.set_current("C:\\S");
  write_script_with(p, [](RunContext& ctx) { ASSERT_TRUE(ctx.settings.output_file.assign("C:\\S\\OUT.TXT")); });
  EXPECT_EQ(p.contents("C:\\S\\OUT.TXT"), dos("TYPE I\nSTOR OUT.TXT OUT.TXT\nQUIT\n"));
}

// Against base 100, times 99 and 100 drop out and 101 stays. SUB has no base-time file and behaves
// as if its base were 0: ANY.TXT at 1 is listed, ZERO.TXT at 0 is not.
TEST(Walker, BaseTimeFilterKeepsOnlyStrictlyNewerFiles) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\OLD.TXT", "", 99);
  p.add_file("C:\\S\\SAME.TXT", "", 100);
  p.add_file("C:\\S\\NEW.TXT", "", 101);
  p.add_file("C:\\S\\NOSTAT.TXT", "", 5);
  p.add_file("C:\\S\\BASETIME.___", "", 100);
  p.add_file("C:\\S\\SUB\\ANY.TXT", "", 1);  // no base-time file here
  p.add_file("C:\\S\\SUB\\ZERO.TXT", "", 0);
  // Its time of 5 would exclude it, but a file whose time cannot be read is listed rather than
  // silently lost.
  p.fail_file_status("C:\\S\\NOSTAT.TXT");
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.timefile_use = 1;
    ctx.settings.recursive = 1;
  });
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR NEW.TXT NEW.TXT\nSTOR NOSTAT.TXT NOSTAT.TXT\nSTOR SUB/ANY.TXT SUB\\ANY.TXT\nQUIT\n"));
}

// With the clock at 500 the new base is 499. A file changed within second 500, while the listing
// runs, is then still strictly newer next time; a base of 500 would skip it. An existing base-time
// file keeps its bytes, and a directory without one, even an empty one, gets an empty file.
TEST(Walker, RefreshKeepsContentAndUsesTheMomentBeforeTheListing) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\A.TXT", "", 50);
  p.add_file("C:\\S\\BASETIME.___", "notes\r\n", 10);
  p.add_directory("C:\\S\\EMPTY");
  p.set_current("C:\\S");
  p.set_now(500);
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.timefile_update = 1;
    ctx.settings.recursive = 1;
  });
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR A.TXT A.TXT\nQUIT\n"));
  EXPECT_EQ(p.contents("C:\\S\\BASETIME.___"), "notes\r\n");
  EXPECT_EQ(p.find("C:\\S\\BASETIME.___")->mtime, 499);
  ASSERT_NE(p.find("C:\\S\\EMPTY\\BASETIME.___"), nullptr);
  EXPECT_EQ(p.contents("C:\\S\\EMPTY\\BASETIME.___"), "");
  EXPECT_EQ(p.find("C:\\S\\EMPTY\\BASETIME.___")->mtime, 499);
}

TEST(Walker, NotRecursiveAndDotDirectories) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\SUB\\A.TXT");
  p.add_file("C:\\S\\.GIT\\CONFIG");
  p.add_file("C:\\S\\B.TXT");
  p.set_current("C:\\S");
  // Cd mode is on without recursion: SUB is not entered, so no CWD line may appear for it.
  auto r = write_script_with(p, [](RunContext& ctx) { ctx.settings.use_cd_cdup = 1; });
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR B.TXT B.TXT\nQUIT\n"));
  SimulatedPlatform q;
  q.add_file("C:\\S\\SUB\\A.TXT");
  q.add_file("C:\\S\\.GIT\\CONFIG");
  q.set_current("C:\\S");
  // Recursion enters SUB but still passes over .GIT.
  r = write_script_with(q, [](RunContext& ctx) { ctx.settings.recursive = 1; });
  EXPECT_EQ(r.script, dos("TYPE I\nSTOR SUB/A.TXT SUB\\A.TXT\nQUIT\n"));
}

// Lowering applies to the names in the cd lines as well. Each level closes with its own cdup, so
// g.txt, listed after B, lands in a and not in a/b.
TEST(Walker, NestedCdLinesAndRulesOnDirectoryNames) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\A\\B\\F.TXT");
  p.add_file("C:\\S\\A\\G.TXT");
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.recursive = 1;
    ctx.settings.use_cd_cdup = 1;
    ctx.settings.dialect = kDialectUnix;
    ctx.settings.all_upper_to_lower = 1;
  });
  EXPECT_EQ(r.script, dos("binary\ncd a\ncd b\nput a\\b\\f.txt f.txt\ncdup\nput a\\g.txt g.txt\ncdup\nbye\n"));
}

// The search message is written before the attempt to enter, and the script still gets its header
// and footer.
TEST(Walker, StartDirectoryThatCannotBeEnteredEndsWithStatusTwo) {
  SimulatedPlatform p;
  const auto r = write_script_with(p, [](RunContext& ctx) { ASSERT_TRUE(ctx.settings.search_dir.assign("NOWHERE")); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.script, dos("TYPE I\nQUIT\n"));
  EXPECT_EQ(r.errors, dos("Searching directory [NOWHERE]...\ndravix: NOWHERE: cannot enter directory.\n"));
}

// CWD BAD is written before the local attempt fails, so CWD .. has to follow all the same. Without
// it the remote side would stay in BAD and the next line would look for OK below it.
TEST(Walker, SubdirectoryThatCannotBeEnteredIsReportedAndTheWalkGoesOn) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\BAD\\X.TXT");
  p.add_file("C:\\S\\OK\\Y.TXT");
  p.fail_change_directory("C:\\S\\BAD");
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.recursive = 1;
    ctx.settings.use_cd_cdup = 1;
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.script, dos("TYPE I\nCWD BAD\nCWD ..\nCWD OK\nSTOR Y.TXT OK\\Y.TXT\nCWD ..\nQUIT\n"));
  EXPECT_EQ(r.errors, dos("Searching directory []...\nSearching directory [BAD]...\n"
                          "dravix: BAD: cannot enter directory.\nSearching directory [OK]...\n"));
  EXPECT_EQ(p.current_directory(), "C:\\S");
}

TEST(Walker, PathBeyondCapacityIsNotEnteredNorCut) {
  SimulatedPlatform p;
  // 8 levels of "DIRNAMEn\" make 72 bytes; the ninth would need 81 + 1.
  std::string dir = "C:\\S";
  for (int i = 1; i <= 9; ++i) dir += "\\DIRNAME" + std::to_string(i);
  p.add_file(dir + "\\DEEP.TXT");
  // Added after the ninth level, so it is listed after that directory was refused and shows that
  // the walk goes on.
  p.add_file("C:\\S\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNAME7\\DIRNAME8\\SHALLOW.TXT");
  p.set_current("C:\\S");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ctx.settings.recursive = 1;
    ASSERT_TRUE(ctx.settings.search_dir.assign("."));
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.script.find("SHALLOW.TXT"), std::string::npos);
  EXPECT_EQ(r.script.find("DEEP.TXT"), std::string::npos);
  EXPECT_NE(r.errors.find("dravix: .\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNAME7\\DIRNAME8\\DIRNAME9: path too long, not entered.\r\n"),
            std::string::npos);
  EXPECT_EQ(p.current_directory(), "C:\\S");
}

TEST(Walker, EmptyWalkStillGivesACompleteScript) {
  SimulatedPlatform p;
  p.add_directory("C:\\S\\EMPTY");
  p.set_current("C:\\S\\EMPTY");
  const auto r = write_script_with(p, [](RunContext& ctx) { ctx.settings.start_remote_dir = "www"; });
  EXPECT_EQ(r.script, dos("TYPE I\nCWD www\nQUIT\n"));
}

}  // namespace
}  // namespace dravix

#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::dos;
using testing::install_lfn_driver;
using testing::run_with;

TEST(WalkerLongNames, DirectoriesByShortNameFilesByLongName) {
  for (const bool cd_mode : {false, true}) {
    SimulatedPlatform q;
    q.add_directory("C:\\S\\MYDOCU~1", "My Documents");
    q.add_file("C:\\S\\MYDOCU~1\\LONGFI~1.HTM", "", 0, "Long File Name.htm");
    q.add_file("C:\\S\\MYDOCU~1\\PLAIN.TXT");
    q.set_current("C:\\S");
    install_lfn_driver(q);
    EXPECT_EQ(run_with(q, cd_mode ? std::vector<std::string>{"-Rhc"} : std::vector<std::string>{"-Rh"}), 0);
    EXPECT_EQ(q.stdout_bytes(),
              cd_mode ? dos("TYPE I\nCWD MYDOCU~1\nSTOR Long File Name.html MYDOCU~1\\LONGFI~1.HTM\n"
                            "STOR PLAIN.TXT MYDOCU~1\\PLAIN.TXT\nCWD ..\nQUIT\n")
                      : dos("TYPE I\nSTOR MYDOCU~1/Long File Name.html MYDOCU~1\\LONGFI~1.HTM\n"
                            "STOR MYDOCU~1/PLAIN.TXT MYDOCU~1\\PLAIN.TXT\nQUIT\n"));
    EXPECT_EQ(q.stderr_bytes(), dos("Searching directory []...\nSearching directory [MYDOCU~1]...\n"));
  }
}

TEST(WalkerLongNames, LongNameIsLoweredButTheShortNameInTheLocalPathIsNot) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\ABOUTU~1.HTM", "", 0, "About Us.HTM");
  p.set_current("C:\\S");
  install_lfn_driver(p);
  EXPECT_EQ(run_with(p, {"-l"}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nSTOR about us.htm ABOUTU~1.HTM\nQUIT\n"));
}

// SUB can be entered but not listed, which is graver than a directory that cannot be entered:
// status 1 instead of 2, no QUIT, and Z.TXT is not reached. What was written before, the line for
// A.TXT, stays in the file.
TEST(WalkerLongNames, RefusedListingEndsTheRunWithStatusOneAndNoFooter) {
  SimulatedPlatform p;
  p.add_file("C:\\S\\A.TXT");
  p.add_file("C:\\S\\SUB\\B.TXT");
  p.add_file("C:\\S\\Z.TXT");
  p.set_current("C:\\S");
  install_lfn_driver(p).refuse_listing("C:\\S\\SUB");
  EXPECT_EQ(run_with(p, {"-R", "-O", "OUT.TXT"}), 1);
  EXPECT_EQ(p.contents("C:\\S\\OUT.TXT"), dos("TYPE I\nSTOR A.TXT A.TXT\n"));
  // The driver's message is compared byte for byte and ends without a line break.
  EXPECT_EQ(p.stderr_bytes(), dos("Searching directory []...\nSearching directory [SUB]...\n") +
                                  "VFATBIOS \x82\xc5\x83G\x83\x89\x81[.");
}

}  // namespace
}  // namespace dravix
