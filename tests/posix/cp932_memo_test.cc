// The conversion against one made the plain way, a converter call a
// character, over every character of the Basic Multilingual Plane, every
// Shift_JIS byte and pair, and random texts: the forms kept once asked must
// give the same bytes, and the same refusals.

#include <iconv.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/posix/cp932.h"
#include "text/sjis.h"
#include "text/utf8_char.h"

namespace dravix::cp932 {
namespace {

// Converts one character with a converter opened for this call alone, so no state passes from one
// character to the next. `out` grows only on success; a converter that cannot be opened, a
// malformed or unfinished character, and output past 16 bytes all return false.
bool convert_one(const char* to, const char* from, std::string_view in, std::string& out) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string source(in);
  char buffer[16];
  char* src = source.data();
  std::size_t src_left = source.size();
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
  iconv_close(cd);
  if (ok) out.append(buffer, sizeof buffer - dst_left);
  return ok;
}

// A single byte counts only in 0xA1 to 0xDF. This refuses a character that the converter folds
// into ASCII, such as U+00A5 given as 0x5C, which would otherwise turn into a path separator.
bool is_sjis_form(std::string_view form) {
  if (form.size() == 1) {
    const auto b = static_cast<unsigned char>(form[0]);
    return b >= 0xA1 && b <= 0xDF;
  }
  return form.size() == 2 && sjis_width_valid_pair(form, 0) == 2;
}

// One malformed or unconvertible character refuses the whole text, and the part already converted
// is dropped.
std::optional<std::string> plain_from_utf8(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t n = utf8_char_length(utf8, pos);
    if (n == 0) return std::nullopt;
    // ASCII must skip the converter here, since is_sjis_form refuses a single byte below 0xA1.
    if (n == 1) {
      out += utf8[pos];
    } else {
      std::string form;
      if (!convert_one("CP932", "UTF-8", utf8.substr(pos, n), form) || !is_sjis_form(form)) return std::nullopt;
      out += form;
    }
    pos += n;
  }
  return out;
}

// Bytes 0x20 to 0x3F are never the second byte of a Shift_JIS pair, but 0x5C can be, as in 0x95
// 0x5C.
bool is_soft_cut(unsigned char b) { return (b >= 0x20 && b <= 0x3F) || b == 0x5C; }

// Finds how far well-formed UTF-8 reaches from `pos`, stopping at a control byte. Malformed bytes
// give up everything since the last cut: in C3 A9 20 83 5C the scan fails at 83 and returns 2,
// just before the space. The result equals `pos` when the first piece is malformed.
std::size_t utf8_run_end(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  std::size_t i = pos;
  while (true) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && !is_soft_cut(text[i])) {
      const std::size_t n = utf8_char_length(text, i);
      if (n == 0) return end;
      i += n;
    }
    end = i;
    if (i == text.size() || !is_soft_cut(text[i])) return end;
    ++i;
  }
}

bool has_non_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Kept runs of UTF-8 copied, every other character decoded alone.
std::string plain_to_utf8(std::string_view sjis) {
  std::string out;
  std::size_t checked = 0;
  for (std::size_t pos = 0; pos < sjis.size();) {
    const bool piece_start = pos == 0 || static_cast<unsigned char>(sjis[pos - 1]) < 0x40 || sjis[pos - 1] == 0x5C;
    // Bytes before `checked` belong to a run already judged from its start, so pieces inside it
    // are not judged again.
    if (piece_start && pos >= checked) {
      const std::size_t end = utf8_run_end(sjis, pos);
      const std::string_view run = sjis.substr(pos, end - pos);
      checked = end;
      // A run that does have a CP932 form is read as Shift_JIS instead. The non-ASCII test also
      // rules out an empty run, so `pos` moves forward.
      if (has_non_ascii(run) && !plain_from_utf8(run)) {
        out += run;
        pos = end;
        continue;
      }
    }
    const std::size_t n = sjis_width_valid_pair(sjis, pos);
    const std::string_view c = sjis.substr(pos, n);
    // A failed convert_one leaves `out` untouched, so the raw bytes are added just once.
    if (static_cast<unsigned char>(c[0]) < 0x80 || !convert_one("UTF-8", "CP932", c, out)) out += c;
    pos += n;
  }
  return out;
}

// Surrogates are not refused here, so callers must leave them out. U+3042 becomes E3 81 82.
std::string utf8_of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(Cp932Memo, EveryCharacterConvertsAsAlone) {
  // Twice over, so that the second pass reads what the first kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp < 0xE000) continue;
      const std::string c = utf8_of(cp);
      ASSERT_EQ(from_utf8(c), plain_from_utf8(c)) << std::hex << cp;
      // With neighbours on both sides, a refusal must still refuse the whole text.
      ASSERT_EQ(from_utf8("a" + c + "\xe3\x81\x82"), plain_from_utf8("a" + c + "\xe3\x81\x82")) << std::hex << cp;
    }
    for (const std::uint32_t cp : {0x10000u, 0x1F600u, 0x20B9Fu, 0x10FFFFu}) {
      ASSERT_EQ(from_utf8(utf8_of(cp)), plain_from_utf8(utf8_of(cp))) << std::hex << cp;
    }
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
      const std::string one(1, static_cast<char>(lead));
      // After a control byte nothing is read as a kept UTF-8 run.
      ASSERT_EQ(to_utf8("\x01" + one), plain_to_utf8("\x01" + one)) << std::hex << lead;
      for (unsigned trail = 0; trail < 0x100; ++trail) {
        // The closing 0x01 ends any run at the pair and cannot complete a lead byte left in
        // `trail`.
        const std::string pair = "\x01" + one + static_cast<char>(trail) + "\x01";
        ASSERT_EQ(to_utf8(pair), plain_to_utf8(pair)) << std::hex << lead << " " << trail;
      }
    }
  }
}

TEST(Cp932Memo, RandomTextsConvertAsCharacterByCharacter) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(11);
  // Pieces may join into new characters: 0x81 followed by "@" is the pair 0x81 0x40.
  const std::string alphabet[] = {"a", ".", "\\", "\x01", " ", "@", "\xe3\x81\x82", "\xe6\x97\xa5", "\xc2\xa5", "\xef\xbd\x9e",
                                  "\x82\xa0", "\x95\x5c", "\x81", "\xa1", "\xff", "\x80", "\xf0\x9f\x98\x80"};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (unsigned n = random() % 12; n > 0; --n) text += alphabet[random() % std::size(alphabet)];
    ASSERT_EQ(from_utf8(text), plain_from_utf8(text)) << text;
    ASSERT_EQ(to_utf8(text), plain_to_utf8(text)) << text;
  }
}

}  // namespace
}  // namespace dravix::cp932
