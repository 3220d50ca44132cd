// No line longer than the client reads whole: a file whose line would be
// longer is passed over, a directory whose lines would be longer is passed
// over with all it holds, each with a warning, and the run ends with status 2.
// A writer of the sftp form held to a small limit shows every case on a
// small site; the real limits on real lengths follow.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"
#include "upload/walker.h"

namespace dravix {
namespace {

using testing::install_lfn_driver;
using testing::run_with;

// The sftp form's lines with another limit.
class LimitedWriter final : public ScriptWriter {
 public:
  explicit LimitedWriter(std::size_t longest, bool enters_only_to_write = false)
      : longest_(longest), enters_only_to_write_(enters_only_to_write) {}
  [[nodiscard]] bool enters_only_to_write() const override { return enters_only_to_write_; }
  [[nodiscard]] LineEnd line_end() const override { return sftp_->line_end(); }
  [[nodiscard]] bool host_spelling() const override { return true; }
  [[nodiscard]] std::optional<std::size_t> longest_line() const override { return longest_; }
  [[nodiscard]] std::string opening(std::string_view d) const override { return sftp_->opening(d); }
  [[nodiscard]] std::string make_directory(std::string_view p) const override { return sftp_->make_directory(p); }
  [[nodiscard]] std::string upload(const LocalFile& l, std::string_view r) const override {
    return sftp_->upload(l, r);
  }
  [[nodiscard]] std::string enter_directory(std::string_view n) const override { return sftp_->enter_directory(n); }
  [[nodiscard]] std::string leave_directory() const override { return sftp_->leave_directory(); }
  [[nodiscard]] std::string remove_file(std::string_view p) const override { return sftp_->remove_file(p); }
  [[nodiscard]] std::string remove_directory(std::string_view p) const override { return sftp_->remove_directory(p); }
  [[nodiscard]] std::string closing() const override { return sftp_->closing(); }

 private:
  std::unique_ptr<ScriptWriter> sftp_ = make_script_writer(ScriptForm::sftp, kDialectUnix);
  std::size_t longest_;
  bool enters_only_to_write_;
};

// s/ holds a.htm, a file with a long name, the directory "a long directory
// name" (two files and a subdirectory) and sub/ (one file). Every base-time
// file is older than the files.
void site(SimulatedPlatform& p) {
  p.set_host_names(true);
  p.set_now(2000);
  p.add_directory("C:\\S", "s");
  p.add_file("C:\\S\\A.HTM", "a", 1000);
  p.add_file("C:\\S\\BASETIME.___", "", 10);
  p.add_file("C:\\S\\LONGNA~1.HTM", "long", 1000, "long name of a file.htm");
  p.add_directory("C:\\S\\ALONGD~1", "a long directory name");
  p.add_file("C:\\S\\ALONGD~1\\B.HTM", "b", 1000);
  p.add_file("C:\\S\\ALONGD~1\\C.HTM", "c", 1000);
  p.add_file("C:\\S\\ALONGD~1\\BASETIME.___", "", 10);
  p.add_directory("C:\\S\\ALONGD~1\\DEEPER");
  p.add_file("C:\\S\\ALONGD~1\\DEEPER\\D.HTM", "d", 1000);
  p.add_directory("C:\\S\\SUB", "sub");
  p.add_file("C:\\S\\SUB\\E.HTM", "e", 1000);
  install_lfn_driver(p);
}

struct Written {
  std::string script;
  std::string errors;
  bool incomplete;
};

Written walk_with_limit(SimulatedPlatform& p, std::size_t longest, bool cd_mode, bool refresh = false,
                        bool enters_only_to_write = false) {
  RunContext ctx(p);
  set_defaults(ctx.settings, ScriptForm::sftp);
  ctx.settings.recursive = 1;
  ctx.settings.use_cd_cdup = cd_mode ? 1 : 0;
  ctx.settings.timefile_update = refresh ? 1 : 0;
  ctx.long_names_active = 1;
  ctx.script_form = ScriptForm::sftp;
  p.start_run({LineEnd::host, {}});
  const LimitedWriter writer(longest, enters_only_to_write);
  Walk walk(ctx, p.standard_output(), writer);
  bool entered = false;
  EXPECT_EQ(walk_directory(walk, "s", "s", entered), kGoOn);
  p.standard_output().flush();
  p.standard_error().flush();
  return {p.stdout_bytes(), p.stderr_bytes(), ctx.incomplete};
}

TEST(LineLimit, FullPathsPassOverFilesAndDirectoriesOnceEach) {
  SimulatedPlatform p;
  site(p);
  // `put -- "s/sub/E.HTM" "s/sub/E.HTM"` is 34 bytes, the long file's line
  // 62; the long directory's mkdir line 35, and its files' lines longer.
  const Written w = walk_with_limit(p, 34, false);
  EXPECT_TRUE(w.incomplete);
  EXPECT_EQ(w.script,
            "-mkdir -- \"s\"\n"
            "put -- \"s/A.HTM\" \"s/A.HTM\"\n"
            "-mkdir -- \"s/sub\"\n"
            "put -- \"s/sub/E.HTM\" \"s/sub/E.HTM\"\n");
  EXPECT_EQ(w.errors,
            "Searching directory [s]...\n"
            "dravix: warning: s/long name of a file.htm: the script's line for this file would be longer than the "
            "34 bytes the client reads whole; passed over.\n"
            "Searching directory [s\\ALONGD~1]...\n"
            "dravix: warning: s/a long directory name: the script's lines for this directory would be longer than "
            "the 34 bytes the client reads whole; passed over with all it holds.\n"
            "Searching directory [s\\ALONGD~1\\DEEPER]...\n"
            "Searching directory [s\\SUB]...\n");
}

TEST(LineLimit, CdModePassesOverADirectoryWhoseLinesAreTooLong) {
  // `cd -- "a long directory name"` is 29 bytes, `-mkdir -- "a long
  // directory name"` 33; a put under the file's own name names no target:
  // `put -- "s/sub/E.HTM"` is 20, the long file's put line 33.
  for (const std::size_t longest : {28u, 32u}) {
    SimulatedPlatform q;
    site(q);
    const Written w = walk_with_limit(q, longest, true);
    SCOPED_TRACE(longest);
    EXPECT_TRUE(w.incomplete);
    EXPECT_EQ(w.script,
              "put -- \"s/A.HTM\"\n"
              "-mkdir -- \"sub\"\n"
              "cd -- \"sub\"\n"
              "put -- \"s/sub/E.HTM\"\n"
              "cd ..\n");
    EXPECT_EQ(w.errors,
              "Searching directory [s]...\n"
              "dravix: warning: s/long name of a file.htm: the script's line for this file would be longer than the " +
                  std::to_string(longest) +
                  " bytes the client reads whole; passed over.\n"
                  "dravix: warning: s/a long directory name: the script's lines for this directory would be longer "
                  "than the " +
                  std::to_string(longest) +
                  " bytes the client reads whole; passed over with all it holds.\n"
                  "Searching directory [s\\SUB]...\n");
  }
}

// What was passed over must be listed again by the next run: the base time
// of a directory that lost a file stays, the others move.
TEST(LineLimit, BaseTimesOfDirectoriesThatLostAFileStay) {
  for (const bool cd_mode : {false, true}) {
    SCOPED_TRACE(cd_mode ? "cd mode" : "full paths");
    SimulatedPlatform p;
    site(p);
    p.add_file("C:\\S\\SUB\\BASETIME.___", "", 10);
    // The long file and the long directory's files are passed over (in cd
    // mode the long file's line is 33 bytes).
    walk_with_limit(p, cd_mode ? 32 : 34, cd_mode, true);
    EXPECT_EQ(p.file_mtime("C:\\S\\BASETIME.___"), 10);
    EXPECT_EQ(p.file_mtime("C:\\S\\ALONGD~1\\BASETIME.___"), 10);
    EXPECT_EQ(p.file_mtime("C:\\S\\SUB\\BASETIME.___"), 1999);
  }
}

// The real limits, on the lengths a deep tree of long names reaches: sftp
// reads 2,047 bytes of a line; the host form's 2,046 (ftp-ssl's command
// buffer) is near, lftp has none. Every line written stays within the limit.
TEST(LineLimit, SftpsLimitOnADeepTreeOfLongNames) {
  SimulatedPlatform p;
  p.set_host_names(true);
  p.set_environment("DRAVIX_SCRIPT", "sftp");
  p.add_directory("C:\\S", "s");
  std::string dos = "C:\\S";
  std::string host = "s";
  for (int i = 0; i < 5; ++i) {
    const std::string name = "level " + std::to_string(i) + " " + std::string(192, 'n');
    dos += "\\LEVEL" + std::to_string(i) + "~1";
    host += "/" + name;
    p.add_directory(dos, name);
  }
  // Put lines are 12 bytes and the path twice: with the 1,006 bytes of the
  // directories, a 10-byte name makes a line of 2,046 bytes, an 11-byte one
  // of 2,048.
  p.add_file(dos + "\\ABCDEF.TXT", "fits", 0, "abcdef.txt");
  p.add_file(dos + "\\ABCDEF~1.TXT", "too long", 0, "abcdefg.txt");
  install_lfn_driver(p);
  EXPECT_EQ(run_with(p, {"-R", "s"}), 2);
  std::istringstream lines(p.stdout_bytes());
  std::size_t longest = 0;
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  EXPECT_EQ(longest, 2046u);
  EXPECT_NE(p.stdout_bytes().find("put -- \"" + host + "/abcdef.txt\" \"" + host + "/abcdef.txt\"\n"),
            std::string::npos);
  EXPECT_EQ(p.stdout_bytes().find("abcdefg.txt"), std::string::npos);
  EXPECT_NE(p.stderr_bytes().find("dravix: warning: " + host +
                                  "/abcdefg.txt: the script's line for this file would be longer than the 2047 bytes"),
            std::string::npos)
      << p.stderr_bytes();
}


// Where a directory is entered only to write in it, a move is one cd line;
// one the client would cut is written a step a line, each of which fits.
TEST(LineLimit, AMoveOrAMkdirTooLongForOneLineGoesAStepALine) {
  // s/a/b/.../f/F.HTM and s/the other one/G.HTM: the way from f to the
  // other one is six levels up, 39 bytes in one line.
  const std::string down = "cd -- \"a/b/c/d/e/f\"\n";
  const std::string deep_put = "put -- \"s/a/b/c/d/e/f/F.HTM\"\n";
  const std::string up = "cd -- \"../../../../../../the other one\"\n";
  const std::string other_put = "put -- \"s/the other one/G.HTM\"\n";  // 30 bytes
  std::string steps;
  for (int i = 0; i < 6; ++i) steps += "cd ..\n";
  const auto mkdir = [](const std::string& path) { return "-mkdir -- \"" + path + "\"\n"; };
  std::string made;  // the new directories down to f, each from the start directory
  for (const char* path : {"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f"}) made += mkdir(path);
  struct Case {
    std::size_t longest;
    bool make;  // the directories are new
    std::string script;
  };
  const std::vector<Case> cases = {
      {2047, false, down + deep_put + up + other_put},
      {32, false, down + deep_put + steps + "cd -- \"the other one\"\n" + other_put},
      // A new directory is made from where the server stands, where its
      // line fits (44 bytes); else from its parent.
      {2047, true, made + down + deep_put + mkdir("../../../../../../the other one") + up + other_put},
      {41, true, made + down + deep_put + "cd -- \"../../../../../..\"\n" + mkdir("the other one") +
                     "cd -- \"the other one\"\n" + other_put},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.longest) + (c.make ? " new" : ""));
    SimulatedPlatform p;
    p.set_host_names(true);
    p.add_directory("C:\\S", "s");
    std::string path = "C:\\S";
    for (char d = 'A'; d <= 'F'; ++d) {
      path += '\\';
      path += d;
      p.add_directory(path, std::string(1, static_cast<char>(d - 'A' + 'a')));
    }
    p.add_file(path + "\\F.HTM", "f", 1000);
    p.add_directory("C:\\S\\THEOTH~1", "the other one");
    p.add_file("C:\\S\\THEOTH~1\\G.HTM", "g", 1000);
    install_lfn_driver(p);
    RunContext ctx(p);
    set_defaults(ctx.settings, ScriptForm::sftp);
    ctx.settings.recursive = 1;
    ctx.settings.use_cd_cdup = 1;
    ctx.settings.make_remote_dirs = c.make ? 1 : 0;  // else the server holds the directories
    ctx.long_names_active = 1;
    ctx.script_form = ScriptForm::sftp;
    p.start_run({LineEnd::host, {}});
    const LimitedWriter writer(c.longest, true);
    Walk walk(ctx, p.standard_output(), writer);
    bool entered = false;
    EXPECT_EQ(walk_directory(walk, "s", "s", entered), kGoOn);
    p.standard_output().flush();
    p.standard_error().flush();
    EXPECT_EQ(p.stdout_bytes(), c.script) << p.stderr_bytes();
  }
}

}  // namespace
}  // namespace dravix
