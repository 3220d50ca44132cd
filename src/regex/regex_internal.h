#pragma once

// The pieces of the pattern engine, visible to its tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/regex.h"

namespace dravix::regex {

// Texts are read up to these many bytes. A pattern compiles to at most four
// words per byte, so every size and offset of a 1024-byte pattern fits a
// signed word with room to spare; a subject of 65535 bytes keeps every
// position within the result's fields. Both bound the search's record of
// failed states. The program itself hands at most 80-byte patterns and
// 256-byte names.
constexpr std::size_t kMaxPatternBytes = 1024;
constexpr std::size_t kMaxSubjectBytes = 65535;

// A stack that lives in place up to N entries and on the heap beyond, so
// that typical calls allocate nothing for it.
template <typename T, std::size_t N>
class SmallStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void push(const T& value) {
    if (size_ < N) {
      local_[size_] = value;
    } else {
      spill_.push_back(value);
    }
    ++size_;
  }
  T& top() { return size_ <= N ? local_[size_ - 1] : spill_.back(); }
  T pop() {
    T value = top();
    if (size_ > N) {
      spill_.pop_back();
    }
    --size_;
    return value;
  }
  void clear() {
    spill_.clear();
    size_ = 0;
  }

 private:
  std::array<T, N> local_;  // left uninitialised: only pushed entries are read
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

// ---- Characters and escapes -------------------------------------------------

// One character read from a text, and whether it was the end of the text
// (or a lead byte cut off by the end).
struct CharRead {
  PatternChar code = 0;
  bool at_end = false;
};

bool is_lead_byte(std::uint8_t byte);
PatternChar sjis_to_jis(std::uint8_t first, std::uint8_t second);
std::uint8_t to_upper_ascii(std::uint8_t byte);

// `text` holds the bytes before the terminating NUL; reading at or past its
// size gives the end and leaves the position where it is.
CharRead read_pattern_char(std::string_view text, std::size_t& position);
std::uint8_t hex_digit_value(PatternChar code);
std::uint8_t read_hex_byte(std::string_view text, std::size_t& position);
// `position` is just after the '\'.
PatternChar read_escape(std::string_view text, std::size_t& position);

// The bytes of `text` up to its first NUL, at most `limit` of them.
std::string_view cut_text(std::string_view text, std::size_t limit);

// ---- The compiled pattern ---------------------------------------------------
//
// A compiled pattern is a sequence of 16-bit words ending with the end word.
// An operator is a word whose low byte is 0 and whose high byte is the
// pattern character that produced it; sizes and offsets are signed byte
// counts measured from the size or offset word itself (k bytes lead k / 2
// words on). n, L, R: byte counts of the enclosed words.
//
//   end           0000
//   literal       <code>
//   anchor        5E00                       (first word only)
//   dollar        2400
//   any           2E00
//   class         5B00 <size> <members...> 0000     size leads past the 0000
//     range       2D00 <bound> <bound>              (among members only)
//   * + ?         <op> +(n+6) <item: n bytes> <op> -(n+2)
//   alternation   7C00 +(L+6) <left: L bytes> 7F00 +(R+2) <right: R bytes>
//
// The opening offset of a repetition leads past its closing pair, the closing
// one back to the item's first word; alternation leads to the right
// alternative, its jump (7F00) past it.

constexpr std::uint16_t kEndWord = 0x0000;
constexpr std::uint16_t kAnchorWord = 0x5E00;
constexpr std::uint16_t kDollarWord = 0x2400;
constexpr std::uint16_t kAnyWord = 0x2E00;
constexpr std::uint16_t kClassWord = 0x5B00;
constexpr std::uint16_t kRangeWord = 0x2D00;
constexpr std::uint16_t kStarWord = 0x2A00;
constexpr std::uint16_t kPlusWord = 0x2B00;
constexpr std::uint16_t kQuestionWord = 0x3F00;
constexpr std::uint16_t kAlternationWord = 0x7C00;
constexpr std::uint16_t kJumpWord = 0x7F00;

// The operator word of a pattern character.
constexpr std::uint16_t operator_word(char pattern_char) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(pattern_char) << 8);
}

// True for a word of operator shape: low byte 0, high byte 0x01-0x7F.
constexpr bool has_operator_shape(std::uint16_t word) {
  return (word & 0x00FF) == 0 && word != 0 && word < 0x8000;
}

// True when the compiler wrote word `index` as an operator of its own.
inline bool is_operation(const CompiledPattern& pattern, std::size_t index) {
  return pattern.roles[index] == WordRole::operation;
}

// The signed byte count held in word `index`.
inline int word_offset(const CompiledPattern& pattern, std::size_t index) {
  return static_cast<std::int16_t>(pattern.words[index]);
}

// The index of the word that the size or offset held in word `index` leads to.
inline std::size_t offset_target(const CompiledPattern& pattern, std::size_t index) {
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + word_offset(pattern, index) / 2);
}

// For an operator at word `index` that carries a size or offset in the word
// after it: the word that the size or offset leads to, and the word after the
// pair (the item of a repetition's opening, what follows its closing, the left
// alternative).
inline std::uint32_t operand_target(const CompiledPattern& pattern, std::uint32_t index) {
  return static_cast<std::uint32_t>(offset_target(pattern, index + 1));
}
inline std::uint32_t after_operand(std::uint32_t index) { return index + 2; }

// True for the opening word of a repetition, false for its closing word.
inline bool is_opening(const CompiledPattern& pattern, std::uint32_t index) {
  return word_offset(pattern, index + 1) > 0;
}

// The first member word of the class whose 5B00 is word `index`, and the first
// word after the class.
inline std::size_t class_members(std::size_t index) { return index + 2; }
inline std::uint32_t class_next(const CompiledPattern& pattern, std::uint32_t index) {
  return operand_target(pattern, index);
}

// The words of compile_pattern without the prefilter, for a pattern searched
// once: deriving it would cost more than it can save.
CompiledPattern compile_program(std::string_view pattern);

// Compiles one sequence from `position`: the top level, a group's contents or
// a right alternative, with everything nested in it; appends its words.
void compile_sequence(std::string_view pattern, std::size_t& position, CompiledPattern& out);

// Compiles a bracket class from just after its '['; appends its words.
void compile_class(std::string_view pattern, std::size_t& position, CompiledPattern& out);

// ---- The matcher ------------------------------------------------------------

// A point of the search: the word to run next, the subject index, and whether
// the subject index still equals `iteration_start` of the current attempt.
// The subject index never falls below `iteration_start` within an attempt, so
// this flag is all a run needs of it, and the outcome of a run is fixed by
// these three values.
struct MatchState {
  std::uint32_t word;
  std::uint32_t index;
  bool fresh;
};

// The end index of a match, or `kNoMatch`.
constexpr std::int32_t kNoMatch = -1;

// The search's working storage for one pattern and one subject: the states
// that have failed, and the choices still to try.
class MatchWork;

// Runs from `state` to the end word, trying choices depth-first in the order
// of the matcher; states that failed before are not run again.
std::int32_t match_from(MatchWork& work, const MatchState& start);

// Begins an attempt at word `word` and subject index `index`.
std::int32_t match_attempt(MatchWork& work, std::uint32_t word, std::uint32_t index);

// ---- The prefilter ----------------------------------------------------------

// The bit of a code in Subject::present.
constexpr std::uint64_t code_bit(PatternChar code) { return std::uint64_t{1} << (code % 64); }

// What every match of the compiled words holds. Whatever is unsure is left
// out, so that a subject the matcher would match is never refused.
Prefilter derive_prefilter(const CompiledPattern& pattern);

// True when no match can lie in the subject.
bool prefilter_refuses(const Prefilter& filter, const Subject& subject);

// The part of prefilter_refuses that reads only what convert_subject noted:
// it settles most subjects a pattern cannot match, and is cheap enough to run
// before anything else.
inline bool prefilter_refuses_noted(const Prefilter& filter, const Subject& subject) {
  return subject.noted &&
         (subject.chars.size() - 1 < filter.min_chars || (subject.present & filter.needed_bits) != filter.needed_bits ||
          (filter.has_range && (filter.range_low > subject.highest || (subject.present & filter.range_bits) == 0)));
}

// The search of search_compiled without the prefilter: every start is tried.
std::int16_t search_unfiltered(MatchResult& result, const CompiledPattern& pattern, const Subject& subject);

// The byte count of one subject character: its non-zero bytes.
constexpr std::uint16_t char_byte_count(PatternChar code) {
  return static_cast<std::uint16_t>(((code & 0xFF00) != 0 ? 1 : 0) + ((code & 0x00FF) != 0 ? 1 : 0));
}

}  // namespace dravix::regex
