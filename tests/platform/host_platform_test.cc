/*
 * Checks, against real files in a temporary directory, how the object from make_host_platform
 * presents host names, attributes, times and contents in DOS terms. A test first builds its tree,
 * then creates the platform and compares what comes back with literal lists. Directories are read
 * by two routes, the find_first/find_next search and the long-name driver reached through
 * registers and real memory, and several tests require both to agree. Others count the calls made
 * to the host system, to pin down when names from an earlier look-up are used again. Environment
 * variables and redirected descriptors are set up before the platform they are meant to affect.
 */
#include "platform/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/dot_names.h"
#include "core/settings.h"
#include "platform/host/host_system.h"
#include "platform/host/host_system_wrapper.h"
#include "dos/listing_driver.h"
#include "support/capture_fd.h"
#include "support/host_tree.h"
#include "upload/upload_record.h"

namespace dravix {
namespace {

using testing::CaptureFd;

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // go stale once setenv or unsetenv runs. A null value removes the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive the object;
  // string literals do.
  const char* name_;
  // Empty means the variable was not set at all, which is different from set to an empty string
  // and is put back by unsetenv.
  std::optional<std::string> old_;
};


using testing::read_host;
using testing::write_host;

// A temporary tree, current while the test runs.
class HostTree : public testing::HostTreeTest {};

struct Listed {
  std::string name;
  int attribute;
  bool operator==(const Listed&) const = default;
};
// Lets a failed comparison print an entry readably, for example DOCS/10, with the attribute in hex
// as the expected lists write it.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
  return os << l.name << "/" << std::hex << l.attribute;
}

// Collects a whole search: find_first fills the state, and find_next continues from it until one
// of them returns false. The default mask 0x31 has the 0x10 bit, so directories are listed, but
// lacks 0x02 and 0x04, so hidden entries and things like pipes are left out; 0x37 brings them in.
std::vector<Listed> search(Platform& p, std::uint8_t mask = 0x31, std::string_view pattern = "*.*") {
  std::vector<Listed> out;
  SearchState state;
  FoundEntry found;
  for (bool ok = p.find_first(pattern, mask, state, found); ok; ok = p.find_next(state, found))
    out.push_back({found.name.str(), found.attribute});
  return out;
}

// The long-name driver through the interrupt, as the binding calls it.
struct DriverCalls {
  Platform& p;
  // Returns the registers as the interrupt left them. When no driver is resident they come back
  // unchanged, so ax still holds 0xCF2E; the presence test relies on this.
  Registers call(std::uint16_t function, std::uint16_t cx = 0) {
    Registers regs;
    regs.ax = 0xCF2E;
    regs.bx = function;
    regs.cx = cx;
    regs.ds = RealMemory::kTransferSegment;
    p.multiplex_interrupt(regs);
    return regs;
  }
  // The path has to be in the transfer segment at offset 0 before function 14 runs, since call
  // passes only that segment in ds. On success ax is the segment of the new listing, which later
  // calls use as its handle; carry means refusal.
  std::optional<std::uint16_t> open(std::string_view path) {
    p.real_memory().store_string(RealMemory::kTransferSegment, 0, path);
    const Registers r = call(14);
    if (r.carry()) return std::nullopt;
    return r.ax;
  }
  // A non-zero skip marks an entry the listing holds but the program would not show. An empty
  // long_name means the driver gave none.
  struct Record {
    int attribute, skip;
    std::string short_name, long_name;
  };
  // Advances the listing by one entry, then copies the fields out of its segment at fixed offsets.
  // Carry marks the end. The word at 50 tells whether a long name is present, so the text at 726
  // is read only when that word is non-zero.
  std::optional<Record> next(std::uint16_t seg) {
    if (call(16, seg).carry()) return std::nullopt;
    auto& m = p.real_memory();
    return Record{m.word(seg, 0), m.word(seg, 2), m.load_string(seg, 24, 14),
                  m.word(seg, 50) ? m.load_string(seg, 726, 257) : std::string()};
  }
  void close(std::uint16_t seg) { call(15, seg); }
  // The entries the program would list: those without the skip word.
  std::vector<Listed> shown(std::string_view path) {
    std::vector<Listed> out;
    const auto seg = open(path);
    // A refused open and an empty listing both give an empty vector here; tests that need the
    // difference call open and next themselves.
    if (!seg) return out;
    while (const auto r = next(*seg))
      if (!r->skip) out.push_back({r->short_name, r->attribute});
    close(*seg);
    return out;
  }
};

TEST_F(HostTree, ShortNamesInListingOrder) {
  file("about-us.html");
  file("Long File Name.html");
  file("index.htm");
  // Two host names that differ only in case. The one already in 8.3 form keeps ABOUT.HTM and the
  // other gets the alias ABOUT~1.HTM, so both stay reachable.
  file("ABOUT.HTM", "upper");
  file("About.htm", "mixed");
  // The literal is split because a hex escape takes every hex digit that follows, and the letter b
  // would be read as part of it.
  file("\x82\x61" "b.txt");  // Ｂb.txt
  directory("docs");
  auto p = make_host_platform();
  ASSERT_TRUE(p->change_directory(dos()));
  // The order is that of the host names by byte value, not of the 8.3 names. Upper-case letters
  // sort first, so "Long File Name.html" precedes "about-us.html", and LONGFI~1.HTM stands before
  // ABOUT-~1.HTM.
  const std::vector<Listed> expected = {
      {".", 0x10},           {"..", 0x10},          {"ABOUT.HTM", 0x20},       {"ABOUT~1.HTM", 0x20},
      {"LONGFI~1.HTM", 0x20}, {"ABOUT-~1.HTM", 0x20}, {"DOCS", 0x10},            {"INDEX.HTM", 0x20},
      {"\x82\x61" "B.TXT", 0x20},
  };
  EXPECT_EQ(search(*p), expected);
  // A narrower pattern.
  EXPECT_EQ(search(*p, 0x31, "*.TXT"), std::vector<Listed>({{"\x82\x61" "B.TXT", 0x20}}));
}

TEST_F(HostTree, NamesResolveIgnoringCaseThroughAliases) {
  directory("Site Docs");
  file("Site Docs/Long File Name.html", "long", 1234567890);
  file("ABOUT.HTM", "upper");
  file("About.htm", "mixed");
  file("\x82\x61" "b.txt", "sjis");
  auto p = make_host_platform();
  // Gives nothing when the file cannot be opened, so a failed look-up is not mistaken for an empty
  // file.
  const auto text_of = [&](std::string_view path) -> std::optional<std::string> {
    auto s = p->open_text(path, OpenMode::read);
    if (!s) return std::nullopt;
    std::string all, line;
    while (s->read_line(line, 255)) all += line;
    return all;
  };
  // An exact host name wins over a match that ignores case. "About.htm" therefore reaches the
  // mixed file although ABOUT.HTM would match it too, while "about.htm" equals no host name and
  // falls to the file whose 8.3 name is ABOUT.HTM.
  EXPECT_EQ(text_of("ABOUT.HTM"), "upper");   // exact host name
  EXPECT_EQ(text_of("About.htm"), "mixed");   // exact host name
  EXPECT_EQ(text_of("about~1.htm"), "mixed");  // alias, any case
  EXPECT_EQ(text_of("about.htm"), "upper");   // 8.3 name ignoring case
  EXPECT_EQ(text_of("\x82\x61" "B.TXT"), "sjis");
  // The second byte 0x61 is also the ASCII letter a. Folding case byte by byte would turn it into
  // 0x41 and make these two different characters match.
  EXPECT_EQ(text_of("\x82\x41" "B.TXT"), std::nullopt);  // second bytes keep their case
  EXPECT_EQ(text_of("SITEDO~1\\LONGFI~1.HTM"), "long");
  EXPECT_EQ(text_of("site docs/long file name.HTML"), "long");  // host name ignoring case
  EXPECT_EQ(text_of(dos("SITEDO~1") + "\\longfi~1.htm"), "long");
  EXPECT_EQ(text_of("NOSUCH.TXT"), std::nullopt);

  EXPECT_EQ(p->file_mtime("sitedo~1\\LONGFI~1.HTM"), 1234567890);
  EXPECT_EQ(p->get_attributes("SITEDO~1"), 0x10);
  EXPECT_EQ(p->get_attributes("SITEDO~1\\NONE"), std::nullopt);
  // The root has no directory entry of its own, so neither way of writing it yields attributes,
  // though it can be entered.
  EXPECT_EQ(p->get_attributes("C:\\"), std::nullopt);
  EXPECT_EQ(p->get_attributes("\\"), std::nullopt);

  ASSERT_TRUE(p->change_directory("sitedo~1"));
  EXPECT_TRUE(current_is(*p, host("Site Docs")));
  // The entries are ".", ".." and the one long-named file.
  EXPECT_EQ(search(*p).size(), 3u);
  EXPECT_EQ(p->file_mtime("LONGFI~1.HTM"), 1234567890);
  ASSERT_TRUE(p->change_directory(".."));
  EXPECT_TRUE(current_is(*p, root_));
  // A refused change, whether the target is a file or missing, must leave the current directory
  // where it was.
  EXPECT_FALSE(p->change_directory("ABOUT.HTM"));
  EXPECT_FALSE(p->change_directory("NOSUCH"));
  EXPECT_TRUE(current_is(*p, root_));
}

TEST_F(HostTree, DrivesAndPathForms) {
  directory("WEB");
  file("WEB/A.TXT", "a");
  auto p = make_host_platform();
  // Drives count from zero, so 2 is C, the one drive accepted here; A and D are refused.
  EXPECT_TRUE(p->select_drive(2));
  EXPECT_FALSE(p->select_drive(0));
  EXPECT_FALSE(p->select_drive(3));
  EXPECT_EQ(p->get_attributes("C:WEB\\A.TXT"), 0x20);  // drive-relative
  EXPECT_EQ(p->get_attributes("c:web/a.txt"), 0x20);
  EXPECT_EQ(p->get_attributes(dos("WEB/A.TXT")), 0x20);
  EXPECT_EQ(p->get_attributes("D:WEB\\A.TXT"), std::nullopt);
  EXPECT_EQ(p->get_attributes(".\\WEB\\..\\WEB\\A.TXT"), 0x20);
  ASSERT_TRUE(p->change_directory("C:\\"));
  // cwd() still gives the test tree although the platform now stands at the root, so the platform
  // keeps a current directory of its own.
  EXPECT_EQ(cwd(), root_);
  // Dropping the three characters "C:\" leaves a relative path, which resolves only if the
  // platform's current directory really is the root.
  EXPECT_EQ(p->get_attributes(dos().substr(3)), 0x10);  // relative to the root
  EXPECT_FALSE(p->change_directory(".."));
  // The root lists no "." or "..".
  const auto top = search(*p, 0x37);
  // Must stop the test on an empty list, because front() below has no defined result then.
  ASSERT_FALSE(top.empty());
  EXPECT_NE(top.front().name, ".");
  ASSERT_TRUE(p->change_directory(dos("WEB")));
  EXPECT_TRUE(current_is(*p, host("WEB")));
}

TEST_F(HostTree, Attributes) {
  file("plain.txt");
  file("locked.txt");
  ASSERT_EQ(::chmod(host("locked.txt").c_str(), 0444), 0);
  file(".env");
  directory(".git");
  ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0644), 0);
  link(".", "self");
  link("..", "up");
  link("nowhere", "dangling");
  link("plain.txt", "tofile");
  directory("sub");
  file("sub/in.txt", "in");
  link("sub", "tosub");
  // The link's own time differs from its target's.
  const decltype(stat::st_mtim) link_time[2] = {{0, UTIME_OMIT}, {5, 0}};
  // AT_SYMLINK_NOFOLLOW puts the time 5 on the link itself; without it the target would change and
  // the check below could not tell the two apart. UTIME_OMIT leaves the access time alone.
  ASSERT_EQ(::utimensat(AT_FDCWD, host("tofile").c_str(), link_time, AT_SYMLINK_NOFOLLOW), 0);
  auto p = make_host_platform();
  // A link takes its attribute from what it points to: TOFILE is 0x20 and TOSUB 0x10. Links to the
  // directory itself or its parent add 0x04 and become 0x14, so an ordinary search does not offer
  // them as directories to walk into. The pipe and the dangling link have 0x04 alone.
  const std::vector<Listed> all = {
      {".", 0x10},        {"..", 0x10},     {"ENV~1", 0x22},   {"GIT~1", 0x12}, {"DANGLING", 0x04},
      {"LOCKED.TXT", 0x21}, {"PIPE", 0x04}, {"PLAIN.TXT", 0x20}, {"SELF", 0x14}, {"SUB", 0x10},
      {"TOFILE", 0x20},   {"TOSUB", 0x10},  {"UP", 0x14},
  };
  EXPECT_EQ(search(*p, 0x37), all);
  const std::vector<Listed> shown = {
      {".", 0x10}, {"..", 0x10}, {"LOCKED.TXT", 0x21}, {"PLAIN.TXT", 0x20}, {"SUB", 0x10},
      {"TOFILE", 0x20}, {"TOSUB", 0x10},
  };
  EXPECT_EQ(search(*p, 0x31), shown);
  // Without 0x10 in the mask even "." and ".." drop out. The read-only LOCKED.TXT remains, as 0x21
  // lies wholly within the mask.
  EXPECT_EQ(search(*p, 0x21), std::vector<Listed>({{"LOCKED.TXT", 0x21}, {"PLAIN.TXT", 0x20}, {"TOFILE", 0x20}}));
  EXPECT_EQ(p->get_attributes("UP"), 0x14);
  EXPECT_EQ(p->get_attributes("DANGLING"), 0x04);
  EXPECT_EQ(p->get_attributes(".env"), 0x22);
  // A link is followed: the time is its target's.
  EXPECT_EQ(p->file_mtime("TOFILE"), 1000000000);

  // Entering a directory through a link and leaving it again by ".." comes
  // back the way it went.
  ASSERT_TRUE(p->change_directory("TOSUB"));
  EXPECT_TRUE(current_is(*p, host("sub")));
  EXPECT_EQ(search(*p), std::vector<Listed>({{".", 0x10}, {"..", 0x10}, {"IN.TXT", 0x20}}));
  ASSERT_TRUE(p->change_directory(".."));
  EXPECT_TRUE(current_is(*p, root_));
}

TEST_F(HostTree, NamesDosCannotHoldArePassedOverWithAWarning) {
  file("bad\nname");
  file("back\\slash");
  file("ok.txt");
  auto p = make_host_platform();
  CaptureFd err(2);
  const auto listed = search(*p);
  DriverCalls driver{*p};
  const auto from_driver = driver.shown("");
  // Text still held by the stream would be missing from the capture, so it is flushed before the
  // capture is read.
  p->standard_error().flush();
  const std::string text = err.text();
  const std::vector<Listed> expected = {{".", 0x10}, {"..", 0x10}, {"OK.TXT", 0x20}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(from_driver, expected);
  // The unprintable or reserved byte is written as \x and two hex digits, so a newline in a name
  // cannot break the warning into two lines.
  const std::string one = "dravix: warning: " + root_ + "/bad\\x0Aname is a name DOS cannot hold; passed over.\r\n";
  const std::string two = "dravix: warning: " + root_ + "/back\\x5Cslash is a name DOS cannot hold; passed over.\r\n";
  // Each read of the directory warns once, in listing order of the host.
  EXPECT_EQ(text.size(), 2 * (one.size() + two.size())) << text;
  EXPECT_NE(text.find(one), std::string::npos) << text;
  EXPECT_NE(text.find(two), std::string::npos) << text;
}

TEST_F(HostTree, TextStreams) {
  auto p = make_host_platform();
  // The mask is fixed so that the mode checked below does not depend on the caller's: 0666 without
  // 022 is 0644.
  const mode_t old_mask = ::umask(022);
  {
    auto out = p->open_text("out.txt", OpenMode::write);
    ASSERT_TRUE(out);
    out->write("one\ntwo\n");
    EXPECT_TRUE(out->close());
  }
  ::umask(old_mask);
  EXPECT_EQ(read_host(host("out.txt")), "one\r\ntwo\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(host("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  {
    auto out = p->open_text("OUT.TXT", OpenMode::append);  // the same file, by its 8.3 name
    ASSERT_TRUE(out);
    out->write("three\n");
    EXPECT_TRUE(out->close());
  }
  EXPECT_EQ(read_host(host("out.txt")), "one\r\ntwo\r\nthree\r\n");
  {
    // Append creates a missing file. This block has no close call, so it also checks that
    // destroying the stream writes out what it holds.
    auto out = p->open_text("new.txt", OpenMode::append);
    ASSERT_TRUE(out);
    out->write("n\n");
  }
  EXPECT_EQ(read_host(host("new.txt")), "n\r\n");
  {
    // Opening for write empties an existing file even when nothing is written afterwards.
    auto out = p->open_text("out.txt", OpenMode::write);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->close());
  }
  EXPECT_EQ(read_host(host("out.txt")), "");

  // Covers both line ends and the 0x1A byte, which ends the text: "a\r\n" and "b\n" both read back
  // with a plain newline, "c" comes back without one, and "after" is not seen.
  write_host(host("in.txt"), "a\r\nb\nc\x1a" "after\r\n");
  auto in = p->open_text("IN.TXT", OpenMode::read);
  ASSERT_TRUE(in);
  std::vector<std::string> lines;
  for (std::string line; in->read_line(line, 80);) lines.push_back(line);
  EXPECT_EQ(lines, std::vector<std::string>({"a\n", "b\n", "c"}));
  // Rewinding must also clear the end reached at the 0x1A byte, or the next read would fail.
  EXPECT_TRUE(in->rewind());
  std::string first;
  EXPECT_TRUE(in->read_line(first, 80));
  EXPECT_EQ(first, "a\n");

  EXPECT_EQ(p->open_text("missing.txt", OpenMode::read), nullptr);
  EXPECT_EQ(p->open_text("NODIR\\x.txt", OpenMode::write), nullptr);
  directory("d");
  EXPECT_EQ(p->open_text("d", OpenMode::read), nullptr);
  EXPECT_EQ(p->open_text("d", OpenMode::write), nullptr);
}

TEST_F(HostTree, WriteErrorsAreReported) {
  auto p = make_host_platform();
  // Writes to /dev/full fail with a full-disk error, and drive C maps to the host root, so this
  // path reaches it. Opening succeeds; the failure shows when close pushes the text out.
  auto full = p->open_text("C:\\dev\\full", OpenMode::write);
  ASSERT_TRUE(full);
  full->write("text that cannot be stored\n");
  EXPECT_FALSE(full->close());
  EXPECT_TRUE(full->error());

  // A pipe whose reader is gone is a write error, not the end of the process.
  int fds[2];
  // With the read end closed, a write raises SIGPIPE, whose default action kills the process. The
  // test finishes only if that signal does not take effect and the write returns an error instead.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  ::close(fds[1]);
  p->standard_output().write("lost\n");
  const bool flushed = p->standard_output().flush();
  ::dup2(saved, 1);
  ::close(saved);
  // Checked after descriptor 1 is restored, because the test framework prints failures there and
  // they would otherwise go into the broken pipe.
  EXPECT_FALSE(flushed);
}

TEST_F(HostTree, FileTimes) {
  file("stamp.___", "keep", 1000);
  auto p = make_host_platform();
  EXPECT_EQ(p->file_mtime("STAMP.___"), 1000);
  EXPECT_TRUE(p->set_file_mtime("stamp.___", 1700000000));
  EXPECT_EQ(p->file_mtime("STAMP.___"), 1700000000);
  struct stat st {};
  ASSERT_EQ(::stat(host("stamp.___").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  // Setting the time must leave the contents untouched.
  EXPECT_EQ(read_host(host("stamp.___")), "keep");
  EXPECT_FALSE(p->set_file_mtime("NOSUCH", 5));
  // Host times outside the signed 32-bit range are clamped.
  file("future", "", 5000000000LL);
  file("past", "", -5000000000LL);
  EXPECT_EQ(p->file_mtime("FUTURE"), INT32_MAX);
  EXPECT_EQ(p->file_mtime("PAST"), INT32_MIN);
  const std::int32_t now = p->current_time();
  EXPECT_GT(now, 1700000000);
}

TEST_F(HostTree, ListingsSeeFilesThePlatformCreates) {
  file("a.txt");
  auto p = make_host_platform();
  SearchState state;
  FoundEntry found;
  ASSERT_TRUE(p->find_first("*.*", 0x31, state, found));  // the search stays open
  // This miss makes the platform look at the directory before the file exists. The look-up at the
  // end then succeeds only if creating the file discards what was learned here.
  EXPECT_EQ(p->get_attributes("LATER.TXT"), std::nullopt);
  auto out = p->open_text("later.txt", OpenMode::write);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->close());
  EXPECT_EQ(p->get_attributes("LATER.TXT"), 0x20);
}

TEST_F(HostTree, ProgramPathIsTheExecutableAsADosPath) {
  auto p = make_host_platform();
  // The argument has no part in the result, which is the path of the running executable.
  const std::string path = p->program_path("whatever");
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  // readlink does not write a terminating null, so the length it returned has to bound the string.
  std::string expected = "C:" + std::string(buffer, static_cast<std::size_t>(n));
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(path, expected);
  EXPECT_EQ(p->get_attributes(path), 0x20);
}

TEST_F(HostTree, EnvironmentVariables) {
  ScopedEnv set("DRAVIX_TEST_VALUE", "abc");
  auto p = make_host_platform();
  EXPECT_EQ(p->environment("DRAVIX_TEST_VALUE"), "abc");
  EXPECT_EQ(p->environment("DRAVIX_TEST_UNSET_VALUE"), std::nullopt);
}

TEST_F(HostTree, DriverPresenceFollowsTheEnvironment) {
  // A null value stands for an unset variable. The version numbers matter only in the resident
  // cases.
  struct Case {
    const char* value;
    bool resident;
    int major, minor;
    bool warns;
  };
  const Case cases[] = {
      {nullptr, true, 0, 10, false}, {"off", false, 0, 0, false}, {"0.9", true, 0, 9, false},
      {"1.2", true, 1, 2, false},    {"bogus", true, 0, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedEnv env("DRAVIX_VFATBIOS", c.value);
    CaptureFd err(2);
    // Created after the variable is set and the capture begins, so a warning about the value lands
    // in err before any driver call is made.
    auto p = make_host_platform();
    p->standard_error().flush();
    const std::string warning = err.text();
    DriverCalls driver{*p};
    // Function 0 asks whether the driver is there. A resident one answers 0x1955 in bx and its
    // version in ax, major in the low byte and minor in the high byte, so "0.9" gives 0 and 9.
    const Registers r = driver.call(0);
    if (c.resident) {
      EXPECT_EQ(r.bx, 0x1955);
      EXPECT_EQ(r.al(), c.major);
      EXPECT_EQ(r.ah(), c.minor);
    } else {
      EXPECT_EQ(r.bx, 0);
      EXPECT_EQ(r.ax, 0xCF2E);
      // Function 0 passes bx as 0, so a 0 coming back says little about whether bx was touched.
      // Repeating with 14 shows that both registers return as they went in.
      const Registers open = driver.call(14);
      EXPECT_EQ(open.ax, 0xCF2E);
      EXPECT_EQ(open.bx, 14);
    }
    if (c.warns) {
      EXPECT_EQ(warning,
                "dravix: warning: DRAVIX_VFATBIOS=bogus is neither off nor a version M.N; the long-name "
                "driver stays resident as 0.10.\r\n");
    } else {
      EXPECT_EQ(warning, "");
    }
  }
}

TEST_F(HostTree, BothSourcesListTheSameEntries) {
  file("about-us.html");
  file("index.htm");
  file(".hidden");
  ASSERT_EQ(::mkfifo(host("fifo").c_str(), 0644), 0);
  link(".", "loop");
  directory("Sub Dir");
  file("Sub Dir/x.txt");
  // Unset, so that a value from the caller's environment cannot switch the driver off.
  ScopedEnv env("DRAVIX_VFATBIOS", nullptr);
  auto p = make_host_platform();
  DriverCalls driver{*p};
  EXPECT_EQ(driver.shown(""), search(*p));
  EXPECT_EQ(driver.shown(dos()), search(*p));
  EXPECT_EQ(driver.shown("SUBDIR~1").size(), 3u);

  // Long names for the entries whose host name differs from the 8.3 name.
  const auto seg = driver.open("");
  ASSERT_TRUE(seg);
  std::vector<std::string> longs;
  while (const auto r = driver.next(*seg)) longs.push_back(r->short_name + "=" + r->long_name);
  driver.close(*seg);
  // These records come straight from next, so entries that shown drops for their skip word, such
  // as HIDDEN~1, FIFO and LOOP, are here too. A difference in case alone is enough for a long
  // name: FIFO=fifo.
  EXPECT_EQ(longs, std::vector<std::string>({".=", "..=", "HIDDEN~1=.hidden", "SUBDIR~1=Sub Dir",
                                             "ABOUT-~1.HTM=about-us.html", "FIFO=fifo", "INDEX.HTM=index.htm",
                                             "LOOP=loop"}));
  // A directory that is not there is an empty listing, not a refusal.
  const auto missing = driver.open("NOSUCH");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(driver.next(*missing));
  driver.close(*missing);
}

TEST_F(HostTree, DriverListingsOpenAtOnceContinueIndependently) {
  directory("a");
  directory("b");
  file("a/1");
  file("a/2");
  file("b/3");
  file("b/4");
  ScopedEnv env("DRAVIX_VFATBIOS", nullptr);
  auto p = make_host_platform();
  DriverCalls driver{*p};
  const auto a = driver.open("A");
  const auto b = driver.open("B");
  ASSERT_TRUE(a && b);
  std::string seen;
  for (int i = 0; i < 2; ++i) driver.next(*a), driver.next(*b);  // "." and ".."
  // Interleaves the two listings: a gives 1, b gives 3 and 4, then a gives 2 and ends. A position
  // shared between them would lose or repeat names.
  for (auto seg : {*a, *b, *b, *a, *a}) {
    const auto r = driver.next(seg);
    seen += r ? r->short_name : "end";
    seen += ' ';
  }
  EXPECT_EQ(seen, "1 3 4 2 end ");
  // The parent's listing is still good after a subdirectory was entered.
  ASSERT_TRUE(p->change_directory("A"));
  EXPECT_FALSE(driver.next(*b));
  driver.close(*a);
  driver.close(*b);
}

TEST_F(HostTree, DotNamesAreHiddenButThoseTheRuleShows) {
  for (const char* name : {".htaccess", ".htaccess.bak", ".env", ".DS_Store", "a.txt"}) file(name);
  directory(".well-known");
  file(".well-known/security.txt");
  directory(".git");
  ScopedEnv env("DRAVIX_VFATBIOS", nullptr);
  auto p = make_host_platform();
  DriverCalls driver{*p};
  // The attributes once the default rule is set: .htaccess and .well-known lose the 0x02 bit,
  // while .htaccess.bak, .env, .git and .DS_Store keep it.
  const std::vector<Listed> all = {
      {".", 0x10}, {"..", 0x10}, {"DS_STO~1", 0x22}, {"ENV~1", 0x22}, {"GIT~1", 0x12}, {"HTACCE~1", 0x20},
      {"HTACCE~1.BAK", 0x22}, {"WELL-K~1", 0x10}, {"A.TXT", 0x20},
  };
  const std::vector<Listed> web_server = {
      {".", 0x10}, {"..", 0x10}, {"HTACCE~1", 0x20}, {"WELL-K~1", 0x10}, {"A.TXT", 0x20},
  };
  const std::vector<Listed> none = {{".", 0x10}, {"..", 0x10}, {"A.TXT", 0x20}};
  // Until the run sets its rule, every dot-name is hidden.
  EXPECT_EQ(search(*p), none);
  EXPECT_EQ(driver.shown(""), none);
  EXPECT_EQ(p->get_attributes(".htaccess"), 0x22);
  EXPECT_EQ(p->get_attributes("WELL-K~1\\SECURITY.TXT"), 0x20);
  // start_run replaces the rule for names starting with a dot. It changes attributes as well as
  // listings: .htaccess goes from 0x22 to 0x20.
  p->start_run({LineEnd::dos, shown_dot_names(kDefaultDotNames)});
  EXPECT_EQ(search(*p, 0x37), all);
  EXPECT_EQ(search(*p), web_server);
  EXPECT_EQ(driver.shown(""), web_server);
  EXPECT_EQ(p->get_attributes(".htaccess"), 0x20);

  struct Case {
    std::string_view pattern;
    std::vector<Listed> shown;
    int htaccess;
  };
  // The order matters: the rules go from the default to none, then to another set, then back, so
  // an answer kept from the previous rule would fail the next case.
  const Case cases[] = {
      {"", {{".", 0x10}, {"..", 0x10}, {"A.TXT", 0x20}}, 0x22},
      {R"(^\.(env|git)$)", {{".", 0x10}, {"..", 0x10}, {"ENV~1", 0x20}, {"GIT~1", 0x10}, {"A.TXT", 0x20}}, 0x22},
      {kDefaultDotNames, web_server, 0x20},
  };
  // A search left open holds the snapshot of the directory: a new rule must
  // not be read from it as the old one decided.
  SearchState open;
  FoundEntry found;
  ASSERT_TRUE(p->find_first("*.*", 0x31, open, found));
  for (const auto& c : cases) {
    p->start_run({LineEnd::dos, shown_dot_names(c.pattern)});
    EXPECT_EQ(search(*p), c.shown) << c.pattern;
    EXPECT_EQ(driver.shown(""), c.shown) << c.pattern;
    EXPECT_EQ(p->get_attributes(".htaccess"), c.htaccess) << c.pattern;
    EXPECT_EQ(p->get_attributes("HTACCE~1"), c.htaccess) << c.pattern;
  }
}

// The real system, counting the calls that read directories and statuses.
class CountingSystem : public HostSystemWrapper {
 public:
  // The map belongs to the test and is held by reference, so it must be declared before the
  // platform that owns this object and so outlive it.
  explicit CountingSystem(std::map<std::string, int>& calls)
      : HostSystemWrapper(make_host_system()), calls_(calls) {}
  HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) override {
    // A read for names or for statuses alone is counted apart from any other read, which goes
    // under read_directory. The tests use this to tell a full read from one that completes names
    // already held.
    ++calls_[part == ReadPart::names ? "read_names" : part == ReadPart::statuses ? "read_statuses" : "read_directory"];
    return HostSystemWrapper::read_directory(path, part, listing);
  }
  std::optional<HostStatus> status(const std::string& path) override {
    ++calls_["status"];
    return HostSystemWrapper::status(path);
  }
  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    ++calls_["entry_status"];
    return HostSystemWrapper::entry_status(directory, name);
  }

 private:
  std::map<std::string, int>& calls_;
};

TEST_F(HostTree, OneNameIsFoundWithoutReadingEveryStatus) {
  for (int i = 0; i < 40; ++i) file("page " + std::to_string(i) + ".htm");
  file("About Us.htm", "about");
  std::map<std::string, int> calls;
  auto p = make_host_platform(std::make_unique<CountingSystem>(calls));
  struct Case {
    std::string path;
    std::optional<std::uint16_t> attributes;
    // Compared as a whole map, so a kind of call that is not listed must not have been made even
    // once.
    std::map<std::string, int> calls;
  } cases[] = {
      // The exact name first; then the names alone, and the status of the one found.
      {"About Us.htm", 0x20, {{"entry_status", 1}}},
      {"ABOUTU~1.HTM", 0x20, {{"entry_status", 2}, {"read_names", 1}}},
      {"about us.HTM", 0x20, {{"entry_status", 2}, {"read_names", 1}}},
      {"DRAVIX.CFG", std::nullopt, {{"entry_status", 1}, {"read_names", 1}}},
  };
  for (const auto& c : cases) {
    calls.clear();
    EXPECT_EQ(p->get_attributes(c.path), c.attributes) << c.path;
    EXPECT_EQ(calls, c.calls) << c.path;
  }
  // The walk's read after that look-up takes the names it read.
  calls.clear();
  // 40 pages, "About Us.htm", "." and ".." make 43.
  EXPECT_EQ(search(*p).size(), 43u);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"read_statuses", 1}}));
  calls.clear();
  // The first walk used up the held names, so the second has to read names and statuses together.
  EXPECT_EQ(search(*p).size(), 43u);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"read_directory", 1}}));

  // Names kept from before a file was written there are not used.
  EXPECT_EQ(p->get_attributes("DRAVIX.CFG"), std::nullopt);
  // The failed look-up just above left names held again. Writing a file must discard them, or the
  // walk below would miss NEW.TXT and list 43 entries instead of 44.
  auto created = p->open_text("NEW.TXT", OpenMode::write);
  ASSERT_TRUE(created && created->close());
  calls.clear();
  const auto listed = search(*p);
  EXPECT_EQ(listed.size(), 44u);
  EXPECT_EQ(calls, (std::map<std::string, int>{{"read_directory", 1}}));
}

// The walk's read of a directory whose names a look-up read lists every
// entry as a read of its own does: names, 8.3 names, attributes, times,
// sizes, "." and ".." first, links and the entries gone.
TEST_F(HostTree, AReadFromNamesHeldListsWhatAReadOfItsOwnLists) {
  // Each page gets its own size and time, i bytes and i * 7 seconds on, so a status attached to
  // the wrong name shows up in the comparison.
  for (int i = 0; i < 30; ++i) file("page " + std::to_string(i) + ".htm", std::string(i, 'x'), 1000000000 + i * 7);
  file("Long File Name.html", "long", 900000000);
  file("\x82\x61" "b.txt");  // Ｂb.txt
  file("readonly.txt");
  ASSERT_EQ(::chmod(host("readonly.txt").c_str(), 0444), 0);
  directory("docs");
  link(".", "loop");
  link("missing", "dangling");
  struct Seen {
    std::string name, long_name;
    int attribute, time, date;
    std::int64_t mtime = -1, size = -1;  // none for "." and ".."
    bool operator==(const Seen&) const = default;
  };
  // Steps the driver and the search together and joins the n-th entry of each. This works because
  // both list in the same order and the mask 0x37 hides nothing the driver returns.
  const auto seen = [](Platform& p) {
    std::vector<Seen> out;
    DriverCalls driver{p};
    const auto seg = driver.open("");
    if (!seg) return out;
    SearchState state;
    FoundEntry found;
    for (bool ok = p.find_first("*.*", 0x37, state, found); ok; ok = p.find_next(state, found)) {
      const auto record = driver.next(*seg);
      // A "?" as the long name shows that the driver's listing ended before the search did.
      Seen& entry = out.emplace_back(Seen{found.name.str(), record ? record->long_name : "?", found.attribute,
                                          found.time, found.date});
      if (entry.name == "." || entry.name == "..") continue;
      // When no status is available the -1 values stay, so that outcome is compared too.
      if (const auto status = p.file_status(entry.name)) {
        entry.mtime = status->mtime;
        entry.size = static_cast<std::int64_t>(status->size);
      }
    }
    driver.close(*seg);
    return out;
  };
  std::map<std::string, int> calls;
  auto held = make_host_platform(std::make_unique<CountingSystem>(calls));
  ASSERT_TRUE(held->change_directory(dos()));
  // A look-up that fails reads the names and leaves them held for the walk that follows.
  EXPECT_EQ(held->get_attributes("DRAVIX.CFG"), std::nullopt);
  calls.clear();
  const auto from_names = seen(*held);
  // Proves that the walk did use the held names; without this the comparison could be between two
  // ordinary reads.
  EXPECT_EQ(calls["read_statuses"], 1);
  auto own = make_host_platform();
  ASSERT_TRUE(own->change_directory(dos()));
  const auto read_anew = seen(*own);
  // 30 pages, three other files, one directory and two links make 36, and "." and ".." bring it to
  // 38.
  ASSERT_EQ(from_names.size(), 38u);
  EXPECT_EQ(from_names[0].name, ".");
  EXPECT_EQ(from_names[1].name, "..");
  // Bounded by the shorter list so that a difference in length is reported below instead of
  // reading past an end.
  for (std::size_t i = 0; i < std::min(from_names.size(), read_anew.size()); ++i) {
    EXPECT_TRUE(from_names[i] == read_anew[i]) << from_names[i].name << " / " << read_anew[i].name;
  }
  EXPECT_EQ(from_names.size(), read_anew.size());
}

}  // namespace
}  // namespace dravix

namespace dravix {
namespace {

TEST_F(HostTree, RenameReplacesAFileAndRemoveTakesFilesOnly) {
  file("site record.txt", "old\n");
  file("new.tmp", "new\n");
  directory("docs");
  file("docs/a.txt", "a");
  auto p = make_host_platform();
  ASSERT_TRUE(p->change_directory(dos()));
  // Listed before, so the listings must see the change.
  ASSERT_TRUE(p->get_attributes("SITERE~1.TXT"));
  // The refusals come first and must leave new.tmp in place for the rename that succeeds: a
  // directory as target, a target in another directory, a directory as source, and a missing
  // source.
  EXPECT_FALSE(p->rename_file("new.tmp", "docs"));
  EXPECT_FALSE(p->rename_file("new.tmp", "docs\\new.tmp"));
  EXPECT_FALSE(p->rename_file("docs", "other"));
  EXPECT_FALSE(p->rename_file("missing", "other"));
  EXPECT_TRUE(p->rename_file("NEW.TMP", "site record.txt"));
  EXPECT_EQ(read_host(host("site record.txt")), "new\n");
  EXPECT_FALSE(std::filesystem::exists(host("new.tmp")));
  EXPECT_FALSE(p->get_attributes("NEW.TMP"));
  EXPECT_FALSE(p->remove_file("docs"));
  EXPECT_TRUE(std::filesystem::exists(host("docs")));
  EXPECT_TRUE(p->remove_file("DOCS\\A.TXT"));
  EXPECT_FALSE(std::filesystem::exists(host("docs/a.txt")));
  EXPECT_FALSE(p->remove_file("DOCS\\A.TXT"));
}

TEST_F(HostTree, AFilesBytesAreReadWholeAndOnlyAPlainFilesAre) {
  std::string big;
  // Joins growing multiples of 7919, "0 7919 15838 " and so on, so that no stretch repeats and a
  // lost, doubled or swapped part changes the result.
  for (std::size_t i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + ' ';
  file("big.bin", big);
  file("empty.txt", "");
  directory("docs");
  file("docs/a.txt", "a");
  link(host("big.bin"), "link.bin");
  ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0600), 0);
  auto p = make_host_platform();
  p->start_run({LineEnd::host, shown_dot_names(kDefaultDotNames)});
  ASSERT_TRUE(p->change_directory(dos()));
  struct Case {
    std::string path;
    std::optional<std::string> bytes;  // nothing: refused
  } cases[] = {
      {"BIG.BIN", big},       // in parts: larger than one read
      {"LINK.BIN", big},      // a link is followed, as an upload follows it
      {"EMPTY.TXT", ""},
      {"DOCS\\A.TXT", "a"},
      {"DOCS", std::nullopt},  // a directory
      {"PIPE", std::nullopt},  // never waits for a writer
      {"NONE.TXT", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string read;
    std::size_t parts = 0;
    // The callback receives the file in successive parts, which are appended in order. The return
    // value tells whether the whole file was delivered.
    const bool whole = p->read_file(c.path, [&](std::string_view part) {
      read += part;
      ++parts;
    });
    EXPECT_EQ(whole, c.bytes.has_value()) << c.path;
    if (c.bytes) {
      EXPECT_EQ(read, *c.bytes) << c.path;
    }
    if (c.path == "BIG.BIN") {
      EXPECT_GT(parts, 1u);
    }
  }
}

TEST_F(HostTree, AnUploadRecordTakesTheOldOnesPlaceWhole) {
  file("site record.txt", "dravix upload record 2\nan old one\n");
  auto p = make_host_platform();
  // LineEnd::host makes text streams write a bare newline, which is why the expected record has no
  // carriage returns, unlike the files in the TextStreams test.
  p->start_run({LineEnd::host, shown_dot_names(kDefaultDotNames)});
  ASSERT_TRUE(p->change_directory(dos()));
  RecordTable table;
  table.add(RecordKind::file, "index.html", {5, 1000000000});
  static_cast<void>(table.finish());
  const RecordTarget target{"host", "/www", ""};
  std::string problem;
  ASSERT_TRUE(write_upload_record(*p, "site record.txt", target, entries_of(table), problem)) << problem;
  // The added entry becomes the F line with its size 5 and time 1000000000, and the last line
  // counts one entry. Nothing of the old record may remain.
  EXPECT_EQ(read_host(host("site record.txt")),
            "dravix upload record 2\nform host\nstart /www\ndirectory \nF 5 1000000000 - index.html\nend 1\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root_)) names.push_back(e.path().filename().string());
  // The record must be the sole entry left, so any helper file used while writing has to be gone
  // by now.
  EXPECT_EQ(names, std::vector<std::string>{"site record.txt"});
  // Reads the record back with the same target it was written for, so the writer and the reader
  // must agree on the format.
  const RecordRead read = read_upload_record(*p, "site record.txt", "site record.txt", target);
  EXPECT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
}

}  // namespace
}  // namespace dravix
