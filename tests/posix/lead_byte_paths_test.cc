// Host names whose last byte reads as a Shift_JIS lead byte (0x81-0x9F,
// 0xE0-0xFC): UTF-8 names such as Plzeň (C5 88), ā (C4 81) and 画像 (..83 8F),
// and bytes that are no UTF-8. Every separator after one stays a separator,
// in every host form, with full paths and in cd mode, as a directory of the
// walk and as the directory argument, under C and C.UTF-8.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using testing::run_binary;
using testing::TempTree;

struct Form {
  const char* name;
  std::string opening;
  std::string (*mkdir)(const std::string&);
  std::string (*cd)(const std::string&);
  std::string (*put)(const std::string&, const std::string&);
  std::string leave;
};

// sftp's and lftp's quoting.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const std::vector<Form> kForms = {
    {"sftp", "", [](const std::string& p) { return "-mkdir -- " + quoted(p) + "\n"; },
     [](const std::string& p) { return "cd -- " + quoted(p) + "\n"; },
     [](const std::string& l, const std::string& r) { return "put -- " + quoted(l) + " " + quoted(r) + "\n"; },
     "cd ..\n"},
    {"lftp", "set cmd:fail-exit yes\n", [](const std::string& p) { return "mkdir -f " + quoted(p) + "\n"; },
     [](const std::string& p) { return "cd " + quoted(p) + "\n"; },
     [](const std::string& l, const std::string& r) { return "put " + quoted(l) + " -o " + quoted(r) + "\n"; },
     "cd ..\n"},
    {"host", "binary\n", [](const std::string& p) { return "mkdir " + p + "\n"; },
     [](const std::string& p) { return "cd " + p + "\n"; },
     [](const std::string& l, const std::string& r) { return "put " + l + " " + r + "\n"; }, "cdup\n"},
};

// The script of a site holding only N/sub/f.html, the walk starting at
// `top` ("" or N).
std::string expected(const Form& f, const std::string& n, bool cd_mode, bool from_n) {
  const std::string local = n + "/sub/f.html";
  std::string out = f.opening;
  if (!cd_mode) {
    out += f.mkdir(n) + f.mkdir(n + "/sub") + f.put(local, local);
  } else if (std::string(f.name) == "sftp") {
    // sftp's cd mode puts a file under its own name with no target, makes
    // directories from where it stands, and moves only for a line that
    // needs it.
    const std::string put = "put -- " + quoted(local) + "\n";
    out += from_n ? f.mkdir("sub") + f.cd("sub") + put : f.mkdir(n) + f.mkdir(n + "/sub") + f.cd(n + "/sub") + put;
  } else if (from_n) {
    out += f.mkdir("sub") + f.cd("sub") + f.put(local, "f.html") + f.leave;
  } else {
    out += f.mkdir(n) + f.cd(n) + f.mkdir("sub") + f.cd("sub") + f.put(local, "f.html") + f.leave + f.leave;
  }
  return out + "bye\n";
}

TEST(LeadByteNames, EverySeparatorStaysASeparator) {
  const std::vector<std::string> names = {
      "Plz\xC5\x88", "\xC4\x81", "\xE7\x94\xBB\xE5\x83\x8F",  // Plzeň ā 画像
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE8\xA3\xBD\xE5\x93\x81", "\xE5\x8D\x81",  // 日本語 製品 十
      "\x81", "a\x9F", "\xE0", "x\xFC", "\x83\x5C",  // bytes that are no UTF-8; ソ's Shift_JIS bytes
  };
  for (const std::string& n : names) {
    TempTree tree;
    tree.file("site/" + n + "/sub/f.html", "x");
    // The lftp form one upload a line, as these lines are modelled.
    tree.file("one.cfg", "[dravix.generic]\nparallel 1\n");
    for (const char* locale : {"C", "C.UTF-8"}) {
      for (const Form& f : kForms) {
        // The host form quotes and escapes a '\\' (held by the writer's own
        // tests); this model of its lines has no quoting.
        if (std::string(f.name) == "host" && n.find('\\') != std::string::npos) continue;
        for (const bool cd_mode : {false, true}) {
          for (const bool from_n : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(n) + " " + locale + " " + f.name + (cd_mode ? " cd" : "") +
                         (from_n ? " -d" : ""));
            std::vector<std::string> args = {"-R", "-F"};
            if (cd_mode) args.push_back("-c");
            if (std::string(f.name) == "lftp") args.insert(args.end(), {"-C", "../one.cfg"});
            if (from_n) args.push_back(n);
            const auto r = run_binary(tree.root() / "site", args, {{"LC_ALL", locale}, {"DRAVIX_SCRIPT", f.name}});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected(f, n, cd_mode, from_n));
          }
        }
      }
    }
  }
}

// The output file in such a directory is known there and never uploaded.
TEST(LeadByteNames, TheOutputFileInSuchADirectoryStaysOut) {
  for (const std::string n : {"Plz\xC5\x88", "\xE7\x94\xBB\xE5\x83\x8F", "\x81"}) {
    TempTree tree;
    tree.file("site/" + n + "/sub/f.html", "x");
    // The lftp form one upload a line, as these lines are modelled.
    tree.file("one.cfg", "[dravix.generic]\nparallel 1\n");
    for (const char* locale : {"C", "C.UTF-8"}) {
      for (const Form& f : kForms) {
        SCOPED_TRACE(::testing::PrintToString(n) + " " + locale + " " + f.name);
        std::vector<std::string> args = {"-R", "-F", "-O", n + "/out.ftp"};
        if (std::string(f.name) == "lftp") args.insert(args.end(), {"-C", "../one.cfg"});
        const auto r = run_binary(tree.root() / "site", args, {{"LC_ALL", locale}, {"DRAVIX_SCRIPT", f.name}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tree.read("site/" + n + "/out.ftp"), expected(f, n, false, false));
        std::filesystem::remove(tree.root() / "site" / n / "out.ftp");
      }
    }
  }
}

// The upload record in such a directory, as the directory argument, is read
// where it was written: -U confirms it and the next run removes what went.
TEST(LeadByteNames, TheRecordInSuchADirectoryIsFound) {
  for (const std::string n : {"Plz\xC5\x88", "\xC4\x81", "\xE7\x94\xBB\xE5\x83\x8F", "\x81"}) {
    for (const char* locale : {"C", "C.UTF-8"}) {
      SCOPED_TRACE(::testing::PrintToString(n) + " " + locale);
      TempTree tree;
      tree.file("site/" + n + "/a.html", "a");
      tree.file("site/" + n + "/gone.html", "g");
      tree.file("site.cfg", "[dravix.generic]\nscript_form sftp\nupload_record DRAVIX.REC\ndelete_removed 1\n");
      const std::map<std::string, std::string> env = {{"LC_ALL", locale}};
      const std::vector<std::string> args = {"-R", "-t", "-C", "../site.cfg", "-O", "../up.sftp", n};
      auto r = run_binary(tree.root() / "site", args, env);
      ASSERT_EQ(r.status, 0) << r.err;
      r = run_binary(tree.root() / "site", {"-C", "../site.cfg", "-U", "../up.sftp", n}, env);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(std::filesystem::exists(tree.root() / "site" / n / "DRAVIX.REC"));
      std::filesystem::remove(tree.root() / "site" / n / "gone.html");
      std::filesystem::remove(tree.root() / "up.sftp");
      r = run_binary(tree.root() / "site", args, env);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(tree.read("up.sftp"), "-rm -- \"" + n + "/gone.html\"\nbye\n");
    }
  }
}

// A run of separators in the directory argument is one in the remote paths,
// as in the local ones: no remote path holds a "//" a client could read as
// the start of a URL.
TEST(LeadByteNames, RunsOfSeparatorsInTheDirectoryArgument) {
  TempTree tree;
  tree.file("site/ftp:/u:p@127.0.0.1:21/i.html", "x");
  tree.file("site/a/b/c/i.html", "x");
  struct Case {
    std::string argument;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"ftp://u:p@127.0.0.1:21",
       "-mkdir -- \"ftp:\"\n-mkdir -- \"ftp:/u:p@127.0.0.1:21\"\n"
       "put -- \"ftp:/u:p@127.0.0.1:21/i.html\" \"ftp:/u:p@127.0.0.1:21/i.html\"\nbye\n"},
      {"a//b///c//", "-mkdir -- \"a\"\n-mkdir -- \"a/b\"\n-mkdir -- \"a/b/c\"\nput -- \"a/b/c/i.html\" \"a/b/c/i.html\"\nbye\n"},
      {"./a/./b//c", "-mkdir -- \"./a\"\n-mkdir -- \"./a/./b\"\n-mkdir -- \"./a/./b/c\"\n"
                     "put -- \"a/b/c/i.html\" \"./a/./b/c/i.html\"\nbye\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_binary(tree.root() / "site", {"-R", c.argument}, {{"LC_ALL", "C.UTF-8"}, {"DRAVIX_SCRIPT", "sftp"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.script) << c.argument;
  }
}

}  // namespace
}  // namespace dravix
