#pragma once

#include <cstddef>
#include <string_view>

namespace dravix {

// Bytes of the UTF-8 character at `pos`, read strictly (no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when none is well formed there.
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

}  // namespace dravix
