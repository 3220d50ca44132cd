// The host form of the script on the POSIX host: line ends, local paths
// spelled in host names, and arguments quoted for tnftp.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "upload/host_arguments.h"
#include "support/binary_run.h"
#include "support/capture_fd.h"

namespace dravix {
namespace {

using testing::CaptureFd;
using testing::run_binary;
using testing::TempTree;

// A temporary tree, current while the test runs, so that the platform's
// start directory is its root.
class HostForm : public ::testing::Test {
 protected:
  // Must run before a test makes its platform, since the platform takes its start directory from
  // the process.
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    ASSERT_EQ(::chdir(tree_.root().c_str()), 0);
    // Asked again after the change, because getcwd gives the path with symbolic links resolved.
    // The absolute paths expected below are built from this spelling.
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    root_ = buffer;
  }
  // Leaves the tree whatever directory the test ended in. This runs before the fixture is
  // destroyed, so the tree is no longer current when tree_ goes.
  void TearDown() override { static_cast<void>(::chdir(old_cwd_.c_str())); }

  // The site most cases use: long names, blanks, two levels.
  void site() {
    tree_.file("index.htm", "home");
    tree_.file("Long File Name.html", "long");
    // These two names differ only in case, so the tree needs a file system that tells them apart.
    // README.TXT keeps its name as the 8.3 name, and readme.txt becomes README~1.TXT.
    tree_.file("docs/README.TXT", "upper");
    tree_.file("docs/readme.txt", "lower");
    tree_.file("docs/Guide Book.htm", "guide");
    tree_.file("sub dir/deeper/Last One.htm", "deep");
  }
  // The DOS spelling of the root, with a drive letter.
  std::string dos_root() const {
    // A root of /tmp/x becomes C:\tmp\x. Tests cut this string by position: substr(2) drops the
    // drive, and substr(3) drops the first backslash too.
    std::string out = "C:" + root_;
    for (char& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  std::string read_host(const std::string& relative) const { return tree_.read(relative); }

  TempTree tree_;
  std::string root_;
  std::string old_cwd_;
};

// A local path as a host-form line writes it, before quoting: spelled from
// the current directory, the DOS path where the host spells none.
std::string local_path(Platform& p, std::string_view dos_path) {
  const auto spelled = p.host()->spell_path(dos_path);
  // The view points into spelled, which lives until the return, and the result is a string of its
  // own. An empty optional asks for the DOS spelling with its separators turned round.
  return host_local_path(spelled ? std::optional<std::string_view>(spelled->path) : std::nullopt, dos_path);
}

struct PathCase {
  std::string dos;
  std::string host;
};

TEST_F(HostForm, LocalPathsAreSpelledInHostNames) {
  site();
  // Made after site(), with the tree's root current, so relative DOS paths start at that root.
  auto p = make_host_platform();
  // A path found on the host comes out relative or absolute as it was given, without its drive and
  // with "." and ".." worked out. One not found keeps its DOS letters: there C: is dropped before
  // an absolute path, while D: stays.
  const std::vector<PathCase> cases = {
      {"INDEX.HTM", "index.htm"},
      {"index.htm", "index.htm"},
      {"LONGFI~1.HTM", "Long File Name.html"},
      {"longfi~1.htm", "Long File Name.html"},                    // lowered by the case rules
      {"DOCS\\README.TXT", "docs/README.TXT"},
      {"docs\\readme.txt", "docs/README.TXT"},                    // the 8.3 name, not the host file beside it
      {"DOCS\\README~1.TXT", "docs/readme.txt"},
      {"DOCS\\GUIDEB~1.HTM", "docs/Guide Book.htm"},
      {"SUBDIR~1\\DEEPER\\LASTON~1.HTM", "sub dir/deeper/Last One.htm"},
      {"subdir~1/deeper/laston~1.htm", "sub dir/deeper/Last One.htm"},
      {"DOCS\\\\README.TXT", "docs/README.TXT"},                  // no double separator
      {"DOCS/\\README.TXT", "docs/README.TXT"},
      {"C:DOCS\\README.TXT", "docs/README.TXT"},                  // drive-relative stays relative
      {".\\DOCS\\..\\INDEX.HTM", "index.htm"},
      {dos_root() + "\\SUBDIR~1\\DEEPER\\LASTON~1.HTM", root_ + "/sub dir/deeper/Last One.htm"},
      {dos_root() + "\\INDEX.HTM", root_ + "/index.htm"},
      {dos_root().substr(2) + "\\DOCS\\README.TXT", root_ + "/docs/README.TXT"},  // absolute without a drive
      {"c" + dos_root().substr(1) + "\\docs\\readme~1.txt", root_ + "/docs/readme.txt"},
      {"C:\\", "/"},
      // Nothing on the host: the DOS spelling with '/'.
      {"NOSUCH\\FILE.TXT", "NOSUCH/FILE.TXT"},
      {"INDEX.HTM\\X", "INDEX.HTM/X"},
      {"C:\\NOSUCH-DIR-DRAVIX\\A.TXT", "/NOSUCH-DIR-DRAVIX/A.TXT"},
      {"D:\\X\\Y", "D:/X/Y"},
      {"\x83\x5c\\A", "\x83[\\\\]/A"},  // ソ\A: a second byte 0x5C is no separator
  };
  for (const auto& c : cases) EXPECT_EQ(local_path(*p, c.dos), c.host) << c.dos;
}

TEST_F(HostForm, LocalPathsAreEscapedForTheClientsGlob) {
  // Each beside the file its unescaped pattern would match.
  tree_.file("a[1].htm", "bracket");
  // Read as a pattern, "a[1].htm" matches a1.htm and not the file of that name, so an unescaped
  // path would upload the decoy.
  tree_.file("a1.htm", "decoy");
  tree_.file("c{a,b}.htm", "braces");
  // Brace expansion would turn "c{a,b}.htm" into ca.htm and cb.htm, and the first of them exists.
  tree_.file("ca.htm", "decoy");
  tree_.file("b*?.htm", "star");
  // A tilde at the start of a path stands for a home directory, so this name needs "./" before it.
  // The one inside x~y.htm has no such meaning and stays bare.
  tree_.file("~home.htm", "tilde");
  tree_.file("x~y.htm", "inner tilde");
  tree_.file("\x83\x5c.htm", "sjis");  // ソ.htm
  // The second byte of the two-byte character is a backslash, which in a pattern quotes what
  // follows. Unescaped, the name would therefore match this file, the lead byte followed by
  // ".htm".
  tree_.file("\x83.htm", "decoy");
  auto p = make_host_platform();
  // A special byte is put into a bracket set, which matches just that byte. Once the opening "["
  // or "{" is wrapped, the later "]" and "}" are plain text and stay as they are.
  const std::vector<PathCase> cases = {
      {"A_1_~1.HTM", "a[[]1].htm"},
      {"A1.HTM", "a1.htm"},
      {"C{A_B}~1.HTM", "c[{{]a,b}.htm"},
      {"B__~1.HTM", "b[*][?].htm"},
      {"~HOME.HTM", "./~home.htm"},
      {"X~Y.HTM", "x~y.htm"},
      {"\x83\x5c.HTM", "\x83[\\\\].htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_path(*p, c.dos), c.host) << c.dos;
}

TEST_F(HostForm, ParentsOfTheStartDirectoryStayRelative) {
  site();
  tree_.file("other/PAGE.HTM", "other");
  // Changed before the platform is made, so docs is its start directory and the other paths lie
  // above it.
  ASSERT_EQ(::chdir("docs"), 0);
  auto p = make_host_platform();
  EXPECT_EQ(local_path(*p, "..\\OTHER\\PAGE.HTM"), "../other/PAGE.HTM");
  // Going into SUBDIR~1 and out again leaves no trace; only the step above the start directory
  // remains.
  EXPECT_EQ(local_path(*p, "..\\SUBDIR~1\\..\\INDEX.HTM"), "../index.htm");
  EXPECT_EQ(local_path(*p, "README~1.TXT"), "readme.txt");
}

TEST_F(HostForm, PathsAreSpelledFromTheCurrentDirectory) {
  site();
  auto p = make_host_platform();
  // Here the platform itself changes directory after its start. Spelling must follow the current
  // directory and not the one the platform was made in.
  ASSERT_TRUE(p->change_directory("SUBDIR~1\\DEEPER"));
  EXPECT_EQ(local_path(*p, "LASTON~1.HTM"), "Last One.htm");
  EXPECT_EQ(local_path(*p, "..\\..\\DOCS\\GUIDEB~1.HTM"), "../../docs/Guide Book.htm");
  EXPECT_EQ(local_path(*p, "INDEX.HTM"), "INDEX.HTM");  // not here: the DOS spelling
  ASSERT_TRUE(p->change_directory("\\"));
  // With the root current, the path is still given from the leading backslash: C:\tmp\x gives
  // "\tmp\x\DOCS\README.TXT", and the host path comes out absolute.
  EXPECT_EQ(local_path(*p, "\\" + dos_root().substr(3) + "\\DOCS\\README.TXT"), root_ + "/docs/README.TXT");
}

TEST_F(HostForm, PathComponentsAreTheEntriesNames) {
  site();
  auto p = make_host_platform();
  const auto spelled = p->host()->spell_path("DOCS\\..\\SUBDIR~1\\DEEPER\\LASTON~1.HTM");
  ASSERT_TRUE(spelled);
  EXPECT_EQ(spelled->path, "sub dir/deeper/Last One.htm");
  // "DOCS\.." cancels out before the components are listed, so sub dir, deeper and the file
  // remain, each under its host name.
  ASSERT_EQ(spelled->components.size(), 3u);
  EXPECT_EQ(spelled->components[0].host, "sub dir");
  EXPECT_EQ(spelled->components[2].host, "Last One.htm");
  EXPECT_EQ(p->host()->spell_path("NOSUCH\\A.HTM"), std::nullopt);
}

// Each entry comes with its host names and status from the listing that
// gave it, through the DOS search and the long-name driver alike: no path is
// resolved again.
TEST_F(HostForm, ListedEntriesCarryTheirHostNamesAndStatus) {
  site();
  auto p = make_host_platform();
  ASSERT_TRUE(p->change_directory("DOCS"));
  // What must stand beside each entry. The contents of the three files are five bytes long, so it
  // is the host name that tells README.TXT from readme.txt.
  struct Expected {
    std::string_view short_name, host;
    std::uint64_t size;
  };
  // The 8.3 name the listing gave, not a host file spelled like it.
  const Expected expected[] = {
      {"GUIDEB~1.HTM", "Guide Book.htm", 5}, {"README.TXT", "README.TXT", 5}, {"README~1.TXT", "readme.txt", 5}};
  // Finds the row for the short name and compares the data listed beside it, and a name with no
  // row is a failure. The ASSERT lines leave only this lambda, so the loops that call it go on
  // with the next entry.
  const auto check = [&](std::string_view source, std::string_view short_name, const ListedBeside& beside) {
    for (const Expected& e : expected) {
      if (e.short_name != short_name) continue;
      ASSERT_TRUE(beside.host) << source << " " << short_name;
      EXPECT_EQ(beside.host->host, e.host) << source;
      EXPECT_EQ(beside.host->name, e.host) << source;
      ASSERT_TRUE(beside.status) << source << " " << short_name;
      EXPECT_EQ(beside.status->size, e.size) << source;
      // The time from the listing is held against one looked up by name, so the two ways must
      // agree.
      EXPECT_EQ(beside.status->mtime, p->file_mtime(short_name)) << source;
      return;
    }
    ADD_FAILURE() << source << ": " << short_name;
  };
  SearchState state;
  FoundEntry found;
  int searched = 0;
  for (bool ok = p->find_first("*.*", 0x31, state, found); ok; ok = p->find_next(state, found)) {
    if (found.name.view() == "." || found.name.view() == "..") continue;
    check("search", found.name.view(), found.beside);
    ++searched;
  }
  // Without the count, a search that found nothing would pass, as no check would have run.
  EXPECT_EQ(searched, 3);

  RealMemory& memory = p->real_memory();
  // One call to the long-name driver: the function number goes in bx and, after opening, the
  // segment of the listing's record in cx. The registers come back as the driver left them, with
  // the carry flag for failure or the end.
  const auto call = [&](std::uint16_t function, std::uint16_t cx) {
    Registers regs;
    regs.ax = 0xCF2E;
    regs.bx = function;
    regs.cx = cx;
    regs.ds = RealMemory::kTransferSegment;
    p->multiplex_interrupt(regs);
    return regs;
  };
  memory.store_string(RealMemory::kTransferSegment, 0, "");
  const Registers opened = call(14, 0);
  ASSERT_FALSE(opened.carry());
  // The open call returns the segment of its record in ax. The calls that step through the listing
  // and close it must pass the same value.
  const std::uint16_t segment = opened.ax;
  int listed = 0;
  // Function 16 puts the next entry into the record. Its name must therefore be read, and
  // listed_beside() asked, before the next turn of the loop.
  while (!call(16, segment).carry()) {
    const std::string short_name = memory.load_string(segment, 24, 14);
    if (short_name == "." || short_name == "..") continue;
    check("driver", short_name, p->listed_beside(segment));
    ++listed;
  }
  EXPECT_EQ(listed, 3);
  // Ends the listing. The segment number is still at hand afterwards, but the platform must no
  // longer connect it with an entry.
  call(15, segment);
  // A record no listing holds has nothing beside it.
  EXPECT_FALSE(p->listed_beside(segment).host);
}

TEST_F(HostForm, StandardStreamsEndLinesWithLf) {
  for (const bool host : {false, true}) {
    auto p = make_host_platform();
    // The form is chosen before the first write. Without start_run the platform keeps the DOS line
    // ends, which the other pass checks.
    if (host) p->start_run({LineEnd::host, {}});
    CaptureFd out(1);
    CaptureFd err(2);
    p->standard_output().write("binary\nbye\n");
    p->standard_error().write("Searching directory []...\n");
    // Both streams are flushed before the captures are read, as text still held by a stream would
    // not have reached the descriptor.
    p->standard_output().flush();
    p->standard_error().flush();
    EXPECT_EQ(out.text(), host ? "binary\nbye\n" : "binary\r\nbye\r\n");
    EXPECT_EQ(err.text(), host ? "Searching directory []...\n" : "Searching directory []...\r\n");
  }
}

TEST_F(HostForm, FilesOpenedAfterwardsEndLinesWithLf) {
  // The literal is split because "a" and "f" are hexadecimal digits and would otherwise be read as
  // part of the \x1a escape.
  tree_.file("in.txt", "a\r\nb\nc\x1a" "after\n");
  auto p = make_host_platform();
  // Opened before start_run on purpose: the line end is fixed when a stream is opened, so this one
  // goes on writing CR LF.
  auto before = p->open_text("before.txt", OpenMode::write);
  ASSERT_TRUE(before);
  p->start_run({LineEnd::host, {}});
  // The second pass appends to the file the first one wrote, so both ways of opening are seen in
  // one result.
  for (const auto mode : {OpenMode::write, OpenMode::append}) {
    auto out = p->open_text("out.txt", mode);
    ASSERT_TRUE(out);
    out->write("one\ntwo\n");
    EXPECT_TRUE(out->close());
  }
  EXPECT_EQ(read_host("out.txt"), "one\ntwo\none\ntwo\n");
  // A stream opened in DOS form keeps its line end.
  before->write("x\n");
  EXPECT_TRUE(before->close());
  EXPECT_EQ(read_host("before.txt"), "x\r\n");
  // Reading is as it was.
  auto in = p->open_text("IN.TXT", OpenMode::read);
  ASSERT_TRUE(in);
  std::vector<std::string> lines;
  for (std::string line; in->read_line(line, 80);) lines.push_back(line);
  // CR LF and a bare LF both read as "\n", and byte 0x1A ends the text, so "c" has no line end and
  // "after" is not read.
  EXPECT_EQ(lines, std::vector<std::string>({"a\n", "b\n", "c"}));
}

// Whole runs of the built program.

const std::map<std::string, std::string> kHostForm = {{"DRAVIX_SCRIPT", "host"}};

// The site for the whole runs. It has a blank, quotation marks, two names that differ only in
// case, and a directory inside one whose name holds a blank.
void make_site(const TempTree& tree) {
  tree.file("site/index.htm", "home");
  tree.file("site/My Page.htm", "blank");
  tree.file("site/Say \"Hi\".htm", "quotes");
  tree.file("site/docs/README.TXT", "upper");
  tree.file("site/docs/readme.txt", "lower");
  tree.file("site/sub dir/deeper/Last One.htm", "deep");
}

TEST(HostFormRun, RecursiveSiteInDialectTwo) {
  TempTree tree;
  make_site(tree);
  const auto r = run_binary(tree.root(), {"-R", "-F", "-h", "-d", "site"}, kHostForm);
  EXPECT_EQ(r.status, 0) << r.err;
  // Names come in byte order, capitals before small letters, and a directory is made before
  // anything is put into it. An argument is quoted only where it needs it. A quotation mark closes
  // the quoted part, stands as \" by itself, and the quoting opens again.
  EXPECT_EQ(r.out,
            "binary\n"
            "mkdir site\n"
            "put \"site/My Page.htm\" \"site/My Page.html\"\n"
            "put \"site/Say \"\\\"\"Hi\"\\\"\".htm\" \"site/Say \"\\\"\"Hi\"\\\"\".html\"\n"
            "mkdir site/docs\n"
            "put site/docs/README.TXT site/docs/README.TXT\n"
            "put site/docs/readme.txt site/docs/readme.txt\n"
            "put site/index.htm site/index.html\n"
            "mkdir \"site/sub dir\"\n"
            "mkdir \"site/sub dir/deeper\"\n"
            "put \"site/sub dir/deeper/Last One.htm\" \"site/sub dir/deeper/Last One.html\"\n"
            "bye\n");
  // Messages keep the DOS spelling in the host form. Only their line ends change.
  EXPECT_EQ(r.err,
            "Searching directory [site]...\n"
            "Searching directory [site\\DOCS]...\n"
            "Searching directory [site\\SUBDIR~1]...\n"
            "Searching directory [site\\SUBDIR~1\\DEEPER]...\n");
}

TEST(HostFormRun, LoweredCdModeFromInsideTheSite) {
  TempTree tree;
  make_site(tree);
  // The configuration lies inside the site, so it is uploaded with it and appears in the script
  // below.
  tree.file("site/dravix.cfg", "[dravix.generic]\nstartremotedir www\n");
  // With -c the script changes into each remote directory and gives bare remote names, while local
  // paths still start at the site: "put docs/README.TXT readme.txt" comes between "cd docs" and
  // "cdup". Leaving sub dir/deeper takes two cdup lines.
  const auto r = run_binary(tree.root() / "site", {"-R", "-F", "-h", "-l", "-c", "-C", "dravix.cfg"}, kHostForm);
  // Lowered, README.TXT and readme.txt have one remote name.
  EXPECT_EQ(r.status, 2) << r.err;
  // The clash gives a warning and status 2, yet both files stay in the script. The warning uses
  // 8.3 names, which tell the two apart.
  EXPECT_NE(r.err.find("dravix: warning: DOCS\\README.TXT and DOCS\\README~1.TXT are both uploaded as "
                       "docs/readme.txt; the later one overwrites the earlier.\n"),
            std::string::npos)
      << r.err;
  // The lowered 8.3 name readme.txt is README.TXT, not the host file beside it.
  EXPECT_EQ(r.out,
            "binary\n"
            "cd www\n"
            "put \"My Page.htm\" \"my page.html\"\n"
            "put \"Say \"\\\"\"Hi\"\\\"\".htm\" \"say \"\\\"\"hi\"\\\"\".html\"\n"
            "mkdir docs\n"
            "cd docs\n"
            "put docs/README.TXT readme.txt\n"
            "put docs/readme.txt readme.txt\n"
            "cdup\n"
            "put dravix.cfg dravix.cfg\n"
            "put index.htm index.html\n"
            "mkdir \"sub dir\"\n"
            "cd \"sub dir\"\n"
            "mkdir deeper\n"
            "cd deeper\n"
            "put \"sub dir/deeper/Last One.htm\" \"last one.html\"\n"
            "cdup\n"
            "cdup\n"
            "bye\n");
}

TEST(HostFormRun, DialectOneWithoutTheLongNameDriverIntoAFile) {
  TempTree tree;
  make_site(tree);
  auto env = kHostForm;
  // With this off, remote names are the 8.3 names. Local paths must still be the host's long ones,
  // since the client opens them on the host.
  env["DRAVIX_VFATBIOS"] = "off";
  // An absolute search directory with a drive and a trailing separator.
  std::string search = "C:" + tree.root().string() + "/site/";
  for (char& c : search)
    if (c == '/') c = '\\';
  const auto r = run_binary(tree.root(), {"-R", "-d", search, "-O", "up.ftp"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  // The script goes to the file named after -O, so nothing may be left on standard output.
  EXPECT_EQ(r.out, "");
  const std::string dir = tree.root().string() + "/site/";
  const std::string remote = "C:" + dir;  // remote names begin with the search directory as given
  // In this dialect the remote name comes before the local one. In SAY_HI~1.HTM the blank is
  // dropped and the quotation mark becomes "_", which makes the six characters SAY_HI before the
  // number.
  EXPECT_EQ(tree.read("up.ftp"),
            "TYPE I\n"
            "STOR " + remote + "MYPAGE~1.HTM \"" + dir + "My Page.htm\"\n"
            "STOR " + remote + "SAY_HI~1.HTM \"" + dir + "Say \"\\\"\"Hi\"\\\"\".htm\"\n"
            // An absolute directory argument is not created, its subdirectories are.
            "MKD " + remote + "DOCS\n"
            "STOR " + remote + "DOCS/README.TXT " + dir + "docs/README.TXT\n"
            "STOR " + remote + "DOCS/README~1.TXT " + dir + "docs/readme.txt\n"
            "STOR " + remote + "INDEX.HTM " + dir + "index.htm\n"
            "MKD " + remote + "SUBDIR~1\n"
            "MKD " + remote + "SUBDIR~1/DEEPER\n"
            "STOR " + remote + "SUBDIR~1/DEEPER/LASTON~1.HTM \"" + dir + "sub dir/deeper/Last One.htm\"\n"
            "QUIT\n");
}

TEST(HostFormRun, ConfigurationKeysWinOverTheFormsDefaults) {
  TempTree tree;
  tree.file("site/sub dir/a.txt", "a");
  tree.file("off.cfg", "[dravix.generic]\nlong_dir_names 0\nmake_remote_dirs 0\n");
  tree.file("on.cfg", "[dravix.generic]\nlong_dir_names 1\nmake_remote_dirs 1\n");
  // Each case sets the keys against what its form does by itself. The host form then gives the
  // directory as SUBDIR~1 and writes no mkdir, while the DOS form makes both directories under
  // long names, unquoted and with 8.3 local paths.
  struct Case {
    std::map<std::string, std::string> env;
    const char* config;
    std::string script;
  } cases[] = {
      {kHostForm, "off.cfg", "binary\nput \"site/sub dir/a.txt\" site/SUBDIR~1/a.txt\nbye\n"},
      {{}, "on.cfg", "binary\r\nmkdir site\r\nmkdir site/sub dir\r\nput site\\SUBDIR~1\\A.TXT site/sub dir/a.txt\r\nbye\r\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_binary(tree.root(), {"-R", "-F", "-C", c.config, "-d", "site"}, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.script) << c.config;
  }
}

TEST(HostFormRun, DosFormStaysTheDefault) {
  TempTree tree;
  tree.file("My Page.htm", "blank");
  // No variable at all and the value "dos" must give the same bytes.
  for (const auto& env : {std::map<std::string, std::string>{}, {{"DRAVIX_SCRIPT", "dos"}}}) {
    const auto r = run_binary(tree.root(), {"-F"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "binary\r\nput MYPAGE~1.HTM My Page.htm\r\nbye\r\n");
    EXPECT_EQ(r.err, "Searching directory []...\r\n");
  }
}

TEST(HostFormRun, EveryArgumentIsQuotedAndNoLocalPathIsACommand) {
  TempTree tree;
  // An ftp client takes "-" as a local name for standard input, and a local name that begins with
  // "|" for a command to run. Both are ordinary files here and must reach the client as files.
  tree.file("site/-", "dash");
  tree.file("site/|touch X", "pipe");
  tree.file("site/sub/-", "dash below");
  // The quotation marks belong to the configuration's syntax. The value is public html, and the
  // host form puts its own quotes round it in the script.
  tree.file("d.cfg", "[dravix.generic]\nstartremotedir \"public html\"\n");
  struct Case {
    std::vector<std::string> args;
    // "./" goes before a local path that begins with "-" or "|". "sub/-" does not begin so and
    // stays as it is, and remote names get no prefix. The names sort as "-", "sub", "|touch X" by
    // their bytes 0x2D, 0x73 and 0x7C.
    std::string script;
  } cases[] = {
      {{"-R", "-F", "-c", "-C", "../d.cfg"},
       "binary\ncd \"public html\"\nput ./- -\nmkdir sub\ncd sub\nput sub/- -\ncdup\n"
       "put \"./|touch X\" \"|touch X\"\nbye\n"},
      {{"-R", "-C", "../d.cfg"},
       "TYPE I\nCWD \"public html\"\nSTOR - ./-\nMKD sub\nSTOR sub/- sub/-\nSTOR \"|touch X\" \"./|touch X\"\nQUIT\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_binary(tree.root() / "site", c.args, kHostForm);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.script);
  }
  // The DOS form keeps the start directory as it stands.
  const auto r = run_binary(tree.root() / "site", {"-F", "-C", "../d.cfg"});
  // Without -R the directory sub is not entered. The blank in "|touch X" is dropped and the "|"
  // becomes "_", which gives _TOUCH~1, so the local path no longer begins with "|".
  EXPECT_EQ(r.out, "binary\r\ncd public html\r\nput .\\- -\r\nput _TOUCH~1 |touch X\r\nbye\r\n");
}

}  // namespace
}  // namespace dravix
