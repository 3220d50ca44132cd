// Reading a record larger than one read: lines and line ends that fall
// where one read ends and the next begins, a file whose status cannot be
// read, the longest line a record holds, and the DOS end-of-file byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_text.h"
#include "support/simulated_platform.h"
#include "upload/upload_record.h"

namespace dravix {
namespace {

const RecordTarget kTarget{"dos", "/www", ""};

std::string record_text(const std::vector<std::string>& entries, std::string_view line_end = "\r\n") {
  std::string text = "dravix upload record 1";
  text += line_end;
  for (const std::string header : {"form dos", "start /www", "directory "}) {
    text += header;
    text += line_end;
  }
  for (const auto& e : entries) {
    text += e;
    text += line_end;
  }
  return text + "end " + std::to_string(entries.size()) + std::string(line_end);
}

std::vector<std::string> lines_of(const RecordTable& table) {
  std::vector<std::string> out;
  entries_of(table)([&](const RecordEntry& e) {
    if (e.kind == RecordKind::directory) {
      out.push_back("D " + std::string(e.path));
    } else {
      out.push_back("F " + std::to_string(e.stamp.size) + " " + std::to_string(e.stamp.mtime) + " " +
                    std::string(e.path));
    }
  });
  return out;
}

RecordRead read_text(std::string_view text, bool with_status = true) {
  SimulatedPlatform disk;
  disk.add_file("C:\\SITE.REC", text);
  // Without a status the reader cannot tell the file's size beforehand.
  if (!with_status) disk.fail_file_status("C:\\SITE.REC");
  return read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
}

// Entries in path order, `count` of them, each path `width` bytes or more.
std::vector<std::string> many_entries(std::size_t count, std::size_t width = 0) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = "pages/" + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i) + ".html";
    if (path.size() < width) path.insert(6, width - path.size(), 'x');
    entries.push_back(i % 7 == 0 ? "D " + path : "F " + std::to_string(i * 37) + " " + std::to_string(static_cast<long>(i) - 5) + " " + path);
  }
  return entries;
}

TEST(RecordReading, ARecordOfManyReadsIsReadWhole) {
  const std::vector<std::string> entries = many_entries(40000);
  for (const char* line_end : {"\r\n", "\n"}) {
    for (const bool with_status : {true, false}) {
      const std::string text = record_text(entries, line_end);
      ASSERT_GT(text.size(), (1u << 20) + (1u << 17));
      const RecordRead read = read_text(text, with_status);
      ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
      EXPECT_EQ(lines_of(read.table), entries);
    }
  }
}

TEST(RecordReading, LineEndsWhereOneReadEnds) {
  // A first line of the record's body long enough that the lines after it
  // end at every place around the first 64 KiB.
  for (std::size_t pad = 65440; pad <= 65534; ++pad) {
    std::vector<std::string> entries{"D " + std::string(pad, 'a')};
    for (const auto& e : many_entries(40)) entries.push_back(e);
    const RecordRead read = read_text(record_text(entries));
    ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << pad << read.warning;
    EXPECT_EQ(lines_of(read.table), entries) << pad;
  }
}

TEST(RecordReading, TheLongestLineARecordHolds) {
  const std::string head = "dravix upload record 1\r\nform dos\r\nstart /www\r\ndirectory \r\n";
  const std::string too_long = "SITE.REC (line 5): a line too long for an upload record";
  struct Case {
    std::string text;
    std::string warning;  // empty: usable
  };
  const std::string longest = "D " + std::string(65534, 'x');  // 65536 bytes
  const Case cases[] = {
      {head + longest + "\r\nend 1\r\n", ""},
      {head + longest + "\nend 1\n", ""},
      {head + longest + "x\r\nend 1\r\n", too_long},
      // A CR that is no part of a line end counts.
      {head + longest + "\r\r\nend 1\r\n", too_long},
      // The last line, without a line end, and one that has no end at all.
      {head + longest + "x", too_long},
      {head + longest + std::string(200000, 'x'), too_long},
      {head + longest, "SITE.REC (line 6): cut short: the closing line is missing"},
  };
  for (const auto& c : cases) {
    for (const bool with_status : {true, false}) {
      const RecordRead read = read_text(c.text, with_status);
      if (c.warning.empty()) {
        EXPECT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
      } else {
        EXPECT_EQ(read.outcome, RecordRead::Outcome::refused);
        EXPECT_EQ(read.warning, "dravix: warning: " + c.warning + "; the upload record is not used.\n");
      }
    }
  }
}

TEST(RecordReading, TheEndOfFileByteEndsTheRecord) {
  const std::vector<std::string> entries = many_entries(3000);
  const std::string text = record_text(entries);
  const RecordRead after_end = read_text(text + "\x1a" + "garbage\r\n");
  ASSERT_EQ(after_end.outcome, RecordRead::Outcome::usable) << after_end.warning;
  EXPECT_EQ(lines_of(after_end.table), entries);
  // One in the middle leaves the record without its closing line.
  const std::size_t middle = text.find("\r\n", text.size() / 2) + 2;
  const RecordRead cut = read_text(text.substr(0, middle) + "\x1a" + text.substr(middle));
  EXPECT_EQ(cut.outcome, RecordRead::Outcome::refused);
  EXPECT_NE(cut.warning.find("cut short: the closing line is missing"), std::string::npos) << cut.warning;
}

TEST(RecordReading, AReadRecordWrittenAgainIsTheSameText) {
  // Long paths and short ones, so the writer's buffer fills at many places.
  for (const std::size_t width : {0u, 300u, 5000u}) {
    const std::string text = record_text(many_entries(2000, width));
    const RecordRead read = read_text(text);
    ASSERT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
    SimulatedPlatform disk;
    std::string problem;
    ASSERT_TRUE(write_upload_record(disk, "C:\\NEW.REC", kTarget, entries_of(read.table), problem)) << problem;
    EXPECT_EQ(disk.contents("C:\\NEW.REC"), in_present_format(text)) << width;
  }
}

}  // namespace
}  // namespace dravix
