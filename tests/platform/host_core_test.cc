// The host platform's own logic over a scripted system: what a directory
// read gives becomes the DOS search, whatever system gave it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/host_snapshot.h"
#include "platform/host/host_system.h"
#include "dos/host_names.h"
#include "platform/host_platform.h"
#include "text/message.h"
#include "platform/string_device.h"
#include "support/dos_text.h"

namespace dravix {
namespace {

using testing::dos;

// One entry as a scripted directory lists it.
struct Listed {
  std::string host_name;
  // Empty when the file system gives no 8.3 name of its own; the snapshot then makes one from the
  // host name.
  std::string short_name;
  HostStatus status;
  // False lists the name without a status, as for an entry that is gone by the time it is asked
  // about.
  bool has_status = true;
};

// What one directory read hands over, with the entries in the order the system lists them.
// in_name_order asks for them to be shown by the byte order of their host names instead.
struct Listing {
  std::vector<Listed> entries;
  bool in_name_order = false;
};

// Turns a scripted listing into the buffer a real system would fill. A missing status is passed as
// a null pointer, which is how add() learns that the entry has none.
ListingBuffer buffer(const Listing& listing) {
  ListingBuffer out;
  out.in_name_order = listing.in_name_order;
  for (const auto& e : listing.entries) out.add(e.host_name, e.short_name, e.has_status ? &e.status : nullptr);
  return out;
}

// Directories by host path, each read as scripted; one level below "/" only.
class ScriptedSystem : public HostSystem {
 public:
  // Tests fill this by position, as in {entries, in_name_order, result}, so the order of the
  // fields matters. A test that gives the entries alone gets a complete read in the system's own
  // order.
  struct Directory {
    std::vector<Listed> entries;
    bool in_name_order = false;
    HostRead result = HostRead::complete;
  };
  // The key must be the very path the platform asks for, here "/web". A path that is not in the
  // map reads as failed and has no status.
  std::map<std::string, Directory> directories;
  std::set<std::string> outside_code_page;  // host names with no Shift_JIS form
  std::string cwd = "/web";
  // Collects what the platform writes to standard error. Other streams go to discarded_, so a test
  // sees warnings without normal output mixed in.
  std::string err;
  int reads = 0;

  // Every part read whole.
  HostRead read_directory(const std::string& path, ReadPart, ListingBuffer& listing) override {
    // Counted before the look-up, so a read that fails counts too. Tests use the number to tell a
    // fresh read from an answer out of a snapshot.
    ++reads;
    const auto it = directories.find(path);
    if (it == directories.end()) return HostRead::failed;
    // Filled whatever the scripted result is. A test can so hand over entries together with
    // HostRead::failed and check that they are not shown.
    listing = buffer({it->second.entries, it->second.in_name_order});
    return it->second.result;
  }
  std::optional<HostStatus> status(const std::string& path) override {
    if (!directories.count(path)) return std::nullopt;
    return HostStatus{attr::kDirectory, 0};
  }
  std::optional<HostStatus> entry_status(const std::string&, std::string_view) override { return std::nullopt; }
  // An empty path or "." is the current directory itself and needs no read. Anything else goes to
  // the shared directories with the exact host name tried first, so a look-up by name runs through
  // the same snapshots as a search.
  std::optional<HostTarget> resolve(std::string_view path, bool, HostDirectories& dirs) override {
    if (!path.empty() && path != ".") return dirs.find_entry(cwd, path, NameOrder::host_first);
    HostTarget target;
    target.host = cwd;
    target.status.attribute = attr::kDirectory;
    return target;
  }
  std::string current_directory() override { return cwd; }
  // Enough for these tests, as the scripted directories lie directly below the root.
  std::string parent_of(const std::string&) override { return "/"; }
  std::string join(const std::string& directory, std::string_view name) override {
    // The root already ends in the separator, so it is dropped before one is added: "/" and "web"
    // give "/web", and "/web" and "a.htm" give "/web/a.htm".
    return (directory == "/" ? "" : directory) + "/" + std::string(name);
  }
  bool same_path(std::string_view a, std::string_view b) override { return a == b; }
  // Escaped, so that a control byte in a name reaches a warning as visible text such as \x01.
  std::string shown(const std::string& directory, std::string_view name) override {
    return host_names::escaped(join(directory, name));
  }
  // Names pass through unchanged, except those a test has put into outside_code_page. For these
  // the empty result says that the program cannot be shown the name.
  std::optional<std::string> to_program(std::string_view name) override {
    if (outside_code_page.count(std::string(name))) return std::nullopt;
    return std::string(name);
  }
  std::optional<std::string> to_host(std::string_view name) override { return std::string(name); }
  // As the POSIX system: ASCII names then skip to_program.
  bool ascii_as_is = false;
  [[nodiscard]] bool ascii_names_unchanged() const override { return ascii_as_is; }
  bool change_directory(const HostTarget&) override { return false; }
  bool select_drive(int) override { return false; }
  bool set_mtime(const std::string&, std::int32_t) override { return false; }
  std::unique_ptr<ByteDevice> open_file(const std::string&, OpenMode) override { return nullptr; }
  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override {
    // The device writes into a string that belongs to this system, so the system must outlive the
    // stream.
    return std::make_unique<StringDevice>(which == HostStream::error ? &err : &discarded_, std::nullopt);
  }
  std::int32_t current_time() override { return 0; }
  std::optional<std::string> environment(std::string_view) override { return std::nullopt; }
  std::string program_path(std::string_view argv0) override { return std::string(argv0); }

 private:
  std::string discarded_;
};

// Makes an entry with a status. Size and time stay at the defaults of HostStatus unless the test
// sets them afterwards.
Listed listed(std::string host_name, std::uint8_t attribute = attr::kArchive, std::string short_name = {}) {
  Listed entry;
  entry.host_name = std::move(host_name);
  entry.short_name = std::move(short_name);
  entry.status.attribute = attribute;
  return entry;
}

// The names the DOS search shows in the current directory.
std::vector<std::string> search(Platform& p, SearchState& state) {
  std::vector<std::string> names;
  FoundEntry found;
  // The state belongs to the caller, so the search stays open after its last entry has been
  // returned. LookUpsUseTheSnapshotOfAnOpenSearch depends on that.
  for (bool more = p.find_first("*.*", attr::kDirectory, state, found); more; more = p.find_next(state, found))
    names.push_back(found.name.str());
  return names;
}

// A platform over a fresh scripted system, which it owns; the test keeps
// the system's address to script and inspect it.
class HostCore : public ::testing::Test {
 protected:
  // The script runs before the system is handed over, so the platform never sees a half-scripted
  // one. system_ is a bare pointer and is valid only while the returned platform lives; a second
  // call makes it point to the newer system.
  std::unique_ptr<Platform> platform(const std::function<void(ScriptedSystem&)>& script) {
    auto system = std::make_unique<ScriptedSystem>();
    system_ = system.get();
    script(*system);
    return make_host_platform(std::move(system));
  }
  ScriptedSystem* system_ = nullptr;
};

TEST_F(HostCore, SearchOrderIsTheSystemsOrByteOrderOfHostNames) {
  const std::vector<Listed> entries = {listed("b.htm"), listed(".."), listed("Long Name.htm"),
                                           listed("."), listed("A.HTM"), listed("!.htm")};
  // Name order compares host names, not the DOS names shown. "b.htm" begins with byte 0x62, after
  // "A" (0x41) and "L" (0x4C), so B.HTM comes after LONGNA~1.HTM, although its DOS name would sort
  // before it.
  for (const bool in_name_order : {false, true}) {
    auto p = platform([&](ScriptedSystem& s) { s.directories["/web"] = {entries, in_name_order}; });
    SearchState state;
    // In byte order "!" comes before "."; "." and ".." still come first.
    EXPECT_EQ(search(*p, state), in_name_order
                                     ? std::vector<std::string>({".", "..", "!.HTM", "A.HTM", "LONGNA~1.HTM", "B.HTM"})
                                     : std::vector<std::string>({"B.HTM", "..", "LONGNA~1.HTM", ".", "A.HTM", "!.HTM"}));
  }
}

// Both names shorten to LONGFI. The file without a short name is listed first and would take ~1,
// but ~1 already belongs to the second file, so the first one gets ~2.
TEST_F(HostCore, AFileSystemsOwnShortNameIsKept) {
  auto p = platform([](ScriptedSystem& s) {
    s.directories["/web"] = {{listed("Long File Nice.htm"), listed("Long File Name.htm", attr::kArchive, "LONGFI~1.HTM")}};
  });
  SearchState state;
  EXPECT_EQ(search(*p, state), std::vector<std::string>({"LONGFI~2.HTM", "LONGFI~1.HTM"}));
}

// Three of the four entries are left out, each for its own reason: a control byte in the name, a
// name with no form in the code page, and a missing status. The first two are warned about, and
// the vanished one gets no line on standard error.
TEST_F(HostCore, EntriesTheProgramCannotBeShownArePassedOverOnce) {
  Listed vanished = listed("gone.htm");
  vanished.has_status = false;
  auto p = platform([&](ScriptedSystem& s) {
    s.directories["/web"] = {{listed("a\x01.htm"), listed("nocp.htm"), vanished, listed("ok.htm")}};
    s.outside_code_page.insert("nocp.htm");
  });
  SearchState state;
  EXPECT_EQ(search(*p, state), std::vector<std::string>({"OK.HTM"}));
  // A look-up reads the directory again without a word.
  EXPECT_EQ(p->get_attributes("ok.htm"), attr::kArchive);
  // Flushed first, so that text still held by the stream reaches err before the comparison.
  p->standard_error().flush();
  EXPECT_EQ(system_->err, dos(warning_line("/web/a\\x01.htm is a name DOS cannot hold; passed over.") +
                             warning_line("/web/nocp.htm is a name code page 932 cannot hold; passed over.")));
}

TEST_F(HostCore, AReadThatFailsPartWayShowsWhatWasRead) {
  // Each case scripts the same single entry, so the result code alone decides whether it is shown.
  // A read that broke off keeps its entries, while one that failed outright yields none.
  struct Case {
    HostRead result;
    std::vector<std::string> shown;
  } cases[] = {
      {HostRead::complete, {"A.HTM"}},
      {HostRead::failed_part_way, {"A.HTM"}},
      {HostRead::failed, {}},
  };
  for (const auto& c : cases) {
    auto p = platform([&](ScriptedSystem& s) { s.directories["/web"] = {{listed("a.htm")}, false, c.result}; });
    SearchState state;
    EXPECT_EQ(search(*p, state), c.shown) << static_cast<int>(c.result);
  }
}

// What a listing missed is kept until the program asks, once; a read made to
// look a name up is no listing and leaves nothing to ask about.
TEST_F(HostCore, ListingTroubleIsToldOnce) {
  Listed vanished = listed("gone.htm");
  vanished.has_status = false;
  struct Case {
    HostRead result;
    std::vector<Listed> entries;
    // The kinds of trouble are kept apart. In the last case the backslash makes a name DOS cannot
    // hold, which sets passed_over, while an entry without a status is reported by its host name
    // in vanished.
    bool unreadable, cut_short, passed_over;
    std::vector<std::string> vanished;
  } cases[] = {
      {HostRead::complete, {listed("a.htm")}, false, false, false, {}},
      {HostRead::failed, {}, true, false, false, {}},
      {HostRead::failed_part_way, {listed("a.htm")}, false, true, false, {}},
      {HostRead::complete, {listed("a.htm"), vanished}, false, false, false, {"gone.htm"}},
      {HostRead::complete, {listed("a\\b.htm")}, false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    auto p = platform([&](ScriptedSystem& s) { s.directories["/web"] = {c.entries, false, c.result}; });
    // This look-up finds nothing, but it does read the directory. The next check shows that such a
    // read has left no trouble behind, even where the scripted result is a failure.
    EXPECT_EQ(p->get_attributes("x.htm"), std::nullopt);
    EXPECT_FALSE(p->listing_trouble().missed_entries());
    SearchState state;
    // The names are not needed here; the search is run for the listing it makes.
    search(*p, state);
    const ListingTrouble trouble = p->listing_trouble();
    EXPECT_EQ(trouble.unreadable, c.unreadable);
    EXPECT_EQ(trouble.cut_short, c.cut_short);
    EXPECT_EQ(trouble.passed_over, c.passed_over);
    EXPECT_EQ(trouble.vanished, c.vanished);
    // Asking has cleared the record, so the second answer must be empty for all the cases.
    const ListingTrouble again = p->listing_trouble();
    EXPECT_FALSE(again.missed_entries() || again.passed_over);
  }
}

// A search reads its directory afresh; look-ups use the snapshot of a search
// still open.
TEST_F(HostCore, LookUpsUseTheSnapshotOfAnOpenSearch) {
  auto p = platform([](ScriptedSystem& s) { s.directories["/web"] = {{listed("a.htm"), listed("Long Name.htm")}}; });
  {
    // The inner block ends the search: when this state goes, the snapshot it kept in use goes with
    // it, and the next look-up has to read again.
    SearchState open;
    EXPECT_EQ(search(*p, open).size(), 2u);
    EXPECT_EQ(p->get_attributes("LONGNA~1.HTM"), attr::kArchive);
    EXPECT_EQ(p->file_mtime("long name.htm"), 0);
    // One read served the search and both look-ups, the one by 8.3 name and the one by long name
    // in another case.
    EXPECT_EQ(system_->reads, 1);
  }
  EXPECT_EQ(p->get_attributes("LONGNA~1.HTM"), attr::kArchive);
  EXPECT_EQ(system_->reads, 2);
}

TEST(HostSnapshot, NameOrdersDecideWhichEntryAComponentMeans) {
  ScriptedSystem system;
  Listing listing;
  listing.entries = {listed(".", attr::kDirectory), listed("..", attr::kDirectory), listed("page.htm"),
                     listed("PAGE.HTM"), listed("Foo Bar"), listed("foo bar")};
  const Snapshot snapshot("/web", buffer(listing), system, {});
  struct Case {
    std::string component;
    // "page.htm" is listed first and gets the 8.3 name PAGE.HTM, so the host file PAGE.HTM becomes
    // PAGE~1.HTM. Hence "PAGE.HTM" means that file when host names go first and page.htm when
    // short names do. "foo bar" is no 8.3 name: two orders then take the exact host name, while
    // short_then_any_case takes the first match in listing order, "Foo Bar".
    std::string host_first, short_first, short_then_any_case;  // empty: nothing
  } cases[] = {
      {"PAGE.HTM", "PAGE.HTM", "page.htm", "page.htm"},
      {"page~1.htm", "PAGE.HTM", "PAGE.HTM", "PAGE.HTM"},
      {"foo bar", "foo bar", "foo bar", "Foo Bar"},
      {"FOO BAR", "Foo Bar", "Foo Bar", "Foo Bar"},
      {"FOOBAR~2", "foo bar", "foo bar", "foo bar"},
      {"..", "", "", ""},
      {"nothing", "", "", ""},
  };
  for (const auto& c : cases) {
    const auto host = [&](NameOrder order) {
      // find() gives null when nothing matches, and also for "..", although the listing holds it.
      // Both become the empty string used in the table.
      const Snapshot::Entry* e = snapshot.find(c.component, order);
      return e ? std::string(snapshot.host_name(*e)) : std::string();
    };
    EXPECT_EQ(host(NameOrder::host_first), c.host_first) << c.component;
    EXPECT_EQ(host(NameOrder::short_first), c.short_first) << c.component;
    EXPECT_EQ(host(NameOrder::short_then_any_case), c.short_then_any_case) << c.component;
  }
}

TEST(HostSnapshot, AsciiNamesTakenAsTheyAreKeepWhatDosCannotHoldOut) {
  // Bytes DOS cannot hold at every place of a word read eight at a time,
  // beside names that only come near them: the same entries and the same
  // names passed over whether or not ASCII names skip their conversion.
  std::vector<std::string> names = {"plain.txt", "exactly8", "sixteen-bytes-xx", "tilde~and_{}!#.htm",
                                    std::string("nul\0inside", 11), "space at end "};
  // The places are the first and last byte of the first two eight-byte words, one inside each, the
  // start of the third word, and the last byte of a 21-byte name, which lies in an incomplete
  // word.
  for (std::size_t at : {0u, 3u, 7u, 8u, 12u, 15u, 16u, 20u}) {
    for (const char bad : {'\\', '\x7f', '\x1f', '\x01'}) {
      std::string name(21, 'a');
      name[at] = bad;
      names.push_back(name);
    }
    std::string near(21, 'b');
    near[at] = at % 2 ? ' ' : '\x7e';  // ' ' and '~' sit just above and below
    names.push_back(near);
    std::string japanese(21, 'c');
    japanese[at] = '\x82';  // not ASCII: converted, and held
    // The second byte goes in right after the lead byte, which makes one whole two-byte character.
    // At place 20 it is appended to the end of the name.
    japanese.insert(at + 1, 1, '\xa0');
    names.push_back(japanese);
  }
  // Takes the same names through a fresh system and returns two texts, the names kept and the
  // names passed over with their reasons. Comparing the texts compares the order as well.
  const auto shown = [&](bool ascii_as_is) {
    ScriptedSystem system;
    system.ascii_as_is = ascii_as_is;
    Listing listing;
    for (const auto& n : names) listing.entries.push_back(listed(n));
    std::string passed;
    const Snapshot snapshot("/web", buffer(listing), system,
                            [&](const std::string& host_name, std::string_view why) {
                              passed += host_names::escaped(host_name) + " " + std::string(why) + "\n";
                            });
    std::string kept;
    for (const auto& e : snapshot.entries()) kept += std::string(snapshot.name(e)) + "\n";
    return std::pair(kept, passed);
  };
  const auto converted = shown(false);
  EXPECT_EQ(shown(true), converted);
  // 8 places x 4 bytes, and the NUL.
  std::size_t passed_over = 0;
  // Each name passed over wrote one line, so counting line ends counts names.
  for (const char c : converted.second) passed_over += c == '\n';
  EXPECT_EQ(passed_over, 33u);
}

TEST(HostSnapshot, LargeDirectoriesAnswerAlikeBeforeAndAfterTheirIndex) {
  // The first look-ups pass over the entries, later ones go through sorted
  // indices: each component means the same entry either way.
  ScriptedSystem system;
  Listing listing;
  listing.entries = {listed(".", attr::kDirectory), listed("..", attr::kDirectory)};
  // The fillers bring the directory to 69 entries. They come before the names under test, so a
  // walk over the entries has to go past them.
  for (int i = 0; i < 60; ++i) listing.entries.push_back(listed("filler " + std::to_string(i) + ".txt"));
  for (const char* name : {"page.htm", "PAGE.HTM", "Foo Bar", "foo bar", "zeta.txt", "ZETA~1.TXT", "Zeta.txt"})
    listing.entries.push_back(listed(name));
  const Snapshot snapshot("/web", buffer(listing), system, {});
  const std::vector<std::string> components = {"PAGE.HTM", "page~1.htm", "foo bar", "FOO BAR", "FOOBAR~2",
                                               "zeta.txt", "ZETA~1.TXT", "zeta~2.txt", "FILLER~9.TXT",
                                               "filler 59.txt", "..", "nothing"};
  std::vector<std::string> first;
  // Each round asks 12 components in 3 orders, 36 look-ups, so the four rounds make 144 on the one
  // snapshot. The answers of the first round are the measure for the others.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> seen;
    for (const auto& c : components)
      for (NameOrder order : {NameOrder::host_first, NameOrder::short_first, NameOrder::short_then_any_case}) {
        const Snapshot::Entry* e = snapshot.find(c, order);
        seen.push_back(e ? std::string(snapshot.host_name(*e)) : std::string());
      }
    if (round == 0) {
      first = seen;
      // The names a component means, as the first round found them.
      EXPECT_EQ(first[0], "PAGE.HTM");
      EXPECT_EQ(first[1], "page.htm");
      // Answers lie three to a component, in the sequence of the orders. Index 3 * 5 + 0 is
      // therefore "zeta.txt" with host_first, and 3 * 6 + 1 is "ZETA~1.TXT" with short_first.
      EXPECT_EQ(first[3 * 5 + 0], "zeta.txt");
      EXPECT_EQ(first[3 * 6 + 1], "ZETA~1.TXT");
    } else {
      EXPECT_EQ(seen, first) << "round " << round;
    }
  }
}

// A directory large enough that its snapshot lets its listing's room go
// before the 8.3 names are made, listed in name order or not, "." and ".."
// among the names: every entry as the 8.3 names made for its listing order
// give it, with its status; a small directory after it, with the same
// scratch, as with one of its own.
TEST(HostSnapshot, ALargeDirectoryKeepsEveryEntryWithItsNames) {
  ScriptedSystem system;
  constexpr std::uint32_t kEntries = 20000;
  for (const bool in_name_order : {true, false}) {
    Listing listing;
    listing.in_name_order = in_name_order;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      // The dot entries go in after 10000 others, so name order has to move them to the front, and
      // listing order has to leave them in the middle.
      if (i == kEntries / 2) {
        listing.entries.push_back(listed(".", attr::kDirectory));
        listing.entries.push_back(listed("..", attr::kDirectory));
      }
      // Out of name order; long names that share their first characters.
      const std::uint32_t n = (i * 7919) % kEntries;
      // 7919 shares no factor with 20000, so each number comes up exactly once: 0, 7919, 15838,
      // then 3757. Time and size are derived from it too, so a status attached to another entry's
      // name would show.
      Listed entry = listed("Page Number " + std::to_string(n) + ".html");
      entry.status.mtime = static_cast<std::int32_t>(n);
      entry.status.size = n * 3;
      listing.entries.push_back(entry);
    }
    std::vector<Listed> expected = listing.entries;
    if (in_name_order) {
      // Stable, so "." stays before ".." as listed. The sort that follows starts behind these two.
      std::stable_partition(expected.begin(), expected.end(),
                            [](const Listed& e) { return e.host_name == "." || e.host_name == ".."; });
      std::sort(expected.begin() + 2, expected.end(),
                [](const Listed& a, const Listed& b) { return a.host_name < b.host_name; });
    }
    // These views point into the strings of expected, which must not change from here on. The dot
    // entries are left out, as they keep their own names and take part in no numbering.
    std::vector<std::string_view> names;
    for (const auto& e : expected)
      if (e.host_name != "." && e.host_name != "..") names.push_back(e.host_name);
    std::vector<FixedText<12>> short_names(names.size());
    host_names::assign_short_names(names, short_names);

    // Declared before both snapshots that use it. The second use below checks that nothing left
    // over from 20002 entries gets into a directory of four.
    Snapshot::Scratch scratch;
    const Snapshot snapshot("/web", buffer(listing), system, {}, scratch);
    ASSERT_EQ(snapshot.entries().size(), expected.size()) << in_name_order;
    // Counts the entries that have a made 8.3 name. It runs behind i once the dot entries are
    // passed, because short_names has no place for them.
    std::size_t named = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& e = snapshot.entries()[i];
      const bool dot = expected[i].host_name == "." || expected[i].host_name == "..";
      ASSERT_EQ(snapshot.host_name(e), expected[i].host_name) << i;
      EXPECT_EQ(snapshot.name(e), expected[i].host_name) << i;
      EXPECT_EQ(snapshot.short_name(e).view(), dot ? expected[i].host_name : short_names[named++].view()) << i;
      EXPECT_EQ(e.attribute, expected[i].status.attribute) << i;
      EXPECT_EQ(e.mtime, expected[i].status.mtime) << i;
      EXPECT_EQ(e.size, expected[i].status.size) << i;
    }
    const auto& last = snapshot.entries().back();
    // Compares addresses, not names: the short name must lead back to this very entry, the last of
    // the whole directory.
    EXPECT_EQ(snapshot.find(snapshot.short_name(last).view(), NameOrder::short_first), &last);

    Listing small;
    small.in_name_order = in_name_order;
    small.entries = {listed("b.htm"), listed(".", attr::kDirectory), listed("Long Name.htm"), listed("a.htm")};
    const Snapshot after("/web", buffer(small), system, {}, scratch);
    // The same small listing without the shared scratch, as the measure for the one made with it.
    const Snapshot alone("/web", buffer(small), system, {});
    ASSERT_EQ(after.entries().size(), alone.entries().size());
    for (std::size_t i = 0; i < alone.entries().size(); ++i) {
      EXPECT_EQ(after.host_name(after.entries()[i]), alone.host_name(alone.entries()[i]));
      EXPECT_EQ(after.short_name(after.entries()[i]).view(), alone.short_name(alone.entries()[i]).view());
    }
  }
}

}  // namespace
}  // namespace dravix
