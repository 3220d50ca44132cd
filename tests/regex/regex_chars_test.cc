/*
 * Pins down how bytes become the 16-bit codes the regex engine works on: which bytes start a pair,
 * how a Shift_JIS pair is converted, and how pattern text, escapes and whole subjects are read.
 * The tests climb from single bytes to full texts, and later tables reuse values fixed earlier,
 * such as 82 A0 giving 2422. Malformed input has exact expected results too, so a change in how
 * bad digits or cut-off characters are read shows up here. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "regex/regex_support.h"

namespace dravix::regex {
namespace {

using testing::dump_chars;

TEST(RegexChars, LeadBytes) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end. The bytes 0xA0 to 0xDF lie between the two lead ranges, so half-width katakana such as
  // 0xB1 stand alone.
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    EXPECT_EQ(is_lead_byte(static_cast<std::uint8_t>(byte)), expected) << byte;
  }
}

TEST(RegexChars, ToUpperAsciiTouchesOnlyLetters) {
  for (int byte = 0; byte < 256; ++byte) {
    const int expected = (byte >= 'a' && byte <= 'z') ? byte - 0x20 : byte;
    EXPECT_EQ(to_upper_ascii(static_cast<std::uint8_t>(byte)), expected) << byte;
  }
}

struct PairCase {
  std::uint8_t first;
  std::uint8_t second;
  PatternChar code;
};

TEST(RegexChars, SjisToJis) {
  // For F0 9F the usual arithmetic gives a high byte of 0x80, but the expected code is 0x0021,
  // without that top bit. The last four rows have second bytes outside the Shift_JIS range and
  // still get a fixed code instead of being refused.
  const PairCase cases[] = {
      {0x82, 0xA0, 0x2422},  // あ
      {0x82, 0xA2, 0x2424},  // い
      {0x88, 0x9F, 0x3021},  // 亜
      {0x81, 0x40, 0x2121},  // ideographic space
      {0x82, 0x9F, 0x2421},  // ぁ
      {0x87, 0x40, 0x2D21},
      {0x81, 0x7E, 0x215F},
      {0x81, 0x80, 0x2160},
      {0x81, 0x9E, 0x217E},
      {0x9F, 0xFC, 0x5E7E},
      {0xE0, 0x40, 0x5F21},
      {0xEF, 0xFC, 0x7E7E},
      {0xF0, 0x9F, 0x0021},  // folds onto '!'
      {0xF0, 0xA2, 0x0024},  // '$'
      {0xF0, 0xA6, 0x0028},  // '('
      {0xF0, 0xFC, 0x007E},  // '~'
      {0xF0, 0x1F, 0x0000},
      {0xF0, 0xFE, 0x0000},
      {0x82, 0x1F, 0x2400},
      {0x81, 0x01, 0x2203},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(sjis_to_jis(c.first, c.second), c.code) << std::hex << int(c.first) << ' ' << int(c.second);
  }
}

TEST(RegexChars, SjisToJisMatchesTheStandardMappingForValidPairs) {
  for (int f = 0x81; f <= 0xEF; ++f) {
    if (f > 0x9F && f < 0xE0) {
      continue;
    }
    for (int s = 0x40; s <= 0xFC; ++s) {
      if (s == 0x7F) {
        continue;
      }
      // Each lead byte covers two rows of 94 codes, and a second byte from 0x9F up selects the
      // second row. For 88 9F the high byte is 2 * 7 + 0x21 + 1 = 0x30 and the low byte is 0x9F -
      // 0x7E = 0x21, giving 0x3021.
      int high = (f <= 0x9F ? 2 * (f - 0x81) : 2 * (f - 0xC1)) + 0x21 + (s >= 0x9F ? 1 : 0);
      // Taking off one more above the unused 0x7F closes the gap: 0x7E gives 0x5F and 0x80 gives
      // 0x60.
      int low = s <= 0x7E ? s - 0x1F : (s <= 0x9E ? s - 0x20 : s - 0x7E);
      ASSERT_EQ(sjis_to_jis(static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(s)), high * 256 + low)
          << f << ' ' << s;
    }
  }
}

TEST(RegexChars, ReadPatternChar) {
  std::size_t position = 0;
  const std::string_view text("a\x82\xa0\x82", 4);  // a, あ, a cut-off lead byte
  CharRead read = read_pattern_char(text, position);
  EXPECT_EQ(read.code, 0x0061);
  EXPECT_FALSE(read.at_end);
  EXPECT_EQ(position, 1u);
  read = read_pattern_char(text, position);
  EXPECT_EQ(read.code, 0x2422);
  EXPECT_FALSE(read.at_end);
  EXPECT_EQ(position, 3u);
  // The lone lead byte becomes the high byte of a code whose low byte is zero. at_end is set
  // although this read still consumed a byte.
  read = read_pattern_char(text, position);
  EXPECT_EQ(read.code, 0x8200);
  EXPECT_TRUE(read.at_end);
  EXPECT_EQ(position, 4u);
  // Reading at the end is repeatable: position stays at 4, so another call cannot run past the
  // text.
  for (int again = 0; again < 2; ++again) {
    read = read_pattern_char(text, position);
    EXPECT_EQ(read.code, 0x0000);
    EXPECT_TRUE(read.at_end);
    EXPECT_EQ(position, 4u);
  }
}

TEST(RegexChars, HexDigitValue) {
  // There is no error value. The results fit taking the low byte in upper case, subtracting 0x30
  // modulo 256, and 7 more for A to F: 'G' gives 0x47 - 0x30 = 0x17, and a zero byte wraps to
  // 0xD0.
  const std::pair<PatternChar, int> cases[] = {
      {'0', 0},     {'9', 9},      {'A', 10},     {'F', 15},     {'a', 10}, {'f', 15},
      {'G', 0x17},  {'z', 0x2A},   {' ', 0xF0},   {0x0000, 0xD0}, {0x2430, 0}, {0x8200, 0xD0},
  };
  for (const auto& [code, value] : cases) {
    EXPECT_EQ(hex_digit_value(code), value) << std::hex << code;
  }
}

struct EscapeCase {
  std::string text;  // what follows the '\'
  PatternChar code;
  std::size_t consumed;
};

TEST(RegexChars, ReadEscape) {
  // Bad digits are combined like good ones: in xzz each z is 0x2A, 0x2A * 16 modulo 256 is 0xA0,
  // and OR 0x2A makes 0xAA. A letter without a special meaning gives its upper-case code.
  const EscapeCase cases[] = {
      {"a", 0x0041, 1},
      {"A", 0x0041, 1},
      {"q", 0x0051, 1},
      {"j2422", 0x2422, 5},
      {"J82A0", 0x2422, 5},
      {"J829F", 0x2421, 5},
      {"J829f", 0x2421, 5},
      {"x41", 0x0041, 3},
      {"X41", 0x0041, 3},
      {"x4a", 0x004A, 3},
      {"xzz", 0x00AA, 3},
      {"x4", 0x00D0, 2},
      {"x", 0x00D0, 1},         // both digits read the end: (0xD0 * 16) mod 256 OR 0xD0
      {"t", 0x0009, 1},
      {"T", 0x0009, 1},
      {"n", 0x000A, 1},
      {"N", 0x000A, 1},
      {"r", 0x000D, 1},
      {"R", 0x000D, 1},
      {"\\", 0x005C, 1},
      {"*", 0x002A, 1},
      {".", 0x002E, 1},
      {"]", 0x005D, 1},
      {"\x82\xa0", 0x2422, 2},  // あ
      {"\x82", 0x8200, 1},      // a cut-off lead byte
      {"", 0x0000, 0},
      {"j00", 0x00D0, 3},       // the low byte reads the end twice
      {"\xb1", 0x00B1, 1},      // half-width ｱ
      {"\xfd", 0x00FD, 1},
  };
  for (const EscapeCase& c : cases) {
    std::size_t position = 0;
    const PatternChar code = read_escape(c.text, position);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(position, c.consumed) << c.text;
  }
}

struct SubjectCase {
  std::string text;
  std::string chars;
};

TEST(RegexChars, ConvertSubject) {
  // Each expected list closes with the end word 0000. A cut-off lead byte disappears here, whereas
  // in a pattern it is kept as 8200.
  const SubjectCase cases[] = {
      {"\x82\xa0\x82\xa2", "2422 2424 0000"},  // あい
      {"A\\B", "0041 005C 0042 0000"},
      {"ab\x82", "0061 0062 0000"},           // a lead byte cut off by the end is dropped
      {"a\xfd" "b", "0061 00FD 0062 0000"},
      {"\xfe\xff", "00FE 00FF 0000"},
      {"\xb1", "00B1 0000"},                  // half-width ｱ
      {"\xf0\x9f\xf0\xfc", "0021 007E 0000"}, // folded onto '!' and '~'
      {"", "0000"},
      {std::string("ab\0cd", 5), "0061 0062 0000"},  // the text ends at its NUL
      {"\x88\x9f\x81\x40", "3021 2121 0000"},        // 亜, ideographic space
      {"a\xf0\x1f" "b", "0061 0000"},                // a pair giving 0x0000 ends the subject
      {"\x82\x1f", "2400 0000"},
  };
  for (const SubjectCase& c : cases) {
    EXPECT_EQ(dump_chars(convert_subject(c.text).chars), c.chars) << c.text;
  }
}

TEST(RegexChars, ConvertSubjectStopsAtItsBound) {
  const std::string text(kMaxSubjectBytes + 10, 'a');
  // The extra element is the end word, which is added even when the text is cut at the bound.
  EXPECT_EQ(convert_subject(text).chars.size(), kMaxSubjectBytes + 1);
}

}  // namespace
}  // namespace dravix::regex
