/*
 * Checks a device that turns Shift_JIS written to it into UTF-8 and passes that on to the device
 * it owns, here one that writes into a string. A write may end in the middle of a character, so
 * bytes are held until the rest arrives or until a flush or close pushes them out. Reads go
 * through unconverted. The tests look at the target string between calls to see what was held and
 * what was passed on.
 */
#include "platform/posix/utf8_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/posix/cp932.h"
#include "platform/string_device.h"

namespace dravix {
namespace {

// `target` comes first because `device` keeps a pointer to it and must be destroyed before it.
struct Fixture {
  std::string target;
  Utf8Device device{std::make_unique<StringDevice>(&target, std::nullopt)};
};

TEST(Utf8Device, LeadByteAtTheEndOfAWriteWaitsForItsSecondByte) {
  Fixture f;
  EXPECT_TRUE(f.device.write("x\x83"));
  // The "x" waits too, although it is complete.
  EXPECT_EQ(f.target, "");
  EXPECT_TRUE(f.device.write("\x41\n"));  // ア
  EXPECT_EQ(f.target, "xア\n");
}

TEST(Utf8Device, HeldBytesGoOutOnFlushAndClose) {
  Fixture f;
  EXPECT_TRUE(f.device.write("\x83\x41"));
  EXPECT_TRUE(f.device.flush());
  EXPECT_EQ(f.target, "ア");
  // A lead byte still alone when the output ends is written as it is.
  EXPECT_TRUE(f.device.write("\x83\x5C\x83"));
  EXPECT_TRUE(f.device.close());
  EXPECT_EQ(f.target, "アソ\x83");
}

TEST(Utf8Device, WhereWritesAreCutChangesNothing) {
  // サイト\café.html, then ソース on the next line.
  const std::string text = "\x83\x54\x83\x43\x83\x67\\caf\xC3\xA9.html\r\n\x83\x5C\x81\x5B\x83\x58\r\n";
  const std::string expected = "サイト\\café.html\r\nソース\r\n";
  ASSERT_EQ(cp932::to_utf8(text), expected);
  // Runs from 0 to the full size, so an empty first or second write is covered as well as cuts
  // inside a pair and inside the two UTF-8 bytes of é.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Fixture f;
    EXPECT_TRUE(f.device.write(text.substr(0, cut)));
    EXPECT_TRUE(f.device.write(text.substr(cut)));
    EXPECT_TRUE(f.device.flush());
    EXPECT_EQ(f.target, expected) << "cut at " << cut;
  }
}

TEST(Utf8Device, ALongLineIsConvertedBeforeItEnds) {
  Fixture f;
  std::string line;
  while (line.size() < 10000) line += "\x83\x41";
  EXPECT_TRUE(f.device.write(line + "\x83"));
  std::string expected;
  for (std::size_t i = 0; i < line.size(); i += 2) expected += "ア";
  // No newline or flush has come yet, but all the whole pairs are out; only the lone lead byte is
  // held.
  EXPECT_EQ(f.target, expected);
  EXPECT_TRUE(f.device.write("\x58"));  // ス
  EXPECT_TRUE(f.device.flush());
  EXPECT_EQ(f.target, expected + "ス");
}

TEST(Utf8Device, ReadsPassThrough) {
  std::string source = "\x83\x41\n";
  Utf8Device device(std::make_unique<StringDevice>(&source, 0));
  char buffer[8];
  ASSERT_EQ(device.read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "\x83\x41\n");
}

TEST(Utf8Device, FailedWritesAreReported) {
  std::string target;
  Utf8Device device(std::make_unique<StringDevice>(&target, 2));
  EXPECT_FALSE(device.write("\x83\x41\n"));  // 4 bytes in UTF-8
  EXPECT_TRUE(device.write("\x83"));         // held
  // The write before could only report that the byte was held; the failure shows once the byte has
  // to go out.
  EXPECT_FALSE(device.flush());
}

}  // namespace
}  // namespace dravix
