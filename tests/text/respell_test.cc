#include "text/respell.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace dravix {
namespace {

// The code page 932 forms of the few characters these cases use.
std::optional<std::string> to_sjis(std::string_view c) {
  struct Form {
    std::string_view utf8;
    std::string_view sjis;
  };
  static constexpr Form kForms[] = {
      {"\xE3\x80\x9C", "\x81\x60"},  // 〜 U+301C WAVE DASH
      {"\xEF\xBD\x9E", "\x81\x60"},  // ～ U+FF5E FULLWIDTH TILDE
      {"\xE2\x88\x92", "\x81\x7C"},  // − U+2212 MINUS SIGN
      {"\xEF\xBC\x8D", "\x81\x7C"},  // － U+FF0D FULLWIDTH HYPHEN-MINUS
      {"\xE3\x83\xA1", "\x83\x81"},  // メ
      {"\xE3\x83\xA2", "\x83\x82"},  // モ
      {"\xE3\x82\xBD", "\x83\x5C"},  // ソ
      {"\xE3\x83\xBC", "\x81\x5B"},  // ー
      {"\xE3\x82\xB9", "\x83\x58"},  // ス
      {"\xE3\x82\xA2", "\x83\x41"},  // ア
      {"\xE8\xA1\xA8", "\x95\x5C"},  // 表
      {"\xEF\xBC\xA1", "\x82\x60"},  // Ａ
      {"\xEF\xBD\xB1", "\xB1"},      // ｱ half-width
  };
  for (const Form& f : kForms)
    if (f.utf8 == c) return std::string(f.sjis);
  return std::nullopt;
}

struct Case {
  const char* what;
  std::string_view text;
  std::string_view name;
  std::string_view host;
  std::optional<std::string_view> expected;
};

void check(const Case& c) {
  const auto got = respell(c.text, c.name, c.host, to_sjis);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
  if (got) {
    EXPECT_EQ(*got, *c.expected) << c.what;
  }
}

TEST(Respell, NonAsciiCharactersComeFromTheHost) {
  const Case cases[] = {
      // 〜メモ.htm with -h: the wave dash keeps its host code point.
      {"wave dash", "\x81\x60\x83\x81\x83\x82.html", "\x81\x60\x83\x81\x83\x82.htm",
       "\xE3\x80\x9C\xE3\x83\xA1\xE3\x83\xA2.htm", "\xE3\x80\x9C\xE3\x83\xA1\xE3\x83\xA2.html"},
      // ～メモ.htm: the same Shift_JIS name, the other look-alike on the host.
      {"fullwidth tilde", "\x81\x60\x83\x81\x83\x82.html", "\x81\x60\x83\x81\x83\x82.htm",
       "\xEF\xBD\x9E\xE3\x83\xA1\xE3\x83\xA2.htm", "\xEF\xBD\x9E\xE3\x83\xA1\xE3\x83\xA2.html"},
      // −1.txt and －1.txt.
      {"minus sign", "\x81\x7C" "1.txt", "\x81\x7C" "1.TXT", "\xE2\x88\x92" "1.TXT", "\xE2\x88\x92" "1.txt"},
      {"fullwidth minus", "\x81\x7C" "1.txt", "\x81\x7C" "1.TXT", "\xEF\xBC\x8D" "1.TXT", "\xEF\xBC\x8D" "1.txt"},
      // ソース.HTM lowered: the second bytes 0x5C and 0x58 ('\' and 'X') stay.
      {"ascii second bytes", "\x83\x5C\x81\x5B\x83\x58.htm", "\x83\x5C\x81\x5B\x83\x58.HTM",
       "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.HTM", "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.htm"},
      // ア表.htm: a second byte 'A' and a second byte '\' between letters.
      {"pairs among letters", "a\x83\x41" "b\x95\x5C" "c.html", "A\x83\x41" "B\x95\x5C" "C.HTM",
       "A\xE3\x82\xA2" "B\xE8\xA1\xA8" "C.HTM", "a\xE3\x82\xA2" "b\xE8\xA1\xA8" "c.html"},
      // Ａ.HTM, full-width, with -h.
      {"fullwidth letter", "\x82\x60.HTML", "\x82\x60.HTM", "\xEF\xBC\xA1.HTM", "\xEF\xBC\xA1.HTML"},
      // ｱ.TXT: half-width katakana is one byte in Shift_JIS, three in UTF-8.
      {"half-width katakana", "\xB1.txt", "\xB1.TXT", "\xEF\xBD\xB1.TXT", "\xEF\xBD\xB1.txt"},
      {"ascii only", "index.html", "INDEX.HTM", "INDEX.HTM", "index.html"},
      // café.HTM kept in host bytes.
      {"kept host bytes", "caf\xC3\xA9.html", "caf\xC3\xA9.HTM", "caf\xC3\xA9.HTM", "caf\xC3\xA9.html"},
      {"empty", "", "", "", ""},
  };
  for (const Case& c : cases) check(c);
}

TEST(Respell, NothingWhenTheNamesDoNotLineUp) {
  const Case cases[] = {
      // ソース.HTM with the 'X' of ス lowered is another character.
      {"second byte lowered", "\x83\x5C\x81\x5B\x83\x78.htm", "\x83\x5C\x81\x5B\x83\x58.HTM",
       "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.HTM", std::nullopt},
      // メモ against モメ.
      {"order", "\x83\x82\x83\x81", "\x83\x81\x83\x82", "\xE3\x83\xA1\xE3\x83\xA2", std::nullopt},
      {"text has one more", "\x83\x81\x83\x82\x83\x82", "\x83\x81\x83\x82", "\xE3\x83\xA1\xE3\x83\xA2",
       std::nullopt},
      {"text has one fewer", "\x83\x81.htm", "\x83\x81\x83\x82.htm", "\xE3\x83\xA1\xE3\x83\xA2.htm", std::nullopt},
      {"text has another", "\x83\x41", "\x83\x81", "\xE3\x83\xA1", std::nullopt},
      // The name is not the host's form: メ for モ.
      {"name not the host form", "\x83\x81", "\x83\x81", "\xE3\x83\xA2", std::nullopt},
      {"host has one more", "\x83\x81", "\x83\x81", "\xE3\x83\xA1\xE3\x83\xA2", std::nullopt},
      {"host ascii differs", "a\x83\x81", "a\x83\x81", "b\xE3\x83\xA1", std::nullopt},
      // ¥ (U+00A5) is no backslash: a name with 0x5C in its place is not its form.
      {"yen sign", "a\\b", "a\\b", "a\xC2\xA5" "b", std::nullopt},
      // é has no form, so a Shift_JIS name cannot stand for it.
      {"no form", "caf\xB1", "caf\xB1", "caf\xC3\xA9", std::nullopt},
      {"host not utf-8", "\x83\x81", "\x83\x81", "\xE3\x83", std::nullopt},
      {"lone lead byte in the name", "\x83", "\x83", "\xE3\x83\xA1", std::nullopt},
      // Kept host bytes: text must repeat them, up to letter case and a tail.
      {"kept bytes changed", "cafe.html", "caf\xC3\xA9.htm", "caf\xC3\xA9.htm", std::nullopt},
      {"kept bytes, non-ascii tail", "caf\xC3\xA9\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", std::nullopt},
      {"kept bytes, shorter text", "caf", "caf\xC3\xA9", "caf\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace dravix
