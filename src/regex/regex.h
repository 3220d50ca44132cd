#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dravix {

// One character of a pattern or subject: a single byte, the JIS X 0208 code
// of a double-byte Shift_JIS character, or any value an escape gives.
using PatternChar = std::uint16_t;

// Where a match lies, in bytes and in characters of the subject.
struct MatchResult {
  std::uint16_t start_byte = 0;
  std::uint16_t start_char = 0;
  std::uint16_t length_bytes = 0;
  std::uint16_t length_chars = 0;
};

// How the compiler wrote a word. Escapes and invalid Shift_JIS pairs can give
// a literal the same value as an operator; the matcher consults this so that a
// literal never has a size or an offset followed.
enum class WordRole : std::uint8_t {
  literal,   // a character to compare (class members included)
  operation, // an operator the compiler wrote (range markers included)
  operand,   // a size, an offset or a range bound
};

// A run of characters that every match holds; longer ones are kept cut.
struct RequiredText {
  static constexpr std::size_t kCapacity = 12;
  std::uint8_t size = 0;
  std::array<PatternChar, kCapacity> chars{};
};

// What every match of a pattern holds, derived from its words when it is
// compiled, so that a subject lacking it is refused before the matcher runs.
// The default value refuses nothing.
struct Prefilter {
  std::uint16_t min_chars = 0;  // the fewest characters a match spans
  bool anchored = false;        // `prefix` begins the subject
  bool at_end = false;          // `suffix` ends the subject
  RequiredText prefix;
  RequiredText suffix;
  RequiredText inner;           // occurs somewhere in the subject
  bool has_range = false;       // some character lies in [range_low, range_high]
  PatternChar range_low = 0;
  PatternChar range_high = 0;
  PatternChar first_char = 0;   // non-zero: every match begins with it
  // The same as bits of Subject::present: every bit of `needed_bits` (the
  // texts' codes) is set, and some bit of `range_bits`.
  std::uint64_t needed_bits = 0;
  std::uint64_t range_bits = ~std::uint64_t{0};
};

// A pattern compiled once and searched many times; `words` is the program
// drawn in regex_internal.h, `roles` holds one entry per word. `prefilter`
// is derived from the words by compile_pattern and holds for them alone.
struct CompiledPattern {
  std::vector<std::uint16_t> words;
  std::vector<WordRole> roles;
  Prefilter prefilter;
};

// A converted subject: one character per element, then 0x0000. The byte count
// of each character follows from its code. convert_subject also notes, for
// the prefilter, that this 0x0000 is the only one (the matcher ends at any),
// the highest code, and one bit (code % 64) per code present; a subject built
// otherwise leaves `noted` false and is read from `chars` alone.
struct Subject {
  std::vector<PatternChar> chars;
  bool noted = false;
  PatternChar highest = 0;
  std::uint64_t present = 0;
};

CompiledPattern compile_pattern(std::string_view pattern);
Subject convert_subject(std::string_view text);
// The same into a subject whose storage is reused: a caller that converts
// name after name allocates once.
void convert_subject(std::string_view text, Subject& subject);

// The search of regex_search on a pattern and a subject prepared beforehand.
std::int16_t search_compiled(MatchResult& result, const CompiledPattern& pattern, const Subject& subject);

// Searches the subject for the leftmost match of the Shift_JIS pattern: 1 when
// it occurs, 0 when not. Both texts end at their first NUL or their end.
std::int16_t regex_search(MatchResult& result, std::string_view subject, std::string_view pattern);

}  // namespace dravix
