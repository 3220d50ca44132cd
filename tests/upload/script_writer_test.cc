// Every line of every script writer as text: the commands of each form and
// dialect, and each writer's quoting, escapes and guards of its arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/script_writer.h"

namespace dravix {
namespace {

// One writer's lines for the same walk: remote arguments with a blank, a
// quote, a backslash and a glob character; local files as DOS paths and in
// another spelling.
struct WriterLines {
  const char* what;
  ScriptForm form;
  ScriptDialect dialect;
  LineEnd line_end;
  std::string opening;
  std::string opening_without_start;
  std::string mkdir;
  std::string upload;
  std::string spelled;  // the local file as the client opens it
  std::string upload_spelled;
  std::string upload_dash;
  std::string enter;
  std::string leave;
  std::string remove_file;
  std::string remove_directory;
  std::string closing;
};

TEST(ScriptWriter, EveryLineOfEveryForm) {
  const std::vector<WriterLines> cases = {
      {"DOS form, FTP.EXE", ScriptForm::dos, kDialectFtpExe, LineEnd::dos,
       "TYPE I\nCWD /pub/my www\n", "TYPE I\n", "MKD sub/about us\n",
       "STOR sub/a[1] \"x\".htm SUB\\A_1_~1.HTM\n", "SUB\\long name.html", "STOR sub/long name.html \"SUB\\long name.html\"\n",
       "STOR - .\\-\n", "CWD about us\n", "CWD ..\n", "DELE sub/old page.htm\n", "RMD sub/gone dir\n", "QUIT\n"},
      {"DOS form, UNIX-like", ScriptForm::dos, kDialectUnix, LineEnd::dos,
       "binary\ncd /pub/my www\n", "binary\n", "mkdir sub/about us\n",
       "put SUB\\A_1_~1.HTM sub/a[1] \"x\".htm\n", "SUB\\long name.html", "put \"SUB\\long name.html\" sub/long name.html\n",
       "put .\\- -\n", "cd about us\n", "cdup\n", "delete sub/old page.htm\n", "rmdir sub/gone dir\n", "bye\n"},
      {"host form, UNIX-like", ScriptForm::host, kDialectUnix, LineEnd::host,
       "binary\ncd \"/pub/my www\"\n", "binary\n", "mkdir \"sub/about us\"\n",
       "put SUB/A_1_~1.HTM \"sub/a[1] \"\\\"\"x\"\\\"\".htm\"\n", "sub/long name.html", "put \"sub/long name.html\" \"sub/long name.html\"\n",
       "put ./- -\n", "cd \"about us\"\n", "cdup\n", "delete \"sub/old page.htm\"\n", "rmdir \"sub/gone dir\"\n",
       "bye\n"},
      {"host form, FTP.EXE's commands", ScriptForm::host, kDialectFtpExe, LineEnd::host,
       "TYPE I\nCWD \"/pub/my www\"\n", "TYPE I\n", "MKD \"sub/about us\"\n",
       "STOR \"sub/a[1] \"\\\"\"x\"\\\"\".htm\" SUB/A_1_~1.HTM\n", "sub/long name.html", "STOR \"sub/long name.html\" \"sub/long name.html\"\n",
       "STOR - ./-\n", "CWD \"about us\"\n", "CWD ..\n", "DELE \"sub/old page.htm\"\n", "RMD \"sub/gone dir\"\n",
       "QUIT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto writer = make_script_writer(c.form, c.dialect);
    EXPECT_EQ(writer->line_end(), c.line_end);
    EXPECT_EQ(line_end_of(c.form), c.line_end);
    EXPECT_EQ(writer->host_spelling(), c.form == ScriptForm::host);
    EXPECT_EQ(writer->longest_line(), std::nullopt);
    EXPECT_EQ(writer->opening("/pub/my www"), c.opening);
    EXPECT_EQ(writer->opening(""), c.opening_without_start);
    EXPECT_EQ(writer->make_directory("sub/about us"), c.mkdir);
    EXPECT_EQ(writer->upload({"SUB\\A_1_~1.HTM", std::nullopt}, "sub/a[1] \"x\".htm"), c.upload);
    EXPECT_EQ(writer->upload({"SUB\\LONGNA~1.HTM", c.spelled}, "sub/long name.html"), c.upload_spelled);
    EXPECT_EQ(writer->upload({"-", std::nullopt}, "-"), c.upload_dash);
    EXPECT_EQ(writer->enter_directory("about us"), c.enter);
    EXPECT_EQ(writer->leave_directory(), c.leave);
    EXPECT_EQ(writer->remove_file("sub/old page.htm"), c.remove_file);
    EXPECT_EQ(writer->remove_directory("sub/gone dir"), c.remove_directory);
    EXPECT_EQ(writer->closing(), c.closing);
  }
}

// The host form's local file is a glob pattern for its client: the host's
// spelling escaped, guarded where the client would read a stream.
TEST(ScriptWriter, HostFormLocalFilesAreGlobEscapedAndGuarded) {
  const auto writer = make_script_writer(ScriptForm::host, kDialectUnix);
  struct Case {
    std::string host;
    std::string line;
  };
  const std::vector<Case> cases = {
      // An escape is a backslash, which puts the argument in quotes.
      {"site/a[1].htm", "put \"site/a\\[1\\].htm\" r\n"},
      {"~home.htm", "put \"\\~home.htm\" r\n"},
      {"|cmd", "put ./|cmd r\n"},
      {"my dir/b*?.htm", "put \"my dir/b\\*\\?.htm\" r\n"},
      {"\xe8\xa1\xa8.htm", "put \xe8\xa1\xa8.htm r\n"},  // 表.htm in UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(writer->upload({"UNUSED", c.host}, "r"), c.line) << c.host;
}

}  // namespace
}  // namespace dravix
