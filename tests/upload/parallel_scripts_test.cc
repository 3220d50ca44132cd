// The scripts whose uploads run at once: what the walk wrote, sorted into
// phases; lines asked for only to be measured leave no trace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/script_writer.h"

namespace dravix {
namespace {

// What a walk of a small site writes through `w`: a directory made and
// entered, uploads, a removal that makes room and one of what went. Lines
// the walk only measures are asked for and dropped.
std::string walk_of(const ScriptWriter& w, bool cd_mode) {
  std::string out = w.opening("/www");
  static_cast<void>(w.make_directory("measured only"));
  static_cast<void>(w.upload({"x", std::string_view("measured/only")}, "measured/only"));
  out += w.upload({"INDEX.HTM", std::string_view("index.htm")}, "index.htm");
  out += w.remove_file(cd_mode ? "a" : "a");  // a file where the directory goes
  out += w.make_directory("a");
  if (cd_mode) {
    out += w.enter_directory("a");
    out += w.make_directory("-b");
    out += w.enter_directory("-b");
    out += w.upload({"A\\B\\X.HTM", std::string_view("a/-b/x.htm")}, "x.htm");
    out += w.leave_directory();
    out += w.upload({"A\\Y.HTM", std::string_view("a/y.htm")}, "y.htm");
    out += w.leave_directory();
  } else {
    out += w.make_directory("a/-b");
    out += w.upload({"A\\B\\X.HTM", std::string_view("a/-b/x.htm")}, "a/-b/x.htm");
    out += w.upload({"A\\Y.HTM", std::string_view("a/y.htm")}, "a/y.htm");
  }
  out += w.make_directory("c");
  out += w.remove_file("gone.htm");
  out += w.closing();
  return out;
}

TEST(ParallelScripts, LftpPhasesWithFullPathsAndInCdMode) {
  const std::string expected =
      "set cmd:fail-exit yes\n"
      "cd \"/www\"\n"
      "rm -f \"a\"\n"
      "set cmd:queue-parallel 4\n"
      "queue mkdir -f \"a\"\n"
      "queue mkdir -f \"c\"\n"
      "wait all\n"
      "mkdir -f \"a/-b\"\n"
      "set xfer:parallel 4\n"
      "put \"index.htm\" -o \"index.htm\" \"a/-b/x.htm\" -o \"a/-b/x.htm\" \"a/y.htm\" -o \"a/y.htm\"\n"
      "rm -f \"gone.htm\"\n"
      "bye\n";
  for (const bool cd_mode : {false, true}) {
    SCOPED_TRACE(cd_mode ? "cd mode" : "full paths");
    const auto w = make_script_writer(ScriptForm::lftp, kDialectUnix, 4);
    ASSERT_TRUE(w->arranges());
    EXPECT_EQ(w->arranged(walk_of(*w, cd_mode)), std::vector<std::string>{expected});
  }
  // One at a time: the walk's lines are the script.
  const auto one = make_script_writer(ScriptForm::lftp, kDialectUnix, 1);
  EXPECT_FALSE(one->arranges());
  EXPECT_EQ(one->upload({"A", std::string_view("a")}, "a"), "put \"a\" -o \"a\"\n");
}

// A part takes a directory's files whole where they are no more than its
// share, enters it with one cd line from where it is, and puts each file
// there under its own name.
TEST(ParallelScripts, SftpPartsShareTheUploadsOutByDirectory) {
  const auto w = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 2);
  ASSERT_TRUE(w->arranges());
  // The uploads in the walk's order, a share each; each part makes the new
  // directories it goes into (a, which both need, twice); the first script
  // makes room, and makes the directory that holds no upload.
  const std::vector<std::string> expected = {
      "cd -- \"/www\"\n-rm -- \"a\"\n-mkdir -- \"c\"\nbye\n",
      "cd -- \"/www\"\nput -- \"index.htm\"\n-mkdir -- \"a\"\n-mkdir -- \"a/-b\"\ncd -- \"a/-b\"\n"
      "put -- \"a/-b/x.htm\"\nbye\n",
      "cd -- \"/www\"\n-mkdir -- \"a\"\ncd -- \"a\"\nput -- \"a/y.htm\"\nbye\n",
      "cd -- \"/www\"\n-rm -- \"gone.htm\"\nbye\n",
  };
  EXPECT_EQ(w->arranged(walk_of(*w, false)), expected);
  // A part of nothing is a script still, for the runner to run.
  const auto many = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 3);
  const std::string written = many->opening("") + many->upload({"A", std::string_view("a")}, "a") + many->closing();
  EXPECT_EQ(many->arranged(written), (std::vector<std::string>{"bye\n", "put -- \"a\"\nbye\n", "bye\n", "bye\n", "bye\n"}));
}

// The client's line limit holds the line a mark stands for.
TEST(ParallelScripts, AMarkFitsWhereItsLineDoes) {
  const auto w = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 2);
  const std::string fits = std::string(2047 - 12, 'n');  // `-mkdir -- "` and `"`
  EXPECT_TRUE(w->fits(w->make_directory(fits)));
  EXPECT_FALSE(w->fits(w->make_directory(fits + "n")));
  EXPECT_FALSE(w->fits(w->upload({"A", std::string_view("a")}, "d/" + fits)));
}

// A long run of pairs is cut into puts lftp parses whole, none past 16 KiB,
// the pairs in the walk's order.
TEST(ParallelScripts, LftpPutsOfBoundedLength) {
  const auto w = make_script_writer(ScriptForm::lftp, kDialectUnix, 8);
  std::string written = w->opening("");
  std::string pairs;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "directory/page number " + std::to_string(i) + ".html";
    written += w->upload({"X", std::string_view(name)}, name);
    pairs += " \"" + name + "\" -o \"" + name + "\"";
  }
  written += w->closing();
  const std::string script = w->arranged(written).at(0);
  std::string joined;
  int puts = 0;
  for (std::size_t at = 0; at < script.size();) {
    const std::size_t end = script.find('\n', at);
    const std::string line = script.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("put ")) continue;
    ++puts;
    EXPECT_LE(line.size(), 16384u);
    joined += line.substr(3);
  }
  EXPECT_GE(puts, 3);
  EXPECT_EQ(joined, pairs);
}


// sshd drops logins past the first 10 waiting at once: the transfers at once
// grow by 8 a put, each put of as many files, up to the count asked for; the
// directories are made 8 at once.
TEST(ParallelScripts, LftpOpensItsConnectionsEightAtATime) {
  const auto w = make_script_writer(ScriptForm::lftp, kDialectUnix, 20);
  std::string written = w->opening("");
  written += w->make_directory("a");
  written += w->make_directory("b");
  std::vector<std::string> pairs;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "f" + std::to_string(i);
    written += w->upload({"X", std::string_view(name)}, name);
    pairs.push_back("\"" + name + "\" -o \"" + name + "\"");
  }
  written += w->closing();
  const auto put = [&pairs](std::size_t from, std::size_t to) {
    std::string line = "put";
    for (std::size_t i = from; i < to; ++i) line += " " + pairs[i];
    return line + "\n";
  };
  EXPECT_EQ(w->arranged(written).at(0),
            "set cmd:fail-exit yes\n"
            "set cmd:queue-parallel 8\n"
            "queue mkdir -f \"a\"\n"
            "queue mkdir -f \"b\"\n"
            "wait all\n"
            "set xfer:parallel 8\n" +
                put(0, 8) + "set xfer:parallel 16\n" + put(8, 24) + "set xfer:parallel 20\n" + put(24, 30) + "bye\n");
}


// A directory of more than a part's share is cut into shares; a part moves
// between directories with one cd line, up and down at once.
TEST(ParallelScripts, SftpPartsCutALargeDirectoryIntoShares) {
  const auto w = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 2);
  std::string written = w->opening("");
  for (const char* path : {"d/e/1", "d/e/2", "d/e/3", "x/4", "d/e/5", "x/y/6"})
    written += w->upload({"L", std::string_view("site/" + std::string(path))}, path);
  written += w->closing();
  // Shares of 3: d/e holds 4 (3 to the first part, 1 to the second), then
  // x's one and x/y's one go where fewer files are: the second part.
  const std::vector<std::string> expected = {
      "bye\n",
      "cd -- \"d/e\"\nput -- \"site/d/e/1\"\nput -- \"site/d/e/2\"\nput -- \"site/d/e/3\"\nbye\n",
      "cd -- \"d/e\"\nput -- \"site/d/e/5\"\ncd -- \"../../x\"\nput -- \"site/x/4\"\ncd -- \"y\"\n"
      "put -- \"site/x/y/6\"\nbye\n",
      "bye\n",
  };
  EXPECT_EQ(w->arranged(written), expected);
}


// A new directory more than two parts need is made by the first script, as
// is one whose subdirectory that script makes (an empty one): no part would
// make it in time.
TEST(ParallelScripts, SftpPartsMakeTheDirectoriesFewPartsNeed) {
  const auto w = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 4);
  std::string written = w->opening("");
  written += w->make_directory("s");
  for (const char* path : {"s/1", "s/2", "s/3"})
    written += w->upload({"L", std::string_view("site/" + std::string(path))}, path);
  written += w->make_directory("t");
  written += w->make_directory("t/u");
  written += w->upload({"L", std::string_view("site/t/u/4")}, "t/u/4");
  written += w->make_directory("t/v");
  written += w->closing();
  const std::vector<std::string> expected = {
      "-mkdir -- \"s\"\n-mkdir -- \"t\"\n-mkdir -- \"t/v\"\nbye\n",
      "cd -- \"s\"\nput -- \"site/s/1\"\nbye\n",
      "cd -- \"s\"\nput -- \"site/s/2\"\nbye\n",
      "cd -- \"s\"\nput -- \"site/s/3\"\nbye\n",
      "-mkdir -- \"t/u\"\ncd -- \"t/u\"\nput -- \"site/t/u/4\"\nbye\n",
      "bye\n",
  };
  EXPECT_EQ(w->arranged(written), expected);
}

// A move the client would cut goes back to the start directory a level a
// line, and the files go by their full paths from there.
TEST(ParallelScripts, SftpPartsGoBackWhereAMoveIsTooLong) {
  const auto w = make_script_writer(ScriptForm::sftp, kDialectUnix, 8, 2);
  std::string deep;  // 500 levels, 999 bytes
  for (int i = 0; i < 500; ++i) deep += i == 0 ? "a" : "/a";
  const std::string other(600, 'y');
  std::string written = w->opening("");
  for (const std::string& path : {deep + "/f", other + "/g", std::string("w/w")})
    written += w->upload({"L", std::string_view("site/" + path)}, path);
  written += w->closing();
  std::string back;
  for (int i = 0; i < 500; ++i) back += "cd ..\n";
  const std::vector<std::string> scripts = w->arranged(written);
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[1], "cd -- \"" + deep + "\"\nput -- \"site/" + deep + "/f\"\n" + back + "put -- \"site/" + other +
                            "/g\" \"" + other + "/g\"\nbye\n");
  EXPECT_EQ(scripts[2], "cd -- \"w\"\nput -- \"site/w/w\"\nbye\n");
}

}  // namespace
}  // namespace dravix
