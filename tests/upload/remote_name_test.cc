#include <gtest/gtest.h>

#include "upload/remote_name.h"

namespace dravix {
namespace {

// Remote names need the settings and the case rules alone.
struct RemoteNames : ::testing::Test {
  Settings settings;
  CaseRuleList rules;

  std::string remote(std::string directory, std::string name) {
    return make_remote_name(settings, rules, directory, name).remote;
  }
  void rule(std::string pattern, std::int16_t keep) { rules.push_back({std::move(pattern), keep, std::nullopt}); }
};

TEST_F(RemoteNames, HtmExtension) {
  settings.htm_to_html = 1;
  const std::pair<const char*, const char*> cases[] = {
      {"PAGE.HTM", "PAGE.HTML"}, {"page.htm", "page.html"}, {"page.Htm", "page.HTML"},
      {"page.hTM", "page.html"}, {"a.b.htm", "a.b.html"},   {"page.html", "page.html"},
      {"README", "README"},      {"X.HTMX", "X.HTMX"},      {".htm", ".html"},
  };
  for (const auto& [name, converted] : cases) EXPECT_EQ(convert_html_extension(settings, name), converted) << name;
}

TEST_F(RemoteNames, IndexHtmAlone) {
  settings.index_htm_to_index_html = 1;
  EXPECT_EQ(convert_html_extension(settings, "INDEX.HTM"), "INDEX.HTML");
  EXPECT_EQ(convert_html_extension(settings, "index.HTM"), "index.HTML");
  EXPECT_EQ(convert_html_extension(settings, "main.htm"), "main.htm");
  EXPECT_EQ(remote("SUB\\", "index.htm"), "SUB/index.html");
}

TEST_F(RemoteNames, LoweringComesBeforeConversion) {
  settings.all_upper_to_lower = 1;
  settings.htm_to_html = 1;
  EXPECT_EQ(remote("", "PAGE.HTM"), "page.html");
}

TEST_F(RemoteNames, DirectoryPartsAndCdMode) {
  settings.htm_to_html = 1;
  EXPECT_EQ(remote("OLD.HTM\\", "A.GIF"), "OLD.HTM/A.GIF");
  EXPECT_EQ(remote("SUB\\", "INDEX.HTM"), "SUB/INDEX.HTML");
  EXPECT_EQ(remote("", "INDEX.HTM"), "INDEX.HTML");
  settings.use_cd_cdup = 1;
  EXPECT_EQ(remote("SUB\\", "INDEX.HTM"), "INDEX.HTML");
  EXPECT_EQ(remote("", "INDEX.HTM"), "INDEX.HTML");
}

TEST_F(RemoteNames, LoweringGivesTheLoweredPartsAndNoSecondByte) {
  settings.all_upper_to_lower = 1;
  settings.htm_to_html = 1;
  // DOCS\ア\ (ア is 83 41): the second byte 0x41 is no letter 'A'.
  const std::string dir = "DOCS\\\x83\x41\\";
  const RemoteName made = make_remote_name(settings, rules, dir, "READ ME.HTM");
  EXPECT_EQ(made.remote, "docs/\x83\x41/read me.html");
  EXPECT_EQ(made.directory, "docs\\\x83\x41\\");
  // The name as a local path spells it: lowered, its extension as listed.
  EXPECT_EQ(made.name, "read me.htm");
  // 表\ (95 5C): only the single-byte backslash becomes a slash.
  settings.all_upper_to_lower = 0;
  EXPECT_EQ(remote("\x95\x5C\\", "A"), "\x95\x5C/A");
}

// DOS text is read as DOS reads it: a lead byte before a '\\' takes it. The
// host forms say where the walk put each separator, and those are '/'
// whatever byte comes before them; a second byte 0x5C stays.
TEST_F(RemoteNames, SeparatorsWhereTheWalkPutThem) {
  settings.all_upper_to_lower = 1;
  struct Case {
    std::string directory;
    std::vector<std::size_t> separators;
    std::string dos, host;
  };
  const std::vector<Case> cases = {
      {"PLZ\xC5\x88\\", {5}, "plz\xC5\x88\\a.gif", "plz\xC5\x88/a.gif"},
      {"\xC4\x81\\B\\", {2, 4}, "\xC4\x81\\b/a.gif", "\xC4\x81/b/a.gif"},
      {"\xE5\x83\x8F\\", {3}, "\xE5\x83\x8F\\a.gif", "\xE5\x83\x8F/a.gif"},
      {"\x81\\\x9F\\\xE0\\\xFC\\", {1, 3, 5, 7}, "\x81\\\x9F\\\xE0\\\xFC\\a.gif",
       "\x81/\x9F/\xE0/\xFC/a.gif"},
      {"\x95\x5C\\", {2}, "\x95\x5C/a.gif", "\x95\x5C/a.gif"},  // 表
      {"S/T\\", {1, 3}, "s/t/a.gif", "s/t/a.gif"},
      {"", {}, "a.gif", "a.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.directory));
    EXPECT_EQ(make_remote_name(settings, rules, c.directory, "A.GIF").remote, c.dos);
    EXPECT_EQ(make_remote_name(settings, rules, c.directory, "A.GIF", &c.separators).remote, c.host);
  }
}

TEST_F(RemoteNames, CaseRules) {
  rule("\\.GIF$", 1);
  rule("DOCS", 0);
  rule("^[A-Z]+\\.", 0);
  // Rules compiled once for the run decide exactly as rules compiled at each search.
  for (const bool compiled : {false, true}) {
    if (compiled) compile_case_rules(rules);
    // The first matching rule decides; a non-zero keep protects.
    EXPECT_EQ(remote("", "LOGO.GIF"), "LOGO.GIF");
    // A rule may lower the directory path and leave the name.
    EXPECT_EQ(remote("DOCS\\", "A_B.TXT"), "docs/A_B.TXT");
    EXPECT_EQ(remote("DOCS\\", "README.TXT"), "docs/readme.txt");
    // No rule matches: unchanged.
    EXPECT_EQ(remote("X1\\", "A_1.TXT"), "X1/A_1.TXT");
  }
}

TEST_F(RemoteNames, AllUpperToLowerBypassesTheRules) {
  rule(".", 1);
  settings.all_upper_to_lower = 1;
  EXPECT_EQ(remote("SUB\\", "NAME.TXT"), "sub/name.txt");
}

TEST_F(RemoteNames, NamesWithBlanksAndPercentPassUnchanged) {
  EXPECT_EQ(remote("", "My 100% Page.htm"), "My 100% Page.htm");
}

}  // namespace
}  // namespace dravix
