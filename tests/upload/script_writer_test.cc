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
  std::optional<std::size_t> longest_line;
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
      {"DOS form, FTP.EXE", ScriptForm::dos, kDialectFtpExe, LineEnd::dos, std::nullopt,
       "TYPE I\nCWD /pub/my www\n", "TYPE I\n", "MKD sub/about us\n",
       "STOR sub/a[1] \"x\".htm SUB\\A_1_~1.HTM\n", "SUB\\long name.html", "STOR sub/long name.html \"SUB\\long name.html\"\n",
       "STOR - .\\-\n", "CWD about us\n", "CWD ..\n", "DELE sub/old page.htm\n", "RMD sub/gone dir\n", "QUIT\n"},
      {"DOS form, UNIX-like", ScriptForm::dos, kDialectUnix, LineEnd::dos, std::nullopt,
       "binary\ncd /pub/my www\n", "binary\n", "mkdir sub/about us\n",
       "put SUB\\A_1_~1.HTM sub/a[1] \"x\".htm\n", "SUB\\long name.html", "put \"SUB\\long name.html\" sub/long name.html\n",
       "put .\\- -\n", "cd about us\n", "cdup\n", "delete sub/old page.htm\n", "rmdir sub/gone dir\n", "bye\n"},
      {"host form, UNIX-like", ScriptForm::host, kDialectUnix, LineEnd::host, 2046,
       "binary\ncd \"/pub/my www\"\n", "binary\n", "mkdir \"sub/about us\"\n",
       "put SUB/A_1_~1.HTM \"sub/a[1] \"\\\"\"x\"\\\"\".htm\"\n", "sub/long name.html", "put \"sub/long name.html\" \"sub/long name.html\"\n",
       "put ./- -\n", "cd \"about us\"\n", "cdup\n", "delete \"sub/old page.htm\"\n", "rmdir \"sub/gone dir\"\n",
       "bye\n"},
      {"host form, FTP.EXE's commands", ScriptForm::host, kDialectFtpExe, LineEnd::host, 2046,
       "TYPE I\nCWD \"/pub/my www\"\n", "TYPE I\n", "MKD \"sub/about us\"\n",
       "STOR \"sub/a[1] \"\\\"\"x\"\\\"\".htm\" SUB/A_1_~1.HTM\n", "sub/long name.html", "STOR \"sub/long name.html\" \"sub/long name.html\"\n",
       "STOR - ./-\n", "CWD \"about us\"\n", "CWD ..\n", "DELE \"sub/old page.htm\"\n", "RMD \"sub/gone dir\"\n",
       "QUIT\n"},
      // Either dialect: sftp and lftp have commands of their own.
      {"sftp form", ScriptForm::sftp, kDialectFtpExe, LineEnd::host, 2047,
       "cd -- \"/pub/my www\"\n", "", "-mkdir -- \"sub/about us\"\n",
       "put -- \"SUB/A_1_~1.HTM\" \"sub/a[1] \\\"x\\\".htm\"\n", "sub/long name.html",
       "put -- \"sub/long name.html\" \"sub/long name.html\"\n", "put -- \"-\"\n", "cd -- \"about us\"\n",
       "cd ..\n", "-rm -- \"sub/old page.htm\"\n", "-rmdir -- \"sub/gone dir\"\n", "bye\n"},
      {"sftp form, dialect 2", ScriptForm::sftp, kDialectUnix, LineEnd::host, 2047,
       "cd -- \"/pub/my www\"\n", "", "-mkdir -- \"sub/about us\"\n",
       "put -- \"SUB/A_1_~1.HTM\" \"sub/a[1] \\\"x\\\".htm\"\n", "sub/long name.html",
       "put -- \"sub/long name.html\" \"sub/long name.html\"\n", "put -- \"-\"\n", "cd -- \"about us\"\n",
       "cd ..\n", "-rm -- \"sub/old page.htm\"\n", "-rmdir -- \"sub/gone dir\"\n", "bye\n"},
      {"lftp form", ScriptForm::lftp, kDialectFtpExe, LineEnd::host, std::nullopt,
       "set cmd:fail-exit yes\ncd \"/pub/my www\"\n", "set cmd:fail-exit yes\n", "mkdir -f \"sub/about us\"\n",
       "put \"SUB/A_1_~1.HTM\" -o \"sub/a[1] \\\"x\\\".htm\"\n", "sub/long name.html",
       "put \"sub/long name.html\" -o \"sub/long name.html\"\n", "put \"./-\" -o \"./-\"\n", "cd \"about us\"\n",
       "cd ..\n", "rm -f \"sub/old page.htm\"\n", "rmdir -f \"sub/gone dir\"\n", "bye\n"},
      {"lftp form, dialect 2", ScriptForm::lftp, kDialectUnix, LineEnd::host, std::nullopt,
       "set cmd:fail-exit yes\ncd \"/pub/my www\"\n", "set cmd:fail-exit yes\n", "mkdir -f \"sub/about us\"\n",
       "put \"SUB/A_1_~1.HTM\" -o \"sub/a[1] \\\"x\\\".htm\"\n", "sub/long name.html",
       "put \"sub/long name.html\" -o \"sub/long name.html\"\n", "put \"./-\" -o \"./-\"\n", "cd \"about us\"\n",
       "cd ..\n", "rm -f \"sub/old page.htm\"\n", "rmdir -f \"sub/gone dir\"\n", "bye\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto writer = make_script_writer(c.form, c.dialect);
    EXPECT_EQ(writer->line_end(), c.line_end);
    EXPECT_EQ(line_end_of(c.form), c.line_end);
    EXPECT_EQ(writer->host_spelling(), c.form != ScriptForm::dos);
    EXPECT_EQ(writer->longest_line(), c.longest_line);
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
      // A glob character is a class of one character, which the three
      // clients read alike with or without backslash escapes.
      {"site/a[1].htm", "put site/a[[]1].htm r\n"},
      {"~home.htm", "put ./~home.htm r\n"},
      {"|cmd", "put ./|cmd r\n"},
      {"my dir/b*?.htm", "put \"my dir/b[*][?].htm\" r\n"},
      {"\xe8\xa1\xa8.htm", "put \xe8\xa1\xa8.htm r\n"},  // 表.htm in UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(writer->upload({"UNUSED", c.host}, "r"), c.line) << c.host;
}

// One name in every argument position of a host form: how the writer spells
// it as a local file, as a remote argument (mkdir, put's remote side, cd,
// removals) and as the start directory. The verbs around them are those of
// EveryLineOfEveryForm.
struct Spelled {
  std::string name;
  std::string local;
  std::string remote;
  std::string start;
};

struct FormSpellings {
  const char* what;
  ScriptForm form;
  ScriptDialect dialect;
  std::vector<Spelled> names;
};

// Each host form's verbs around its arguments.
struct Verbs {
  std::string start, mkdir, put, put_between, cd, rm, rmdir;
  bool remote_first = false;
};

Verbs verbs_of(ScriptForm form, ScriptDialect dialect) {
  if (form == ScriptForm::sftp) return {"cd -- ", "-mkdir -- ", "put -- ", " ", "cd -- ", "-rm -- ", "-rmdir -- "};
  if (form == ScriptForm::lftp) return {"cd ", "mkdir -f ", "put ", " -o ", "cd ", "rm -f ", "rmdir -f "};
  if (dialect == kDialectUnix) return {"cd ", "mkdir ", "put ", " ", "cd ", "delete ", "rmdir "};
  return {"CWD ", "MKD ", "STOR ", " ", "CWD ", "DELE ", "RMD ", true};
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? text : text.substr(end + 1);
}

TEST(ScriptWriter, EveryArgumentPositionOfTheHostForms) {
  // 表 and ソ in UTF-8, and the Shift_JIS bytes of ソ (second byte 0x5C), as
  // a host that spells names in Shift_JIS has them.
  const std::string japanese = "\xe8\xa1\xa8 \xe3\x82\xbd.htm";
  const std::string sjis = "\x83\x5c.htm";
  // The host form's quoting (tnftp's word splitting) and glob escapes.
  const std::vector<Spelled> host = {
      {"index.html", "index.html", "index.html", "index.html"},
      {"my page.htm", "\"my page.htm\"", "\"my page.htm\"", "\"my page.htm\""},
      {"say \"hi\"", "\"say \"\\\"\"hi\"\\\"\"\"", "\"say \"\\\"\"hi\"\\\"\"\"", "\"say \"\\\"\"hi\"\\\"\"\""},
      {"a[1].htm", "a[[]1].htm", "a[1].htm", "a[1].htm"},
      {"st*r?.htm", "st[*]r[?].htm", "st*r?.htm", "st*r?.htm"},
      {"{a,b}.htm", "[{{]a,b}.htm", "{a,b}.htm", "{a,b}.htm"},
      {"a]b}c.htm", "a]b}c.htm", "a]b}c.htm", "a]b}c.htm"},
      {"-lead", "-lead", "-lead", "-lead"},
      {"-", "./-", "-", "-"},
      {"~home", "./~home", "./~home", "~home"},
      {"~/x y", "\"./~/x y\"", "\"./~/x y\"", "\"x y\""},  // the session starts in the login directory
      {"dir/~x", "dir/~x", "dir/~x", "dir/~x"},
      {"|touch x", "\"./|touch x\"", "\"|touch x\"", "\"|touch x\""},
      {japanese, "\"" + japanese + "\"", "\"" + japanese + "\"", "\"" + japanese + "\""},
      {sjis, "\"\x83[\\\\].htm\"", "\"" + sjis + "\"", "\"" + sjis + "\""},
  };
  // sftp: every argument quoted, " and \ escaped, nothing guarded: "--"
  // ends the options, and sftp expands no ~ of a quoted path.
  const std::vector<Spelled> sftp = {
      {"index.html", "\"index.html\"", "\"index.html\"", "\"index.html\""},
      {"my page.htm", "\"my page.htm\"", "\"my page.htm\"", "\"my page.htm\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
      {"a[1].htm", "\"a[1].htm\"", "\"a[1].htm\"", "\"a[1].htm\""},
      {"st*r?.htm", "\"st*r?.htm\"", "\"st*r?.htm\"", "\"st*r?.htm\""},
      {"{a,b}.htm", "\"{a,b}.htm\"", "\"{a,b}.htm\"", "\"{a,b}.htm\""},
      {"-lead", "\"-lead\"", "\"-lead\"", "\"-lead\""},
      {"-", "\"-\"", "\"-\"", "\"-\""},
      {"~home", "\"~home\"", "\"~home\"", "\"~home\""},
      {"~/www", "\"~/www\"", "\"~/www\"", "\"www\""},  // sftp starts in the login directory
      {"|touch x", "\"|touch x\"", "\"|touch x\"", "\"|touch x\""},
      {japanese, "\"" + japanese + "\"", "\"" + japanese + "\"", "\"" + japanese + "\""},
      {sjis, "\"\x83\\\x5c.htm\"", "\"\x83\\\x5c.htm\"", "\"\x83\\\x5c.htm\""},
  };
  // lftp: the same quoting, and ./ before a leading - or ~ (but for the
  // start directory's ~, the user's home).
  const std::vector<Spelled> lftp = {
      {"index.html", "\"index.html\"", "\"index.html\"", "\"index.html\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
      {"a[1]*?{a,b}", "\"a[1]*?{a,b}\"", "\"a[1]*?{a,b}\"", "\"a[1]*?{a,b}\""},
      {"-lead", "\"./-lead\"", "\"./-lead\"", "\"./-lead\""},
      {"-", "\"./-\"", "\"./-\"", "\"./-\""},
      {"~home", "\"./~home\"", "\"./~home\"", "\"~home\""},
      {"~/www", "\"./~/www\"", "\"./~/www\"", "\"www\""},  // lftp starts in the login directory
      {"a-b~c", "\"a-b~c\"", "\"a-b~c\"", "\"a-b~c\""},
      {"|touch x", "\"|touch x\"", "\"|touch x\"", "\"|touch x\""},
      {japanese, "\"" + japanese + "\"", "\"" + japanese + "\"", "\"" + japanese + "\""},
      {sjis, "\"\x83\\\x5c.htm\"", "\"\x83\\\x5c.htm\"", "\"\x83\\\x5c.htm\""},
  };
  const std::vector<FormSpellings> forms = {
      {"host form, UNIX-like", ScriptForm::host, kDialectUnix, host},
      {"host form, FTP.EXE's commands", ScriptForm::host, kDialectFtpExe, host},
      {"sftp form", ScriptForm::sftp, kDialectUnix, sftp},
      {"lftp form", ScriptForm::lftp, kDialectUnix, lftp},
  };
  for (const auto& f : forms) {
    const auto writer = make_script_writer(f.form, f.dialect);
    const Verbs v = verbs_of(f.form, f.dialect);
    for (const auto& n : f.names) {
      SCOPED_TRACE(std::string(f.what) + ": " + n.name);
      EXPECT_EQ(last_line(writer->opening(n.name)), v.start + n.start + "\n");
      EXPECT_EQ(writer->make_directory(n.name), v.mkdir + n.remote + "\n");
      // sftp puts a file under its own name in the current directory
      // without naming the target.
      const bool own_name = f.form == ScriptForm::sftp && n.name.find('/') == std::string::npos;
      const std::string put = v.remote_first ? v.put + n.remote + v.put_between + n.local
                              : own_name     ? v.put + n.local
                                             : v.put + n.local + v.put_between + n.remote;
      EXPECT_EQ(writer->upload({"UNUSED", n.name}, n.name), put + "\n");
      EXPECT_EQ(writer->enter_directory(n.name), v.cd + n.remote + "\n");
      EXPECT_EQ(writer->remove_file(n.name), v.rm + n.remote + "\n");
      EXPECT_EQ(writer->remove_directory(n.name), v.rmdir + n.remote + "\n");
    }
  }
}

// sftp checks a target it is named (a round trip of its own), so a put
// under the file's own name into the current directory names none; any other
// put names its target.
TEST(ScriptWriter, SftpNamesATargetOnlyWhereTheNameDiffers) {
  const auto writer = make_script_writer(ScriptForm::sftp, kDialectUnix);
  struct Case {
    std::string local;
    std::string remote;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"site/a b.htm", "a b.htm", "put -- \"site/a b.htm\"\n"},
      {"a.htm", "a.htm", "put -- \"a.htm\"\n"},
      {"site/-", "-", "put -- \"site/-\"\n"},
      {"site/sub/a.htm", "sub/a.htm", "put -- \"site/sub/a.htm\" \"sub/a.htm\"\n"},
      {"site/a.htm", "a.html", "put -- \"site/a.htm\" \"a.html\"\n"},
      {"site/INDEX.HTM", "index.htm", "put -- \"site/INDEX.HTM\" \"index.htm\"\n"},
      {"site/xa.htm", "a.htm", "put -- \"site/xa.htm\" \"a.htm\"\n"},
      {"site/a.htm/", "a.htm", "put -- \"site/a.htm/\" \"a.htm\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(writer->upload({"UNUSED", c.local}, c.remote), c.line) << c.local;
}

// A { is a class holding it as many times as keep glob from finding the end
// of a brace expression from the first one: glob looks for braces in classes
// too, and would otherwise upload whichever other file one of the
// expression's alternatives matched.
TEST(ScriptWriter, HostFormBracesNeverCloseABraceExpression) {
  const auto writer = make_script_writer(ScriptForm::host, kDialectUnix);
  struct Case {
    std::string host;
    std::string local;
  };
  const std::vector<Case> cases = {
      {"{", "[{]"},
      {"a{b", "a[{]b"},
      {"}{", "}[{]"},
      {"{a,b}", "[{{]a,b}"},
      {"{}", "[{{]}"},
      {"{,}", "[{{],}"},
      {"{a,b}{c,d}", "[{{]a,b}[{{]c,d}"},
      {"{}}", "[{{{]}}"},
      {"a{b}c}", "a[{{{]b}c}"},
      {"{}}}}", "[{{{{{]}}}}"},
      {"d{x}/{a,b}", "d[{{]x}/[{{]a,b}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(writer->upload({"UNUSED", c.host}, "r"), "put " + c.local + " r\n") << c.host;
}

// fits() takes a line as a writer makes it, with its "\n": the client's
// longest line fits, one byte more does not.
// Every client starts in the login directory: the user's ~/www is written
// from there (pyftpdlib and tnftp expand no ~), in one spelling whatever
// separators and "." it was given, and ~ alone writes no line. Another
// user's ~x goes as it stands.
TEST(ScriptWriter, StartDirectoryInTheLoginDirectory) {
  struct Case {
    std::string start;
    std::string sftp, lftp, host, host_ftp_exe;  // the line after the opening's first ("" for none)
  };
  const std::vector<Case> cases = {
      {"~", "", "", "", ""},
      {"~/", "", "", "", ""},
      {"~//", "", "", "", ""},
      {"~/.", "", "", "", ""},
      {"~/www", "cd -- \"www\"", "cd \"www\"", "cd www", "CWD www"},
      {"~//www", "cd -- \"www\"", "cd \"www\"", "cd www", "CWD www"},
      {"~/./www", "cd -- \"www\"", "cd \"www\"", "cd www", "CWD www"},
      {"~/www//a/./b/", "cd -- \"www/a/b\"", "cd \"www/a/b\"", "cd www/a/b", "CWD www/a/b"},
      {"~/../x", "cd -- \"../x\"", "cd \"../x\"", "cd ../x", "CWD ../x"},
      {"~/~x", "cd -- \"~x\"", "cd \"./~x\"", "cd ./~x", "CWD ./~x"},  // no ~ left for a server to expand
      {"~/-x", "cd -- \"-x\"", "cd \"./-x\"", "cd -x", "CWD -x"},
      {"~/my www", "cd -- \"my www\"", "cd \"my www\"", "cd \"my www\"", "CWD \"my www\""},
      {"~user/www", "cd -- \"~user/www\"", "cd \"~user/www\"", "cd ~user/www", "CWD ~user/www"},
      {"~user", "cd -- \"~user\"", "cd \"~user\"", "cd ~user", "CWD ~user"},
      {"/srv/www", "cd -- \"/srv/www\"", "cd \"/srv/www\"", "cd /srv/www", "CWD /srv/www"},
  };
  const auto sftp = make_script_writer(ScriptForm::sftp, kDialectUnix);
  const auto lftp = make_script_writer(ScriptForm::lftp, kDialectUnix);
  const auto host = make_script_writer(ScriptForm::host, kDialectUnix);
  const auto host_ftp_exe = make_script_writer(ScriptForm::host, kDialectFtpExe);
  const auto with = [](std::string first, const std::string& start) {
    return start.empty() ? first : first + start + "\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(sftp->opening(c.start), with("", c.sftp));
    EXPECT_EQ(lftp->opening(c.start), with("set cmd:fail-exit yes\n", c.lftp));
    EXPECT_EQ(host->opening(c.start), with("binary\n", c.host));
    EXPECT_EQ(host_ftp_exe->opening(c.start), with("TYPE I\n", c.host_ftp_exe));
  }
}

TEST(ScriptWriter, LongestLineOfEachClient) {
  struct Case {
    ScriptForm form;
    std::size_t longest;  // 0: none
  };
  for (const Case c : {Case{ScriptForm::host, 2046}, Case{ScriptForm::sftp, 2047}, Case{ScriptForm::lftp, 0},
                       Case{ScriptForm::dos, 0}}) {
    const auto writer = make_script_writer(c.form, kDialectUnix);
    const std::size_t longest = c.longest == 0 ? std::size_t{1} << 24 : c.longest;
    EXPECT_TRUE(writer->fits(std::string(longest, 'x') + "\n")) << static_cast<int>(c.form);
    EXPECT_EQ(writer->fits(std::string(longest + 1, 'x') + "\n"), c.longest == 0) << static_cast<int>(c.form);
  }
}

}  // namespace
}  // namespace dravix
