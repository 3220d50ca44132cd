#pragma once

#include <cstddef>
#include <string_view>

namespace dravix {

// Bytes of the Shift_JIS character at `pos`: 2 for a lead byte followed by a
// byte that can follow it (0x40-0x7E, 0x80-0xFC), else 1. A second byte in
// the ASCII range (0x5C in "\x83\x5c") belongs to its pair, and 0xA1-0xDF are
// single half-width katakana.
std::size_t sjis_char_length(std::string_view text, std::size_t pos);

// Bytes of the UTF-8 character at `pos`, read strictly (no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when none is well formed there.
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

}  // namespace dravix
