#include "dos/host_names.h"
#include "text/sjis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dravix::host_names {
namespace {

std::vector<std::string> short_names_of(const std::vector<std::string>& hosts) {
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::vector<FixedText<12>> names(hosts.size());
  assign_short_names(views, names);
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(n.str());
  return out;
}

struct NamingCase {
  std::vector<std::string> hosts;  // listing order
  std::vector<std::string> expected;
};

TEST(HostNames, ShortNamesAndAliases) {
  const NamingCase cases[] = {
      {{"index.htm"}, {"INDEX.HTM"}},
      {{"README"}, {"README"}},
      {{"about-us.html"}, {"ABOUT-~1.HTM"}},
      {{"Long File Name.html"}, {"LONGFI~1.HTM"}},
      {{"toolongname"}, {"TOOLON~1"}},
      {{"a.html"}, {"A~1.HTM"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"a+b;c.txt"}, {"A_B_C~1.TXT"}},
      {{"name."}, {"NAME~1"}},
      {{".git"}, {"GIT~1"}},
      {{".htaccess"}, {"HTACCE~1"}},
      {{"+"}, {"_~1"}},
      {{"x.a b"}, {"X~1.AB"}},
      // Upper-case twins: the first in listing order keeps the name.
      {{"ABOUT.HTM", "About.htm", "about.htm"}, {"ABOUT.HTM", "ABOUT~1.HTM", "ABOUT~2.HTM"}},
      // An 8.3 name later in the listing is not taken by an earlier alias.
      {{"about-us.html", "about-~1.htm"}, {"ABOUT-~2.HTM", "ABOUT-~1.HTM"}},
      // Different extensions have their own numbers.
      {{"about-us.html", "about-us.shtml"}, {"ABOUT-~1.HTM", "ABOUT-~1.SHT"}},
      // Shift_JIS: second bytes are never upper-cased, pairs never cut.
      {{"\x82\x61" "b.txt"}, {"\x82\x61" "B.TXT"}},  // Ｂb.txt
      {{"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b.txt"},  // 日本語のファイル.txt
       {"\x93\xfa\x96\x7b\x8c\xea~1.TXT"}},                                          // 日本語~1.TXT
      {{"a\x93\xfa\x96\x7b\x8c\xea\x82\xcc.txt"}, {"A\x93\xfa\x96\x7b~1.TXT"}},     // a日本語の.txt, a日本~1.TXT
      // x.日本: a 4-byte extension, cut to its first whole character (日).
      {{"x.\x93\xfa\x96\x7b"}, {"X~1.\x93\xfa"}},
      // A lead byte without its second byte cannot stand in an 8.3 name.
      {{"ab\x81"}, {"AB_~1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hosts.front());
    EXPECT_EQ(short_names_of(c.hosts), c.expected);
  }
}

TEST(HostNames, NumbersPastNineShortenTheBasis) {
  std::vector<std::string> hosts;
  for (int i = 1; i <= 11; ++i) hosts.push_back("longname" + std::to_string(i) + ".txt");
  const auto names = short_names_of(hosts);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(names[i], "LONGNA~" + std::to_string(i + 1) + ".TXT");
  EXPECT_EQ(names[9], "LONGN~10.TXT");
  EXPECT_EQ(names[10], "LONGN~11.TXT");
}

TEST(HostNames, EachWidthOfNumberCutsTheBasisAgain) {
  // Photos of one basis run through every width of number, up to 100001 so
  // that the last two find none.
  std::vector<std::string> hosts;
  for (int i = 1; i <= 100003; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Holiday photo %06d.JPG", i);
    hosts.push_back(name);
  }
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::vector<FixedText<12>> names(hosts.size());
  assign_short_names(views, names, 100001);
  const struct {
    std::size_t index;
    const char* expected;
  } checks[] = {{0, "HOLIDA~1.JPG"},    {8, "HOLIDA~9.JPG"},    {9, "HOLID~10.JPG"},
                {98, "HOLID~99.JPG"},   {99, "HOLI~100.JPG"},   {999, "HOL~1000.JPG"},
                {9999, "HO~10000.JPG"}, {99998, "HO~99999.JPG"}, {99999, "H~100000.JPG"},
                {100000, "H~100001.JPG"}, {100001, ""},          {100002, ""}};
  for (const auto& c : checks) EXPECT_EQ(names[c.index].view(), c.expected) << hosts[c.index];
}

TEST(HostNames, NumbersRunOut) {
  struct Case {
    unsigned highest;
    std::vector<std::string> hosts;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2, {"abcdefghij", "abcdefghik", "abcdefghil"}, {"ABCDEF~1", "ABCDEF~2", ""}},
      // A real name holds the only number; the alias goes without.
      {1, {"abcdefghij", "ABCDEF~1"}, {"", "ABCDEF~1"}},
      // An upper-case twin with no number left gets no name either.
      {1, {"A.TXT", "a.txt", "A~1.TXT"}, {"A.TXT", "", "A~1.TXT"}},
      // Real names hold ~1 to ~9 and ~10, so the aliases go on past the
      // shorter basis to ~11 and then run out.
      {11,
       {"abcdefghij", "abcdefghik", "ABCDEF~1", "ABCDEF~2", "ABCDEF~3", "ABCDEF~4", "ABCDEF~5", "ABCDEF~6",
        "ABCDEF~7", "ABCDEF~8", "ABCDEF~9", "ABCDE~10"},
       {"ABCDE~11", "", "ABCDEF~1", "ABCDEF~2", "ABCDEF~3", "ABCDEF~4", "ABCDEF~5", "ABCDEF~6", "ABCDEF~7",
        "ABCDEF~8", "ABCDEF~9", "ABCDE~10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hosts.front());
    std::vector<std::string_view> views(c.hosts.begin(), c.hosts.end());
    std::vector<FixedText<12>> names(c.hosts.size());
    assign_short_names(views, names, c.highest);
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.str());
    EXPECT_EQ(out, c.expected);
  }
}

TEST(HostNames, WhatDosCanHold) {
  EXPECT_TRUE(dos_can_hold("index.htm"));
  EXPECT_TRUE(dos_can_hold("\x95\x5c.txt"));  // 表.txt: 0x5C is a second byte here
  EXPECT_FALSE(dos_can_hold("a\\b"));
  EXPECT_FALSE(dos_can_hold("a\nb"));
  EXPECT_FALSE(dos_can_hold("a\x7f"));
  EXPECT_FALSE(dos_can_hold("\x81\x01"));
  EXPECT_EQ(escaped("a\nb\\c\x7f"), "a\\x0Ab\\x5Cc\\x7F");
  EXPECT_EQ(escaped("\x95\x5c"), "\x95\x5c");
}

TEST(HostNames, CaseFolding) {
  EXPECT_EQ(upper("about\x82\x61z.htm"), "ABOUT\x82\x61Z.HTM");
  EXPECT_TRUE(equals_ignoring_case("Long File.html", "LONG FILE.HTML"));
  EXPECT_FALSE(equals_ignoring_case("\x82\x61", "\x82\x41"));
  EXPECT_FALSE(is_short_name("abc.html"));
  EXPECT_TRUE(is_short_name("abc.htm"));
  EXPECT_FALSE(is_short_name("a b.htm"));
  EXPECT_FALSE(is_short_name(".git"));
}

TEST(HostNames, SearchPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "INDEX.HTM", true},  {"*.*", ".", true},           {"*.HTM", "INDEX.HTM", true},
      {"*.htm", "INDEX.HTM", true}, {"*.HTM", "INDEX.HTML", true}, {"I*.GIF", "INDEX.HTM", false},
      {"?NDEX.*", "INDEX.HTM", true}, {"INDEX", "INDEX.HTM", false}, {"INDEX.???", "INDEX", true},
      {".", ".", true},             {"..", ".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_pattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace dravix::host_names

namespace dravix::host_names {
namespace {

struct KeptCase {
  std::string_view alias, name, host;
  std::optional<std::pair<std::string_view, std::string_view>> kept;
};

// An alias keeps a long name's leading characters through the last one that
// is not ASCII: the same characters in the entry's Shift_JIS and host names.
TEST(AliasKeptPart, TheLeadingCharactersInBothSpellings) {
  const KeptCase cases[] = {
      {"HTACCE~1", ".htaccess", ".htaccess", std::pair{"", ""}},
      // 日~1.TXT of 日本.txt, the host name in UTF-8
      {"\x93\xfa~1.TXT", "\x93\xfa\x96\x7b.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", std::pair{"\x93\xfa", "\xe6\x97\xa5"}},
      // A~1 of a日b: the ASCII before it comes along
      {"A\x93\xfa~1", "a\x93\xfa" "b", "a\xe6\x97\xa5" "b", std::pair{"a\x93\xfa", "a\xe6\x97\xa5"}},
      // a name kept in its host bytes
      {"\x93\xfa~1", "\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b", std::pair{"\x93\xfa", "\x93\xfa"}},
      // a host name that is no UTF-8 where the characters are
      {"\x93\xfa~1", "\x93\xfa", "\xff\xfe", std::nullopt},
  };
  for (const KeptCase& c : cases) {
    const auto kept = alias_kept_part(c.alias, c.name, c.host);
    ASSERT_EQ(kept.has_value(), c.kept.has_value()) << testing::PrintToString(c.alias);
    if (!kept) continue;
    EXPECT_EQ(kept->name, c.kept->first) << testing::PrintToString(c.alias);
    EXPECT_EQ(kept->host, c.kept->second) << testing::PrintToString(c.alias);
  }
}

}  // namespace
}  // namespace dravix::host_names
