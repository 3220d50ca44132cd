// Name helpers one Shift_JIS character at a time: second bytes that look like
// letters (0x41-0x5A, 0x61-0x7A) or a backslash (0x5C) are never taken for one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/names.h"

namespace dravix {
namespace {

struct CompareCase {
  std::string a;
  std::string b;
  bool equal;
};

TEST(Names, EqualsIgnoringCaseFoldsSingleByteLettersOnly) {
  const std::vector<CompareCase> cases = {
      {"Out.Txt", "OUT.TXT", true},
      {"__rmtd__", "__RMTD__", true},
      {"", "", true},
      {"A", "AB", false},
      {"\x83\x41.TXT", "\x83\x41.txt", true},    // ア.TXT, ア.txt
      {"\x83\x41.TXT", "\x83\x61.TXT", false},   // ア.TXT, ヂ.TXT: 41 and 61 are second bytes
      {"\x83\x58", "\x83\x78", false},           // ス, ベ
      {"\x95\x5C" "a", "\x95\x5C" "A", true},    // 表a, 表A
      {"a\x83", "A\x83", true},                  // a lead byte at the end stands alone
      {"\x83", "\x84", false},
      {"\x82\xa0x", "\x82\xa0X", true},          // あx, あX
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

struct TextCase {
  std::string in;
  std::string out;
};

TEST(Names, LoweringSkipsSecondBytes) {
  const std::vector<TextCase> cases = {
      {"INDEX.HTM", "index.htm"},
      {"\x83\x5C\x81\x5B\x83\x58.TXT", "\x83\x5C\x81\x5B\x83\x58.txt"},  // ソース.TXT
      {"\x83\x41" "B", "\x83\x41" "b"},                                   // アB
      {"A\x83", "a\x83"},                                                 // lead byte at the end
      {"\x8F\x5C" "Z\x83\x5A", "\x8F\x5C" "z\x83\x5A"},                   // 十Zズ
  };
  for (const auto& c : cases) {
    std::string name = c.in;
    lower_ascii_bytes({name.data(), name.size()});
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(Names, OnlyASingleByteBackslashEndsAText) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"WEB\\", true},
      {"WEB", false},
      {"", false},
      {"\\", true},
      {"\x95\x5C", false},         // 表
      {"\x95\x5C\\", true},        // 表 and a backslash
      {"A\\\x83\x5C", false},      // A\ソ
      {"\x83", false},             // a lone lead byte
      {"\x83\\\\", true},          // 83 5C is ソ, the last backslash stands alone
      {"\x94\x5C\x97\x5C", false}, // 能予
  };
  for (const auto& [text, ends] : cases) EXPECT_EQ(ends_in_backslash(text), ends) << text;
}

TEST(Names, OnlySingleByteBackslashesBecomeSlashes) {
  const std::vector<TextCase> cases = {
      {"DOCS\\A.HTM", "DOCS/A.HTM"},
      {"\x95\x5C.htm", "\x95\x5C.htm"},                          // 表.htm
      {"\x90\x5C\\\x93\x5C\\X", "\x90\x5C/\x93\x5C/X"},          // 申\貼\X
      {"A\\\x83", "A/\x83"},                                     // a lone lead byte at the end
      {"\\\\", "//"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    backslashes_to_slashes(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace dravix
