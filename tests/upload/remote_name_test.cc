#include <gtest/gtest.h>

#include "support/simulated_platform.h"
#include "upload/remote_name.h"

namespace dravix {
namespace {

struct RemoteNames : ::testing::Test {
  SimulatedPlatform platform;
  RunContext ctx{platform};

  std::string remote(std::string directory, std::string name) {
    return make_remote_name(ctx, {directory.data(), directory.size()}, {name.data(), name.size()});
  }
  void rule(std::string pattern, std::int16_t keep) { ctx.case_rules.push_back({std::move(pattern), keep, std::nullopt}); }
};

TEST_F(RemoteNames, HtmExtension) {
  ctx.settings.htm_to_html = 1;
  const std::pair<const char*, const char*> cases[] = {
      {"PAGE.HTM", "PAGE.HTML"}, {"page.htm", "page.html"}, {"page.Htm", "page.HTML"},
      {"page.hTM", "page.html"}, {"a.b.htm", "a.b.html"},   {"page.html", "page.html"},
      {"README", "README"},      {"X.HTMX", "X.HTMX"},      {".htm", ".html"},
  };
  for (const auto& [name, converted] : cases) EXPECT_EQ(convert_html_extension(ctx, name), converted) << name;
}

TEST_F(RemoteNames, IndexHtmAlone) {
  ctx.settings.index_htm_to_index_html = 1;
  EXPECT_EQ(convert_html_extension(ctx, "INDEX.HTM"), "INDEX.HTML");
  EXPECT_EQ(convert_html_extension(ctx, "index.HTM"), "index.HTML");
  EXPECT_EQ(convert_html_extension(ctx, "main.htm"), "main.htm");
  EXPECT_EQ(remote("SUB\\", "index.htm"), "SUB/index.html");
}

TEST_F(RemoteNames, LoweringComesBeforeConversion) {
  ctx.settings.all_upper_to_lower = 1;
  ctx.settings.htm_to_html = 1;
  EXPECT_EQ(remote("", "PAGE.HTM"), "page.html");
}

TEST_F(RemoteNames, DirectoryPartsAndCdMode) {
  ctx.settings.htm_to_html = 1;
  EXPECT_EQ(remote("OLD.HTM\\", "A.GIF"), "OLD.HTM/A.GIF");
  EXPECT_EQ(remote("SUB\\", "INDEX.HTM"), "SUB/INDEX.HTML");
  EXPECT_EQ(remote("", "INDEX.HTM"), "INDEX.HTML");
  ctx.settings.use_cd_cdup = 1;
  EXPECT_EQ(remote("SUB\\", "INDEX.HTM"), "INDEX.HTML");
  EXPECT_EQ(remote("", "INDEX.HTM"), "INDEX.HTML");
}

TEST_F(RemoteNames, LoweringIsBytewiseAndChangesTheBuffersInPlace) {
  ctx.settings.all_upper_to_lower = 1;
  // 83 41 is a double-byte katakana whose second byte is an 'A': it is lowered too.
  std::string dir = "DOCS\\\x83\x41\\";
  std::string name = "READ ME.TXT";
  EXPECT_EQ(make_remote_name(ctx, {dir.data(), dir.size()}, {name.data(), name.size()}),
            "docs/\x83\x61/read me.txt");
  EXPECT_EQ(dir, "docs\\\x83\x61\\");
  EXPECT_EQ(name, "read me.txt");
  // A second byte 0x5C becomes a slash in the remote name as well.
  ctx.settings.all_upper_to_lower = 0;
  EXPECT_EQ(remote("\x95\x5C\\", "A"), "\x95/" "/A");
}

TEST_F(RemoteNames, CaseRules) {
  rule("\\.GIF$", 1);
  rule("DOCS", 0);
  rule("^[A-Z]+\\.", 0);
  // Rules compiled once for the run decide exactly as rules compiled at each search.
  for (const bool compiled : {false, true}) {
    if (compiled) compile_case_rules(ctx.case_rules);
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
  ctx.settings.all_upper_to_lower = 1;
  EXPECT_EQ(remote("SUB\\", "NAME.TXT"), "sub/name.txt");
}

TEST_F(RemoteNames, NamesWithBlanksAndPercentPassUnchanged) {
  EXPECT_EQ(remote("", "My 100% Page.htm"), "My 100% Page.htm");
}

}  // namespace
}  // namespace dravix
