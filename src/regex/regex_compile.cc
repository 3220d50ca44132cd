// The pattern compiler: a pattern becomes the word program of regex_internal.h.
//
// Groups and alternatives nest; the nesting is kept on an explicit stack of
// open sequences rather than by recursion, so a long pattern of '(' or of
// bars cannot exhaust the machine stack.

#include "regex/regex_internal.h"

namespace dravix::regex {
namespace {

constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);

void append(CompiledPattern& out, std::uint16_t word, WordRole role) {
  out.words.push_back(word);
  out.roles.push_back(role);
}

void insert_pair(CompiledPattern& out, std::size_t at, std::uint16_t word, std::uint16_t operand) {
  const auto offset = static_cast<std::ptrdiff_t>(at);
  out.words.insert(out.words.begin() + offset, {word, operand});
  out.roles.insert(out.roles.begin() + offset, {WordRole::operation, WordRole::operand});
}

std::uint16_t byte_count(std::size_t words) { return static_cast<std::uint16_t>(2 * words); }

// Reads one character for the compiler. A pair that converts to 0x0000 (F0 1F,
// F0 FE) would be the end word once written, so it ends the pattern as the NUL
// does; the position stays before it, so enclosing groups end at it too.
CharRead read_compiler_char(std::string_view pattern, std::size_t& position) {
  const std::size_t before = position;
  CharRead read = read_pattern_char(pattern, position);
  if (read.code == 0x0000) {
    position = before;
    read.at_end = true;
  }
  return read;
}

// One sequence being compiled: where its words begin, where its last item
// begins, and whether it is the right side of an alternation whose left side
// is the sequence below it on the stack.
struct OpenSequence {
  std::size_t start;
  std::size_t last_item;
  bool right_alternative;
};

void wrap_repetition(CompiledPattern& out, OpenSequence& sequence, std::uint16_t code) {
  if (sequence.last_item == kNoItem || sequence.last_item == out.words.size()) {
    return;  // nothing before it, or an empty group: ignored
  }
  const std::uint16_t item_bytes = byte_count(out.words.size() - sequence.last_item);
  append(out, code, WordRole::operation);
  append(out, static_cast<std::uint16_t>(-(item_bytes + 2)), WordRole::operand);
  insert_pair(out, sequence.last_item, code, static_cast<std::uint16_t>(item_bytes + 6));
}

// The left alternative runs from `left.start` to `right_start`, the right one
// from there to the end of the words.
void build_alternation(CompiledPattern& out, const OpenSequence& left, std::size_t right_start) {
  const std::uint16_t right_bytes = byte_count(out.words.size() - right_start);
  const std::uint16_t left_bytes = byte_count(right_start - left.start);
  insert_pair(out, right_start, kJumpWord, static_cast<std::uint16_t>(right_bytes + 2));
  insert_pair(out, left.start, kAlternationWord, static_cast<std::uint16_t>(left_bytes + 6));
}

}  // namespace

void compile_class(std::string_view pattern, std::size_t& position, CompiledPattern& out) {
  const std::size_t class_start = out.words.size();
  append(out, kClassWord, WordRole::operation);
  append(out, 0, WordRole::operand);
  bool has_previous = false;
  for (;;) {
    const CharRead read = read_compiler_char(pattern, position);
    if (read.at_end || read.code == ']') {
      break;
    }
    if (read.code == '-') {
      if (!has_previous) {
        append(out, 0x002D, WordRole::literal);
        continue;
      }
      const CharRead bound = read_compiler_char(pattern, position);
      if (bound.at_end || bound.code == ']') {
        break;
      }
      const PatternChar second = bound.code == '\\' ? read_escape(pattern, position) : bound.code;
      const std::uint16_t first = out.words.back();
      out.words.back() = kRangeWord;
      out.roles.back() = WordRole::operation;
      append(out, first, WordRole::operand);
      append(out, second, WordRole::operand);
      has_previous = false;
      continue;
    }
    const PatternChar member = read.code == '\\' ? read_escape(pattern, position) : read.code;
    append(out, member, WordRole::literal);
    has_previous = true;
  }
  append(out, kEndWord, WordRole::operand);
  out.words[class_start + 1] = byte_count(out.words.size() - (class_start + 1));
}

void compile_sequence(std::string_view pattern, std::size_t& position, CompiledPattern& out) {
  SmallStack<OpenSequence, 16> open;
  open.push({out.words.size(), kNoItem, false});
  for (;;) {
    OpenSequence& sequence = open.top();
    const CharRead read = read_compiler_char(pattern, position);
    const PatternChar code = read.code;
    bool ends = false;
    if (code > 0x007F) {
      sequence.last_item = out.words.size();
      append(out, code, WordRole::literal);
    } else if (read.at_end || code == ')') {
      ends = true;  // the end stays unread, a ')' is consumed
    } else if (code == '$') {
      sequence.last_item = out.words.size();
      append(out, kDollarWord, WordRole::operation);
    } else if (code == '.') {
      sequence.last_item = out.words.size();
      append(out, kAnyWord, WordRole::operation);
    } else if (code == '(') {
      open.push({out.words.size(), kNoItem, false});  // becomes the last item when it closes
    } else if (code == '[') {
      sequence.last_item = out.words.size();
      compile_class(pattern, position, out);
    } else if (code == '\\') {
      sequence.last_item = out.words.size();
      append(out, read_escape(pattern, position), WordRole::literal);
    } else if (code == '*' || code == '+' || code == '?') {
      wrap_repetition(out, sequence, operator_word(static_cast<char>(code)));
    } else if (code == '|') {
      if (out.words.size() != sequence.start) {
        open.push({out.words.size(), kNoItem, true});
      }
    } else {
      sequence.last_item = out.words.size();
      append(out, code, WordRole::literal);
    }
    if (!ends) {
      continue;
    }
    // A finished group becomes an item of its parent, which reads on. A
    // finished right alternative completes the alternation of its parent,
    // and that ends the parent as well.
    for (;;) {
      const OpenSequence done = open.pop();
      if (open.empty()) {
        return;
      }
      if (!done.right_alternative) {
        open.top().last_item = done.start;
        break;
      }
      build_alternation(out, open.top(), done.start);
    }
  }
}

CompiledPattern compile_program(std::string_view pattern) {
  pattern = regex::cut_text(pattern, regex::kMaxPatternBytes);
  CompiledPattern out;
  out.words.reserve(4 * pattern.size() + 2);
  out.roles.reserve(4 * pattern.size() + 2);
  std::size_t position = 0;
  if (!pattern.empty() && pattern[0] == '^') {
    out.words.push_back(regex::kAnchorWord);
    out.roles.push_back(WordRole::operation);
    position = 1;
  }
  regex::compile_sequence(pattern, position, out);
  out.words.push_back(regex::kEndWord);
  out.roles.push_back(WordRole::operation);
  return out;
}

}  // namespace dravix::regex

namespace dravix {

CompiledPattern compile_pattern(std::string_view pattern) {
  CompiledPattern out = regex::compile_program(pattern);
  out.prefilter = regex::derive_prefilter(out);
  return out;
}

}  // namespace dravix
