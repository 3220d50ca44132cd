#include "text/utf8_char.h"

#include <gtest/gtest.h>

#include <string_view>

namespace dravix {
namespace {

struct LengthCase {
  std::string_view text;
  std::size_t length;  // of the character at 0
};

TEST(Utf8Char, Utf8CharactersAreReadStrictly) {
  const LengthCase cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},              // é
      {"\xE3\x80\x9C", 3},          // 〜
      {"\xF0\x9F\x98\x80", 4},      // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},      // U+10FFFF
      {"\xED\x9F\xBF", 3},          // U+D7FF
      {"\xEE\x80\x80", 3},          // U+E000
      {"\x80", 0},                  // continuation without a lead
      {"\xC0\xAF", 0},              // overlong '/'
      {"\xC1\xBF", 0},
      {"\xE0\x9F\xBF", 0},          // overlong
      {"\xF0\x8F\xBF\xBF", 0},      // overlong
      {"\xED\xA0\x80", 0},          // surrogate U+D800
      {"\xED\xBF\xBF", 0},          // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0},      // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xE3\x80", 0},              // cut short
      {"\xE3\x80\x41", 0},
      {"\xC3\xC3", 0},
  };
  for (const LengthCase& c : cases) EXPECT_EQ(utf8_char_length(c.text, 0), c.length) << testing::PrintToString(c.text);
}

TEST(Utf8Char, ReadsAtTheGivenPosition) {
  EXPECT_EQ(utf8_char_length("a\xC3\xA9", 1), 2u);
  EXPECT_EQ(utf8_char_length("a\xC3\xA9", 2), 0u);
}

}  // namespace
}  // namespace dravix
