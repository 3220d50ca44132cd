#pragma once

#include <cstdint>
#include <string_view>

namespace dravix {

// Where a match lies, in bytes and in characters of the subject.
struct MatchResult {
  std::uint16_t start_byte = 0;
  std::uint16_t start_char = 0;
  std::uint16_t length_bytes = 0;
  std::uint16_t length_chars = 0;
};

// Searches the subject for the leftmost match of the Shift_JIS pattern: 1 when
// it occurs, 0 when not. Both texts end at their first NUL or their end.
std::int16_t regex_search(MatchResult& result, std::string_view subject, std::string_view pattern);

}  // namespace dravix
