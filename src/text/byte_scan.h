#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace dravix::byte_scan {

// Looking at text eight bytes at a time: what the program's scans of names
// and lines ask of a word, each asked one way.

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kTops = kOnes * 0x80;

// Eight bytes as memory holds them.
inline std::uint64_t word_at(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Some byte of the word is zero.
constexpr bool has_zero(std::uint64_t word) { return ((word - kOnes) & ~word & kTops) != 0; }
// Some byte of the word is `byte`.
constexpr bool has_byte(std::uint64_t word, unsigned char byte) { return has_zero(word ^ (kOnes * byte)); }
// Some byte of the word is below `bound` (at most 0x80): a byte below it
// borrows into its top bit when `bound` is taken from it, and had none.
constexpr bool has_below(std::uint64_t word, unsigned char bound) {
  return ((word - kOnes * bound) & ~word & kTops) != 0;
}
// Some byte of the word has its top bit set: no ASCII byte.
constexpr bool has_top_bit(std::uint64_t word) { return (word & kTops) != 0; }

// Every byte of the text below 0x80.
inline bool all_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (has_top_bit(word_at(text.data() + i))) return false;
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// Some byte of the text below 0x20.
inline bool has_control_byte(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (has_below(word_at(text.data() + i), 0x20)) return true;
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20) return true;
  return false;
}

}  // namespace dravix::byte_scan
