#pragma once

#include <span>
#include <string_view>

namespace dravix {

// Name comparisons and lowering as the program has always done them: byte by
// byte, only the ASCII letters folded, second bytes of double-byte
// characters included.

inline char fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  return true;
}

inline void lower_ascii_bytes(std::span<char> name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
}

}  // namespace dravix
