#include <string>
#include <vector>

#include "config/config.h"
#include "config_fixture.h"

namespace dravix {
namespace {

using testing::ConfigTest;
using testing::dos;

std::vector<std::string> all_lines(std::string_view bytes) {
  BytesLineSource source(bytes);
  std::vector<std::string> lines;
  LineBuffer line;
  while (read_line(line, sizeof line, source)) lines.emplace_back(line);
  return lines;
}

TEST(ReadLine, CutsAtTheFirstCrElseLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\ncd", {"ab", "cd"}},
      {"ab\rcd\r\nef\n", {"ab", "ef"}},  // a CR in mid-line ends the line there
      {"\r\n\r\n", {"", ""}},
      {"ab\x1a" "cd\r\n", {"ab"}},  // 0x1A ends the file
      {"", {}},
      {std::string("ab\0cd\r\nef", 9), {"ab", "ef"}},  // a NUL byte ends the line's text
  };
  for (const auto& c : cases) EXPECT_EQ(all_lines(c.bytes), c.lines) << c.bytes;
}

TEST(ReadLine, LongLinesComeInPiecesOf255Bytes) {
  const std::string a300(300, 'a');
  EXPECT_EQ(all_lines(a300 + "\r\nz\r\n"), (std::vector<std::string>{std::string(255, 'a'), std::string(45, 'a'), "z"}));
  // A line of exactly 255 bytes leaves its line end for a piece of its own.
  const std::string b255(255, 'b');
  EXPECT_EQ(all_lines(b255 + "\r\nz\r\n"), (std::vector<std::string>{b255, "", "z"}));
  const std::string c254(254, 'c');
  EXPECT_EQ(all_lines(c254 + "\r\nz\r\n"), (std::vector<std::string>{c254, "z"}));
}

TEST(SkipBlanks, PassesSpacesAndTabsOnly) {
  char text[] = " \t x";
  EXPECT_EQ(skip_blanks(text), text + 3);
  char blank[] = " \t";
  EXPECT_EQ(*skip_blanks(blank), '\0');
  char newline[] = "\nx";
  EXPECT_EQ(skip_blanks(newline), newline);
}

TEST(CutComment, IsShiftJisAware) {
  struct Case {
    std::string line;
    std::string cut;
  };
  const Case cases[] = {
      {"abc;def", "abc"},
      {";all", ""},
      {"no comment", "no comment"},
      {"\x82;x", "\x82;x"},             // ';' as the second byte of a pair
      {"\x82\xa0;x", "\x82\xa0"},       // "あ" then a comment
      {"\x83\x5c;x", "\x83\x5c"},       // "ソ": its second byte 0x5C is no separator either
      {"ab\xe0", "ab\xe0"},             // a lead byte at the end stops the search
      {"\xfc;;x", "\xfc;"},             // the pair takes the first ';', the second cuts
      {"\xa0;x", "\xa0"},               // 0xA0 is a single-byte character
  };
  for (const auto& c : cases) {
    LineBuffer line{};
    c.line.copy(line, c.line.size());
    cut_comment(line);
    EXPECT_EQ(std::string(line), c.cut) << c.line;
  }
}

TEST_F(ConfigTest, HeaderForms) {
  struct Case {
    std::string header;
    bool found;
  };
  const Case cases[] = {
      {"[dravix.generic]", true},
      {"  [ DRAVIX.Generic ]  ; settings", true},
      {"\t[\tdravix.generic\t]\t", true},
      {"[dravix.generic.old]", false},
      {"[dravix.generic]x", false},
      {"[dravix;generic]", false},
      {"[dravix.generic", false},
      {"dravix.generic", false},
      {"[dravix.gener]", false},
      {"[ dravix . generic ]", false},
  };
  for (const auto& c : cases) {
    BytesLineSource source("x\r\n" + c.header + "\r\nnext\r\n");
    ConfigReader reader{ctx};
    EXPECT_EQ(find_section(reader, source, "dravix.generic"), c.found ? 1 : 0) << c.header;
    if (c.found) {
      EXPECT_EQ(reader.line_number, 2u);
      LineBuffer line;
      ASSERT_TRUE(read_line(line, sizeof line, source));
      EXPECT_STREQ(line, "next");
    } else {
      EXPECT_EQ(reader.line_number, 3u);
    }
  }
}

TEST_F(ConfigTest, SectionsInEitherOrder) {
  for (const bool case_first : {false, true}) {
    ctx.case_rules.clear();
    ctx.settings.htm_to_html = 0;
    const std::string generic = "[dravix.generic]\r\nhtm_to_html 1\r\n";
    const std::string rules = "[dravix.case]\r\nABC 1\r\n";
    read(case_first ? rules + generic : generic + rules);
    EXPECT_EQ(ctx.settings.htm_to_html, 1);
    ASSERT_EQ(ctx.case_rules.size(), 1u);
    EXPECT_EQ(ctx.case_rules[0].pattern, "ABC");
  }
}

TEST_F(ConfigTest, OnlyTheFirstSectionOfANameIsRead) {
  read("[dravix.case]\r\nFIRST 1\r\n[dravix.case]\r\nSECOND 1\r\n"
       "[dravix.generic]\r\nuse_cd_cdup 1\r\n[dravix.generic]\r\nhtm_to_html 1\r\n");
  ASSERT_EQ(ctx.case_rules.size(), 1u);
  EXPECT_EQ(ctx.case_rules[0].pattern, "FIRST");
  EXPECT_EQ(ctx.settings.use_cd_cdup, 1);
  EXPECT_EQ(ctx.settings.htm_to_html, 0);
}

TEST_F(ConfigTest, AnyBracketLineEndsASection) {
  read("htm_to_html 1\r\n"  // before any header: ignored
       "[dravix.generic]\r\n"
       "\r\n"
       "  \t \r\n"
       "use_cd_cdup 1\r\n"
       "  [not a header\r\n"
       "timefile.use 1\r\n"
       "[dravix.case]\r\n"
       "ONE 1\r\n"
       "  [A-Z]* 0\r\n"  // a bracket class at the front ends the section
       "TWO 1\r\n");
  EXPECT_EQ(ctx.settings.htm_to_html, 0);
  EXPECT_EQ(ctx.settings.use_cd_cdup, 1);
  EXPECT_EQ(ctx.settings.timefile_use, 0);
  ASSERT_EQ(ctx.case_rules.size(), 1u);
  EXPECT_EQ(ctx.case_rules[0].pattern, "ONE");
  EXPECT_EQ(err(), "");
}

TEST_F(ConfigTest, CrInMidLineEndsIt) {
  read("[dravix.generic]\r\nstartremotedir www\rjunk\r\n");
  EXPECT_EQ(ctx.settings.start_remote_dir, "www");
}

// The messages quote the count of pieces read from the top of the file, so a
// long line moves every later number on by one.
TEST_F(ConfigTest, LineNumbersCountPiecesFromTheTop) {
  const std::string long_line = "; " + std::string(298, 'x');  // 300 bytes: two pieces
  read("[dravix.case]\r\n"                // 1
       "ONLY\r\n"                          // 2
       "[dravix.generic]\r\n"              // 3
       + long_line + "\r\n"                // 4, 5
       "timefile.file ABCDEFGHI.JKLM\r\n"  // 6
       "[dravix.case]\r\n"                 // 7
       "PATTERN\r\n");                     // 8
  const std::string e = err();
  EXPECT_NE(e.find("C:\\DRAVIX.CFG (6): timefile.file"), std::string::npos) << e;
  EXPECT_NE(e.find("C:\\DRAVIX.CFG: 2: 1 "), std::string::npos) << e;
  EXPECT_EQ(e.find("C:\\DRAVIX.CFG: 8"), std::string::npos) << e;
}

// Between quotes the difference shows: the scanner would copy a ';' there,
// so only what cut_comment left of the line reaches it.
TEST_F(ConfigTest, SemicolonAfterALeadByteBeginsNoComment) {
  read("[dravix.case]\r\n"
       "\"\x82;x\" 0\r\n"
       "\"\x82\xa0;x\" 0\r\n");
  ASSERT_EQ(ctx.case_rules.size(), 1u);
  EXPECT_EQ(ctx.case_rules[0].pattern, "\x82;x");
  EXPECT_EQ(ctx.case_rules[0].keep, 0);
  // "あ" and a comment: the number is gone.
  EXPECT_EQ(err(), "C:\\DRAVIX.CFG: 3: 1 \x82\xa9 0 \x82\xaa\x95\x4b\x97\x76\x82\xc5\x82\xb7");
}

}  // namespace
}  // namespace dravix
