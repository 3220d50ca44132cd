/*
 * These tests feed `[dravix.case]` lines to the reader, one at a time through add_rule_line or as
 * a whole file through read, and compare the rules left in ctx.case_rules and the bytes on
 * standard error. Rules and messages pile up in the fixture's context for the length of one test,
 * so the expectations depend on the order of the input lines. A refused line adds a message and no
 * rule.
 */
#include <string>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::add_rule_line;
using testing::ConfigTest;

// "行: フィルタファイル名が長すぎます"
const std::string kPatternTooLong =
    "\x8d\x73: \x83\x74\x83\x42\x83\x8b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7"
    "\x82\xac\x82\xdc\x82\xb7";
// ": 1 か 0 が必要です"
const std::string kNeedNumber = ": 1 \x82\xa9 0 \x82\xaa\x95\x4b\x97\x76\x82\xc5\x82\xb7";
// "[dravix.case] の設定が多すぎます。"
const std::string kTooMany =
    "[dravix.case] \x82\xcc\x90\xdd\x92\xe8\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";

// The number is plain decimal cut to 16 bits: "010" gives 10, "0x10" stops at the x and gives 0,
// and 65537 keeps its low 16 bits, 1. Text without digits counts as 0, not as a missing number.
TEST_F(ConfigTest, KeepValues) {
  struct Case {
    std::string number;
    std::int16_t keep;
  };
  const Case cases[] = {
      {"0", 0}, {"1", 1}, {"2", 2}, {"-1", -1}, {"no", 0}, {"65536", 0}, {"65537", 1},
      {"010", 10}, {"0x10", 0}, {"$10", 0}, {"\"1\"", 1}, {"7 extra tokens", 7},
  };
  for (const auto& c : cases) add_rule_line(ctx, "PAT " + c.number);
  // Fatal on a mismatch, because the loop below indexes case_rules by the position in cases.
  ASSERT_EQ(ctx.case_rules.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ctx.case_rules[i].pattern, "PAT");
    EXPECT_EQ(ctx.case_rules[i].keep, cases[i].keep) << cases[i].number;
  }
  EXPECT_EQ(err(), "");
}

TEST_F(ConfigTest, PatternLimitAndMissingNumber) {
  const std::string p80(80, 'p');
  const std::string p81(81, 'q');
  read("[dravix.case]\r\n" +
       p80 + " 0\r\n" +   // 2
       p81 + " 0\r\n" +   // 3
       p81 + "\r\n"       // 4: too long comes first
       "ALONE\r\n"        // 5
       "ALONE ;0\r\n"     // 6: the number is a comment
       "   \r\n"          // blank: nothing
       "; only a comment\r\n");
  ASSERT_EQ(ctx.case_rules.size(), 1u);
  EXPECT_EQ(ctx.case_rules[0].pattern, p80);
  // These messages carry no line end, so they follow one another directly.
  EXPECT_EQ(err(), "C:\\DRAVIX.CFG: 3" + kPatternTooLong + "C:\\DRAVIX.CFG: 4" + kPatternTooLong +
                       "C:\\DRAVIX.CFG: 5" + kNeedNumber + "C:\\DRAVIX.CFG: 6" + kNeedNumber);
}

TEST_F(ConfigTest, AtMost52Rules) {
  std::string file = "[dravix.case]\r\n";
  for (int i = 0; i < 60; ++i) file += "R" + std::to_string(i) + " " + std::to_string(i % 2) + "\r\n";
  // Beyond the limit, the other checks still come first.
  file += std::string(81, 'x') + " 1\r\nLONELY\r\n";
  read(file);
  ASSERT_EQ(ctx.case_rules.size(), kMaxCaseRules);
  for (std::size_t i = 0; i < kMaxCaseRules; ++i) {
    EXPECT_EQ(ctx.case_rules[i].pattern, "R" + std::to_string(i));
    EXPECT_EQ(ctx.case_rules[i].keep, static_cast<std::int16_t>(i % 2));
  }
  std::string expected;
  // 60 rules less the 52 kept leaves 8 refusals, each with a message that names neither file nor
  // line.
  for (int i = 0; i < 8; ++i) expected += kTooMany;
  expected += "C:\\DRAVIX.CFG: 62" + kPatternTooLong + "C:\\DRAVIX.CFG: 63" + kNeedNumber;
  EXPECT_EQ(err(), expected);
}

// Quote characters are taken off both tokens: a quoted pattern may hold
// blanks, and its length is that of the pattern as stored.
TEST_F(ConfigTest, QuotedPatterns) {
  add_rule_line(ctx, "\"MY PAGE.HTM\" 1");
  add_rule_line(ctx, "'\"Q\"' 0");
  // With its quotes this token takes 82 bytes, yet it passes the limit of 80.
  add_rule_line(ctx, "\"" + std::string(80, 'z') + "\" 0");
  add_rule_line(ctx, "\"\" 1");
  ASSERT_EQ(ctx.case_rules.size(), 4u);
  EXPECT_EQ(ctx.case_rules[0].pattern, "MY PAGE.HTM");
  EXPECT_EQ(ctx.case_rules[1].pattern, "\"Q\"");
  EXPECT_EQ(ctx.case_rules[2].pattern, std::string(80, 'z'));
  EXPECT_EQ(ctx.case_rules[3].pattern, "");
  EXPECT_EQ(err(), "");
}

TEST_F(ConfigTest, SemicolonInQuotesStillBeginsACommentInRules) {
  // The comment is cut before the line is split into tokens, so only `"A` remains: a pattern with
  // no number.
  read("[dravix.case]\r\n\"A;B\" 1\r\n");
  EXPECT_TRUE(ctx.case_rules.empty());
  EXPECT_EQ(err(), "C:\\DRAVIX.CFG: 2" + kNeedNumber);
}

TEST_F(ConfigTest, NoOrEmptyCaseSection) {
  read("[dravix.generic]\r\nuse_cd_cdup 1\r\n");
  EXPECT_TRUE(ctx.case_rules.empty());
  // The next header ends the section at once, so no rule is added.
  read("[dravix.case]\r\n[dravix.generic]\r\n");
  EXPECT_TRUE(ctx.case_rules.empty());
}

}  // namespace
}  // namespace dravix
