// The matcher: a depth-first backtracking search over the compiled pattern.
//
// The order of choices is that of a plain recursive backtracker, but the
// choices still to try sit on an explicit stack, and the states that have been
// run are remembered: a state reached again has necessarily failed before (a
// success ends the whole search, and no state can lead back to itself), so it
// fails at once. Each state of (word, subject index, fresh) then runs at most
// once per search, over all start indexes, which bounds the time by the size
// of the pattern times the length of the subject. Remembering starts after a
// few hundred steps, so that the short searches of typical names pay nothing
// for it.
//
// Words that an escape or an invalid Shift_JIS pair made equal to an operator:
// those that carry a size, an offset or bounds (2A00, 2B00, 3F00, 5B00, 7C00,
// 7F00, and 2D00 among class members) are only taken as operators where the
// compiler wrote them as such, and are otherwise compared as literals, so the
// matcher never follows a number the compiler did not write. The operators
// without operands keep acting by their value wherever they come from: a
// 0x0000 word ends the match, 2400 is the dollar, 2E00 any character, and 5E00
// as the first word the anchor.

#include "regex/regex_internal.h"

namespace dravix::regex {

class MatchWork {
 public:
  MatchWork(const CompiledPattern& pattern, const Subject& subject)
      : pattern_(pattern),
        subject_(subject),
        columns_(2 * static_cast<std::uint64_t>(subject.chars.size())),
        state_count_(columns_ * pattern.words.size()) {}

  const CompiledPattern& pattern() const { return pattern_; }
  const Subject& subject() const { return subject_; }
  SmallStack<MatchState, 32>& choices() { return choices_; }

  // Marks the state as run; false when it had been run before. The first
  // steps of a search go unrecorded: typical searches end long before the
  // budget, and a state run before recording began is merely run again.
  bool first_visit(const MatchState& state) {
    if (!recording_) {
      if (++steps_ < kUnrecordedSteps) {
        return true;
      }
      start_recording();
    }
    const std::uint64_t key = columns_ * state.word + 2 * static_cast<std::uint64_t>(state.index) + (state.fresh ? 1 : 0);
    const std::uint64_t mask = std::uint64_t{1} << (key % 64);
    if ((bits_[key / 64] & mask) != 0) {
      return false;
    }
    bits_[key / 64] |= mask;
    return true;
  }

 private:
  static constexpr std::uint32_t kUnrecordedSteps = 512;

  // One bit per state: 2 x words x (characters + 1). That is at most 20 KiB
  // for the program's own texts (80-byte patterns, 256-character names), and
  // 64 MiB for the longest texts the component reads at all.
  void start_recording() {
    recording_ = true;
    bits_storage_.assign((state_count_ + 63) / 64, 0);
    bits_ = bits_storage_.data();
  }

  const CompiledPattern& pattern_;
  const Subject& subject_;
  std::uint64_t columns_;
  std::uint64_t state_count_;
  bool recording_ = false;
  std::uint32_t steps_ = 0;
  std::uint64_t* bits_ = nullptr;
  std::vector<std::uint64_t> bits_storage_;
  SmallStack<MatchState, 32> choices_;
};

namespace {

// The outcome of a class test on the character c: the class's members are
// scanned up to the first 0x0000 member or the terminator.
bool class_accepts(const CompiledPattern& pattern, std::size_t class_word, PatternChar c) {
  if (c == 0x0000) {
    return false;
  }
  std::size_t member = class_members(class_word);
  const bool negated = pattern.words[member] == 0x005E;
  if (negated) {
    ++member;
  }
  bool found = false;
  while (!found && pattern.words[member] != 0x0000) {
    if (pattern.words[member] == kRangeWord && is_operation(pattern, member)) {
      const PatternChar a = pattern.words[member + 1];
      const PatternChar b = pattern.words[member + 2];
      const PatternChar lo = a < b ? a : b;
      const PatternChar hi = a < b ? b : a;
      found = lo <= c && c <= hi;
      member += 3;
    } else {
      found = pattern.words[member] == c;
      ++member;
    }
  }
  return found != negated;
}

}  // namespace

std::int32_t match_from(MatchWork& work, const MatchState& start) {
  MatchState state = start;
  const CompiledPattern& pattern = work.pattern();
  const std::uint16_t* const words = pattern.words.data();
  const PatternChar* const chars = work.subject().chars.data();
  SmallStack<MatchState, 32>& choices = work.choices();
  choices.clear();

  // Takes the second choice of the most recent choice point; false when none
  // is left.
  auto backtrack = [&]() {
    if (choices.empty()) {
      return false;
    }
    state = choices.pop();
    return true;
  };
  auto advance = [&](std::uint32_t word) {
    state.word = word;
    ++state.index;
    state.fresh = false;
  };

  for (;;) {
    if (!work.first_visit(state)) {
      if (!backtrack()) {
        return kNoMatch;
      }
      continue;
    }
    const std::uint32_t w = state.word;
    const std::uint16_t word = words[w];
    const PatternChar c = chars[state.index];
    bool failed = false;

    if (word == kEndWord) {
      return static_cast<std::int32_t>(state.index);
    }
    if (word == kDollarWord) {
      if (words[w + 1] == kEndWord) {  // nothing follows it
        failed = c != 0x0000;
        state.word = w + 1;
      } else if (c == 0x0024) {
        advance(w + 1);
      } else {
        failed = true;
      }
    } else if (word == kAnyWord) {
      if (c == 0x0000) {
        failed = true;
      } else {
        advance(w + 1);
      }
    } else if (!is_operation(pattern, w)) {
      // Literals, and the words of operator shape that only escapes produce.
      if (c == word) {
        advance(w + 1);
      } else {
        failed = true;
      }
    } else if (word == kClassWord) {
      if (class_accepts(pattern, w, c)) {
        advance(class_next(pattern, w));
      } else {
        failed = true;
      }
    } else if (word == kAlternationWord) {
      choices.push({operand_target(pattern, w), state.index, state.fresh});
      state.word = after_operand(w);
    } else if (word == kJumpWord) {
      state.word = operand_target(pattern, w);
    } else if (is_opening(pattern, w)) {
      if (word != kPlusWord) {
        choices.push({operand_target(pattern, w), state.index, state.fresh});
      }
      state.word = after_operand(w);
    } else {
      // The closing of a repetition: '?' and a loop that consumed nothing
      // since its attempt began go on; otherwise a further repetition is a
      // new attempt, tried before leaving the loop.
      if (word == kQuestionWord || state.fresh) {
        state.word = after_operand(w);
      } else {
        choices.push({after_operand(w), state.index, false});
        state.word = operand_target(pattern, w);
        state.fresh = true;
      }
    }
    if (failed && !backtrack()) {
      return kNoMatch;
    }
  }
}

std::int32_t match_attempt(MatchWork& work, std::uint32_t word, std::uint32_t index) {
  const MatchState start{word, index, true};
  return match_from(work, start);
}

}  // namespace dravix::regex

namespace dravix::regex {
namespace {

// Tries the starts in turn. With a prefilter, a subject it refuses is not
// searched, starts too near the end for the shortest match are not tried, nor
// starts at a character that no match begins with: each of those attempts
// would fail, so the first match found is the same.
std::int16_t run_search(MatchResult& result, const CompiledPattern& pattern, const Subject& subject,
                        const Prefilter* filter) {
  if (pattern.words.empty() || pattern.words.back() != kEndWord || pattern.roles.size() != pattern.words.size() ||
      subject.chars.empty() || subject.chars.back() != 0x0000) {
    return 0;  // not made by compile_pattern and convert_subject
  }
  if (filter != nullptr && prefilter_refuses(*filter, subject)) {
    return 0;
  }
  const auto end = static_cast<std::uint32_t>(subject.chars.size() - 1);
  MatchWork work(pattern, subject);
  const bool anchored = pattern.words[0] == kAnchorWord;
  const std::uint32_t first_word = anchored ? 1 : 0;
  std::uint32_t last_start = anchored ? 0 : end;
  PatternChar first_char = 0;
  if (filter != nullptr && !anchored) {
    last_start = end - filter->min_chars;  // refused above when min_chars > end
    first_char = filter->first_char;
  }
  const PatternChar* const chars = subject.chars.data();
  for (std::uint32_t start = 0; start <= last_start; ++start) {
    if (first_char != 0 && chars[start] != first_char) {
      continue;
    }
    const std::int32_t match_end = match_attempt(work, first_word, start);
    if (match_end == kNoMatch) {
      continue;
    }
    std::uint32_t start_byte = 0;
    for (std::uint32_t i = 0; i < start; ++i) {
      start_byte += char_byte_count(chars[i]);
    }
    std::uint32_t length_bytes = 0;
    for (auto i = start; i < static_cast<std::uint32_t>(match_end); ++i) {
      length_bytes += char_byte_count(chars[i]);
    }
    result.start_byte = static_cast<std::uint16_t>(start_byte);
    result.start_char = static_cast<std::uint16_t>(start);
    result.length_bytes = static_cast<std::uint16_t>(length_bytes);
    result.length_chars = static_cast<std::uint16_t>(static_cast<std::uint32_t>(match_end) - start);
    return 1;
  }
  return 0;
}

}  // namespace

std::int16_t search_unfiltered(MatchResult& result, const CompiledPattern& pattern, const Subject& subject) {
  return run_search(result, pattern, subject, nullptr);
}

}  // namespace dravix::regex

namespace dravix {

std::int16_t search_compiled(MatchResult& result, const CompiledPattern& pattern, const Subject& subject) {
  if (regex::prefilter_refuses_noted(pattern.prefilter, subject)) {
    return 0;
  }
  return regex::run_search(result, pattern, subject, &pattern.prefilter);
}

}  // namespace dravix
