/*
 * Checks directory listing on a simulated disk through two sources, the plain DOS search and a
 * simulated long-name driver, and expects the same entries from both. A Fixture holds the disk,
 * the driver and the run context, and its flag picks the source. Many tests go through list or
 * read_all, which step a DirEntry with first_entry and next_entry and turn each result into text
 * before the following call overwrites it. A listing is opened before the current directory
 * changes, because a relative path is resolved from there, and closed after reading. The driver's
 * counters show what the text cannot, such as a listing left open.
 */
#include "upload/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/simulated_platform.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::install_lfn_driver;
using testing::SimulatedLfnDriver;

// Members are initialised in the order declared, so disk must stay first: driver and ctx are both
// built from it. The driver is installed even when long_names is false, which lets a test prove
// that the DOS source never called it.
struct Fixture {
  SimulatedPlatform disk;
  SimulatedLfnDriver& driver = install_lfn_driver(disk);
  RunContext ctx{disk};
  explicit Fixture(bool long_names) { ctx.long_names_active = long_names ? 1 : 0; }
};

// One entry as the walker sees it: 8.3 name, "/" for a directory, and the
// long name in brackets when there is one.
std::string shown(const DirEntry& e) {
  std::string out = e.short_name.str();
  if (e.is_directory) out += "/";
  if (e.has_long_name) out += "[" + e.long_name.str() + "]";
  return out;
}

std::vector<std::string> read_all(RunContext& ctx, DirEntry& entry) {
  std::vector<std::string> out;
  // One DirEntry is reused for the whole listing, so shown has to copy the names out before
  // next_entry replaces them. The first 0 ends the loop, also when first_entry itself finds
  // nothing.
  for (int ok = first_entry(ctx, "*.*", entry); ok; ok = next_entry(ctx, entry)) out.push_back(shown(entry));
  return out;
}

// Lists a directory the way the walker does: open, enter, read, close, leave.
std::vector<std::string> list(Fixture& f, const std::string& directory) {
  DirEntry entry;
  // EXPECT is used here because ASSERT returns without a value and would not compile in a function
  // that returns a vector.
  EXPECT_EQ(open_listing(f.ctx, entry, directory), 1);
  const std::string back = f.disk.current_directory();
  // The pattern "*.*" names no directory, so the DOS source searches whichever directory is
  // current. An empty path means staying where we are, hence ".".
  EXPECT_TRUE(f.disk.change_directory(directory.empty() ? "." : directory));
  auto out = read_all(f.ctx, entry);
  close_listing(f.ctx, entry);
  EXPECT_TRUE(f.disk.change_directory(back));
  return out;
}

using Names = std::vector<std::string>;

// A small site with what either source must leave out or pass on.
void build_site(SimulatedPlatform& d) {
  // The times differ from file to file, so comparing date and time between the two sources can
  // tell entries apart.
  d.add_file("C:\\INDEX.HTM", "", 1000000000);
  d.add_file("C:\\ABOUT-~1.HTM", "", 1000000100, "about-us.html");
  d.add_file("C:\\SECRET.TXT", "", 0, {}, attr::kHidden);
  // The system bit is what keeps this one out: README.TXT below is read-only as well and is still
  // listed.
  d.add_file("C:\\IO.SYS", "", 0, {}, attr::kSystem | attr::kReadOnly);
  d.add_file("C:\\README.TXT", "", 1000000200, {}, attr::kReadOnly | attr::kArchive);
  d.add_directory("C:\\DOCS", "Documents");
  d.add_file("C:\\DOCS\\GUIDE.HTM", "", 1000000300, "User Guide.htm");
  d.add_file("C:\\DOCS\\A.TXT", "", 1000000400);
}

TEST(Listing, DosSearchListsOrdinaryEntriesOnly) {
  Fixture f(false);
  build_site(f.disk);
  EXPECT_EQ(list(f, ""), (Names{"INDEX.HTM", "ABOUT-~1.HTM", "README.TXT", "DOCS/"}));
  EXPECT_EQ(list(f, "DOCS"), (Names{"./", "../", "GUIDE.HTM", "A.TXT"}));
  EXPECT_EQ(f.driver.total_calls(), 0);
}

TEST(Listing, LongNameSourceAddsTheLongNames) {
  Fixture f(true);
  build_site(f.disk);
  EXPECT_EQ(list(f, ""),
            (Names{"INDEX.HTM", "ABOUT-~1.HTM[about-us.html]", "README.TXT", "DOCS/[Documents]"}));
  EXPECT_EQ(list(f, "DOCS"), (Names{"./", "../", "GUIDE.HTM[User Guide.htm]", "A.TXT"}));
  EXPECT_EQ(f.driver.open_listings(), 0u);
}

TEST(Listing, BothSourcesGiveTheSameEntries) {
  // Holds only what both sources must agree on. The long name is left out because the DOS search
  // has none to give.
  struct Seen {
    std::string name;
    int dir;
    std::uint16_t date, time;
    bool operator==(const Seen&) const = default;
  };
  auto collect = [](bool long_names, const std::string& directory) {
    Fixture f(long_names);
    build_site(f.disk);
    DirEntry e;
    std::vector<Seen> out;
    EXPECT_EQ(open_listing(f.ctx, e, directory), 1);
    EXPECT_TRUE(f.disk.change_directory(directory.empty() ? "." : directory));
    for (int ok = first_entry(f.ctx, "*.*", e); ok; ok = next_entry(f.ctx, e))
      out.push_back({e.short_name.str(), e.is_directory, e.date, e.time});
    close_listing(f.ctx, e);
    return out;
  };
  for (const std::string directory : {"", "C:\\DOCS"}) {
    SCOPED_TRACE(directory);
    const auto dos = collect(false, directory);
    // Guards the comparison below, since two empty lists would also be equal. The root gives three
    // files and DOCS; DOCS gives "./", "../" and two files.
    EXPECT_EQ(dos.size(), 4u);
    EXPECT_TRUE(dos == collect(true, directory));
  }
}

TEST(Listing, EmptyRootGivesNothing) {
  for (const bool long_names : {false, true}) {
    Fixture f(long_names);
    // A root directory has no "./" and "../" entries, so an empty one yields no entry at all.
    EXPECT_EQ(list(f, ""), Names{});
  }
}

TEST(Listing, SkippedEntriesNeverReachTheCaller) {
  struct Case {
    const char* what;
    std::vector<const char*> skipped;
    Names expected;
  };
  // Skipping has to work in both calls. For "first and last", first_entry passes over A and
  // returns B, then next_entry passes over C, meets the end and returns 0.
  const Case cases[] = {
      {"first", {"C:\\A"}, {"B", "C"}},
      {"last", {"C:\\C"}, {"A", "B"}},
      {"first and last", {"C:\\A", "C:\\C"}, {"B"}},
      {"a run in the middle", {"C:\\B"}, {"A", "C"}},
      {"only", {"C:\\A", "C:\\B", "C:\\C"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(true);
    for (const char* name : {"C:\\A", "C:\\B", "C:\\C"}) f.disk.add_file(name);
    for (const char* path : c.skipped) f.driver.skip_entry(path);
    EXPECT_EQ(list(f, ""), c.expected);
    // Every entry was asked for once, plus the call that found the end.
    EXPECT_EQ(f.driver.calls(lfn_function::kNextEntry), 4);
  }
}

TEST(Listing, DirectoryOfHiddenEntriesOnlyIsEmptyBothWays) {
  for (const bool long_names : {false, true}) {
    Fixture f(long_names);
    f.disk.add_file("C:\\X.SYS", "", 0, {}, attr::kSystem);
    // Having a long name does not bring a hidden entry back into the listing.
    f.disk.add_file("C:\\Y.TMP", "", 0, "hidden one", attr::kHidden);
    EXPECT_EQ(list(f, ""), Names{});
  }
}

TEST(Listing, NamesAreCutTo256And13) {
  Fixture f(true);
  // The three long names sit around the limit: 260 characters are cut to 256, 256 stay whole and
  // 255 stay whole. The 20-letter short name further down keeps its first 13, A to M.
  const std::string name256(256, 'n');
  f.disk.add_file("C:\\LONG1", "", 0, name256 + "tail");
  f.disk.add_file("C:\\LONG2", "", 0, name256);
  f.disk.add_file("C:\\LONG3", "", 0, name256.substr(1));
  f.disk.add_file("C:\\ABCDEFGHIJKLMNOPQRST");  // more than any 8.3 name
  DirEntry e;
  ASSERT_EQ(open_listing(f.ctx, e, ""), 1);
  ASSERT_EQ(first_entry(f.ctx, "*.*", e), 1);
  EXPECT_EQ(e.long_name, name256);
  ASSERT_EQ(next_entry(f.ctx, e), 1);
  EXPECT_EQ(e.long_name, name256);
  ASSERT_EQ(next_entry(f.ctx, e), 1);
  EXPECT_EQ(e.long_name, name256.substr(1));
  ASSERT_EQ(next_entry(f.ctx, e), 1);
  EXPECT_EQ(e.short_name, "ABCDEFGHIJKLM");
  EXPECT_EQ(next_entry(f.ctx, e), 0);
  close_listing(f.ctx, e);
}

TEST(Listing, LongNameLeftStaleWhenAnEntryHasNone) {
  Fixture f(true);
  f.disk.add_file("C:\\ABOUT-~1.HTM", "", 0, "about-us.html");
  f.disk.add_file("C:\\INDEX.HTM");
  DirEntry e;
  ASSERT_EQ(open_listing(f.ctx, e, ""), 1);
  ASSERT_EQ(first_entry(f.ctx, "*.*", e), 1);
  EXPECT_EQ(e.has_long_name, 1);
  ASSERT_EQ(next_entry(f.ctx, e), 1);
  EXPECT_EQ(e.short_name, "INDEX.HTM");
  EXPECT_EQ(e.has_long_name, 0);
  // The text of the previous entry stays in long_name, so a caller must test has_long_name before
  // reading it, as shown does.
  EXPECT_EQ(e.long_name, "about-us.html");
  close_listing(f.ctx, e);
}

TEST(Listing, RefusedListing) {
  Fixture f(true);
  f.disk.add_file("C:\\WEB\\A.HTM");
  f.driver.refuse_listing("C:\\WEB");
  DirEntry e;
  EXPECT_EQ(open_listing(f.ctx, e, "WEB"), 0);
  // A zero record marks an entry that holds no listing. Reading it then gives 0 and closing it is
  // allowed, and neither one reaches the driver, as the two counts below confirm.
  EXPECT_EQ(e.listing_record, 0u);
  EXPECT_EQ(first_entry(f.ctx, "*.*", e), 0);
  close_listing(f.ctx, e);
  EXPECT_EQ(f.driver.calls(lfn_function::kNextEntry), 0);
  EXPECT_EQ(f.driver.calls(lfn_function::kCloseListing), 0);
  // Other directories are still served.
  EXPECT_EQ(list(f, ""), Names{"WEB/"});
}

TEST(Listing, TwoListingsContinueIndependently) {
  for (const bool long_names : {false, true}) {
    SCOPED_TRACE(long_names ? "long names" : "DOS search");
    Fixture f(long_names);
    for (const char* name : {"C:\\A.HTM", "C:\\SUB\\X.HTM", "C:\\SUB\\Y.HTM", "C:\\B.HTM"}) f.disk.add_file(name);
    // Each entry has to keep its own place: the child is opened, read to its end and closed while
    // the parent stands at SUB, and the parent must then go on to B.HTM.
    DirEntry parent, child;
    ASSERT_EQ(open_listing(f.ctx, parent, ""), 1);
    ASSERT_EQ(first_entry(f.ctx, "*.*", parent), 1);
    EXPECT_EQ(shown(parent), "A.HTM");
    ASSERT_EQ(next_entry(f.ctx, parent), 1);
    EXPECT_EQ(shown(parent), "SUB/");

    ASSERT_EQ(open_listing(f.ctx, child, "SUB"), 1);
    ASSERT_TRUE(f.disk.change_directory("SUB"));
    EXPECT_EQ(read_all(f.ctx, child), (Names{"./", "../", "X.HTM", "Y.HTM"}));
    close_listing(f.ctx, child);
    // The parent's search began in the root, so the walk returns there before continuing it.
    ASSERT_TRUE(f.disk.change_directory(".."));

    ASSERT_EQ(next_entry(f.ctx, parent), 1);
    EXPECT_EQ(shown(parent), "B.HTM");
    EXPECT_EQ(next_entry(f.ctx, parent), 0);
    close_listing(f.ctx, parent);
    EXPECT_EQ(f.driver.open_listings(), 0u);
  }
}

TEST(Listing, InterleavedLongNameListings) {
  Fixture f(true);
  for (const char* name : {"C:\\ONE\\A", "C:\\ONE\\B", "C:\\TWO\\C", "C:\\TWO\\D"}) f.disk.add_file(name);
  DirEntry one, two;
  ASSERT_EQ(open_listing(f.ctx, one, "\\ONE"), 1);
  ASSERT_EQ(open_listing(f.ctx, two, "\\TWO"), 1);
  EXPECT_NE(one.listing_record, two.listing_record);
  Names seen;
  int a = first_entry(f.ctx, "*.*", one), b = first_entry(f.ctx, "*.*", two);
  while (a || b) {
    // The entry is recorded before it is advanced, and the two listings take turns, so one shared
    // position in the driver would mix up or lose names.
    if (a) seen.push_back(shown(one)), a = next_entry(f.ctx, one);
    if (b) seen.push_back(shown(two)), b = next_entry(f.ctx, two);
  }
  EXPECT_EQ(seen, (Names{"./", "./", "../", "../", "A", "C", "B", "D"}));
  close_listing(f.ctx, one);
  close_listing(f.ctx, two);
}

TEST(Listing, EmptyPathListsTheCurrentDirectory) {
  Fixture f(true);
  f.disk.add_file("C:\\TOP.HTM");
  f.disk.add_file("C:\\WEB\\PAGE.HTM");
  f.disk.set_current("C:\\WEB");
  DirEntry e;
  ASSERT_EQ(open_listing(f.ctx, e, ""), 1);
  // The empty path goes to the driver unchanged, and the driver takes it as the current directory,
  // here WEB and not the root.
  EXPECT_EQ(f.driver.last_path(), "");
  EXPECT_EQ(read_all(f.ctx, e), (Names{"./", "../", "PAGE.HTM"}));
  close_listing(f.ctx, e);
}

TEST(Listing, LongNamesListTheOpenedDirectoryWhateverThePattern) {
  Fixture f(true);
  f.disk.add_file("C:\\WEB\\PAGE.HTM");
  f.disk.add_file("C:\\OTHER\\NOT.TXT");
  DirEntry e;
  ASSERT_EQ(open_listing(f.ctx, e, "C:\\WEB"), 1);
  // Neither the current directory nor the pattern below matches WEB. The long-name source follows
  // the record from open_listing and still returns WEB's entries.
  ASSERT_TRUE(f.disk.change_directory("C:\\OTHER"));
  Names seen;
  for (int ok = first_entry(f.ctx, "NOTHING.*", e); ok; ok = next_entry(f.ctx, e)) seen.push_back(shown(e));
  EXPECT_EQ(seen, (Names{"./", "../", "PAGE.HTM"}));
  close_listing(f.ctx, e);
}

TEST(Listing, CloseReleasesOnceOnly) {
  Fixture f(true);
  f.disk.add_file("C:\\A");
  DirEntry first, second;
  ASSERT_EQ(open_listing(f.ctx, first, ""), 1);
  close_listing(f.ctx, first);
  // The driver hands the freed record to the next listing; closing the first
  // entry again must not take it away.
  ASSERT_EQ(open_listing(f.ctx, second, ""), 1);
  close_listing(f.ctx, first);
  // Two closes of the same entry make one driver call, so the first close must leave the entry
  // marked as holding nothing.
  EXPECT_EQ(f.driver.calls(lfn_function::kCloseListing), 1);
  EXPECT_EQ(read_all(f.ctx, second), Names{"A"});
  close_listing(f.ctx, second);
  EXPECT_EQ(f.driver.open_listings(), 0u);
}

TEST(Listing, WithoutLongNamesOpenAndCloseDoNothing) {
  Fixture f(false);
  f.driver.refuse_listing("C:\\");
  DirEntry e;
  // The DOS source has nothing to open, so even a missing directory gives 1 here. Success from
  // open_listing therefore does not prove that the directory exists.
  EXPECT_EQ(open_listing(f.ctx, e, "NO\\SUCH\\DIR"), 1);
  close_listing(f.ctx, e);
  EXPECT_EQ(f.driver.total_calls(), 0);
}

}  // namespace
}  // namespace dravix
