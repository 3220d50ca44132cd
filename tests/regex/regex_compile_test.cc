/*
 * Compares compiled patterns, word by word, with expected programs written as hex words. A program
 * mixes literal codes, operator words whose low byte is zero, and offsets counted in bytes from
 * the word that holds them, and it closes with 0000. Since a literal can have the same value as an
 * operator, a parallel list of roles tells them apart, and the later tests check it as well.
 * Malformed patterns compile too, so their rows record which part is dropped and which is kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "regex/regex_support.h"

namespace dravix::regex {
namespace {

using testing::dump_pattern;

struct CompileCase {
  std::string pattern;
  std::string words;
};

TEST(RegexCompile, WorkedPatterns) {
  // In a|ab the offset 0008 in word 1 leads four words on, to the second branch at word 5, and the
  // jump's 0006 in word 4 leads to the end at word 7. A loop has its operator at both ends: in b+
  // the first offset leads past the loop to word 5, and FFFC, which is -4 bytes, leads from word 4
  // back to the body at word 2.
  const CompileCase cases[] = {
      {"a|ab", "7C00 0008 0061 7F00 0006 0061 0062 0000"},
      {"a|b|c", "7C00 0008 0061 7F00 000E 7C00 0008 0062 7F00 0004 0063 0000"},
      {"b+", "2B00 0008 0062 2B00 FFFC 0000"},
      {"x(ab|c)+y", "0078 2B00 0014 7C00 000A 0061 0062 7F00 0004 0063 2B00 FFF0 0079 0000"},
      {"^[A-Z0-9_]+\\.HTM$",
       "5E00 2B00 001A 5B00 0012 2D00 0041 005A 2D00 0030 0039 005F 0000 2B00 FFEA 002E 0048 0054 004D 2400 0000"},
      {"[^-z]", "5B00 000A 2D00 005E 007A 0000 0000"},
  };
  for (const CompileCase& c : cases) {
    EXPECT_EQ(dump_pattern(c.pattern), c.words) << c.pattern;
  }
}

TEST(RegexCompile, Items) {
  // A repeat binds to the one item before it, so ab* loops over b alone, while '|' takes
  // everything since the start of its group. In a*? the '?' wraps the finished loop as a further
  // operator and does not make it lazy. A leading '^' is written before the alternation, so in
  // ^a|b it stands ahead of both branches.
  const CompileCase cases[] = {
      {"", "0000"},
      {"^", "5E00 0000"},
      {"b^", "0062 005E 0000"},  // '^' is an operator as the first byte only
      {"(^a)", "005E 0061 0000"},
      {"$", "2400 0000"},
      {".", "2E00 0000"},
      {"a$b", "0061 2400 0062 0000"},
      {"\\*", "002A 0000"},
      {"\\$", "0024 0000"},
      {"\\|", "007C 0000"},
      {"\\.", "002E 0000"},
      {"{}]-\x7f", "007B 007D 005D 002D 007F 0000"},
      {"\x82\xa0\x80\xb1", "2422 0080 00B1 0000"},  // あ, 0x80, half-width ｱ
      {"a\x82", "0061 8200 0000"},                  // a cut-off lead byte is a literal
      {"a*?", "3F00 0010 2A00 0008 0061 2A00 FFFC 3F00 FFF4 0000"},
      {"a**", "2A00 0010 2A00 0008 0061 2A00 FFFC 2A00 FFF4 0000"},
      {"ab*", "0061 2A00 0008 0062 2A00 FFFC 0000"},
      {"(ab)?", "3F00 000A 0061 0062 3F00 FFFA 0000"},
      {"[ab]*", "2A00 0010 5B00 0008 0061 0062 0000 2A00 FFF4 0000"},
      {"(a|b)c", "7C00 0008 0061 7F00 0004 0062 0063 0000"},
      {"a(b|c)d", "0061 7C00 0008 0062 7F00 0004 0063 0064 0000"},
      {"ab|c", "7C00 000A 0061 0062 7F00 0004 0063 0000"},
      {"^a|b", "5E00 7C00 0008 0061 7F00 0004 0062 0000"},
      // Pattern characters folded from the pairs F0 9F to F0 FC act as ASCII.
      {"\xf0\xa6" "a\xf0\xa7\xf0\xa8", "2A00 0008 0061 2A00 FFFC 0000"},  // (a)*
      {"a\xf0\xa2", "0061 2400 0000"},                                  // a$
  };
  for (const CompileCase& c : cases) {
    EXPECT_EQ(dump_pattern(c.pattern), c.words) << c.pattern;
  }
}

TEST(RegexCompile, Classes) {
  // The class offset leads just past the class's own 0000, which is why most rows end in two zero
  // words. A '-' is a member when it comes first or follows a finished range, and is dropped when
  // no end character follows it, as in [a-]. Reversed ranges keep their order, a '^' after '['
  // gives the same words as an escaped one, and a ']' right after '[' closes an empty class.
  const CompileCase cases[] = {
      {"[a-c-e]", "5B00 000E 2D00 0061 0063 002D 0065 0000 0000"},
      {"[--a]", "5B00 000A 002D 002D 0061 0000 0000"},
      {"[a-]", "5B00 0006 0061 0000 0000"},
      {"[-a]", "5B00 0008 002D 0061 0000 0000"},
      {"[z-a]", "5B00 000A 2D00 007A 0061 0000 0000"},
      {"[\\^a]", "5B00 0008 005E 0061 0000 0000"},
      {"[^a]", "5B00 0008 005E 0061 0000 0000"},
      {"[]]", "5B00 0004 0000 005D 0000"},
      {"[\\]]", "5B00 0006 005D 0000 0000"},
      {"[]", "5B00 0004 0000 0000"},
      {"[^]", "5B00 0006 005E 0000 0000"},
      {"[a-\\x41]", "5B00 000A 2D00 0061 0041 0000 0000"},
      {"[\\x41-c]", "5B00 000A 2D00 0041 0063 0000 0000"},
      {"[a-c-]", "5B00 000C 2D00 0061 0063 002D 0000 0000"},
      {"[([*+?.$|^)]", "5B00 0018 0028 005B 002A 002B 003F 002E 0024 007C 005E 0029 0000 0000"},
      {"[\x82\xa0-\x82\xa8]", "5B00 000A 2D00 2422 242A 0000 0000"},  // [あ-お]
      {"[a\x87\x40]", "5B00 0008 0061 2D21 0000 0000"},
      {"[\\t\\n]", "5B00 0008 0009 000A 0000 0000"},
      {"[ab", "5B00 0008 0061 0062 0000 0000"},   // runs to the end of the pattern
      {"[a-", "5B00 0006 0061 0000 0000"},
      {"[a\x82", "5B00 0006 0061 0000 0000"},    // a cut-off lead byte finishes the class
  };
  for (const CompileCase& c : cases) {
    EXPECT_EQ(dump_pattern(c.pattern), c.words) << c.pattern;
  }
}

TEST(RegexCompile, MalformedPatterns) {
  // A repeat with nothing before it is dropped, and so is an empty left branch, but an empty right
  // branch stays: in a| both offsets lead to the end word. An unmatched ')' ends the pattern, so
  // def is lost from abc)def. An escaped zero is written as a word and compiling goes on, so
  // a\x00b still holds 0062 after it.
  const CompileCase cases[] = {
      {"(ab", "0061 0062 0000"},
      {"((ab", "0061 0062 0000"},
      {"abc)def", "0061 0062 0063 0000"},
      {"a|b)c", "7C00 0008 0061 7F00 0004 0062 0000"},
      {"a\\", "0061 0000 0000"},
      {"*a", "0061 0000"},
      {"^*a", "5E00 0061 0000"},
      {"(*a)", "0061 0000"},
      {"a|*b", "7C00 0008 0061 7F00 0004 0062 0000"},
      {"()*a", "0061 0000"},
      {"()+?a", "0061 0000"},
      {"(((a)))", "0061 0000"},
      {"|a", "0061 0000"},
      {"^|a", "5E00 0061 0000"},
      {"a||b", "7C00 0008 0061 7F00 0004 0062 0000"},
      {"a|", "7C00 0008 0061 7F00 0002 0000"},
      {"a\\x00b", "0061 0000 0062 0000"},
      {"\\j2400", "2400 0000"},
      {"\\j4100", "4100 0000"},
      {"\\j2D00", "2D00 0000"},
      {"[\\x00a]", "5B00 0008 0000 0061 0000 0000"},
  };
  for (const CompileCase& c : cases) {
    EXPECT_EQ(dump_pattern(c.pattern), c.words) << c.pattern;
  }
}

// Pairs that convert to 0x0000 (F0 1F, F0 FE) end the pattern like a NUL;
// other pairs and escapes giving operator-shaped codes are literal words,
// which the roles keep apart from the operators the compiler wrote.
TEST(RegexCompile, OperatorShapedCodesStayLiterals) {
  // In the second to fourth rows the pair ends the pattern inside an open group or class, so the
  // rest of the text is lost, the closing bracket included. The class still gets its own 0000.
  const CompileCase cases[] = {
      {"a\xf0\x1f" "b", "0061 0000"},
      {"(a\xf0\xfe" "b)c", "0061 0000"},
      {"[a\xf0\x1f" "b]c", "5B00 0006 0061 0000 0000"},
      {"[a-\xf0\x1f" "b]c", "5B00 0006 0061 0000 0000"},
      {"\\\xf0\x1f" "b", "0000 0062 0000"},  // an escape of the pair is an end word, as \x00
      {"\x82\x1f", "2400 0000"},
      {"\\j2A00a", "2A00 0061 0000"},
      {"\\j5B00\\j0004", "5B00 0004 0000"},
      {"\\j7C00\\j7F00", "7C00 7F00 0000"},
      {"[\\j2D00]", "5B00 0006 2D00 0000 0000"},
  };
  for (const CompileCase& c : cases) {
    EXPECT_EQ(dump_pattern(c.pattern), c.words) << c.pattern;
  }
  const CompiledPattern escaped = compile_pattern("\\j2A00a*");
  // The role indices used below are valid only if both lists have the same length.
  ASSERT_EQ(escaped.roles.size(), escaped.words.size());
  EXPECT_EQ(escaped.roles[0], WordRole::literal);
  EXPECT_EQ(escaped.roles[1], WordRole::operation);  // the '*' wrapping 'a'
  const CompiledPattern member = compile_pattern("[\\j2D00]");
  // Word 2 is the first member, after the class operator and its offset.
  EXPECT_EQ(member.roles[2], WordRole::literal);
  const CompiledPattern range = compile_pattern("[\\j2D00-a]");
  EXPECT_EQ(testing::dump_words(range), "5B00 000A 2D00 2D00 0061 0000 0000");
  // The words 2D00 2D00 differ only by role: the first is the range operator, the second the
  // range's lower end.
  EXPECT_EQ(range.roles[2], WordRole::operation);
  EXPECT_EQ(range.roles[3], WordRole::operand);
}

TEST(RegexCompile, TextEndsAtItsFirstNul) {
  // The explicit length keeps the c behind the NUL in the string; a plain literal would already be
  // cut at the NUL.
  EXPECT_EQ(dump_pattern(std::string("ab\0c", 4)), "0061 0062 0000");
}

// Every size and offset of the longest patterns the compiler reads still fits
// a signed word and leads inside the program.
TEST(RegexCompile, LongestPatternKeepsOffsetsInRange) {
  // Nested loops, chained alternations, one long class and unclosed groups each stretch the
  // program in a different way. The first two texts exceed kMaxPatternBytes, so they also exercise
  // the cut at that bound.
  const std::string patterns[] = {
      "a" + std::string(kMaxPatternBytes + 100, '*'),
      std::string(kMaxPatternBytes / 2, 'a') + std::string(kMaxPatternBytes, '|'),
      std::string(kMaxPatternBytes, '['),
      std::string(kMaxPatternBytes, '('),
  };
  for (const std::string& pattern : patterns) {
    const CompiledPattern compiled = compile_pattern(pattern);
    ASSERT_EQ(compiled.words.size(), compiled.roles.size());
    // A repeat adds four words for its one byte, two on each side of its item: a takes 1 word, a*
    // takes 5 and a** takes 9, before the end word.
    ASSERT_LE(compiled.words.size(), 4 * kMaxPatternBytes + 2);
    // Stopping before the last word keeps w + 1 readable as an offset.
    for (std::size_t w = 0; w + 1 < compiled.words.size(); ++w) {
      // Without the role check, a literal shaped like an operator would have the word after it
      // misread as an offset.
      if (compiled.roles[w] != WordRole::operation) {
        continue;
      }
      const std::uint16_t word = compiled.words[w];
      // Only these operators are followed by an offset; others, such as '.' and '$', stand alone.
      if (word == kClassWord || word == kAlternationWord || word == kJumpWord || word == kStarWord ||
          word == kPlusWord || word == kQuestionWord) {
        const std::size_t target = offset_target(compiled, w + 1);
        ASSERT_LT(target, compiled.words.size()) << w;
        // A zero offset would lead to the word that holds it instead of to another instruction.
        ASSERT_NE(word_offset(compiled, w + 1), 0) << w;
      }
    }
  }
}

}  // namespace
}  // namespace dravix::regex
