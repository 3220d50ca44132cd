// Reading a text stream in large raw pieces, alone and after lines.

#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace dravix {
namespace {

// A file's bytes, given at most `piece` bytes a read, as a pipe may give them.
class MemoryDevice : public ByteDevice {
 public:
  // `written` stays the caller's and must outlive the device, which appends through the pointer;
  // left null, the device can only be read.
  MemoryDevice(std::string bytes, std::size_t piece, std::string* written = nullptr)
      : bytes_(std::move(bytes)), piece_(piece), written_(written) {}
  bool write(std::string_view bytes) override {
    if (written_ == nullptr) return false;
    written_->append(bytes);
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    // The smallest of the caller's room, the piece size and what is left: with piece 3 and 10
    // bytes stored, reads of 8 give 3, 3, 3 and 1. After that nothing is left, so n is 0, which
    // marks the end.
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }
  bool flush() override { return true; }
  bool close() override { return true; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::string* written_;
  std::size_t at_ = 0;
};

TEST(TextStreamWriteStored, KeepsTheBytesAsTheyAreBesideTextWritten) {
  for (const LineEnd line_end : {LineEnd::dos, LineEnd::host}) {
    std::string file;
    TextStream stream(std::make_unique<MemoryDevice>("", 1, &file), line_end);
    EXPECT_EQ(stream.line_end(), line_end);
    stream.write("a\n");
    stream.write_stored("b\r\nc\n");
    // The long block stands between two short texts, so bytes put out in the wrong order would
    // show in the file.
    stream.write_stored(std::string(40000, 'x'));
    stream.write("d\n");
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(file, std::string(line_end == LineEnd::dos ? "a\r\n" : "a\n") + "b\r\nc\n" + std::string(40000, 'x') +
                        (line_end == LineEnd::dos ? "d\r\n" : "d\n"));
  }
}

TEST(TextStreamReadRaw, GivesTheBytesAsStoredUpToTheEndOfFileByte) {
  struct Case {
    std::string stored;
    std::string raw;
  };
  // `raw` stops before the first 0x1A, so the second case keeps 4 of its 8 bytes. The literals are
  // split after \x1a because a following a, b or c would be read as another hex digit.
  const Case cases[] = {
      {"a\r\nb\rc\n", "a\r\nb\rc\n"},
      {"a\r\nb\x1a" "c\r\n", "a\r\nb"},
      {"\x1a" "abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 3u, 1000u}) {
      TextStream stream(std::make_unique<MemoryDevice>(c.stored, piece));
      // read_raw appends, so text already in the string has to survive.
      std::string text = "kept";
      std::size_t total = 0;
      while (const std::size_t n = stream.read_raw(text, 2)) {
        EXPECT_LE(n, 2u);
        total += n;
      }
      EXPECT_EQ(text, "kept" + c.raw) << piece;
      EXPECT_EQ(total, c.raw.size());
      // Once the end is met it must stay met, even where the device still holds bytes behind the
      // 0x1A.
      EXPECT_EQ(stream.read_raw(text, 100), 0u);
    }
  }
}

TEST(TextStreamReadRaw, TakesUpWhereReadLineLeftOff) {
  // read_line reads ahead and may hold back a byte after a CR: both come first.
  for (const std::size_t piece : {1u, 4u, 1000u}) {
    TextStream stream(std::make_unique<MemoryDevice>("one\r\ntwo\rthree\r\nfour", piece));
    std::string line;
    ASSERT_TRUE(stream.read_line(line, 100));
    EXPECT_EQ(line, "one\n");
    // The limit of 4 ends this line on the lone CR, which is kept because no LF follows it. The
    // "t" of "three" must then be the first byte read_raw gives.
    ASSERT_TRUE(stream.read_line(line, 4));
    EXPECT_EQ(line, "two\r");
    std::string rest;
    while (stream.read_raw(rest, 1000) != 0) {
    }
    EXPECT_EQ(rest, "three\r\nfour") << piece;
  }
}

}  // namespace
}  // namespace dravix
