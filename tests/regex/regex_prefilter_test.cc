// The prefilter: which subjects it refuses before the matcher runs, and that
// a search gives the same result with it as without it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/regex_support.h"

namespace dravix::regex {
namespace {

using testing::describe;
using testing::Outcome;

// 'あ', 'ん', 'ア' and 'ン' as their Shift_JIS pairs.
#define A_ "\x82\xa0"
#define N_ "\x82\xf1"
#define KA_ "\x83\x41"
#define KN_ "\x83\x93"

struct FilterCase {
  std::string pattern;
  std::string subject;
  bool refused;  // the prefilter alone says there is no match
};

Outcome filtered_search(const CompiledPattern& pattern, const Subject& subject) {
  Outcome outcome;
  outcome.matched = search_compiled(outcome.result, pattern, subject);
  return outcome;
}

Outcome unfiltered_search(const CompiledPattern& pattern, const Subject& subject) {
  Outcome outcome;
  outcome.matched = search_unfiltered(outcome.result, pattern, subject);
  return outcome;
}

void check_filter_cases(const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    const CompiledPattern pattern = compile_pattern(c.pattern);
    const Subject subject = convert_subject(c.subject);
    const Outcome reference = testing::ReferenceMatcher(pattern, subject.chars).search();
    EXPECT_EQ(prefilter_refuses(pattern.prefilter, subject), c.refused)
        << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
    EXPECT_EQ(describe(filtered_search(pattern, subject)), describe(reference))
        << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
    EXPECT_EQ(describe(unfiltered_search(pattern, subject)), describe(reference))
        << "pattern '" << c.pattern << "' subject '" << c.subject << "'";
  }
}

TEST(RegexPrefilter, AnchoredTextsAndLength) {
  check_filter_cases({
      {"^README", "README.TXT", false},
      {"^README", "XREADME", true},
      {"^README", "READ", true},
      {"\\.GIF$", "LOGO.GIF", false},
      {"\\.GIF$", "ABOUT.HTM", true},
      {"\\.GIF$", "A.GIF.BAK", true},
      {"^[A-Z0-9_]+\\.NO07$", "INDEX.HTM", true},
      {"^[A-Z0-9_]+\\.NO07$", "INDEX.NO07", false},
      {"^[A-Z0-9_]+\\.NO07$", "index.NO07", false},  // the matcher says no
      {"a+b+$", "xaab", false},
      {"a+b+$", "aabx", true},
      {"\\.JPE?G$", "P.JPG", false},
      {"\\.JPE?G$", "P.JPEG", false},
      {".", "", true},
      {"...", "ab", true},
      {"^abc$", "abc", false},
      {"^abc$", "abcabc", false},  // both ends hold: the matcher says no
      {"abc", "xxabcyy", false},
      {"abc", "xxabxcyy", true},
  });
}

// Alternatives and optional parts: only what both sides hold is required.
TEST(RegexPrefilter, AlternativesAndOptionalParts) {
  check_filter_cases({
      {"(ab|cd)e", "cde", false},
      {"(ab|cd)e", "abe", false},
      {"(ab|cd)e", "abx", true},
      {"ab|cd", "cd", false},
      {"ab|cd", "ab", false},
      {"^a|b", "xb", false},  // anchored, but the alternatives share no first text
      {"a|", "x", false},     // an empty alternative matches anywhere
      {"x(ab)?y", "xy", false},
      {"x(ab)?y", "xaby", false},
      {"x(ab)*y", "xababy", false},
      {"x(ab)+y", "xy", true},  // one pass of the loop at least
      {"x(ab)+y", "xababy", false},
      {"(GIF|PNG)$", "A.PNG", false},
      {"(a|b)c", "bc", false},
      {"a*b", "b", false},
      {"a$|b", "a", false},  // that '$' is a literal: the matcher says no
      {"a$|b", "a$", false},
      {"a$b", "a$b", false},
  });
}

// Classes of double-byte characters: a subject without one is refused.
TEST(RegexPrefilter, DoubleByteClasses) {
  check_filter_cases({
      {"[" A_ "-" N_ "]", "NEWS.HTM", true},
      {"[" A_ "-" N_ "]", A_ ".HTM", false},
      {".*[" A_ "-" N_ "]", "NEWS.HTM", true},
      {".*[" A_ "-" N_ "]", "NEWS" A_ ".HTM", false},
      {"()[" A_ "-" N_ "]|[" KA_ "-" KN_ "]", "ABC.HTM", true},
      {"()[" A_ "-" N_ "]|[" KA_ "-" KN_ "]", "AB" KA_, false},
      {"[" A_ "-" N_ "]", "\xf0\x9f", true},  // the pair folds onto '!'
      {"!", "\xf0\x9f", false},
      {"[^\\x01-\\xff]", "ABC", true},
      {"[^\\x01-\\xff]", "AB" A_, false},
      {"[^a]", "a", false},
      {"[^a]", "b", false},
      {".", "x", false},
      {"[b]", "abc", false},
      {"[b]", "ac", true},
      {"[]", "a", false},
  });
}

// Escapes whose code acts as an operator, and codes that end the pattern.
TEST(RegexPrefilter, OperatorCodesAndEnds) {
  check_filter_cases({
      {"\\j2400", "a", false},        // acts as the dollar
      {"x\\j2400", "ax", false},
      {"x\\j2400", "xa", true},
      {"\\j2E00", "q", false},        // acts as any character
      {"\\j5E00a", "xa", true},       // acts as the anchor
      {"a\\x00b", "xa", false},       // a match ends at the 0x0000
      {"(a\\x00)*b", "x", false},
      {"\\j2A00", "a", true},
      {"[\\j2D00a]", "a", false},
  });
}

// A subject built by hand may hold 0x0000 before its end; the matcher ends a
// match there, and tries starts after it.
TEST(RegexPrefilter, HandBuiltSubjectsWithInnerEnds) {
  Subject subject;
  subject.chars = {'a', 0x0000, 'b', 'c', 0x0000};
  for (const char* text : {"a$", "b", "^a", "bc$", "c", "a.", "^b", "x"}) {
    const CompiledPattern pattern = compile_pattern(text);
    const Outcome reference = testing::ReferenceMatcher(pattern, subject.chars).search();
    EXPECT_EQ(describe(filtered_search(pattern, subject)), describe(reference)) << text;
    EXPECT_EQ(describe(unfiltered_search(pattern, subject)), describe(reference)) << text;
  }
}

TEST(RegexPrefilter, PatternsNotFromTheCompilerAreNotFiltered) {
  const Prefilter none;
  EXPECT_FALSE(prefilter_refuses(none, convert_subject("")));
  CompiledPattern pattern = compile_pattern("a");
  pattern.prefilter = derive_prefilter(CompiledPattern{});
  EXPECT_FALSE(prefilter_refuses(pattern.prefilter, convert_subject("b")));
}

}  // namespace
}  // namespace dravix::regex
