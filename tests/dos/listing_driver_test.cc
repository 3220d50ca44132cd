/*
 * Runs ListingDriver through interrupt_2f with a register block and simulated memory, then checks
 * the registers that come back and the bytes left in the record. Directories come from an
 * in-memory map behind the lister interface, so no disk is read. A listing starts with a path
 * stored in the transfer buffer; the open call answers with the record's segment in ax, and that
 * segment goes into cx for the later next-entry and close calls. The last test needs no driver: it
 * checks how the setting's text is parsed.
 */
#include "dos/listing_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dravix {
namespace {

// Owns its copy of the entries and its own position, so two listings open at once cannot move each
// other. The copy does not extend to the texts behind the name views.
class VectorCursor : public ListerCursor {
 public:
  explicit VectorCursor(std::vector<ListerEntry> entries) : entries_(std::move(entries)) {}
  bool next(ListerEntry& entry) override {
    // At the end the index stays where it is, so further calls keep returning false and leave the
    // caller's entry untouched.
    if (index_ == entries_.size()) return false;
    entry = entries_[index_++];
    return true;
  }

 private:
  std::vector<ListerEntry> entries_;
  std::size_t index_ = 0;
};

class FakeLister : public DirectoryLister {
 public:
  std::unique_ptr<ListerCursor> open_listing(std::string_view path) override {
    // Logged before the lookup, so paths with no directory behind them are recorded too.
    opened.emplace_back(path);
    const auto it = directories.find(std::string(path));
    // An unknown path gives an empty cursor, not null. Opening it therefore succeeds, and the
    // first next-entry call is the one that fails.
    return std::make_unique<VectorCursor>(it == directories.end() ? std::vector<ListerEntry>() : it->second);
  }
  std::map<std::string, std::vector<ListerEntry>> directories;
  std::vector<std::string> opened;
};

// The names are views: every test gives texts that outlive its listings.
ListerEntry entry(std::string_view short_name, std::string_view long_name, std::uint16_t attribute,
                  bool skip = false) {
  ListerEntry e;
  e.short_name = short_name;
  // Derived from the text, so an entry with no long name is made by passing an empty one.
  e.has_long_name = !long_name.empty();
  e.long_name = long_name;
  e.attribute = attribute;
  // The four bytes of time and date all differ, so swapped bytes or swapped fields would show in
  // the record.
  e.time = 0x1234;
  e.date = 0x5678;
  e.skip = skip;
  return e;
}

// Starts from fresh registers on each call, so nothing carries over except what the driver and
// memory hold. ds:si points at the start of the transfer buffer, where open puts the path. The
// bool from interrupt_2f is dropped here; tests that need it call the driver directly.
Registers call(ListingDriver& driver, RealMemory& memory, std::uint16_t function, std::uint16_t cx = 0) {
  Registers regs;
  regs.ax = kLfnMultiplexId;
  regs.bx = function;
  regs.cx = cx;
  regs.ds = RealMemory::kTransferSegment;
  regs.si = 0;
  driver.interrupt_2f(regs, memory);
  return regs;
}

// The path has to be in memory before the call, because the registers carry only its address. Each
// open overwrites the path of the one before. In the result ax is the record's segment, meaningful
// only when carry is clear.
Registers open(ListingDriver& driver, RealMemory& memory, std::string_view path) {
  memory.store_string(RealMemory::kTransferSegment, 0, path);
  return call(driver, memory, lfn_function::kOpenListing);
}

// Flags are compared as well, so a driver that declines a call but touches carry is caught.
bool same(const Registers& a, const Registers& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si && a.di == b.di &&
         a.flags == b.flags && a.ds == b.ds && a.es == b.es;
}

struct DriverTest : ::testing::Test {
  FakeLister lister;
  RealMemory memory;
};

TEST_F(DriverTest, PresenceAndVersion) {
  ListingDriver driver(lister, VfatbiosSetting{true, 0, 10, true});
  // The major number comes back in al and the minor in ah: 0.10 gives al 0 and ah 10, so ax is
  // 0x0A00.
  const Registers regs = call(driver, memory, 0);
  EXPECT_EQ(regs.bx, 0x1955);
  EXPECT_EQ(regs.al(), 0);
  EXPECT_EQ(regs.ah(), 10);

  ListingDriver other(lister, VfatbiosSetting{true, 1, 255, true});
  const Registers r2 = call(other, memory, 0);
  EXPECT_EQ(r2.al(), 1);
  EXPECT_EQ(r2.ah(), 255);
}

TEST_F(DriverTest, NotResidentOrNotItsCallLeavesRegistersAlone) {
  ListingDriver off(lister, VfatbiosSetting{false, 0, 10, true});
  // Function 0 is answered by a resident driver, as the test above shows; one that is not resident
  // must let even that pass.
  for (std::uint16_t function : {0, 14, 15, 16}) {
    Registers regs;
    regs.ax = kLfnMultiplexId;
    regs.bx = function;
    regs.cx = 0x1000;
    const Registers before = regs;
    EXPECT_FALSE(off.interrupt_2f(regs, memory));
    EXPECT_TRUE(same(regs, before));
  }
  ListingDriver on(lister, VfatbiosSetting{});
  // 1, 13 and 17 border on the numbers tried above, so a range check off by one would show here.
  for (std::uint16_t function : {1, 13, 17, 0x71}) {
    Registers regs;
    regs.ax = kLfnMultiplexId;
    regs.bx = function;
    const Registers before = regs;
    EXPECT_FALSE(on.interrupt_2f(regs, memory));
    EXPECT_TRUE(same(regs, before));
  }
  // The driver must also decline on ax alone, when the multiplex number is another's.
  Registers regs;
  regs.ax = 0x1600;
  const Registers before = regs;
  EXPECT_FALSE(on.interrupt_2f(regs, memory));
  EXPECT_TRUE(same(regs, before));
}

TEST_F(DriverTest, RecordBytesAtTheirOffsets) {
  lister.directories["DOCS"] = {entry("LONGFI~1.HTM", "Long File Name.html", 0x21),
                                entry("INDEX.HTM", "", 0x20, true)};
  ListingDriver driver(lister, VfatbiosSetting{});
  // Garbage where the record goes shows that the driver clears its bytes.
  memory.fill(ListingDriver::kFirstSegment, 0, ListingDriver::kRecordBytes, 0xEE);
  const Registers opened = open(driver, memory, "DOCS");
  ASSERT_FALSE(opened.carry());
  ASSERT_EQ(lister.opened, std::vector<std::string>{"DOCS"});
  const std::uint16_t seg = opened.ax;
  EXPECT_GE(seg, RealMemory::kTransferSegment + RealMemory::kTransferSize);

  Registers r = call(driver, memory, lfn_function::kNextEntry, seg);
  ASSERT_FALSE(r.carry());
  // Starts as zeros and gets only the fields the entry has, so the comparison below also proves
  // that the gaps between fields are cleared.
  std::vector<std::uint8_t> expected(ListingDriver::kRecordBytes, 0);
  // Words are stored low byte first: 0x1234 at offset 4 puts 0x34 at 4 and 0x12 at 5.
  const auto put_word = [&](std::size_t at, std::uint16_t v) {
    expected[at] = static_cast<std::uint8_t>(v & 0xFF);
    expected[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto put_text = [&](std::size_t at, std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) expected[at + i] = static_cast<std::uint8_t>(t[i]);
  };
  put_word(0, 0x21);
  put_word(4, 0x1234);
  put_word(6, 0x5678);
  put_text(24, "LONGFI~1.HTM");
  put_word(50, 1);
  put_text(726, "Long File Name.html");
  for (std::uint32_t i = 0; i < ListingDriver::kRecordBytes; ++i)
    ASSERT_EQ(memory.byte(seg, i), expected[i]) << "offset " << i;

  // The same segment is passed again: the second entry replaces the first in place.
  r = call(driver, memory, lfn_function::kNextEntry, seg);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(memory.word(seg, 0), 0x20);
  EXPECT_NE(memory.word(seg, 2), 0);  // skip word
  EXPECT_EQ(memory.load_string(seg, 24, 14), "INDEX.HTM");
  EXPECT_EQ(memory.word(seg, 50), 0);
  EXPECT_EQ(memory.byte(seg, 726), 0);  // the earlier long name is gone

  // Running out of entries sets carry but does not close the listing, so the close after it still
  // succeeds. Once closed, the segment is refused.
  EXPECT_TRUE(call(driver, memory, lfn_function::kNextEntry, seg).carry());
  EXPECT_FALSE(call(driver, memory, lfn_function::kCloseListing, seg).carry());
  EXPECT_EQ(driver.open_count(), 0u);
  EXPECT_TRUE(call(driver, memory, lfn_function::kNextEntry, seg).carry());
}

TEST_F(DriverTest, EachRecordHoldsOnlyItsOwnEntry) {
  // Names longer and shorter than the entry before, with and without a long
  // name: after each call the record is that entry's fields and zeros.
  static const std::string kLongest(300, 'n');
  struct Case {
    std::string_view short_name, long_name;
  } cases[] = {
      {"LONGFI~1.HTM", "A rather long file name.html"}, {"A.B", "Short.b"}, {"ABCDEFGH.IJK", ""},
      {"X", "Long Name Again.txt"}, {"LONGNA~1", kLongest}, {"B", ""}, {"LONGNA~2.TXT", "y"},
  };
  std::vector<ListerEntry> entries;
  for (const auto& c : cases) entries.push_back(entry(c.short_name, c.long_name, 0x20));
  lister.directories["D"] = entries;
  ListingDriver driver(lister, VfatbiosSetting{});
  const std::uint16_t seg = open(driver, memory, "D").ax;
  for (const auto& c : cases) {
    ASSERT_FALSE(call(driver, memory, lfn_function::kNextEntry, seg).carry());
    std::vector<std::uint8_t> expected(ListingDriver::kRecordBytes, 0);
    expected[0] = 0x20;
    expected[4] = 0x34;
    expected[5] = 0x12;
    expected[6] = 0x78;
    expected[7] = 0x56;
    std::copy(c.short_name.begin(), c.short_name.end(), expected.begin() + 24);
    if (!c.long_name.empty()) {
      expected[50] = 1;
      // Of the 300 letters in kLongest, 256 are kept, at offsets 726 to 981. The case after it has
      // no long name, so all of them must be zero again.
      const std::string_view kept = c.long_name.substr(0, 256);  // no more is stored
      std::copy(kept.begin(), kept.end(), expected.begin() + 726);
    }
    for (std::uint32_t i = 0; i < ListingDriver::kRecordBytes; ++i)
      ASSERT_EQ(memory.byte(seg, i), expected[i]) << c.short_name << " offset " << i;
  }
}

TEST_F(DriverTest, ListingsOpenAtOnceContinueIndependently) {
  lister.directories["A"] = {entry("A1", "", 0x20), entry("A2", "", 0x20)};
  lister.directories["B"] = {entry("B1", "", 0x20), entry("B2", "", 0x20)};
  ListingDriver driver(lister, VfatbiosSetting{});
  const std::uint16_t a = open(driver, memory, "A").ax;
  const std::uint16_t b = open(driver, memory, "B").ax;
  ASSERT_NE(a, b);
  // Records do not overlap.
  EXPECT_GE(std::max(a, b) - std::min(a, b), ListingDriver::kRecordBytes / 16);
  std::string seen;
  // b is advanced twice between the two calls for a. A position shared by both listings would not
  // give A2 at the end.
  for (std::uint16_t seg : {a, b, b, a}) {
    ASSERT_FALSE(call(driver, memory, lfn_function::kNextEntry, seg).carry());
    seen += memory.load_string(seg, 24, 14) + " ";
  }
  EXPECT_EQ(seen, "A1 B1 B2 A2 ");
  // Read again after all the calls, to show that the last write to one record left the other
  // alone.
  EXPECT_EQ(memory.load_string(a, 24, 14), "A2");
  EXPECT_EQ(memory.load_string(b, 24, 14), "B2");
}

TEST_F(DriverTest, RefusesOnlyWhenNoSlotIsFreeOrThePathDoesNotFit) {
  ListingDriver driver(lister, VfatbiosSetting{});
  std::vector<std::uint16_t> segments;
  // Takes every slot and closes none, so the open after the loop must be refused.
  for (std::size_t i = 0; i < ListingDriver::kSlots; ++i) {
    const Registers r = open(driver, memory, "MISSING");  // an empty listing, not a refusal
    ASSERT_FALSE(r.carry()) << i;
    segments.push_back(r.ax);
    // Every record stays below video memory and clear of the transfer buffer.
    EXPECT_LE(r.ax + ListingDriver::kSlotParagraphs, 0xA000);
  }
  EXPECT_TRUE(open(driver, memory, "").carry());
  EXPECT_TRUE(call(driver, memory, lfn_function::kNextEntry, segments[3]).carry());  // empty
  // Reaching the end did not free the slot; this close does. It is then the only free one, so the
  // next open must return the same segment.
  call(driver, memory, lfn_function::kCloseListing, segments[3]);
  const Registers again = open(driver, memory, "");
  EXPECT_FALSE(again.carry());
  EXPECT_EQ(again.ax, segments[3]);
  // Frees all the slots, the reopened one included, so that a refusal below can come only from the
  // path's length.
  for (auto seg : segments) call(driver, memory, lfn_function::kCloseListing, seg);

  EXPECT_FALSE(open(driver, memory, std::string(ListingDriver::kPathCapacity, 'A')).carry());
  EXPECT_TRUE(open(driver, memory, std::string(ListingDriver::kPathCapacity + 1, 'A')).carry());
}

TEST_F(DriverTest, UnknownRecordSegmentsAreRefused) {
  ListingDriver driver(lister, VfatbiosSetting{});
  const std::uint16_t seg = open(driver, memory, "").ax;
  // No segment, one paragraph into the open record, and one slot further on, where nothing is
  // open: only the exact segment from open is accepted. The casts are needed because the sums are
  // int and the list must have one type.
  for (std::uint16_t bad : {std::uint16_t(0), std::uint16_t(seg + 1), std::uint16_t(seg + ListingDriver::kSlotParagraphs)})
    EXPECT_TRUE(call(driver, memory, lfn_function::kNextEntry, bad).carry());
}

TEST(VfatbiosSetting, Values) {
  struct Case {
    // nullopt stands for a variable that is not set, which is valid and gives the defaults.
    std::optional<std::string_view> value;
    bool resident, valid;
    int major, minor;
  };
  const Case cases[] = {
      {std::nullopt, true, true, 0, 10}, {"off", false, true, 0, 10},  {"0.10", true, true, 0, 10},
      {"0.9", true, true, 0, 9},         {"1.0", true, true, 1, 0},    {"255.255", true, true, 255, 255},
      {"256.1", true, false, 0, 10},     {"0.", true, false, 0, 10},   {"abc", true, false, 0, 10},
      {"", true, false, 0, 10},          {"OFF", true, false, 0, 10},  {"0.1.2", true, false, 0, 10},
      {"-1.5", true, false, 0, 10},
  };
  // A value that cannot be parsed still yields a usable setting: resident, version 0.10, with
  // valid false. The minor part is a whole number, not a decimal fraction, so 0.9 gives 9 and 0.10
  // gives 10. Each part stops at 255, which fits the byte registers that report it, and "OFF" is
  // refused because case counts.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value.value_or("(unset)")));
    const auto s = parse_vfatbios_setting(c.value);
    EXPECT_EQ(s.resident, c.resident);
    EXPECT_EQ(s.valid, c.valid);
    EXPECT_EQ(s.major, c.major);
    EXPECT_EQ(s.minor, c.minor);
  }
}

}  // namespace
}  // namespace dravix
