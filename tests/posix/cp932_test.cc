// Conversion through glibc's CP932 converter. UTF-8 is written as text,
// Shift_JIS as escapes.

#include "platform/posix/cp932.h"

#include <locale.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace dravix::cp932 {
namespace {

std::string all_ascii() {
  std::string out;
  for (int b = 0; b < 0x80; ++b) out += static_cast<char>(b);
  return out;
}

struct Pair {
  std::string_view utf8;
  std::string_view sjis;
};

// Characters whose second byte is an ASCII byte the program gives a meaning.
constexpr Pair kAsciiSecondBytes[] = {
    {"ソ", "\x83\x5C"}, {"表", "\x95\x5C"}, {"能", "\x94\x5C"}, {"十", "\x8F\x5C"},
    {"予", "\x97\x5C"}, {"申", "\x90\x5C"}, {"貼", "\x93\x5C"},  // '\'
    {"ア", "\x83\x41"}, {"ス", "\x83\x58"},                      // 'A', 'X'
    {"ポ", "\x83\x7C"},                                          // '|'
    {"ー", "\x81\x5B"}, {"ゼ", "\x83\x5B"},                      // '['
    {"‐", "\x81\x5D"},                                           // ']'
    {"×", "\x81\x7E"},                                           // '~'
};

TEST(Cp932, BothWaysKeepAsciiAndSecondBytes) {
  EXPECT_EQ(from_utf8(all_ascii()), all_ascii());
  EXPECT_EQ(to_utf8(all_ascii()), all_ascii());
  for (const Pair& p : kAsciiSecondBytes) {
    EXPECT_EQ(from_utf8(p.utf8), p.sjis) << p.utf8;
    EXPECT_EQ(to_utf8(p.sjis), p.utf8) << p.utf8;
    // Inside a path, next to the separator.
    const std::string host = std::string("x\\") + std::string(p.utf8) + "\\" + std::string(p.utf8) + "a.htm";
    const std::string dos = std::string("x\\") + std::string(p.sjis) + "\\" + std::string(p.sjis) + "a.htm";
    EXPECT_EQ(from_utf8(host), dos) << host;
    EXPECT_EQ(to_utf8(dos), host) << host;
  }
}

TEST(Cp932, JapaneseAndHalfWidthKatakana) {
  const Pair cases[] = {
      {"サイト", "\x83\x54\x83\x43\x83\x67"},
      {"長すぎます", "\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
      {"ｱｰﾟ", "\xB1\xB0\xDF"},
      {"ﾃｽﾄ.txt", "\xC3\xBD\xC4.txt"},  // ﾃｽ alone would read as UTF-8 ý
      {"①Ⅰ", "\x87\x40\x87\x54"},
      {"", ""},
  };
  for (const Pair& p : cases) {
    EXPECT_EQ(from_utf8(p.utf8), p.sjis) << p.utf8;
    EXPECT_EQ(to_utf8(p.sjis), p.utf8) << p.utf8;
  }
}

// glibc gives each look-alike pair one code and reads the code back as the
// second of each pair here (the Windows choice).
TEST(Cp932, LookAlikesShareOneCode) {
  struct LookAlike {
    std::string_view first;
    std::string_view second;
    std::string_view sjis;
  };
  const LookAlike cases[] = {
      {"〜", "～", "\x81\x60"},  // U+301C, U+FF5E
      {"−", "－", "\x81\x7C"},   // U+2212, U+FF0D
      {"‖", "∥", "\x81\x61"},   // U+2016, U+2225
      {"—", "―", "\x81\x5C"},   // U+2014, U+2015
  };
  for (const LookAlike& c : cases) {
    EXPECT_EQ(from_utf8(c.first), c.sjis) << c.first;
    EXPECT_EQ(from_utf8(c.second), c.sjis) << c.second;
    EXPECT_EQ(to_utf8(c.sjis), c.second) << c.second;
  }
}

TEST(Cp932, NoFormForSomeNames) {
  const std::string_view cases[] = {
      "café.html",
      "\xF0\x9F\x98\x80.txt",  // an emoji
      "¥",                      // glibc would give 0x5C, the path separator
      "a¥b",
      "‾",                      // glibc would give 0x7E
      "ソース½",
      // Not UTF-8.
      "\x80",
      "a\xC3",
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\x83\x5C",          // Shift_JIS ソ
  };
  for (const std::string_view c : cases) EXPECT_EQ(from_utf8(c), std::nullopt) << testing::PrintToString(c);
}

TEST(Cp932, ValidUtf8) {
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("ascii ソース café \xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(valid_utf8("ok\xC0\xAF"));
  EXPECT_FALSE(valid_utf8("ok\xED\xBF\xBF"));
  EXPECT_FALSE(valid_utf8("ok\xE3\x80"));
  EXPECT_FALSE(valid_utf8("\x83\x41"));
}

TEST(Cp932, HostBytesKeptForNamesWithoutAForm) {
  const Pair cases[] = {
      // Whole names, as the platform keeps them.
      {"café.html", "café.html"},
      {"\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt"},
      {"〜é", "\xE3\x80\x9C\xC3\xA9"},
      {"アイ é.txt", "\xE3\x82\xA2\xE3\x82\xA4 \xC3\xA9.txt"},
      // A kept name after a converted directory, and before one: ✓ ends
      // in 0x93, a Shift_JIS lead byte, right before the separator.
      {"サイト\\café.html", "\x83\x54\x83\x43\x83\x67\\caf\xC3\xA9.html"},
      {"é✓\\サイト", "\xC3\xA9\xE2\x9C\x93\\\x83\x54\x83\x43\x83\x67"},
      {"ソ\\café", "\x83\x5C\\caf\xC3\xA9"},
      // In a message.
      {"café.txt が長すぎます", "caf\xC3\xA9.txt \x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
      {"[C:\\サイト\\café]\nサイト", "[C:\\\x83\x54\x83\x43\x83\x67\\caf\xC3\xA9]\n\x83\x54\x83\x43\x83\x67"},
  };
  for (const Pair& p : cases) EXPECT_EQ(to_utf8(p.sjis), p.utf8) << p.utf8;
}

TEST(Cp932, BytesThatFormNoCharacterPassThrough) {
  const std::string_view cases[] = {
      "\x80", "\xA0", "\xFD\xFE\xFF", "a\x83",  // a lead byte at the end
      "\x83\n", "\x85\x40",                      // an unassigned pair
      "\xEB\x9F",
  };
  for (const std::string_view c : cases) EXPECT_EQ(to_utf8(c), c) << testing::PrintToString(c);
  EXPECT_EQ(to_utf8("\x80\x83\x41"), "\x80" "ア");
}

TEST(Cp932, LinesConvertAsTheWhole) {
  const std::string a = "caf\xC3\xA9 \x83\x5C\n";
  const std::string b = "\x83\x41 caf\xC3\xA9\n\xC3\xBD";
  EXPECT_EQ(to_utf8(a + b), to_utf8(a) + to_utf8(b));
}

// The locale variables, restored after each case.
class LocaleIsUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < 3; ++i) put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void put(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST_F(LocaleIsUtf8, ReadsTheVariablesAsSetlocaleDoes) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {"C.utf8", nullptr, nullptr, true},
      {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "C.UTF-8", nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, "C", "C.UTF-8", false},
      {"", "", "C.UTF-8", true},
      // Named but not installed: the name tells.
      {"xx_YY.UTF-8", nullptr, nullptr, true},
      {"xx_YY.utf8@euro", nullptr, nullptr, true},
      {"xx_YY.ISO-8859-1", nullptr, nullptr, false},
      {"xx_YY", nullptr, nullptr, false},
  };
  const std::string before = ::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    put("LC_ALL", c.lc_all);
    put("LC_CTYPE", c.lc_ctype);
    put("LANG", c.lang);
    EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-")
                                        << " " << (c.lang ? c.lang : "-");
  }
  EXPECT_EQ(::setlocale(LC_CTYPE, nullptr), before);
}

}  // namespace
}  // namespace dravix::cp932
