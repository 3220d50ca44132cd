/*
 * Checks the calls that fetch long file names from a resident driver, using a simulated driver
 * that counts requests and keeps their registers. check_long_name_service comes first: it asks for
 * the version, sets long_names_active and reports a version it refuses. A listing is then opened,
 * each lfn_next_entry makes the driver fill a record in real-mode memory, lfn_read_record decodes
 * it, and lfn_close_listing gives the record back. Many tests check the number of calls as well as
 * the result, since bad input must be refused without asking the driver.
 */
#include "lfn/lfn.h"

#include <gtest/gtest.h>

#include "support/sjis_text.h"

#include <string>

#include "support/run_helpers.h"
#include "support/simulated_lfn_driver.h"

namespace dravix {
namespace {

using testing::dos;
using testing::install_lfn_driver;
using testing::run_with;
using testing::SimulatedLfnDriver;

// "この VFATBIOS のバージョンには対応していません."
const std::string kUnsupported =
    "\x82\xb1\x82\xcc"
    " VFATBIOS "
    "\x82\xcc\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xc9\x82\xcd"
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1"
    ".";

// The member order matters: members are constructed as declared, and both the driver and the
// context are built on disk. use_vfat is switched on because without it the driver is not asked at
// all. err() flushes first, so that text still in the stream's buffer is seen.
struct Fixture {
  SimulatedPlatform disk;
  SimulatedLfnDriver& driver = install_lfn_driver(disk);
  RunContext ctx{disk};
  Fixture() { ctx.settings.use_vfat = 1; }
  const std::string& err() {
    disk.standard_error().flush();
    return disk.stderr_bytes();
  }
};


TEST(LongNameService, VersionTable) {
  struct Case {
    std::uint8_t major, minor;
    bool accepted;
    const char* shown;  // the version as the message prints it
  };
  // Only major 0 with a minor of 10 or more is accepted. This is no plain "at least 0.10": 1.0 and
  // 1.10 are higher and still refused.
  const Case cases[] = {
      {0, 10, true, ""},   {0, 11, true, ""},      {0, 255, true, ""},    {0, 9, false, "0.9"},
      {0, 0, false, "0.0"}, {1, 0, false, "1.0"},  {1, 10, false, "1.10"}, {255, 255, false, "255.255"},
  };
  for (const auto& c : cases) {
    // A new fixture for each version, so call counts and error text start from nothing.
    Fixture f;
    f.driver.set_version(c.major, c.minor);
    check_long_name_service(f.ctx);
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    EXPECT_EQ(f.ctx.long_names_active, c.accepted ? 1 : 0);
    const std::string expected = c.accepted ? "" : "VFATBIOS " + std::string(c.shown) + ": " + kUnsupported;
    EXPECT_EQ(f.err(), expected);
    EXPECT_EQ(f.driver.calls(lfn_function::kInstallCheck), 1);
    EXPECT_EQ(f.driver.total_calls(), 1);
  }
}

// Decodes the message to UTF-8, so a wrong byte in kUnsupported, which the other tests compare
// against, would be noticed here.
TEST(LongNameService, MessageReadsAsJapanese) {
  Fixture f;
  f.driver.set_version(0, 9);
  check_long_name_service(f.ctx);
  EXPECT_EQ(testing::sjis_to_utf8(f.err()),
            "VFATBIOS 0.9: この VFATBIOS のバージョンには対応していません.");
}

// Two kinds of absence: a driver that is asked once and does not answer, and no driver installed.
// Neither is reported, unlike a refused version.
TEST(LongNameService, AbsentDriverIsSilent) {
  Fixture f;
  f.driver.set_absent(true);
  check_long_name_service(f.ctx);
  EXPECT_EQ(f.ctx.long_names_active, 0);
  EXPECT_EQ(f.err(), "");
  EXPECT_EQ(f.driver.calls(lfn_function::kInstallCheck), 1);

  SimulatedPlatform bare;  // nothing on the interrupt at all
  RunContext ctx(bare);
  ctx.settings.use_vfat = 1;
  check_long_name_service(ctx);
  EXPECT_EQ(ctx.long_names_active, 0);
  bare.standard_error().flush();
  EXPECT_EQ(bare.stderr_bytes(), "");
}

TEST(LongNameService, SwitchedOffAsksNothing) {
  // One version that would be accepted and one that would be refused: neither is asked for.
  for (const std::uint8_t minor : {10, 9}) {
    Fixture f;
    f.driver.set_version(0, minor);
    f.ctx.settings.use_vfat = 0;
    check_long_name_service(f.ctx);
    EXPECT_EQ(f.ctx.long_names_active, 0);
    EXPECT_EQ(f.driver.total_calls(), 0);
    EXPECT_EQ(f.err(), "");
  }
}

// A refused version does not fail the run: the status is 0 and the script is still written.
TEST(LongNameService, RefusedVersionInAWholeRun) {
  SimulatedPlatform disk;
  install_lfn_driver(disk).set_version(1, 0);
  EXPECT_EQ(run_with(disk, {}), 0);
  // No line end: the walk's progress line follows on the same line.
  EXPECT_EQ(disk.stderr_bytes(), "VFATBIOS 1.0: " + kUnsupported + dos("Searching directory []...\n"));
  EXPECT_EQ(disk.stdout_bytes(), dos("TYPE I\nQUIT\n"));
}

TEST(LongNameService, AcceptedVersionInAWholeRunSaysNothing) {
  SimulatedPlatform disk;
  auto& driver = install_lfn_driver(disk);
  EXPECT_EQ(run_with(disk, {}), 0);
  EXPECT_EQ(disk.stderr_bytes(), dos("Searching directory []...\n"));
  EXPECT_EQ(driver.calls(lfn_function::kInstallCheck), 1);
}

TEST(LongNameService, OpenPassesThePathThroughTheTransferBuffer) {
  Fixture f;
  f.disk.add_file("C:\\WEB\\DOCS\\A.HTM");
  const ListingRef ref = lfn_open_listing(f.ctx, "WEB\\DOCS");
  ASSERT_NE(ref, 0u);
  EXPECT_EQ(listing_offset(ref), 0);
  EXPECT_EQ(listing_segment(ref), SimulatedLfnDriver::kFirstRecordSegment);
  const Registers in = f.driver.last_request(lfn_function::kOpenListing);
  EXPECT_EQ(in.ax, kLfnMultiplexId);
  // DS:SI must point at the path, which has been copied to the start of the transfer buffer.
  EXPECT_EQ(in.ds, RealMemory::kTransferSegment);
  EXPECT_EQ(in.si, 0);
  EXPECT_EQ(f.driver.last_path(), "WEB\\DOCS");
}

TEST(LongNameService, PathThatDoesNotFitIsRefusedUnasked) {
  Fixture f;
  const std::size_t room = RealMemory::kTransferSize - 1;  // the NUL needs a byte
  EXPECT_NE(lfn_open_listing(f.ctx, std::string(room, 'A')), 0u);
  EXPECT_EQ(f.driver.calls(lfn_function::kOpenListing), 1);
  EXPECT_EQ(f.driver.last_path(), std::string(room, 'A'));

  EXPECT_EQ(lfn_open_listing(f.ctx, std::string(room + 1, 'B')), 0u);
  // The explicit length 5 keeps the NUL inside the string. A driver reading up to the NUL would
  // see only WEB and list a different directory.
  EXPECT_EQ(lfn_open_listing(f.ctx, std::string("WEB\0X", 5)), 0u);
  EXPECT_EQ(f.driver.calls(lfn_function::kOpenListing), 1);
}

TEST(LongNameService, RefusedAndUnansweredOpensAreNull) {
  Fixture f;
  f.disk.add_directory("C:\\WEB");
  f.driver.refuse_listing("C:\\WEB");
  EXPECT_EQ(lfn_open_listing(f.ctx, "\\web"), 0u);
  EXPECT_NE(lfn_open_listing(f.ctx, ""), 0u);

  f.driver.set_absent(true);
  EXPECT_EQ(lfn_open_listing(f.ctx, ""), 0u);
  // lfn_next_entry reports success as 0, the reverse of lfn_open_listing, where 0 means failure.
  EXPECT_NE(lfn_next_entry(f.ctx, make_listing_ref(SimulatedLfnDriver::kFirstRecordSegment, 0)), 0);
}

TEST(LongNameService, ReferencesOffTheSegmentStartAreRefusedUnasked) {
  Fixture f;
  const ListingRef ref = lfn_open_listing(f.ctx, "");
  ASSERT_NE(ref, 0u);
  // Only the segment is passed to the driver, in CX, so a reference with a nonzero offset would
  // lose that part on the way. The last value is the null reference a failed open returns.
  for (const ListingRef bad : {ref | 1u, ref | 0x10u, ListingRef{0}}) {
    EXPECT_NE(lfn_next_entry(f.ctx, bad), 0);
    lfn_close_listing(f.ctx, bad);
  }
  EXPECT_EQ(f.driver.calls(lfn_function::kNextEntry), 0);
  EXPECT_EQ(f.driver.calls(lfn_function::kCloseListing), 0);
  // The listing is still open, so none of the refused closes reached it.
  EXPECT_EQ(f.driver.open_listings(), 1u);
}

TEST(LongNameService, NextAndCloseNameTheRecordInCx) {
  Fixture f;
  f.disk.add_file("C:\\A.TXT");
  const ListingRef ref = lfn_open_listing(f.ctx, "");
  EXPECT_EQ(lfn_next_entry(f.ctx, ref), 0);
  EXPECT_EQ(f.driver.last_request(lfn_function::kNextEntry).cx, listing_segment(ref));
  EXPECT_EQ(lfn_read_record(f.ctx, ref).short_name_text, "A.TXT");
  // The directory holds one file, so the second request finds no more entries; the listing still
  // has to be closed.
  EXPECT_NE(lfn_next_entry(f.ctx, ref), 0);
  lfn_close_listing(f.ctx, ref);
  EXPECT_EQ(f.driver.last_request(lfn_function::kCloseListing).cx, listing_segment(ref));
  EXPECT_EQ(f.driver.open_listings(), 0u);
}

// A record laid out by hand, so the offsets are checked against the driver's
// layout and not against our own constants.
TEST(LongNameService, RecordFieldsAtTheirOffsets) {
  SimulatedPlatform disk;
  RunContext ctx(disk);
  RealMemory& m = disk.real_memory();
  const std::uint16_t seg = 0x7000;
  // Filled with the letter A, so a field read from the wrong place gives letters instead of a
  // plausible zero, and a text ends only where its own NUL was stored.
  m.fill(seg, 0, 0x500, 0x41);
  m.set_word(seg, 0, 0x0031);
  m.set_word(seg, 2, 0x0002);
  m.set_word(seg, 4, 0x1234);
  m.set_word(seg, 6, 0x5678);
  m.store_string(seg, 24, "LONGFI~1.HTM");
  // The set bit is in the high byte, so reading only the low byte would give 0.
  m.set_word(seg, 50, 0x0100);
  m.store_string(seg, 726, "Long File Name.html");

  const ListingRecord r = lfn_read_record(ctx, make_listing_ref(seg, 0));
  EXPECT_EQ(r.attribute_word, 0x0031);
  EXPECT_EQ(r.skip_word, 0x0002);
  EXPECT_EQ(r.time_word, 0x1234);
  EXPECT_EQ(r.date_word, 0x5678);
  EXPECT_EQ(r.short_name_text, "LONGFI~1.HTM");
  EXPECT_EQ(r.long_name_flag, 0x0100);
  EXPECT_EQ(r.long_name_text, "Long File Name.html");

  // Unterminated texts stop at the room of the field and at 256 bytes.
  m.fill(seg, 24, 26, 'S');
  // The short name has 26 bytes, from 24 up to the flag word at 50. Here 400 letters follow offset
  // 726, of which 256 are taken.
  m.fill(seg, 726, 400, 'L');
  const ListingRecord cut = lfn_read_record(ctx, make_listing_ref(seg, 0));
  EXPECT_EQ(cut.short_name_text, std::string(26, 'S'));
  EXPECT_EQ(cut.long_name_flag, 0x0100);
  EXPECT_EQ(cut.long_name_text, std::string(256, 'L'));
}

}  // namespace
}  // namespace dravix
