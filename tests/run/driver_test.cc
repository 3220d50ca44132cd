/*
 * Runs the program against an in-memory platform and checks the exit status, the script and the
 * messages. run_with takes command-line arguments, while write_script_with lets a lambda change
 * the settings before the run and returns the status, script and errors together. The script and
 * the progress lines go to separate streams, and dos() turns the expected LF line ends into CR LF.
 * Failures are planted in the platform before the run starts.
 */
#include <gtest/gtest.h>

#include "support/run_helpers.h"
#include "support/script_run.h"

namespace dravix {
namespace {

using testing::dos;
using testing::run_with;
using testing::write_script_with;

TEST(Driver, EmptyDiskGivesTheFrame) {
  SimulatedPlatform p;
  EXPECT_EQ(run_with(p, {}), 0);
  EXPECT_EQ(p.stdout_bytes(), dos("TYPE I\nQUIT\n"));
  EXPECT_EQ(p.stderr_bytes(), dos("Searching directory []...\n"));
}

TEST(Driver, FrameInBothDialectsWithAndWithoutStartDirectory) {
  struct Case {
    ScriptDialect dialect;
    std::string start;
    std::string script;
  } cases[] = {
      {kDialectFtpExe, "", "TYPE I\nQUIT\n"},
      {kDialectUnix, "", "binary\nbye\n"},
      {kDialectFtpExe, "www", "TYPE I\nCWD www\nQUIT\n"},
      {kDialectUnix, "Pub\\Web 1", "binary\ncd Pub\\Web 1\nbye\n"},
  };
  // The start directory must reach the script as given: the backslash and the space in "Pub\Web 1"
  // are neither changed nor quoted.
  for (const auto& c : cases) {
    SimulatedPlatform p;
    const auto r = write_script_with(p, [&](RunContext& ctx) {
      ctx.settings.dialect = c.dialect;
      ctx.settings.start_remote_dir = c.start;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.script, dos(c.script)) << c.start;
  }
}

TEST(Driver, AppendingGivesTwoCompleteScripts) {
  SimulatedPlatform p;
  p.add_file("C:\\OUT.TXT", "old\r\n");
  for (int i = 0; i < 2; ++i) {
    // An ASSERT in the lambda leaves only the lambda, so the run itself still goes on after a
    // failure there.
    const auto r = write_script_with(p, [](RunContext& ctx) { ASSERT_TRUE(ctx.settings.output_file.assign("out.txt")); });
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(p.contents("C:\\OUT.TXT"), "old\r\n" + dos("TYPE I\nQUIT\nTYPE I\nQUIT\n"));
  EXPECT_EQ(p.stdout_bytes(), "");
}

TEST(Driver, OutputThatCannotBeOpenedEndsWithStatusTwo) {
  SimulatedPlatform p;
  p.fail_open("C:\\OUT.TXT");
  const auto r = write_script_with(p, [](RunContext& ctx) { ASSERT_TRUE(ctx.settings.output_file.assign("OUT.TXT")); });
  EXPECT_EQ(r.status, 2);
  // There is no "Searching directory" line here: the output is opened before the walk begins, and
  // a failure ends the run at that point.
  EXPECT_EQ(r.errors, dos("dravix: OUT.TXT: cannot open.\n"));
  EXPECT_EQ(r.script, "");
  EXPECT_EQ(p.find("C:\\OUT.TXT"), nullptr);
}

TEST(Driver, WriteFailureIsReportedWithStatusTwo) {
  {
    SimulatedPlatform p;
    // The empty name stands for standard output.
    p.fail_write_after("", 5);
    const auto r = write_script_with(p);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, dos("Searching directory []...\ndravix: standard output: write error.\n"));
  }
  // A file is cut back to what it held before the run: no fragment of a
  // line stays for the next run's script to be appended to.
  for (const std::string before : {"", "TYPE I\r\nQUIT\r\n"}) {
    SimulatedPlatform p;
    if (!before.empty()) p.add_file("C:\\OUT.TXT", before);
    // The limit includes what the file already held, so the write breaks off three bytes into the
    // new "TYPE I". With an empty before, the file does not exist until the run creates it.
    p.fail_write_after("C:\\OUT.TXT", before.size() + 3);
    const auto r = write_script_with(p, [](RunContext& ctx) { ASSERT_TRUE(ctx.settings.output_file.assign("OUT.TXT")); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, dos("Searching directory []...\ndravix: OUT.TXT: write error.\n"));
    EXPECT_EQ(p.contents("C:\\OUT.TXT"), before);
  }
}

// Chunks already stored before the disk filled are taken back too.
TEST(Driver, AFullDiskMidWalkLeavesTheOutputAsItWas) {
  SimulatedPlatform p;
  // A three-digit name gives a STOR line of 34 bytes, so 900 of them alone make 30600, well beyond
  // the 20000 allowed below.
  for (int i = 0; i < 1000; ++i) p.add_file("C:\\SITE\\F" + std::to_string(i) + ".HTM");
  const std::string before = "TYPE I\r\nSTOR OLD.HTM OLD.HTM\r\nQUIT\r\n";
  p.add_file("C:\\OUT.TXT", before);
  p.fail_write_after("C:\\OUT.TXT", before.size() + 20000);  // past the first 16 KiB written
  EXPECT_EQ(run_with(p, {"-O", "OUT.TXT", "SITE"}), 2);
  EXPECT_EQ(p.stderr_bytes(), dos("Searching directory [SITE]...\ndravix: OUT.TXT: write error.\n"));
  EXPECT_EQ(p.contents("C:\\OUT.TXT"), before);
}

// A bare drive lists that drive's current directory, so "C:" finds A.TXT in C:\WORK and the
// progress line shows "[]". Drives are numbered with C as 2 and D as 3; "D:" leaves the run on D,
// while "Q:", which was not added, leaves it on C. The two rows with status 2 still expect a
// complete frame.
TEST(Driver, DriveFormsOfTheDirectoryArgument) {
  struct Case {
    std::string search_dir;
    int status;
    std::string script_lines;
    std::string progress;
    int drive_after;
  } cases[] = {
      {"C:", 0, "STOR A.TXT A.TXT\n", "[]", 2},
      {"C:\\", 0, "STOR A.TXT A.TXT\n", "[]", 2},
      {"c:x", 0, "STOR A.TXT A.TXT\n", "[]", 2},
      {"D:", 0, "STOR D.TXT D.TXT\n", "[]", 3},
      {"C:\\WEB", 0, "STOR C:/WEB/B.TXT C:\\WEB\\B.TXT\n", "[C:\\WEB]", 2},
      {"Q:", 0, "STOR A.TXT A.TXT\n", "[]", 2},
      {"1:X", 2, "", "[1:X]", 2},
      {":X", 2, "", "[:X]", 2},
  };
  for (const auto& c : cases) {
    SimulatedPlatform p;
    p.add_file("C:\\WORK\\A.TXT");
    p.add_file("C:\\WEB\\B.TXT");
    p.add_drive('D');
    p.add_file("D:\\D.TXT");
    p.set_current("C:\\WORK");
    const auto r = write_script_with(p, [&](RunContext& ctx) { ASSERT_TRUE(ctx.settings.search_dir.assign(c.search_dir)); });
    EXPECT_EQ(r.status, c.status) << c.search_dir;
    EXPECT_EQ(r.script, dos("TYPE I\n" + c.script_lines + "QUIT\n")) << c.search_dir;
    // Only the beginning is compared, as the rows that fail may add messages after the progress
    // line.
    EXPECT_TRUE(r.errors.starts_with("Searching directory " + c.progress + "...\r\n")) << r.errors;
    EXPECT_EQ(p.current_drive(), c.drive_after) << c.search_dir;
  }
}

TEST(Driver, RelativeOutputFileIsOpenedBeforeTheDriveChanges) {
  SimulatedPlatform p;
  p.add_file("C:\\WORK\\A.TXT");
  p.add_drive('D');
  p.add_file("D:\\D.TXT");
  p.set_current("C:\\WORK");
  const auto r = write_script_with(p, [](RunContext& ctx) {
    ASSERT_TRUE(ctx.settings.search_dir.assign("D:"));
    ASSERT_TRUE(ctx.settings.output_file.assign("OUT.TXT"));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(p.contents("C:\\WORK\\OUT.TXT"), dos("TYPE I\nSTOR D.TXT D.TXT\nQUIT\n"));
  EXPECT_EQ(p.find("D:\\OUT.TXT"), nullptr);
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

TEST(Driver, ScriptFormFromTheEnvironment) {
  // Host names are not switched on in this platform, and the host form then gives the same CR LF
  // script as the dos form.
  for (const char* form : {"dos", "host"}) {
    SimulatedPlatform p;
    p.set_environment("DRAVIX_SCRIPT", form);
    EXPECT_EQ(testing::run_with(p, {}), 0) << form;
    EXPECT_EQ(p.stdout_bytes(), testing::dos("TYPE I\nQUIT\n")) << form;
  }
  SimulatedPlatform p;
  p.set_environment("DRAVIX_SCRIPT", "unix");
  p.add_file("C:\\A.TXT");
  // The unknown form is refused before anything is written: standard output stays empty and
  // OUT.TXT is not created, although there is a file to list.
  EXPECT_EQ(testing::run_with(p, {"-O", "OUT.TXT"}), 201);
  EXPECT_EQ(p.stdout_bytes(), "");
  EXPECT_EQ(p.stderr_bytes(),
            testing::dos("dravix: DRAVIX_SCRIPT: \"unix\" is not a script form (dos, host, sftp or lftp).\n"));
  EXPECT_EQ(p.find("C:\\OUT.TXT"), nullptr);
}

}  // namespace
}  // namespace dravix
