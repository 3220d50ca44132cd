#include "platform/posix/cp932.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "text/byte_scan.h"
#include "dos/dos_path.h"
#include "text/sjis.h"
#include "text/utf8_char.h"

namespace dravix::cp932 {

namespace {

// One open iconv conversion, used a character at a time.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }

  // Appends the converted form of `in` to `out`; false when any of it does
  // not convert.
  bool convert(std::string_view in, std::string& out) {
    if (!ok()) return false;
    std::string source(in);
    char buffer[16];
    char* src = source.data();
    std::size_t src_left = source.size();
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0) return false;
    out.append(buffer, sizeof buffer - dst_left);
    return true;
  }

 private:
  [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

Converter& to_sjis() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& from_sjis() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

// What each character converts to, kept once asked, so that a name costs
// table look-ups rather than a conversion call a character: a key (a code
// point of the Basic Multilingual Plane, or a Shift_JIS byte or pair) gives
// 0 when not yet asked, kNoForm when it does not convert, or its form of at
// most three bytes with their count in the top byte. Rows of 256 keys are
// made as characters of them come, since a run meets few rows.
class FormMemo {
 public:
  static constexpr std::uint32_t kNoForm = 1;

  std::uint32_t& operator[](std::uint32_t key) {
    auto& row = rows_[key >> 8 & 0xff];
    if (!row) row = std::make_unique<std::uint32_t[]>(256);
    return row[key & 0xff];
  }

  static std::uint32_t pack(std::string_view form) {
    std::uint32_t packed = static_cast<std::uint32_t>(form.size()) << 24;
    for (std::size_t i = 0; i < form.size(); ++i) packed |= std::uint32_t{static_cast<unsigned char>(form[i])} << (8 * i);
    return packed;
  }
  static void append(std::uint32_t packed, std::string& out) {
    for (std::uint32_t i = 0; i < packed >> 24; ++i) out += static_cast<char>(packed >> (8 * i) & 0xff);
  }

 private:
  std::unique_ptr<std::uint32_t[]> rows_[256];
};

// The code point of a well-formed UTF-8 character of `n` bytes.
std::uint32_t code_point(std::string_view c, std::size_t n) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[i])); };
  if (n == 2) return (b(0) & 0x1f) << 6 | (b(1) & 0x3f);
  if (n == 3) return (b(0) & 0x0f) << 12 | (b(1) & 0x3f) << 6 | (b(2) & 0x3f);
  return (b(0) & 0x07) << 18 | (b(1) & 0x3f) << 12 | (b(2) & 0x3f) << 6 | (b(3) & 0x3f);
}

bool names_utf8(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset)
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return folded == "utf8";
}

// The character set part of a locale name: "ja_JP.UTF-8@x" gives "UTF-8".
std::string_view codeset_in_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = name.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

const char* locale_name_from_environment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "";
}

// A non-ASCII character must become a half-width katakana byte or a
// double-byte character, never a byte another meaning could be read into.
bool is_sjis_form(std::string_view form) {
  if (form.size() == 1) {
    const auto b = static_cast<unsigned char>(form[0]);
    return b >= 0xA1 && b <= 0xDF;
  }
  return form.size() == 2 && sjis_width_valid_pair(form, 0) == 2;
}

FormMemo& sjis_memo() {
  thread_local FormMemo memo;
  return memo;
}

FormMemo& utf8_memo() {
  thread_local FormMemo memo;
  return memo;
}

// Appends the code page 932 form of one UTF-8 character of two bytes or
// more; false when it has none.
bool sjis_form_of(std::string_view c, FormMemo& memo, std::string& out) {
  const std::uint32_t cp = code_point(c, c.size());
  if (cp > 0xffff) {
    std::string form;
    if (!to_sjis().convert(c, form) || !is_sjis_form(form)) return false;
    out += form;
    return true;
  }
  std::uint32_t& known = memo[cp];
  if (known == 0) {
    std::string form;
    known = to_sjis().convert(c, form) && is_sjis_form(form) ? FormMemo::pack(form) : FormMemo::kNoForm;
  }
  if (known == FormMemo::kNoForm) return false;
  FormMemo::append(known, out);
  return true;
}

// Appends the UTF-8 form of one Shift_JIS character (a byte from 0x80 or a
// pair); false when it forms no character.
bool utf8_form_of(std::string_view c, FormMemo& memo, std::string& out) {
  const auto b0 = static_cast<unsigned char>(c[0]);
  std::uint32_t& known = memo[c.size() == 1 ? b0 : (std::uint32_t{b0} << 8 | static_cast<unsigned char>(c[1]))];
  if (known == 0) {
    std::string form;
    if (!from_sjis().convert(c, form)) {
      known = FormMemo::kNoForm;
    } else if (form.size() > 3) {
      // Never from code page 932; converted each time all the same.
      out += form;
      return true;
    } else {
      known = FormMemo::pack(form);
    }
  }
  if (known == FormMemo::kNoForm) return false;
  FormMemo::append(known, out);
  return true;
}

bool is_soft_cut(unsigned char b) { return (b >= 0x20 && b <= 0x3F) || b == 0x5C; }

// The end of the run of well-formed UTF-8 pieces that begins at `pos`;
// `pos` itself when its first piece is not well-formed.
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

bool has_non_ascii(std::string_view text) { return !byte_scan::all_ascii(text); }

}  // namespace

bool locale_is_utf8() {
  // newlocale() reads the environment as setlocale() would, without
  // changing the locale of the program.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const bool utf8 = names_utf8(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return utf8;
  }
  // Not installed: the names on disk still follow the locale the user chose.
  return names_utf8(codeset_in_name(locale_name_from_environment()));
}

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = utf8_char_length(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::optional<std::string> from_utf8(std::string_view utf8) {
  std::string out;
  // A form is never longer than its UTF-8.
  out.reserve(utf8.size());
  FormMemo& memo = sjis_memo();
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      std::size_t end = pos + 1;
      while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
      out.append(utf8.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const std::size_t n = utf8_char_length(utf8, pos);
    if (n == 0 || !sjis_form_of(utf8.substr(pos, n), memo, out)) return std::nullopt;
    pos += n;
  }
  return out;
}

std::string program_text(std::string_view text) {
  // Where host text is cut into names to convert one by one.
  const auto ends_name = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '\\'; };
  if (auto whole = from_utf8(text)) return std::move(*whole);
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !ends_name(text[i])) continue;
    const std::string_view name = text.substr(start, i - start);
    const auto converted = from_utf8(name);
    out += converted ? std::string_view(*converted) : name;
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

std::string to_utf8(std::string_view sjis) {
  std::string out;
  FormMemo& memo = utf8_memo();
  std::size_t checked = 0;  // runs that begin before this are decided
  for (std::size_t pos = 0; pos < sjis.size();) {
    const bool piece_start = pos == 0 || static_cast<unsigned char>(sjis[pos - 1]) < 0x40 || sjis[pos - 1] == 0x5C;
    if (piece_start && pos >= checked) {
      const std::size_t end = utf8_run_end(sjis, pos);
      const std::string_view run = sjis.substr(pos, end - pos);
      checked = end;
      if (has_non_ascii(run) && !from_utf8(run)) {
        out += run;
        pos = end;
        continue;
      }
    }
    const std::size_t n = sjis_width_valid_pair(sjis, pos);
    const std::string_view c = sjis.substr(pos, n);
    if (static_cast<unsigned char>(c[0]) >= 0x80 && utf8_form_of(c, memo, out)) {
      pos += n;
      continue;
    }
    out += c;
    pos += n;
  }
  return out;
}

}  // namespace dravix::cp932
