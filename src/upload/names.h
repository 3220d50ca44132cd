#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/sjis.h"

namespace dravix {

// Name comparisons, lowering and separators, one Shift_JIS character at a
// time: only single-byte ASCII letters fold, and only a single-byte '\' is a
// separator. A second byte (0x40-0xFC) can look like a letter or a backslash
// and is never taken for one. A lead byte with nothing after it stands alone.


inline void lower_ascii_bytes(std::span<char> name) {
  const std::string_view text(name.data(), name.size());
  for (std::size_t i = 0; i < name.size(); i += sjis_width_lead_takes_next(text, i))
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + 0x20);
}

// True when the last character of the text is a single-byte '\'.
inline bool ends_in_backslash(std::string_view text) {
  std::size_t i = 0;
  std::size_t last = text.size();
  while (i < text.size()) {
    last = i;
    i += sjis_width_lead_takes_next(text, i);
  }
  return last < text.size() && text[last] == '\\';
}

// Every single-byte '\' of the text turned into '/': DOS's reading of its
// own text, where a lead byte before a '\' takes it as its second byte.
inline void backslashes_to_slashes(std::string& text) {
  for (std::size_t i = 0; i < text.size(); i += sjis_width_lead_takes_next(text, i))
    if (text[i] == '\\') text[i] = '/';
}

// The separators a walk put into a path turned into '/': the bytes at
// `separators`, whatever byte comes before each. A name of a host need not
// be Shift_JIS, and its last byte can read as a lead byte.
inline void separators_to_slashes(std::string& text, std::span<const std::size_t> separators) {
  for (const std::size_t at : separators)
    if (at < text.size()) text[at] = '/';
}

}  // namespace dravix
