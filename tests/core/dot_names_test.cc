#include "core/dot_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"

namespace dravix {
namespace {

TEST(ShownDotNames, PatternsDecideWhichDotNamesAreShown) {
  struct Case {
    std::string_view pattern;
    std::vector<std::string_view> shown;
  };
  const std::vector<std::string_view> names = {
      ".htaccess", ".htpasswd", ".user.ini", ".well-known", ".htaccess.bak", ".htaccess~", "x.htaccess",
      ".HTACCESS", ".userXini", ".well-known2", ".git",     ".env",          ".DS_Store", ".",
  };
  const Case cases[] = {
      // Exactly the web server's own files: no backups, no other case, and
      // the dot in .user.ini is a dot.
      {kDefaultDotNames, {".htaccess", ".htpasswd", ".user.ini", ".well-known"}},
      {"", {}},
      {R"(^\.(git|env)$)", {".git", ".env"}},
      // Unanchored, the pattern only has to occur in the name.
      {"ht", {".htaccess", ".htpasswd", ".htaccess.bak", ".htaccess~", "x.htaccess"}},
      {R"(\.DS_)", {".DS_Store"}},
  };
  for (const auto& c : cases) {
    const auto shown = shown_dot_names(c.pattern);
    std::vector<std::string_view> got;
    for (const auto name : names)
      if (shown(name)) got.push_back(name);
    EXPECT_EQ(got, c.shown) << c.pattern;
  }
}

TEST(ShownDotNames, DoubleByteCharactersAreOneCharacter) {
  // .ソ: the second byte 0x5C is no escape and '.' matches the whole pair.
  const auto shown = shown_dot_names("^\\..$");
  EXPECT_TRUE(shown(".\x83\x5c"));
  EXPECT_FALSE(shown(".ab"));
}

}  // namespace
}  // namespace dravix
