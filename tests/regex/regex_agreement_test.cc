// The engine against the reference matcher on random small patterns and
// subjects: operators, classes, ranges, escapes, double-byte characters and
// malformed constructs, from a fixed seed.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/regex_support.h"

namespace dravix::regex {
namespace {

using testing::describe;

const char* const kPatternPieces[] = {
    "a", "b", "c", "a", "b", "(", "(", ")", ")", "|", "|", "*", "*", "+", "+", "?", ".", "$", "^", "[", "[^",
    "]", "-", "[a-c]", "[^b]", "[b-a]", "[-a]", "[a-]", "\\", "\\*", "\\x61", "\\x00", "\\j2422", "\\J82A2",
    "\\j2400", "\\j2E00", "\\j2A00", "\\j2B00", "\\j3F00", "\\j5B00", "\\j7C00", "\\j7F00", "\\j2D00", "\\jFFF8",
    "\\j0008", "\\a", "\\t",
    "\x82\xa0",  // あ
    "\x82\xa2",  // い
    "\x82",      // a lead byte, cut off when it ends the pattern
    "\x82\x1f",  // an invalid pair converting to 0x2400
    "\x85\x1f",  // an invalid pair converting to 0x2A00
    "\xf0\xa6",  // folds onto '('
    "\xf0\xa7",  // folds onto ')'
    "\xf0\xa8",  // folds onto '*'
    "\xf0\x1f",  // converts to 0x0000
    "\xfd", "\xb1",
};

const char* const kSubjectPieces[] = {
    "a", "b", "c", "a", "b", "a", "$", "-", "^", "A",
    "\x82\xa0",  // あ
    "\x82\xa2",  // い
    "\x82\x1f",  // converts to 0x2400
    "\x85\x1f",  // converts to 0x2A00
    "\xf0\x9f",  // converts to '!'
    "\xfd", "\xb1", "\t",
};

template <std::size_t N>
std::string random_text(std::mt19937& random, const char* const (&pieces)[N], unsigned max_pieces) {
  std::string text;
  const unsigned count = random() % (max_pieces + 1);
  for (unsigned i = 0; i < count; ++i) {
    text += pieces[random() % N];
  }
  return text;
}

std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char byte : text) {
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      out += buffer;
    }
  }
  return out;
}

TEST(RegexAgreement, RandomPatternsAgreeWithTheReference) {
  std::mt19937 random(20260101u);
  for (int round = 0; round < 40000; ++round) {
    const std::string pattern = random_text(random, kPatternPieces, 9);
    const std::string subject = random_text(random, kSubjectPieces, 9);
    const testing::Outcome engine = testing::search(pattern, subject);
    const testing::Outcome reference = testing::reference_search(pattern, subject);
    ASSERT_EQ(describe(engine), describe(reference))
        << "pattern '" << visible(pattern) << "' subject '" << visible(subject) << "' round " << round;
  }
}

// A random pattern built from the grammar: loops inside loops and
// alternatives inside loops, where the exit rule across loops decides.
std::string random_expression(std::mt19937& random, int depth) {
  const unsigned choice = depth <= 0 ? random() % 3 : random() % 10;
  switch (choice) {
    case 0:
      return std::string(1, static_cast<char>('a' + random() % 3));
    case 1:
      return random() % 2 == 0 ? "." : "[ab]";
    case 2:
      return random() % 4 == 0 ? "()" : "a";
    case 3:
    case 4:
      return random_expression(random, depth - 1) + random_expression(random, depth - 1);
    case 5:
    case 6: {
      const char* const operators[] = {"*", "+", "?", "*"};
      std::string item = random_expression(random, depth - 1);
      if (item.size() > 1) {
        item = "(" + item + ")";
      }
      return item + operators[random() % 4];
    }
    case 7:
    case 8:
      return "(" + random_expression(random, depth - 1) + "|" + random_expression(random, depth - 1) + ")";
    default:
      return random_expression(random, depth - 1) + (random() % 3 == 0 ? "$" : "");
  }
}

TEST(RegexAgreement, RandomNestedLoopsAgreeWithTheReference) {
  std::mt19937 random(77u);
  for (int round = 0; round < 30000; ++round) {
    std::string pattern = random_expression(random, 4);
    if (random() % 4 == 0) {
      pattern = "^" + pattern;
    }
    std::string subject;
    const unsigned length = random() % 9;
    for (unsigned i = 0; i < length; ++i) {
      subject += static_cast<char>('a' + random() % 3);
    }
    const testing::Outcome engine = testing::search(pattern, subject);
    const testing::Outcome reference = testing::reference_search(pattern, subject);
    ASSERT_EQ(describe(engine), describe(reference))
        << "pattern '" << pattern << "' subject '" << subject << "' round " << round;
  }
}

// The prefilter must leave every result as it was: the search with it, the
// search without it and the reference agree, and it never refuses a subject
// that has a match. Subjects here run longer so that the texts a pattern
// needs can lie anywhere in them.
void check_prefilter(const std::string& pattern, const std::string& subject, int round) {
  const CompiledPattern compiled = compile_pattern(pattern);
  const Subject converted = convert_subject(subject);
  testing::Outcome filtered;
  filtered.matched = search_compiled(filtered.result, compiled, converted);
  testing::Outcome unfiltered;
  unfiltered.matched = search_unfiltered(unfiltered.result, compiled, converted);
  const testing::Outcome reference = testing::ReferenceMatcher(compiled, converted.chars).search();
  ASSERT_EQ(describe(filtered), describe(reference))
      << "pattern '" << visible(pattern) << "' subject '" << visible(subject) << "' round " << round;
  ASSERT_EQ(describe(unfiltered), describe(reference))
      << "pattern '" << visible(pattern) << "' subject '" << visible(subject) << "' round " << round;
  if (reference.matched != 0) {
    ASSERT_FALSE(prefilter_refuses(compiled.prefilter, converted))
        << "pattern '" << visible(pattern) << "' subject '" << visible(subject) << "' round " << round;
  }
}

TEST(RegexAgreement, PrefilterKeepsRandomPatternResults) {
  std::mt19937 random(424242u);
  for (int round = 0; round < 60000; ++round) {
    const std::string pattern = random_text(random, kPatternPieces, 9);
    const std::string subject = random_text(random, kSubjectPieces, 14);
    check_prefilter(pattern, subject, round);
  }
}

TEST(RegexAgreement, PrefilterKeepsNestedLoopResults) {
  std::mt19937 random(9001u);
  for (int round = 0; round < 40000; ++round) {
    std::string pattern = random_expression(random, 4);
    if (random() % 4 == 0) {
      pattern = "^" + pattern;
    }
    std::string subject;
    const unsigned length = random() % 12;
    for (unsigned i = 0; i < length; ++i) {
      subject += static_cast<char>('a' + random() % 3);
    }
    check_prefilter(pattern, subject, round);
  }
}

}  // namespace
}  // namespace dravix::regex
