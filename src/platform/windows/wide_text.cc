/*
 * Converts between the system's UTF-16, Shift-JIS and the UTF-8 of host strings. to_wide and
 * to_sjis are strict and return nothing rather than alter a character, and to_sjis calls to_wide
 * to check its own result. shown_sjis and message_text accept loss, so their output suits display
 * and not lookups. host_of and wide_of do the UTF-8 steps by hand and undo each other.
 */
#include "platform/windows/wide_text.h"

#include <climits>
#include <cstdint>

namespace dravix::win {

std::optional<std::wstring> to_wide(std::string_view sjis) {
  // The system call reports a zero length as an error, which would be mistaken for invalid text.
  if (sjis.empty()) return std::wstring();
  if (sjis.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(sjis.size());
  // The first call only measures; the flag makes malformed bytes fail instead of turning into
  // substitutes.
  const int n = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis.data(), size, out.data(), n) != n)
    return std::nullopt;
  return out;
}

std::optional<std::string> to_sjis(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // The length is passed explicitly, so an embedded null would be converted like any character and
  // later end the name early as a C string.
  if (wide.size() > INT_MAX / 4 || wide.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                    &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                          &used_default) != n ||
      used_default)
    return std::nullopt;
  // The bytes must read back as the same text, which rules out a character whose Shift-JIS code
  // decodes to a different one.
  const auto back = to_wide(out);
  if (!back || *back != wide) return std::nullopt;
  return out;
}

std::string shown_sjis(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX / 4) return std::string();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string message_text(std::wstring_view wide) {
  std::string out = shown_sjis(wide);
  // Going byte by byte cannot split a character, since no second byte of a Shift-JIS pair falls in
  // the replaced ranges.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::string host_of(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
    // A surrogate pair joins into one code point: D83D DE00 becomes 1F600. An unpaired half stays
    // as it is and takes the three-byte form below, D800 as ED A0 80, so wide_of can restore it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring wide_of(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  for (std::size_t i = 0; i < host.size();) {
    const auto b = static_cast<unsigned char>(host[i]);
    // The lead byte alone sets the length, and continuation bytes are not checked, so the input
    // should be UTF-8 as host_of writes it.
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // The bound stops a sequence cut off at the end from reading past the string.
    for (std::size_t k = 1; k < length && i + k < host.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(host[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      // The reverse of the joining in host_of: 1F600 leaves F600, whose upper bits give D83D and
      // lower ten DE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

}  // namespace dravix::win
