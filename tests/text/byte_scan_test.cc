#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace dravix {
namespace {

// The word-at-a-time answers agree with a byte-by-byte reading wherever the
// byte stands: in the first word, the second, or the tail past the words,
// beside bytes that a borrow could mislead (0x00, 0x20, 0x7F, 0x80, 0xFF).
TEST(ByteScan, WordsAgreeWithBytes) {
  const std::string fillers[] = {"a", " ", "\x7F", "~"};
  const unsigned char probes[] = {0x00, 0x01, 0x1F, 0x20, 0x21, 0x5C, 0x7F, 0x80, 0x81, 0xFF};
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{16},
                                 std::size_t{19}}) {
    for (const auto& filler : fillers) {
      for (std::size_t at = 0; at < size; ++at) {
        for (const unsigned char probe : probes) {
          std::string text(size, filler[0]);
          text[at] = static_cast<char>(probe);
          bool ascii = true, control = false;
          for (const char c : text) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            control = control || static_cast<unsigned char>(c) < 0x20;
          }
          SCOPED_TRACE(::testing::Message() << "size " << size << " at " << at << " byte " << int{probe});
          EXPECT_EQ(byte_scan::all_ascii(text), ascii);
          EXPECT_EQ(byte_scan::has_control_byte(text), control);
          if (size >= 8 && at < 8) {
            const std::uint64_t word = byte_scan::word_at(text.data());
            EXPECT_EQ(byte_scan::has_byte(word, '\\'), probe == '\\');
            EXPECT_EQ(byte_scan::has_byte(word, 0x7F), probe == 0x7F || filler[0] == '\x7F');
            EXPECT_EQ(byte_scan::has_below(word, 0x20), probe < 0x20);
            EXPECT_EQ(byte_scan::has_top_bit(word), probe >= 0x80);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace dravix
