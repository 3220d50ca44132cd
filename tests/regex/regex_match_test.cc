/*
 * Pins what a search returns: a flag and, on a match, the start and length in bytes and in
 * characters. The table tests go through check_cases, which runs a row through the one-call
 * search, the reference matcher and a precompiled pattern, and holds all three against the row.
 * The remaining tests call the engine more directly, for inputs that a plain backtracker could not
 * finish or where only the flag and a few fields matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "regex/regex_support.h"

namespace dravix::regex {
namespace {

using testing::describe;
using testing::Outcome;
using testing::reference_search;
using testing::search;

constexpr int kNo = -1;

// Bytes and characters are counted apart because a double-byte character is two bytes but one
// character. Pattern "c" on 'あ' followed by "bc" starts at byte 2 + 1 = 3 and character 1 + 1 = 2.
struct MatchCase {
  std::string pattern;
  std::string subject;
  int start_byte;  // kNo: no match
  int start_char;
  int length_bytes;
  int length_chars;
};

Outcome expected_outcome(const MatchCase& c) {
  Outcome outcome;
  // start_byte alone marks a miss; the zeros in the other columns of such a row are not looked at.
  if (c.start_byte == kNo) {
    return outcome;
  }
  outcome.matched = 1;
  outcome.result = {static_cast<std::uint16_t>(c.start_byte), static_cast<std::uint16_t>(c.start_char),
                    static_cast<std::uint16_t>(c.length_bytes), static_cast<std::uint16_t>(c.length_chars)};
  return outcome;
}

void check_cases(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    const Outcome expected = expected_outcome(c);
    const Outcome actual = search(c.pattern, c.subject);
    EXPECT_EQ(describe(actual), describe(expected)) << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
    // This checks the row as much as the engine: a wrong expectation fails here too, while an
    // error in the engine's search alone leaves this comparison passing.
    const Outcome reference = reference_search(c.pattern, c.subject);
    EXPECT_EQ(describe(reference), describe(expected))
        << "reference: pattern '" << c.pattern << "' subject '" << c.subject << "'";
    // The same through a pattern compiled for many searches, prefilter and all.
    Outcome compiled;
    compiled.matched = search_compiled(compiled.result, compile_pattern(c.pattern), convert_subject(c.subject));
    EXPECT_EQ(describe(compiled), describe(expected))
        << "compiled: pattern '" << c.pattern << "' subject '" << c.subject << "'";
  }
}

// 'あ', 'い' and 'お' as their Shift_JIS pairs.
#define A_ "\x82\xa0"
#define I_ "\x82\xa2"
#define O_ "\x82\xa8"

// Alternatives are chosen by order, not by length: a|ab takes one character of "ab", yet (a|ab)c
// falls back to the second when no 'c' follows the first. A '^' anchors only at the very front,
// where it binds both sides of ^a|b; in b^ and (^a) it is plain text.
TEST(RegexMatch, Basics) {
  check_cases({
      {"abc", "xxabcyy", 2, 2, 3, 3},
      {"^abc", "xxabc", kNo, 0, 0, 0},
      {"^abc", "abcd", 0, 0, 3, 3},
      {"^a|b", "b", 0, 0, 1, 1},
      {"^a|b", "xb", kNo, 0, 0, 0},
      {"a|ab", "ab", 0, 0, 1, 1},
      {"(a|ab)c", "abc", 0, 0, 3, 3},
      {"a*", "bbb", 0, 0, 0, 0},
      {"a+", "baaa", 1, 1, 3, 3},
      {"a+b", "aaac", kNo, 0, 0, 0},
      {"a?a", "a", 0, 0, 1, 1},
      {"a*a", "aaa", 0, 0, 3, 3},
      {"(ab)+", "xababab", 1, 1, 6, 6},
      {"(a|b)*c", "abbac", 0, 0, 5, 5},
      {"x(ab|c)+y", "xabcaby", 0, 0, 7, 7},
      {"b^", "b^", 0, 0, 2, 2},
      {"(^a)", "x^a", 1, 1, 2, 2},
      {"HTM", "INDEX.HTM", 6, 6, 3, 3},
      {"^[A-Z0-9_]+\\.HTM$", "INDEX.HTM", 0, 0, 9, 9},
      {"^[A-Z0-9_]+\\.HTM$", "INDEX.HTML", kNo, 0, 0, 0},
      {"htm", "INDEX.HTM", kNo, 0, 0, 0},
      {"\\.GIF$", "LOGO.GIF", 4, 4, 4, 4},
      {"\\.GIF$", "LOGO.GIF.TXT", kNo, 0, 0, 0},
  });
}

// A '$' means the end only as the last thing in the pattern; elsewhere it is a character. So $$ on
// "a$" matches the '$' at 1 and then the end, giving length 1.
TEST(RegexMatch, Dollar) {
  check_cases({
      {"$", "abc", 3, 3, 0, 0},
      {"a$", "a$b", kNo, 0, 0, 0},
      {"a$b", "a$b", 0, 0, 3, 3},
      {"$$", "a$", 1, 1, 1, 1},
      {"a$|b", "xa$", 1, 1, 2, 2},
      {"(a$|b)", "a", kNo, 0, 0, 0},
      {"a|b$", "b$", kNo, 0, 0, 0},
      {"a|b$", "xb", 1, 1, 1, 1},
      {"a$*", "a$$", 0, 0, 3, 3},
      {"^$", "", 0, 0, 0, 0},
      {"^$", "a", kNo, 0, 0, 0},
  });
}

// Members are read left to right: in [a-c-e] the range a to c is complete, so the next '-' and the
// 'e' stand for themselves and "d" is refused. Reversed ends are swapped, and an escaped '^' in
// front still negates.
TEST(RegexMatch, Classes) {
  check_cases({
      {"[^a]", "aab", 2, 2, 1, 1},
      {"[^a]", "", kNo, 0, 0, 0},
      {".", "", kNo, 0, 0, 0},
      {"[z-a]", "m", 0, 0, 1, 1},
      {"[^-z]", "m", 0, 0, 1, 1},
      {"[^-z]", "-", kNo, 0, 0, 0},
      {"[]", "a", kNo, 0, 0, 0},
      {"[^]", "q", 0, 0, 1, 1},
      {"[]]", "]", kNo, 0, 0, 0},
      {"[\\]]", "]", 0, 0, 1, 1},
      {"[a-c-e]", "-", 0, 0, 1, 1},
      {"[a-c-e]", "d", kNo, 0, 0, 0},
      {"[a-c-e]", "e", 0, 0, 1, 1},
      {"[a-]", "-", kNo, 0, 0, 0},
      {"[-a]", "-", 0, 0, 1, 1},
      {"[--a]", "-", 0, 0, 1, 1},
      {"[\\^a]", "a", kNo, 0, 0, 0},
      {"[\\^a]", "b", 0, 0, 1, 1},
      {"[.]", "x.", 1, 1, 1, 1},
      {"[" A_ "-" O_ "]", "x" I_, 1, 1, 2, 1},
      {"[a\x87\x40]", "\x87\x40", 0, 0, 2, 1},
      {"[a\x87\x40]", "xa", 1, 1, 1, 1},
      {"[a\x87\x40]", "\x87\x41", kNo, 0, 0, 0},
      {"[\\x00a]", "a", kNo, 0, 0, 0},  // the 0x0000 member ends the list
  });
}

// For a.c on 'a', 'あ', 'c' the length is 1 + 2 + 1 = 4 bytes but 3 characters. Literals such as
// "\xf0\x9f" "b" are split because 'b' is a hex digit and would be read as part of the escape
// before it.
TEST(RegexMatch, DoubleByteCharacters) {
  check_cases({
      {".", A_, 0, 0, 2, 1},
      {I_, A_ I_, 2, 1, 2, 1},
      {"a.c", "a" A_ "c", 0, 0, 4, 3},
      {"c", A_ "bc", 3, 2, 1, 1},
      {"\\j2422", A_, 0, 0, 2, 1},
      {"\\J82A0", A_, 0, 0, 2, 1},
      {A_ "+", "x" A_ A_ "y", 1, 1, 4, 2},
      // F0 9F converts to the code of '!', one byte in the match positions.
      {"!", "\xf0\x9f", 0, 0, 1, 1},
      {"b", "\xf0\x9f" "b", 1, 1, 1, 1},
      {"\xf0\x9f", "!", 0, 0, 1, 1},
      {"\xb1", "\xb1", 0, 0, 1, 1},
      {"a\xfd" "b", "xa\xfd" "b", 1, 1, 3, 3},
  });
}

// A loop pass that takes no text is not repeated, which lets (a*)* and ()* end. In a(ab***)* on
// "aaabaa" an empty inner pass after "aa" also stops the outer loop, so the length is 2 although a
// further "ab" follows.
TEST(RegexMatch, EmptyMatchesAndLoops) {
  check_cases({
      {"", "abc", 0, 0, 0, 0},
      {"", "", 0, 0, 0, 0},
      {"^", "", 0, 0, 0, 0},
      {"x*", "", 0, 0, 0, 0},
      {"a|", "b", 0, 0, 0, 0},
      {"a(ab***)*", "aaabaa", 0, 0, 2, 2},
      {"(c|ab*)*", "abc", 0, 0, 3, 3},  // the inner loop's exit leaves the outer loop free to repeat
      {"(a*)*b", "aab", 0, 0, 3, 3},
      {"(a*)+", "aa", 0, 0, 2, 2},
      {"(a?)*", "aab", 0, 0, 2, 2},
      {"(a|b*)*c", "abbc", 0, 0, 4, 4},
      {"()*", "a", 0, 0, 0, 0},
  });
}

// Malformed patterns still match what can be made of them: an open group ends with the pattern,
// and a stray ')' ends it early. A leading '|' is ignored; as an empty alternative it would match
// "ba" at 0 with length 0 instead of the 'a' at 1.
TEST(RegexMatch, EscapesAndMalformedPatterns) {
  check_cases({
      {"\\a", "a", kNo, 0, 0, 0},
      {"\\a", "A", 0, 0, 1, 1},
      {"\\.", "x.", 1, 1, 1, 1},
      {"a\\|b", "a|b", 0, 0, 3, 3},
      {"a\\x00b", "ac", 0, 0, 1, 1},
      {"a\\", "xa", 1, 1, 1, 1},
      {"(ab", "xab", 1, 1, 2, 2},
      {"abc)def", "abc", 0, 0, 3, 3},
      {"*a", "a", 0, 0, 1, 1},
      {"|a", "ba", 1, 1, 1, 1},
      {"\\t", "a\tb", 1, 1, 1, 1},
      {"\\j2400", "a", 1, 1, 0, 0},    // acts as the dollar
      {"\\j2E00", "q", 0, 0, 1, 1},    // acts as any character
      {"\\j4100", "A", kNo, 0, 0, 0},  // compared as a literal
  });
}

// Escapes and invalid pairs whose code equals an operator with a size or an
// offset are literals: they are compared with the subject's character and
// nothing is read from the words after them.
TEST(RegexMatch, OperatorShapedLiterals) {
  // 82 1F converts to 0x2400 and 85 1F to 0x2A00: subjects can hold them.
  const std::string dollar_char = "\x82\x1f";
  const std::string star_char = "\x85\x1f";
  // The rows below mean something only while this pair converts to the star's code, so a change
  // there stops the test first. The character counts as one byte in their lengths because its low
  // byte is zero.
  ASSERT_EQ(convert_subject(star_char).chars[0], 0x2A00);
  check_cases({
      {"\\j2A00", star_char, 0, 0, 1, 1},
      {"\\j2A00", "a", kNo, 0, 0, 0},
      {"\\j2B00a", "a", kNo, 0, 0, 0},
      {"\\j3F00a", "a", kNo, 0, 0, 0},
      {"\\j5B00", "a", kNo, 0, 0, 0},
      {"\\j7C00", "a", kNo, 0, 0, 0},
      {"\\j7F00", "a", kNo, 0, 0, 0},
      {"\\j7F00\\jFFF0", "a", kNo, 0, 0, 0},
      {"[\\j2D00]", "a", kNo, 0, 0, 0},
      {"[\\j2D00a]", "a", 0, 0, 1, 1},
      {"[^\\j2D00]", "a", 0, 0, 1, 1},
      {"\x85\x1f", star_char, 0, 0, 1, 1},
      {"\x85\x1f" "b", "b", kNo, 0, 0, 0},
      {"x" + dollar_char, "x", 0, 0, 1, 1},  // 0x2400 from a pair acts as the dollar
      {"\\j5E00a", "xa", kNo, 0, 0, 0},      // 0x5E00 first acts as the anchor
      {"a\xf0\x1f" "b", "xa", 1, 1, 1, 1},  // the pair ends the pattern
      {"a", "b\xf0\x1f" "a", kNo, 0, 0, 0},  // and the subject
  });
}

TEST(RegexMatch, TextsEndAtTheirFirstNul) {
  MatchResult result;
  // regex_search takes the subject before the pattern, the reverse of testing::search. The
  // explicit length 5 keeps the NUL and the "cd" behind it inside the string.
  EXPECT_EQ(regex_search(result, std::string("ab\0cd", 5), "c"), 0);
  EXPECT_EQ(regex_search(result, "abc", std::string("x\0a", 3)), 0);
  EXPECT_EQ(regex_search(result, "abc", std::string("c\0x", 3)), 1);
  EXPECT_EQ(result.start_char, 2);
}

// One compiled pattern serves hits and misses in turn, so anything carried over from one search to
// the next would show as a difference from the direct search.
TEST(RegexMatch, CompiledPatternSearchesManySubjects) {
  const CompiledPattern pattern = compile_pattern("^[A-Z0-9_]+\\.HTM$");
  const char* subjects[] = {"INDEX.HTM", "INDEX.HTML", "A_1.HTM", "index.htm", "", ".HTM"};
  for (const char* text : subjects) {
    const Subject subject = convert_subject(text);
    MatchResult compiled_result;
    MatchResult direct_result;
    const auto compiled = search_compiled(compiled_result, pattern, subject);
    const auto direct = regex_search(direct_result, text, "^[A-Z0-9_]+\\.HTM$");
    ASSERT_EQ(compiled, direct) << text;
    if (direct == 1) {
      EXPECT_EQ(compiled_result.start_char, direct_result.start_char);
      EXPECT_EQ(compiled_result.length_chars, direct_result.length_chars);
    }
  }
}

// Default-constructed values did not come from compile_pattern or convert_subject; the search must
// answer 0 for them.
TEST(RegexMatch, MalformedCompiledInputsDoNotMatch) {
  MatchResult result;
  EXPECT_EQ(search_compiled(result, CompiledPattern{}, convert_subject("a")), 0);
  EXPECT_EQ(search_compiled(result, compile_pattern("a"), Subject{}), 0);
}

// These take exponential time in a plain backtracker; here each must finish.
TEST(RegexMatch, PathologicalPatternsFinish) {
  const std::string as(256, 'a');
  const std::vector<MatchCase> cases = {
      {"(a|a)*b", as, kNo, 0, 0, 0},
      {"(a|aa)*b", as, kNo, 0, 0, 0},
      {"((a*)*)*b", as, kNo, 0, 0, 0},
      {"(a*a*)*b", as, kNo, 0, 0, 0},
      {"(a+)+b", as, kNo, 0, 0, 0},
      {"(.*)*x", as, kNo, 0, 0, 0},
      {"(a|a)*", as, 0, 0, 256, 256},
      {"(a|aa)*$", as, 0, 0, 256, 256},
      {"(a*a*)*b", as + "b", 0, 0, 257, 257},
  };
  // These rows go through search alone, because check_cases would also run the reference matcher,
  // which tries failed states again and could not finish them in practical time.
  for (const MatchCase& c : cases) {
    EXPECT_EQ(describe(search(c.pattern, c.subject)), describe(expected_outcome(c))) << c.pattern;
  }
}

// The longest inputs the program hands over: 80-byte patterns of nested
// groups and repetitions on 256-character names, and 81-byte paths.
TEST(RegexMatch, LongestProgramInputsAreSafe) {
  std::string nested_groups;
  // A pass adds four characters, so 20 passes give exactly 80, with 20 groups inside one another.
  while (nested_groups.size() + 4 <= 80) {
    nested_groups = "(" + nested_groups + "a*)";
  }
  const std::string patterns[] = {
      std::string(40, '(') + std::string(40, ')'),
      std::string(39, '(') + "a" + std::string(40, '*'),
      "a" + std::string(79, '*'),
      nested_groups,
      std::string(26, '(') + ".*" + std::string(26, ')') + std::string(26, '*'),
      std::string(20, '(') + "a|" + std::string(20, ')') + std::string(38, '+'),
      "(a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|A|B|C|D|E|F|G|H|I|J|)*b",
      "((((((((((a*)*)*)*)*)*)*)*)*)*)*b" + std::string(47, '?'),
      std::string(80, '['),
      std::string(80, '|'),
      std::string(80, '\\'),
      "^" + std::string(79, '.'),
  };
  const std::string subjects[] = {
      std::string(256, 'a'),
      std::string(255, 'a') + "b",
      std::string(256, 'b'),
      std::string(128, '\x82') + std::string(128, '\xa0'),
      std::string(81, '\\'),
  };
  for (const std::string& pattern : patterns) {
    ASSERT_LE(pattern.size(), 80u) << pattern;
    for (const std::string& subject : subjects) {
      MatchResult result;
      const auto matched = regex_search(result, subject, pattern);
      // The 60 runs pin no particular result, only that the flag is one of its two values and that
      // a match ends within the 256 characters of the longest subject.
      EXPECT_TRUE(matched == 0 || matched == 1);
      if (matched == 1) {
        EXPECT_LE(result.start_char + result.length_chars, 256);
      }
    }
  }
}

TEST(RegexMatch, LongTextsAreSafe) {
  MatchResult result;
  const std::string long_subject(10000, 'a');
  EXPECT_EQ(regex_search(result, long_subject, "(a|a)*b"), 0);
  EXPECT_EQ(regex_search(result, long_subject, "a$"), 1);
  EXPECT_EQ(result.start_char, 9999);
  // The groups stay open and the stars all follow one 'a': 500 + 1 + 500 characters before the "b"
  // is added. The match takes 300 times 'a' and the "b", 301 in all.
  const std::string long_pattern = std::string(500, '(') + "a" + std::string(500, '*');
  EXPECT_EQ(regex_search(result, std::string(300, 'a') + "b", long_pattern + "b"), 1);
  EXPECT_EQ(result.length_chars, 301);
}

}  // namespace
}  // namespace dravix::regex
