#pragma once

#include <cstddef>
#include <string_view>

namespace dravix {

// Shift_JIS as DOS reads it (code page 932): a lead byte and the byte after
// it make one character.

// True for the bytes that begin a double-byte character.
constexpr bool is_sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// True for the bytes that may end one.
constexpr bool is_sjis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A whole, valid pair starts at byte i of s.
constexpr bool sjis_pair_at(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && is_sjis_lead(static_cast<unsigned char>(s[i])) &&
         is_sjis_trail(static_cast<unsigned char>(s[i + 1]));
}

// The two readings of a lead byte. They differ only where a lead byte is
// followed by a byte that cannot end a pair (0x00-0x3F, 0x7F, 0xFD-0xFF);
// each caller uses the one it means.

// Bytes of the character at byte i as DOS reads its text: a lead byte takes
// the byte after it, whatever that is; a lead byte at the end stands alone.
// Paths, names and the configuration file are read so, which keeps a second
// byte 0x5C from being taken for a separator.
constexpr std::size_t sjis_width_lead_takes_next(std::string_view s, std::size_t i) {
  return is_sjis_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Bytes of the character at byte i when only a whole, valid pair is one
// character: 2 for a lead byte followed by a byte that can end it, else 1.
// What converts text or checks it against code page 932 reads so, never
// swallowing a byte that is no part of the character.
constexpr std::size_t sjis_width_valid_pair(std::string_view s, std::size_t i) { return sjis_pair_at(s, i) ? 2 : 1; }

// The first (last) byte at or after `from` that is one of `set` standing as a
// character of its own, as DOS reads the text; npos when there is none.
constexpr std::size_t sjis_find_first_of(std::string_view s, std::string_view set, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); i += sjis_width_lead_takes_next(s, i))
    if (set.find(s[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}
constexpr std::size_t sjis_find_last_of(std::string_view s, std::string_view set, std::size_t from = 0) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = from; i < s.size(); i += sjis_width_lead_takes_next(s, i))
    if (set.find(s[i]) != std::string_view::npos) found = i;
  return found;
}

// ASCII letters upper-cased; any other byte as it is.
constexpr char fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// True when a and b differ at most in the case of single-byte ASCII letters:
// a double-byte character compares as it is, its second byte never folded.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    const std::size_t width = sjis_width_lead_takes_next(a, i);
    if (width == 2) {
      // Equal so far, so b has the same lead byte here: compare the pair as it is.
      if (a.substr(i, 2) != b.substr(i, 2)) return false;
    } else if (fold_ascii(a[i]) != fold_ascii(b[i])) {
      return false;
    }
    i += width;
  }
  return true;
}

}  // namespace dravix
