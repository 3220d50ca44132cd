/*
 * Exercises TokenScanner, which splits a line in place. The first call passes the line and later
 * calls pass nullptr to go on from the position the scanner holds. Each call returns a pointer to
 * the token inside the line, quotes included, and writes the token without its quotes to the copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace dravix {
namespace {

struct Token {
  std::string raw;
  std::string copy;
  // EXPECT_EQ on the token vectors needs this comparison.
  friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) { return os << "{raw '" << t.raw << "' copy '" << t.copy << "'}"; }

// All tokens of a line, then checks that the scanner stays at the end.
std::vector<Token> tokens(std::string_view text) {
  // Zeroed first, because string_view::copy adds no terminator; the text must leave room for one.
  LineBuffer line{};
  text.copy(line, text.size());
  TokenScanner scanner;
  std::vector<Token> out;
  LineBuffer copy;
  for (char* start = scanner.next_token(line, copy); start != nullptr; start = scanner.next_token(nullptr, copy))
    out.push_back({start, copy});
  // Reaching the end also empties the copy, so no earlier token is left in it.
  EXPECT_STREQ(copy, "");
  EXPECT_EQ(scanner.next_token(nullptr, copy), nullptr);
  EXPECT_EQ(scanner.next_token(nullptr, nullptr), nullptr);
  return out;
}

TEST(NextToken, Cases) {
  struct Case {
    std::string line;
    std::vector<Token> tokens;
  };
  // Quotes may open in mid-token and join its parts, and one left open runs to the end of the
  // line. An empty pair still counts as a token, so only the returned pointer marks the end, not
  // an empty copy.
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {" \tone \t two\t ", {{"one", "one"}, {"two", "two"}}},
      {"key \"two words\"", {{"key", "key"}, {"\"two words\"", "two words"}}},
      {"'say \"hi\"'", {{"'say \"hi\"'", "say \"hi\""}}},
      {"\"it's\"", {{"\"it's\"", "it's"}}},
      {"one two;", {{"one", "one"}}},
      {"one two;x", {{"one", "one"}}},
      {"one two ;x", {{"one", "one"}, {"two", "two"}}},
      {"\"a;b\" c", {{"\"a;b\"", "a;b"}, {"c", "c"}}},
      {";comment", {}},
      {"\"never closed  x", {{"\"never closed  x", "never closed  x"}}},
      {"\"\"", {{"\"\"", ""}}},
      {"''", {{"''", ""}}},
      {"ab\"c d\"e", {{"ab\"c d\"e", "abc de"}}},
      {"'a'\"b\"c", {{"'a'\"b\"c", "abc"}}},
      {"\x82\xa0 \x83\x5c", {{"\x82\xa0", "\x82\xa0"}, {"\x83\x5c", "\x83\x5c"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.line), c.tokens) << c.line;
}

TEST(NextToken, WritesTerminatorsIntoTheLine) {
  LineBuffer line = "one two;x";
  TokenScanner scanner;
  // The copy is optional. The result points into the caller's buffer, which must be writable and
  // outlive the tokens.
  EXPECT_EQ(scanner.next_token(line, nullptr), line);
  EXPECT_EQ(line[3], '\0');
  EXPECT_EQ(scanner.next_token(nullptr, nullptr), nullptr);
  // "two" is not returned, yet the ';' behind it has been overwritten.
  EXPECT_EQ(line[7], '\0');  // the ';' ended the line
  EXPECT_STREQ(line + 4, "two");
}

TEST(NextToken, WithoutALineFindsNothing) {
  TokenScanner scanner;
  LineBuffer copy = "stale";
  EXPECT_EQ(scanner.next_token(nullptr, copy), nullptr);
  EXPECT_STREQ(copy, "");
}

TEST(NextToken, ALongestLineFitsTheCopy) {
  // 255 bytes plus the terminator must fit the copy, as a line without quotes is copied whole.
  const std::string text(255, 'q');
  const auto t = tokens(text);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].copy, text);
}

}  // namespace
}  // namespace dravix
