// The upload record: its text, how it is read and refused, how it is written
// in place of the old one, and the plan a walk and a record give: which files
// are listed, what is removed from the server and in which order, and what
// the new record holds.

#include "upload/content_digest.h"
#include "upload/upload_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_text.h"
#include "support/simulated_platform.h"

namespace dravix {
namespace {

// The target every helper defaults to. record_text puts it in the header and read_text asks for it
// again, so a record is refused for its header only when a test names another target on one side.
const RecordTarget kTarget{"dos", "/www", ""};

// Builds a whole record in the first format, with CRLF line ends and a closing line that counts
// the entries: for two entries it ends in "end 2". An empty directory still leaves the blank after
// the word. The entries are not checked, so a test can pass lines that the reader is to refuse.
std::string record_text(const std::vector<std::string>& entries, const RecordTarget& target = kTarget) {
  std::string text = "dravix upload record 1\r\nform " + target.form + "\r\nstart " + target.start_dir +
                     "\r\ndirectory " + target.directory + "\r\n";
  for (const auto& e : entries) text += e + "\r\n";
  return text + "end " + std::to_string(entries.size()) + "\r\n";
}

// Turns entries back into the text the tests write them in, so that expected values are plain
// strings. It takes anything that hands entries to a callback: a table through entries_of, or a
// plan's new_record. Digests are left out, so a comparison made through it says nothing about
// them.
std::vector<std::string> lines_of(const RecordEntries& entries) {
  std::vector<std::string> out;
  entries([&](const RecordEntry& e) {
    if (e.kind == RecordKind::directory) {
      out.push_back("D " + std::string(e.path));
    } else {
      out.push_back("F " + std::to_string(e.stamp.size) + " " + std::to_string(e.stamp.mtime) + " " +
                    std::string(e.path));
    }
  });
  return out;
}

// --- Reading and refusing -------------------------------------------------------

RecordRead read_text(std::string_view text, const RecordTarget& target = kTarget) {
  // The disk lives only for this call, while the returned table is used after it, so what the
  // reader returns must not point into the disk.
  SimulatedPlatform disk;
  disk.add_file("C:\\SITE.REC", text);
  // The second argument is the path that is opened, the third the name that warnings show.
  return read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", target);
}

// Entries are given out of order on purpose. Path order is not plain byte order: '-' sorts before
// '/' as a byte, yet docs/a b  .txt comes before docs-old/x. That keeps all that lies below a
// directory in one unbroken run after it.
TEST(UploadRecordRead, AWholeRecordIsATableInPathOrder) {
  // 4294967296 is 2^32, so a size must not be cut to 32 bits, and 2147483647 is the largest time a
  // signed 32-bit field holds. The time of -5 shows that times before zero are read too.
  const RecordRead read = read_text(record_text({"F 10 100 index.html", "D docs", "F 3 -5 docs/a b  .txt",
                                                 "F 4294967296 2147483647 docs-old/x", "F 0 0 docs/ z"}));
  ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
  EXPECT_EQ(read.warning, "");
  EXPECT_EQ(read.table.files(), 4u);
  // What lies below a directory follows it, blanks in paths kept as they are.
  EXPECT_EQ(lines_of(entries_of(read.table)),
            (std::vector<std::string>{"D docs", "F 0 0 docs/ z", "F 3 -5 docs/a b  .txt",
                                      "F 4294967296 2147483647 docs-old/x", "F 10 100 index.html"}));
  // The range is half open: docs itself is entry 0, the two files below it are 1 and 2, and 3 is
  // already docs-old/x.
  EXPECT_EQ(read.table.below("docs"), (std::pair<std::size_t, std::size_t>{1, 3}));
  EXPECT_EQ(read.table.find("docs-old/x"), 3u);
  // A directory is in the table only when a D line names it. A file below docs-old does not bring
  // docs-old in.
  EXPECT_EQ(read.table.find("docs-old"), std::nullopt);
}

// In the second format a file line has a digest between the time and the path: 32 lower-case
// hexadecimal digits, or "-" when it is not known. One made line may stand before the entries.
TEST(UploadRecordRead, DigestsAndTheMadeLineOfTheSecondFormat) {
  const std::string head = "dravix upload record 2\r\nform dos\r\nstart /www\r\ndirectory \r\n";
  const std::string home = "a31aa7a9c2f303d1fee9e63fce526ec2";  // of "home"
  struct Case {
    std::string lines;                        // between the header and the closing line
    std::optional<std::string> path;          // the one entry; nothing: refused
    std::optional<ContentDigest> digest;
    // What table.made() is to give. It stays unset when the record has no made line, which is not
    // the same as a made line of 0.
    std::optional<std::int32_t> made;
  } cases[] = {
      {"F 4 1 " + home + " index.html\r\n", "index.html", digest_of("home"), std::nullopt},
      {"made -5\r\nF 4 1 - index.html\r\n", "index.html", std::nullopt, -5},
      // A blank where a digest would end, or a name that looks like one,
      // after an unknown digest: the path.
      {"F 4 1 - abcdefghijklmnopqrstuvwxyz0123 x.html\r\n", "abcdefghijklmnopqrstuvwxyz0123 x.html", std::nullopt,
       std::nullopt},
      {"F 4 1 - " + home + " x\r\n", home + " x", std::nullopt, std::nullopt},
      {"F 4 1 " + home + "  x\r\n", " x", digest_of("home"), std::nullopt},
      {"F 4 1 A31AA7A9C2F303D1FEE9E63FCE526EC2 x\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"F 4 1 index.html\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"F 4 1 " + home + "\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"F 4 1 - index.html\r\nmade 5\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"made 5\r\nmade 5\r\nF 4 1 - index.html\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"made 05\r\nF 4 1 - index.html\r\n", std::nullopt, std::nullopt, std::nullopt},
  };
  // The refused rows each break one rule: a digest in capitals, a path where the digest belongs, a
  // digest with no path after it, a made line after an entry, a second made line, and a number
  // with a leading zero.
  for (const auto& c : cases) {
    // Each row holds exactly one F line, so "end 1" is the right count and a refusal has to come
    // from the row's own lines.
    const RecordRead read = read_text(head + c.lines + "end 1\r\n");
    if (!c.path) {
      EXPECT_EQ(read.outcome, RecordRead::Outcome::refused) << c.lines;
      continue;
    }
    ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << c.lines << read.warning;
    ASSERT_EQ(read.table.size(), 1u) << c.lines;
    EXPECT_EQ(read.table.entry(0).path, *c.path) << c.lines;
    EXPECT_EQ(read.table.entry(0).digest, c.digest) << c.lines;
    EXPECT_EQ(read.table.made(), c.made) << c.lines;
  }
  // The first format has no digest field and no made line.
  const std::string first = "dravix upload record 1\r\nform dos\r\nstart /www\r\ndirectory \r\n";
  // The closing line counts the F line alone and is right, so it is the made line that gets this
  // record refused.
  EXPECT_EQ(read_text(first + "made 5\r\nF 4 1 index.html\r\nend 1\r\n").outcome, RecordRead::Outcome::refused);
  const RecordRead old = read_text(first + "F 4 1 - index.html\r\nend 1\r\n");
  ASSERT_EQ(old.outcome, RecordRead::Outcome::usable);
  // The same line that means "digest unknown" in the second format is read here with the dash as
  // part of the path. The format number in the first line decides which reading holds.
  EXPECT_EQ(old.table.entry(0).path, "- index.html");
}

// A first run has no record yet, so this outcome is kept apart from refused: there is nothing to
// warn of.
TEST(UploadRecordRead, AMissingRecordIsNoneWithoutAWord) {
  SimulatedPlatform disk;
  const RecordRead read = read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
  EXPECT_EQ(read.outcome, RecordRead::Outcome::missing);
  EXPECT_EQ(read.warning, "");
}

// Tries each shorter beginning of a record. The closing line is what shows that the text is whole,
// so a cut at a line end, which leaves well-formed entries, is refused just as one inside a line
// is.
TEST(UploadRecordRead, ARecordCutAnywhereIsRefused) {
  const std::string whole = record_text({"F 10 100 index.html", "D docs", "F 12 100 docs/a.html"});
  // Only the closing line's own line end may go.
  for (std::size_t cut = 0; cut + 2 < whole.size(); ++cut) {
    // The last cut tried takes away "3\r\n" and leaves "end " without its count. With two bytes
    // fewer cut, "end 3" is complete, which is the usable case after the loop.
    const RecordRead read = read_text(whole.substr(0, cut));
    EXPECT_EQ(read.outcome, RecordRead::Outcome::refused) << cut;
    // Entries read before the fault was met are dropped too, so a caller cannot work from half a
    // table.
    EXPECT_EQ(read.table.size(), 0u) << cut;
  }
  EXPECT_EQ(read_text(whole.substr(0, whole.size() - 2)).outcome, RecordRead::Outcome::usable);
}

// Pins the exact warning for each kind of fault. The line number is that of the line where reading
// stopped, and for a text that ends too early it is the last line there was, or 1 for an empty
// file.
TEST(UploadRecordRead, WhatIsRefusedNamesTheFileAndTheLine) {
  const std::string head = "dravix upload record 1\r\nform dos\r\nstart /www\r\ndirectory \r\n";
  const std::string not_held = "a line that an upload record does not hold";
  struct Case {
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"", "(line 1): cut short: the closing line is missing"},
      {"<html>\r\n", "(line 1): not an upload record"},
      {"dravix upload record 3\r\n", "(line 1): an upload record of another format"},
      {record_text({}, {"host", "/www", ""}), "(line 2): the record of another script form (host)"},
      {record_text({}, {"dos", "/other", ""}), "(line 3): the record of another start directory (/other)"},
      {record_text({}, {"dos", "/www", "WEB"}), "(line 4): the record of another directory argument (WEB)"},
      {"dravix upload record 1\r\nstart /www\r\n", "(line 2): " + not_held},
      {head + "F 10 index.html\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "F 010 1 index.html\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "F 1 -0 index.html\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "F 1 2147483648 index.html\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "F 1 1 \r\nend 1\r\n", "(line 5): " + not_held},
      {head + "F  1 1 x\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "D \r\nend 1\r\n", "(line 5): " + not_held},
      {head + "D a\tb\r\nend 1\r\n", "(line 5): " + not_held},
      {head + "f 1 1 x\r\nend 1\r\n", "(line 5): " + not_held},
      // Only a pending record says that the record stays.
      {head + "same 10 99aa06d3014798d86001c324468d497f\r\nend 0\r\n", "(line 5): " + not_held},
      {head + "D a\r\nend 2\r\n", "(line 6): the closing line counts another number of entries"},
      {head + "D a\r\nend 01\r\n", "(line 6): " + not_held},
      {head + "D a\r\nend 1\r\nD b\r\n", "(line 7): text after the closing line"},
      {head + "D a\r\nF 1 1 b\r\nF 2 2 a\r\nend 3\r\n", "(line 7): a path the record holds already"},
      {head + "D " + std::string(70000, 'x') + "\r\nend 1\r\n", "(line 5): a line too long for an upload record"},
  };
  for (const auto& c : cases) {
    const RecordRead read = read_text(c.text);
    EXPECT_EQ(read.outcome, RecordRead::Outcome::refused) << c.warning;
    EXPECT_EQ(read.warning, "dravix: warning: SITE.REC " + c.warning + "; the upload record is not used.\n");
  }
}

TEST(UploadRecordRead, ARecordThatCannotBeOpenedIsRefused) {
  SimulatedPlatform disk;
  // The record itself is whole and fits kTarget, so the refusal comes from the failed open alone.
  disk.add_file("C:\\SITE.REC", record_text({}));
  disk.fail_open("C:\\SITE.REC");
  disk.add_directory("C:\\DIR.REC");
  for (const char* path : {"C:\\SITE.REC", "C:\\DIR.REC"}) {
    const RecordRead read = read_upload_record(disk, path, "R", kTarget);
    EXPECT_EQ(read.outcome, RecordRead::Outcome::refused) << path;
    // No line is named, because none was read. The name shown is the "R" passed in, not the path.
    EXPECT_EQ(read.warning, "dravix: warning: R: cannot be read; the upload record is not used.\n");
  }
}

// An editor that strips blanks at line ends leaves "directory" bare. It reads as the empty
// directory and so still matches kTarget. The record also shows that no entries at all is a usable
// record.
TEST(UploadRecordRead, AnEmptyHeaderFieldWithoutItsBlank) {
  const RecordRead read = read_text("dravix upload record 1\r\nform dos\r\nstart /www\r\ndirectory\r\nend 0\r\n");
  EXPECT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
}

TEST(UploadRecordRead, LineEndsOfEitherKind) {
  std::string text = record_text({"F 1 2 a b"});
  std::string lf;
  // The same record with bare line feeds, as a host that ends lines so would hold it.
  for (char c : text)
    if (c != '\r') lf += c;
  const RecordRead read = read_text(lf);
  ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
  EXPECT_EQ(lines_of(entries_of(read.table)), std::vector<std::string>{"F 1 2 a b"});
}

// --- Writing --------------------------------------------------------------------

TEST(UploadRecordWrite, TemporaryNames) {
  // The extension after the last dot of the file name is replaced. A dot that begins the name, or
  // stands in a directory's name, starts no extension, so $$$ is added there instead. X.$$$
  // becomes X.$$_ because the temporary must differ from the record. In the last row 0x5C is the
  // second byte of a Shift_JIS pair: taken for a separator, it would leave ".REC" as the name and
  // give .REC.$$$.
  const std::pair<const char*, const char*> cases[] = {
      {"SITE.REC", "SITE.$$$"},          {"C:\\WEB\\SITE.REC", "C:\\WEB\\SITE.$$$"},
      {"SITE", "SITE.$$$"},              {".record", ".record.$$$"},
      {"site.record.txt", "site.record.$$$"}, {"X.$$$", "X.$$_"},
      {"WEB.D\\REC", "WEB.D\\REC.$$$"},  {"\x95\x5c.REC", "\x95\x5c.$$$"},
  };
  for (const auto& [path, temporary] : cases) EXPECT_EQ(record_temporary_path(path), temporary) << path;
}

// Makes a table by way of the reader, so it is sorted and checked as a real one is. A refusal is
// reported with EXPECT, since ASSERT cannot be used in a function that returns a value; the caller
// then goes on with an empty table.
RecordTable table_of(const std::vector<std::string>& lines) {
  const RecordRead read = read_text(record_text(lines));
  EXPECT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
  return read.table;
}

TEST(UploadRecordWrite, WrittenAndReadBack) {
  // The lines stand in path order already, because they are compared with the table's own order
  // below. The name that begins with byte 0x95 comes last: bytes are compared as unsigned.
  const std::vector<std::string> lines = {"D docs", "F 7 -1 docs/a b.html", "F 3 100 \x95\x5c.html"};
  const RecordTable table = table_of(lines);
  for (const LineEnd end : {LineEnd::dos, LineEnd::host}) {
    SimulatedPlatform disk;
    // The line end belongs to the run, not to the call that writes: the same call gives CRLF in
    // one round and bare line feeds in the other.
    disk.start_run({end, {}});
    std::string problem;
    ASSERT_TRUE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << problem;
    // record_text makes the first format, while the writer puts out the present one, so the
    // expected text has to be converted before it is compared.
    std::string expected = in_present_format(record_text(lines));
    if (end == LineEnd::host) std::erase(expected, '\r');
    EXPECT_EQ(disk.contents("C:\\SITE.REC"), expected);
    // The rename has used up the temporary; a copy left here would mean that the record was not
    // put in place by renaming.
    EXPECT_EQ(disk.find("C:\\SITE.$$$"), nullptr);
    const RecordRead read = read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
    ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
    EXPECT_EQ(lines_of(entries_of(read.table)), lines);
  }
}

// The new record is written whole to the temporary and then renamed over the old one. Whatever
// fails before the rename is done, the old text must still be there in full.
TEST(UploadRecordWrite, AFailedWriteLeavesTheOldRecord) {
  const RecordTable table = table_of({"F 1 1 index.html"});
  const std::string old = record_text({"F 9 9 old.html"});
  struct Case {
    const char* what;
    // Applied to the disk just before the write, once the old record is in place.
    std::function<void(SimulatedPlatform&)> fault;
    std::string problem;
  };
  const Case cases[] = {
      {"the disk fills midway", [](SimulatedPlatform& p) { p.fail_write_after("C:\\SITE.$$$", 40); },
       "cannot write C:\\SITE.$$$"},
      {"the temporary cannot be made", [](SimulatedPlatform& p) { p.fail_open("C:\\SITE.$$$"); },
       "cannot create C:\\SITE.$$$"},
      {"the rename fails", [](SimulatedPlatform& p) { p.fail_rename("C:\\SITE.$$$"); },
       "cannot rename C:\\SITE.$$$ to the record"},
      {"a directory has the record's name",
       [](SimulatedPlatform& p) {
         // The file has to go first, so that the directory can take its name. The temporary can
         // still be written, and it is the rename that fails, as a file does not replace a
         // directory.
         p.remove_file("C:\\SITE.REC");
         p.add_directory("C:\\SITE.REC");
       },
       "cannot rename C:\\SITE.$$$ to the record"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform disk;
    disk.add_file("C:\\SITE.REC", old);
    c.fault(disk);
    std::string problem;
    EXPECT_FALSE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << c.what;
    EXPECT_EQ(problem, c.problem) << c.what;
    // In the last row the name belongs to a directory, which has no text to compare.
    if (auto* node = disk.find("C:\\SITE.REC"); node && !node->is_directory()) {
      EXPECT_EQ(node->contents, old) << c.what;
    }
    // A failed run cleans up after itself. This matters most for the rename rows, where the
    // temporary had been written in full.
    EXPECT_EQ(disk.find("C:\\SITE.$$$"), nullptr) << c.what;
  }
}

// A file already under the temporary's name is told by how it begins. One that starts as a record
// does is taken as the leftover of a stopped run and replaced; any other makes the write fail and
// stays as it is.
TEST(UploadRecordWrite, AFileOfTheTemporaryNameIsOverwrittenOnlyWhenALeftRecord) {
  const RecordTable table = table_of({"F 1 1 index.html"});
  {
    SimulatedPlatform disk;
    disk.add_file("C:\\SITE.$$$", "the user's own file\r\n");
    std::string problem;
    EXPECT_FALSE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem));
    EXPECT_EQ(problem, "C:\\SITE.$$$ is there and is no upload record");
    EXPECT_EQ(disk.contents("C:\\SITE.$$$"), "the user's own file\r\n");
    // The refusal comes before anything is put under the record's name.
    EXPECT_EQ(disk.find("C:\\SITE.REC"), nullptr);
  }
  {
    SimulatedPlatform disk;
    disk.add_file("C:\\SITE.$$$", "dravix upload record 1\r\nform dos\r\nF 1");  // a run that stopped
    std::string problem;
    EXPECT_TRUE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << problem;
    EXPECT_EQ(disk.contents("C:\\SITE.REC"), in_present_format(record_text({"F 1 1 index.html"})));
    EXPECT_EQ(disk.find("C:\\SITE.$$$"), nullptr);
  }
}

// Under the record's own name only a record, cut short or damaged as it may
// be, or an empty file is written over: a page the name was given by
// mistake stays.
TEST(UploadRecordWrite, AFileOfTheRecordsNameIsWrittenOverOnlyWhenARecord) {
  const RecordTable table = table_of({"F 1 1 index.html"});
  struct Case {
    const char* what;
    // What stands under the record's name before the write; the same text must still be there when
    // the write is refused.
    std::string there;
    bool written;
  } cases[] = {
      {"a page", "<html>home</html>\r\n", false},
      {"a line longer than a record's", std::string(70000, 'x'), false},
      {"a record cut short", "dravix upload record 2\r\nform dos\r\nF 1", true},
      {"a record of another format", "dravix upload record 9\r\n", true},
      {"an empty file", "", true},
  };
  // The writer's test is looser than the reader's. A record cut short or of format 9 is refused
  // for reading, but its first line shows it to be a record, so it may be replaced. The 70000
  // bytes without a line end do not begin as a record does, so they stay.
  for (const Case& c : cases) {
    SimulatedPlatform disk;
    disk.add_file("C:\\SITE.REC", c.there);
    std::string problem;
    EXPECT_EQ(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem), c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(disk.contents("C:\\SITE.REC"), in_present_format(record_text({"F 1 1 index.html"}))) << c.what;
    } else {
      EXPECT_EQ(problem, "C:\\SITE.REC is there and is no upload record") << c.what;
      EXPECT_EQ(disk.contents("C:\\SITE.REC"), c.there) << c.what;
    }
    EXPECT_EQ(disk.find("C:\\SITE.$$$"), nullptr) << c.what;
  }
}

// In both rows the text under the temporary's name is a record's beginning, which would otherwise
// be overwritten as a leftover. The link or the other run's hold on the file is thus the sole
// reason for the refusal.
TEST(UploadRecordWrite, ALinkOrAFileAnotherRunHoldsIsLeftAlone) {
  const RecordTable table = table_of({"F 1 1 index.html"});
  const std::string left = "dravix upload record 1\r\nform dos\r\n";
  struct Case {
    const char* what;
    bool link;
    bool held;
    std::string problem;
  } cases[] = {
      {"a link to a record", true, false, "C:\\SITE.$$$ is a symbolic link, which is not followed"},
      {"a file another run is writing", false, true, "C:\\SITE.$$$ is being written by another run"},
  };
  for (const auto& c : cases) {
    SimulatedPlatform disk;
    disk.add_file("C:\\SITE.REC", record_text({}));
    // Declared after the disk, so that the stream is destroyed first and never outlives the disk
    // it writes to.
    std::unique_ptr<TextStream> writing;
    if (c.held) {
      writing = disk.open_text("C:\\SITE.$$$", OpenMode::create);
      ASSERT_NE(writing, nullptr);
      // The text is flushed while the stream stays open: the file then has contents to compare,
      // and the other run still holds it.
      writing->write_stored(left);
      ASSERT_TRUE(writing->flush());
    } else {
      disk.add_file("C:\\SITE.$$$", left).link = c.link;
    }
    std::string problem;
    EXPECT_FALSE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << c.what;
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(disk.contents("C:\\SITE.$$$"), left) << c.what;
    EXPECT_EQ(disk.contents("C:\\SITE.REC"), record_text({})) << c.what;
    if (writing) {
      // Once the other run's stream is closed, its file is a leftover.
      writing->close();
      // The same call on the same disk now succeeds, which shows that the refusal hung on the open
      // stream and not on the file's text.
      EXPECT_TRUE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << problem;
      EXPECT_EQ(disk.contents("C:\\SITE.REC"), in_present_format(record_text({"F 1 1 index.html"})));
    }
  }
  // A create never opens what is there.
  SimulatedPlatform disk;
  disk.add_file("C:\\X.TXT", "mine");
  EXPECT_EQ(disk.open_text("C:\\X.TXT", OpenMode::create), nullptr);
  EXPECT_EQ(disk.contents("C:\\X.TXT"), "mine");
}

// Written as it is, this path would end its line early and leave "F 1 1 b" as a line of its own,
// an entry that no walk ever gave. The write is refused as a whole instead of passing the one
// entry over.
TEST(UploadRecordWrite, APathWithAControlByteIsNotWritten) {
  RecordTable table;
  // The table is filled by hand, since a path with a line feed cannot come from reading a record.
  // finish follows the last add, and its result is not needed here.
  table.add(RecordKind::file, "a\nF 1 1 b", {1, 1});
  static_cast<void>(table.finish());
  SimulatedPlatform disk;
  disk.add_file("C:\\SITE.REC", record_text({}));
  std::string problem;
  EXPECT_FALSE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem));
  EXPECT_EQ(problem, "a path the record cannot hold");
  EXPECT_EQ(disk.contents("C:\\SITE.REC"), record_text({}));
}

TEST(SimulatedDisk, RenameReplacesInOneStepAndRemoveTakesFilesOnly) {
  SimulatedPlatform disk;
  disk.add_file("C:\\A.TXT", "a");
  disk.add_file("C:\\B.TXT", "b", 0, "b long.txt");
  disk.add_file("C:\\C.TXT", "c");
  disk.add_directory("C:\\D");
  disk.add_file("C:\\D\\E.TXT", "e");
  disk.add_file("C:\\RO.TXT", "r", 0, {}, attr::kReadOnly);
  // Five renames that must fail: onto a directory, into another directory, onto a read-only file,
  // of a directory, and of a file that is not there. A.TXT is still free to be renamed further
  // down.
  EXPECT_FALSE(disk.rename_file("C:\\A.TXT", "C:\\D"));
  EXPECT_FALSE(disk.rename_file("C:\\A.TXT", "C:\\D\\A.TXT"));
  EXPECT_FALSE(disk.rename_file("C:\\A.TXT", "C:\\RO.TXT"));
  EXPECT_FALSE(disk.rename_file("C:\\D", "C:\\X"));
  EXPECT_FALSE(disk.rename_file("C:\\NONE", "C:\\X"));
  EXPECT_TRUE(disk.rename_file("C:\\C.TXT", "C:\\B.TXT"));
  // Five entries less the one renamed leaves four. B.TXT keeps its place and its name and now
  // holds C.TXT's text.
  ASSERT_EQ(disk.find("C:\\")->children.size(), 4u);
  EXPECT_EQ(disk.find("C:\\")->children[1]->name, "B.TXT");
  EXPECT_EQ(disk.contents("C:\\B.TXT"), "c");
  EXPECT_EQ(disk.find("C:\\C.TXT"), nullptr);
  EXPECT_TRUE(disk.rename_file("C:\\A.TXT", "C:\\new.txt"));
  // Created as new.txt and found as NEW.TXT: the disk does not tell letter case apart.
  EXPECT_EQ(disk.contents("C:\\NEW.TXT"), "a");
  EXPECT_FALSE(disk.remove_file("C:\\D"));
  EXPECT_FALSE(disk.remove_file("C:\\RO.TXT"));
  // E.TXT is a plain file that could be removed, so the failure that follows is the injected one.
  disk.fail_remove("C:\\D\\E.TXT");
  EXPECT_FALSE(disk.remove_file("C:\\D\\E.TXT"));
  EXPECT_TRUE(disk.remove_file("C:\\NEW.TXT"));
  EXPECT_EQ(disk.find("C:\\NEW.TXT"), nullptr);
}

// --- The plan -------------------------------------------------------------------

// One thing the walk tells the plan.
struct Step {
  // Each kind stands for one call on the plan. listed and broken both report a directory's
  // listing, as whole or as cut short; no_status is a file whose size and time could not be had;
  // keep is a name seen but not followed.
  enum Kind { listed, broken, enter, file, no_status, keep } kind;
  std::string path;
  std::uint64_t size = 0;
  std::int32_t mtime = 0;
};
Step listed(std::string p) { return {Step::listed, std::move(p)}; }
Step broken(std::string p) { return {Step::broken, std::move(p)}; }
Step enter(std::string p) { return {Step::enter, std::move(p)}; }
// The default time is the one the entries of kOld have, so a step that gives only the recorded
// size counts as unchanged.
Step file(std::string p, std::uint64_t size, std::int32_t mtime = 100) { return {Step::file, std::move(p), size, mtime}; }
Step no_status(std::string p) { return {Step::no_status, std::move(p)}; }
Step keep(std::string p) { return {Step::keep, std::move(p)}; }

// The site as the old record has it: five pages at the top, and docs with
// two pages and an image folder.
const std::vector<std::string> kOld = {
    "F 10 100 index.html", "F 1 100 about.html", "F 1 100 contact.html", "F 1 100 news",
    "F 1 100 links.html", "D docs",           "F 30 100 docs/a.html",  "F 40 100 docs/b.html",
    "D docs/img",         "F 50 100 docs/img/x.gif"};

// The walk of that site unchanged, recursive.
std::vector<Step> unchanged_walk() {
  // Several cases change steps by index, so the order matters: 1 is index.html, 2 is about.html
  // and 12 is docs/img/x.gif. A directory is entered before its listing is reported.
  return {listed(""),          file("index.html", 10),  file("about.html", 1),     file("contact.html", 1),
          file("news", 1),     file("links.html", 1),   enter("docs"),             listed("docs"),
          file("docs/a.html", 30), file("docs/b.html", 40), enter("docs/img"),     listed("docs/img"),
          file("docs/img/x.gif", 50)};
}

// Drops each step whose path is exactly one of those given, which takes a directory's enter and
// listed steps together. What lies below the directory is not matched and must be named as well.
std::vector<Step> without(std::vector<Step> steps, const std::vector<std::string>& paths) {
  std::erase_if(steps, [&](const Step& s) { return std::find(paths.begin(), paths.end(), s.path) != paths.end(); });
  return steps;
}

struct PlanCase {
  const char* what;
  // False hands the plan a null pointer, meaning no record at all, which is not the same as a
  // record without entries.
  bool has_old;
  std::vector<std::string> old;
  // 0 removes nothing, 1 removes unless more than half of the recorded files would go, 2 removes
  // however many there are.
  std::int16_t delete_removed;
  std::vector<Step> walk;
  // The script: "put P" for each listed file, "rm P" and "rmdir P" where
  // removals come, "--" where the uploads end.
  std::vector<std::string> script;
  bool guard;
  std::vector<std::string> record;  // the new one; empty: as the old one
};

// Plays the walk into the plan and writes down, in order, what a client would be told to do. Since
// finish is called here, the guard and the new record are to be asked for only after this returns.
std::vector<std::string> run_plan(const PlanCase& c, RecordPlan& plan) {
  std::vector<std::string> script;
  const auto write = [&](const std::vector<Removal>& removals) {
    for (const auto& r : removals)
      script.push_back((r.kind == RecordKind::file ? "rm " : "rmdir ") + std::string(r.path));
  };
  for (const Step& s : c.walk) {
    switch (s.kind) {
      case Step::listed: plan.listed(s.path, true); break;
      case Step::broken: plan.listed(s.path, false); break;
      case Step::enter: write(plan.enter_directory(s.path)); break;
      case Step::keep: plan.keep(s.path); break;
      case Step::file:
      case Step::no_status: {
        // A file without a status is passed as an empty stamp, so the plan has nothing to compare
        // with the record.
        const auto verdict =
            plan.file(s.path, s.kind == Step::file ? std::optional<FileStamp>(FileStamp{s.size, s.mtime}) : std::nullopt);
        // Removals that make room are written before the put they serve: docs/img cannot be stored
        // as a file while the server still has a directory of that name.
        write(verdict.make_room);
        if (verdict.listed) script.push_back("put " + s.path);
        break;
      }
    }
  }
  // Marks the end of the uploads. Whatever finish returns comes after it, so a removal's place in
  // the script tells whether it was made mid-walk or held back to the end.
  script.push_back("--");
  write(plan.finish());
  return script;
}

TEST(UploadRecordPlan, ListingsRemovalsAndTheNewRecord) {
  const std::vector<std::string> all_puts = {"put index.html", "put about.html", "put contact.html", "put news",
                                             "put links.html", "put docs/a.html", "put docs/b.html",
                                             "put docs/img/x.gif"};
  // Drops some lines and appends others at the end. For a record that order does not matter, as
  // both sides are compared in path order; in a script it does.
  auto with = [](std::vector<std::string> lines, const std::vector<std::string>& gone,
                 const std::vector<std::string>& added) {
    std::erase_if(lines, [&](const std::string& l) { return std::find(gone.begin(), gone.end(), l) != gone.end(); });
    lines.insert(lines.end(), added.begin(), added.end());
    return lines;
  };
  // kOld holds eight files, which sets the guard's limit: four gone is half and passes, five is
  // more than half and holds everything back. In the row with three files, making room for d would
  // take d/x and d/y, two of three, so it is not done, though d is still put. An entry counts as
  // gone only when the walk listed its directory whole or that directory is gone itself.
  const std::vector<PlanCase> cases = {
      {"no record: every file listed, nothing removed, the walk recorded", false, {}, 1, unchanged_walk(),
       with(all_puts, {}, {"--"}), false, kOld},
      {"a new record: nothing changed, nothing listed", true, kOld, 1, unchanged_walk(), {"--"}, false, kOld},
      {"a size changed alone", true, kOld, 1,
       [] {
         // The time stays at 100, so the size alone has to bring the file back into the listing.
         auto w = unchanged_walk();
         w[1].size = 11;
         return w;
       }(),
       {"put index.html", "--"}, false, with(kOld, {"F 10 100 index.html"}, {"F 11 100 index.html"})},
      {"a time changed alone, to an older one (a restore)", true, kOld, 1,
       [] {
         // One time goes back from 100 to 50, the other forward to 101. Both files are listed: the
         // test is whether the time differs, not whether it is later.
         auto w = unchanged_walk();
         w[2].mtime = 50;
         w[12].mtime = 101;
         return w;
       }(),
       {"put about.html", "put docs/img/x.gif", "--"}, false,
       with(kOld, {"F 1 100 about.html", "F 50 100 docs/img/x.gif"}, {"F 1 50 about.html", "F 50 101 docs/img/x.gif"})},
      {"a removed file goes after the uploads", true, kOld, 1,
       [] {
         // docs is still listed whole, so b.html missing from it means that it is gone. The new
         // file comes last in the walk, to show that the removal waits even for that upload.
         auto w = without(unchanged_walk(), {"docs/b.html"});
         w.push_back(file("new.html", 5));
         return w;
       }(),
       {"put new.html", "--", "rm docs/b.html"}, false,
       with(kOld, {"F 40 100 docs/b.html"}, {"F 5 100 new.html"})},
      {"a removed tree: files first, then directories deepest first", true, kOld, 1,
       without(unchanged_walk(), {"docs", "docs/a.html", "docs/b.html", "docs/img", "docs/img/x.gif"}),
       {"--", "rm docs/a.html", "rm docs/b.html", "rm docs/img/x.gif", "rmdir docs/img", "rmdir docs"}, false,
       with(kOld, {"D docs", "F 30 100 docs/a.html", "F 40 100 docs/b.html", "D docs/img", "F 50 100 docs/img/x.gif"}, {})},
      {"a file turned into a directory, and a directory into a file: the room is made first", true, kOld, 1,
       [] {
         // With news dropped, index 5 falls just after links.html. The file news and the directory
         // docs/img both change kind; together they cost two of eight files, so the guard does not
         // step in.
         auto w = without(unchanged_walk(), {"news", "docs/img", "docs/img/x.gif"});
         w.insert(w.begin() + 5, {enter("news"), listed("news"), file("news/1.html", 2)});
         w.push_back(file("docs/img", 7));
         return w;
       }(),
       {"rm news", "put news/1.html", "rm docs/img/x.gif", "rmdir docs/img", "put docs/img", "--"}, false,
       with(kOld, {"F 1 100 news", "D docs/img", "F 50 100 docs/img/x.gif"},
            {"D news", "F 2 100 news/1.html", "F 7 100 docs/img"})},
      {"without -R after a run with it: nothing below the top is touched", true, kOld, 1,
       {listed(""), file("index.html", 10), file("about.html", 1), file("contact.html", 1), file("news", 1),
        file("links.html", 1), keep("docs")},
       {"--"}, false, kOld},
      {"an unreadable directory: nothing below it goes", true, kOld, 1,
       [] {
         // Three of eight files are not seen, too few for the guard. What keeps them is the broken
         // listing of docs.
         auto w = without(unchanged_walk(), {"docs", "docs/a.html", "docs/b.html", "docs/img", "docs/img/x.gif"});
         w.push_back(enter("docs"));
         w.push_back(broken("docs"));
         return w;
       }(),
       {"--"}, false, kOld},
      {"a directory cut short, and a top whose listing passed a name over", true, kOld, 1,
       [] {
         // Each broken step follows a listed step for the same directory and takes back its word
         // that the listing was whole. links.html and docs/b.html are therefore not known to be
         // gone.
         auto w = without(unchanged_walk(), {"links.html", "docs/b.html"});
         w.insert(w.begin() + 1, broken(""));
         w.push_back(broken("docs"));
         return w;
       }(),
       {"--"}, false, kOld},
      {"an excluded name and a file without a status stay as recorded", true, kOld, 1,
       [] {
         // about.html is put, since nothing shows it to be unchanged, but with no new stamp to
         // write down the record keeps the old one.
         auto w = without(unchanged_walk(), {"links.html", "about.html"});
         w.push_back(keep("links.html"));
         w.push_back(no_status("about.html"));
         return w;
       }(),
       {"put about.html", "--"}, false, kOld},
      {"a name that differs in case alone is not removed: a case-blind server holds one file", true, kOld, 1,
       [] {
         // The record ends up with both spellings. Removing index.html on a server blind to case
         // would delete the file just sent as INDEX.html.
         auto w = without(unchanged_walk(), {"index.html"});
         w.push_back(file("INDEX.html", 10));
         return w;
       }(),
       {"put INDEX.html", "--"}, false, with(kOld, {}, {"F 10 100 INDEX.html"})},
      {"delete_removed 0 removes nothing, and the record keeps it", true, kOld, 0,
       without(unchanged_walk(), {"docs", "docs/a.html", "docs/b.html", "docs/img", "docs/img/x.gif"}),
       {"--"}, false, kOld},
      {"the guard: five of eight files would go", true, kOld, 1,
       without(unchanged_walk(), {"index.html", "about.html", "contact.html", "news", "docs/a.html"}),
       {"--"}, true, kOld},
      {"delete_removed 2 passes the guard", true, kOld, 2,
       without(unchanged_walk(), {"index.html", "about.html", "contact.html", "news", "docs/a.html"}),
       {"--", "rm about.html", "rm contact.html", "rm docs/a.html", "rm index.html", "rm news"}, false,
       {"F 1 100 links.html", "D docs", "F 40 100 docs/b.html", "D docs/img", "F 50 100 docs/img/x.gif"}},
      {"half the files may go", true, kOld, 1,
       without(unchanged_walk(), {"index.html", "about.html", "contact.html", "news"}),
       {"--", "rm about.html", "rm contact.html", "rm index.html", "rm news"}, false,
       {"F 1 100 links.html", "D docs", "F 30 100 docs/a.html", "F 40 100 docs/b.html", "D docs/img",
        "F 50 100 docs/img/x.gif"}},
      {"room that would take more than half is not made, and the guard holds the rest", true,
       {"F 1 1 a", "D d", "F 1 1 d/x", "F 1 1 d/y"}, 1,
       {listed(""), file("d", 3)},
       {"put d", "--"}, true, {"F 1 1 a", "D d", "F 1 1 d/x", "F 1 1 d/y"}},
      {"without removals no room is made: what the server cannot take is not recorded as sent", true, kOld, 0,
       [] {
         // The server still has a file named news, so nothing can be stored below it, and docs/img
         // is still a directory there. The puts are listed all the same, but the record stays as
         // it was, so the next run lists these files again.
         auto w = without(unchanged_walk(), {"news", "docs/img", "docs/img/x.gif"});
         w.insert(w.begin() + 5, {enter("news"), listed("news"), file("news/1.html", 2), enter("news/sub"),
                                  listed("news/sub"), file("news/sub/2.html", 2)});
         w.push_back(file("docs/img", 7));
         return w;
       }(),
       {"put news/1.html", "put news/sub/2.html", "put docs/img", "--"}, false, kOld},
      {"a file the record does not hold is never removed, nor a directory with one kept below", true,
       {"F 1 1 a", "F 1 1 b", "F 1 1 c", "D d", "D d/e", "F 1 1 d/e/f"}, 1,
       {listed(""), file("a", 1, 1), file("b", 1, 1), file("c", 1, 1), enter("d"), listed("d"), keep("d/e/f")},
       {"--"}, false, {"F 1 1 a", "F 1 1 b", "F 1 1 c", "D d", "D d/e", "F 1 1 d/e/f"}},
  };
  for (const auto& c : cases) {
    RecordTable old;
    // Declared before the plan, which is given its address, so the table outlives the plan.
    if (c.has_old) old = table_of(c.old);
    RecordPlan plan(c.has_old ? &old : nullptr, true, c.delete_removed);
    // Runs first: the two checks below read what finish has settled.
    EXPECT_EQ(run_plan(c, plan), c.script) << c.what;
    EXPECT_EQ(plan.guard_held(), c.guard) << c.what;
    // The expected lines pass through table_of to bring them into path order, so the rows can list
    // them in any order.
    EXPECT_EQ(lines_of(plan.new_record()), lines_of(entries_of(table_of(c.record)))) << c.what;
  }
}

TEST(UploadRecordPlan, WithoutTheTimeFilterEveryFileIsListed) {
  const RecordTable old = table_of(kOld);
  RecordPlan plan(&old, false, 1);
  EXPECT_FALSE(plan.decides_listing());
  plan.listed("", true);
  // Size and time are just as recorded, so with the filter on this file would be passed over.
  EXPECT_TRUE(plan.file("index.html", FileStamp{10, 100}).listed);
  RecordPlan filtered(&old, true, 1);
  // Listing is decided by the plan only when it has both a record and the time filter; either one
  // alone leaves every file listed.
  EXPECT_TRUE(filtered.decides_listing());
  RecordPlan none(nullptr, true, 1);
  EXPECT_FALSE(none.decides_listing());
}

TEST(UploadRecordPlan, TheGuardSaysHowManyAndWhatAllowsIt) {
  const RecordTable old = table_of(kOld);
  // A run in an empty directory.
  RecordPlan plan(&old, true, 1);
  plan.listed("", true);
  // The guard is judged in finish, when the walk is over, so it has to be called before the checks
  // that follow.
  EXPECT_TRUE(plan.finish().empty());
  EXPECT_TRUE(plan.guard_held());
  // All eight recorded files are missing, against a limit of four. The count is of files alone;
  // the two directories are not in it.
  EXPECT_EQ(plan.withheld(), 8u);
  EXPECT_EQ(plan.guard_warning("SITE.REC"),
            "dravix: warning: SITE.REC: 8 of the 8 files it holds are gone from the site, more than half: none is "
            "removed from the server (delete_removed 2 removes them).\n");
}

TEST(UploadRecordPlan, FullPathsBelowTheDirectoryArgument) {
  // Without cd lines, paths begin with the directory argument's own; the
  // top is listed by it.
  const RecordTable old = table_of({"F 1 1 web/a.html", "F 1 1 web/b.html", "F 1 1 web/c.html", "D web/d",
                                    "F 1 1 web/d/e"});
  // The top is listed as "web/", with its separator, while the entries begin with "web/" as part
  // of their path. The plan has to see them as lying directly in that top.
  RecordPlan plan(&old, true, 1);
  plan.listed("web/", true);
  EXPECT_FALSE(plan.file("web/a.html", FileStamp{1, 1}).listed);
  EXPECT_FALSE(plan.file("web/b.html", FileStamp{1, 1}).listed);
  EXPECT_FALSE(plan.file("web/c.html", FileStamp{1, 1}).listed);
  // The directory web/d is missing from a top listed whole, so its file goes too: one of four
  // files, within the guard. The file comes before the directory, which must be empty when it is
  // removed.
  const auto removals = plan.finish();
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0].path, "web/d/e");
  EXPECT_EQ(removals[1].path, "web/d");
  EXPECT_EQ(removals[1].kind, RecordKind::directory);
  // In cd mode a removal made mid-walk names its path from the server's
  // current directory.
  EXPECT_EQ(path_below("docs/img/x.gif", "docs"), "img/x.gif");
  EXPECT_EQ(path_below("docs/img/x.gif", "docs/"), "img/x.gif");
  // docs2 only begins with the same letters. A path that is not below the directory comes back
  // unchanged.
  EXPECT_EQ(path_below("docs2/x", "docs"), "docs2/x");
  EXPECT_EQ(path_below("x", ""), "x");
}

TEST(UploadRecordPlan, APathThatLeavesTheTopIsAFault) {
  const std::string outside = "a path outside the directory walked";
  const std::string dots = "a \".\" or \"..\" component in a path";
  const std::string empty = "an empty component in a path";
  const std::string root = "a path from the root";
  const std::string drive = "a path on a drive";
  struct Case {
    std::string path;
    std::string top;  // as the top is listed: "" in cd mode
    // True when paths carry the directory argument in front. The path must then begin with the top
    // and a separator, and the rules apply to what follows: "site//etc" leaves "/etc", a path from
    // the root. The top's own ".." is not looked at, so "../up/site/x" is plain.
    bool after_separator;
    std::string fault;  // empty: a plain path below the top
  } cases[] = {
      // cd mode: paths from the start directory.
      {"index.html", "", false, ""},
      {"docs/guide.html", "", false, ""},
      {"..x/x..", "", false, ""},
      {"docs/.htaccess", "", false, ""},
      {"a:b.html", "", false, ""},
      {"\x95\x5c/x", "", false, ""},  // a Shift_JIS pair whose second byte is a backslash
      {"../outside.txt", "", false, dots},
      {"docs/../index.html", "", false, dots},
      {"docs/./guide.html", "", false, dots},
      {"docs/..", "", false, dots},
      {".", "", false, dots},
      {"docs\\..\\..\\x", "", false, dots},
      {"docs/", "", false, empty},
      {"docs//x", "", false, empty},
      {"/home/other/site/index.html", "", false, root},
      {"\\server\\share", "", false, root},
      {"C:/x", "", false, drive},
      {"c:", "", false, drive},
      {"c:\\x", "", false, drive},
      {"a\x01b", "", false, "a control character in a path"},
      // Full paths: below the directory argument as the walk spells it.
      {"site/index.html", "site", true, ""},
      {"../up/site/x", "../up/site", true, ""},
      {"/abs/site/x", "/abs/site", true, ""},
      {"//x", "/", true, ""},         // the argument "/"
      {"/x", "", true, ""},           // the argument "\\"
      {"site//x", "site/", true, ""},  // an argument ending in two separators
      {"site", "site", true, outside},
      {"site/", "site", true, outside},
      {"sitex/a", "site", true, outside},
      {"other/a", "site", true, outside},
      {"../outside.txt", "site", true, outside},
      {"/home/other/site/index.html", "site", true, outside},
      {"site/../index.html", "site", true, dots},
      {"site/docs/./guide.html", "site", true, dots},
      {"site//etc", "site", true, root},
      {"x", "", true, outside},
      {"/../x", "", true, dots},
  };
  // Both '/' and '\' part components, and a component must be exactly "." or ".." to count, so
  // "..x/x.." is plain. A letter and a colon name a drive only at the end of the path or before a
  // separator: "c:" and "C:/x" are faults, "a:b.html" is a name.
  for (const auto& c : cases) {
    const auto fault = record_path_fault(c.path, c.top, c.after_separator);
    // No fault is turned into the empty string, which is how the table writes a plain path.
    EXPECT_EQ(fault.value_or(""), c.fault) << c.path << " below " << c.top;
  }
}

TEST(UploadRecordPlan, ARecordWithAPathOutsideTheTopIsNotUsed) {
  // Entries edited in by hand, each in a record otherwise whole: the record
  // is damaged at its line, nothing is removed, every file is listed, and
  // the new record holds the walk alone.
  const std::vector<std::string> kEdited[] = {
      {"F 1 1 ../outside.txt"}, {"F 1 1 /home/other/site/index.html"}, {"F 1 1 docs/../index.html"},
      {"F 1 1 docs/./guide.html"}, {"D ../old"}, {"D docs/"}, {"F 1 1 C:/autoexec.bat"}};
  for (const auto& edited : kEdited) {
    std::vector<std::string> lines = kOld;
    lines.insert(lines.end(), edited.begin(), edited.end());
    const RecordRead read = read_text(record_text(lines));
    // The reader takes such a path, since it knows nothing of the directory walked. It is the plan
    // that finds the fault.
    ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << edited[0] << read.warning;
    // With 2 the guard is out of play, so the missing removals can be due only to the damage.
    RecordPlan plan(&read.table, true, 2);
    // news and docs/img are left out of the walk. With a sound record they would be removed from
    // the server, so an empty end of the script proves that the damaged one is not acted on.
    PlanCase c{"", true, {}, 2, without(unchanged_walk(), {"docs/img", "docs/img/x.gif", "news"}), {}, false, {}};
    c.walk.push_back(file("docs/guide.html", 1, 1));
    const std::vector<std::string> script = run_plan(c, plan);
    EXPECT_TRUE(plan.damaged()) << edited[0];
    // Position 0 means that the warning begins with this text; the reason after it differs from
    // row to row.
    EXPECT_EQ(plan.damage_warning("SITE.REC").find("dravix: warning: SITE.REC (line 15): "), 0u)
        << plan.damage_warning("SITE.REC");
    EXPECT_EQ(script, (std::vector<std::string>{"put index.html", "put about.html", "put contact.html",
                                                "put links.html", "put docs/a.html", "put docs/b.html",
                                                "put docs/guide.html", "--"}))
        << edited[0];
    // news and docs/img are absent here, unlike in the cases where removals are merely held back:
    // nothing of the old record is carried over.
    EXPECT_EQ(lines_of(plan.new_record()),
              lines_of(entries_of(table_of({"F 1 100 about.html", "F 1 100 contact.html", "D docs",
                                            "F 30 100 docs/a.html", "F 40 100 docs/b.html", "F 1 1 docs/guide.html",
                                            "F 10 100 index.html", "F 1 100 links.html"}))))
        << edited[0];
  }
  // A walk's name that a record could not hold is left out of the new one:
  // listed again next time, never removed.
  RecordPlan fresh(nullptr, true, 1);
  fresh.listed("", true);
  static_cast<void>(fresh.file("a.html", FileStamp{1, 1}));
  // The backslash parts components too, so this name begins with "..". The entry beside it is
  // still recorded.
  static_cast<void>(fresh.file("..\\x", FileStamp{1, 1}));
  static_cast<void>(fresh.finish());
  EXPECT_EQ(lines_of(fresh.new_record()), (std::vector<std::string>{"F 1 1 a.html"}));
}

TEST(UploadRecordPlan, TwentyThousandFilesRoundTrip) {
  RecordTable table;
  // Directories are added in counting order, which is not path order: section10 sorts before
  // section2.
  for (int d = 0; d < 200; ++d) {
    const std::string directory = "section" + std::to_string(d);
    table.add(RecordKind::directory, directory);
    for (int f = 0; f < 100; ++f)
      table.add(RecordKind::file, directory + "/page " + std::to_string(f) + ".html", {std::uint64_t(f) * 100, f});
  }
  static_cast<void>(table.finish());
  SimulatedPlatform disk;
  std::string problem;
  ASSERT_TRUE(write_upload_record(disk, "C:\\SITE.REC", kTarget, entries_of(table), problem)) << problem;
  const RecordRead read = read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
  ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
  // 200 directories and 200 times 100 files make 20200 entries, of which 20000 are files.
  EXPECT_EQ(read.table.size(), 20200u);
  EXPECT_EQ(read.table.files(), 20000u);
  EXPECT_EQ(read.table.find("section7/page 42.html").has_value(), true);
  // Exactly the 100 pages of section7; section70 to section79 begin with the same letters and must
  // stay out of the range.
  EXPECT_EQ(read.table.below("section7").second - read.table.below("section7").first, 100u);
}

}  // namespace
}  // namespace dravix
