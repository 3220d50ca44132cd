/*
 * Gives tests two ways to run a pattern and a common text form to compare the results in. search
 * calls the engine; reference_search compiles the pattern, converts the subject and lets
 * ReferenceMatcher walk the compiled words. Since the reference starts from compile_pattern and
 * convert_subject, an error in either reaches it too: agreement speaks for the matching, and the
 * dump functions show the words and characters themselves.
 */
#pragma once

// Helpers shared by the pattern engine's tests, and the reference matcher:
// a plain recursive backtracker, unbounded and without memory of failed
// states, that the engine's search must agree with.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"
#include "regex/regex_internal.h"

namespace dravix::regex::testing {

// The words of a compiled pattern as "7C00 0008 0061 ...".
inline std::string dump_words(const CompiledPattern& pattern) {
  std::string text;
  for (std::uint16_t word : pattern.words) {
    // A 16-bit word prints as four hex digits, so with the NUL 5 of the 8 bytes are used.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", word);
    if (!text.empty()) {
      text += ' ';
    }
    text += buffer;
  }
  return text;
}

inline std::string dump_pattern(std::string_view pattern) { return dump_words(compile_pattern(pattern)); }

inline std::string dump_chars(const std::vector<PatternChar>& chars) {
  std::string text;
  for (PatternChar c : chars) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", c);
    if (!text.empty()) {
      text += ' ';
    }
    text += buffer;
  }
  return text;
}

// The outcome of a search: the flag and, for a match, the four fields.
struct Outcome {
  int matched = 0;
  MatchResult result;

  // Two misses are equal whatever their result fields hold; the fields count only once matched is
  // set.
  bool operator==(const Outcome& other) const {
    if (matched != other.matched) {
      return false;
    }
    return matched == 0 || (result.start_byte == other.result.start_byte &&
                            result.start_char == other.result.start_char &&
                            result.length_bytes == other.result.length_bytes &&
                            result.length_chars == other.result.length_chars);
  }
};

inline std::string describe(const Outcome& outcome) {
  if (outcome.matched == 0) {
    return "no match";
  }
  return "match {" + std::to_string(outcome.result.start_byte) + ", " + std::to_string(outcome.result.start_char) +
         ", " + std::to_string(outcome.result.length_bytes) + ", " + std::to_string(outcome.result.length_chars) + "}";
}

inline Outcome search(std::string_view pattern, std::string_view subject) {
  Outcome outcome;
  outcome.matched = regex_search(outcome.result, subject, pattern);
  return outcome;
}

// ---- Reference matcher ------------------------------------------------------

class ReferenceMatcher {
 public:
  // Both arguments are kept by reference and must outlive the matcher.
  ReferenceMatcher(const CompiledPattern& pattern, const std::vector<PatternChar>& subject)
      : pattern_(pattern), subject_(subject) {}

  Outcome search() {
    Outcome outcome;
    // The last element is the 0x0000 terminator, so n is the number of characters. The start s = n
    // is tried as well, which lets "$" match "abc" at 3. An empty vector would wrap n around, so
    // the subject must hold at least the terminator.
    const std::size_t n = subject_.size() - 1;
    const bool anchored = pattern_.words[0] == kAnchorWord;
    for (std::size_t s = 0; s <= (anchored ? 0 : n); ++s) {
      const long end = match_attempt(anchored ? 1 : 0, s);
      if (end < 0) {
        continue;
      }
      unsigned before = 0;
      unsigned inside = 0;
      for (std::size_t i = 0; i < static_cast<std::size_t>(end); ++i) {
        (i < s ? before : inside) += bytes_of(subject_[i]);
      }
      outcome.matched = 1;
      outcome.result.start_byte = static_cast<std::uint16_t>(before);
      outcome.result.start_char = static_cast<std::uint16_t>(s);
      outcome.result.length_bytes = static_cast<std::uint16_t>(inside);
      outcome.result.length_chars = static_cast<std::uint16_t>(static_cast<std::size_t>(end) - s);
      return outcome;
    }
    return outcome;
  }

 private:
  // A zero byte is not counted: 0x0061 gives 1, 0x2422 gives 2 and 0x2A00 gives 1.
  static unsigned bytes_of(PatternChar c) { return ((c >> 8) != 0 ? 1u : 0u) + ((c & 0xFF) != 0 ? 1u : 0u); }

  // Words with a size or offset count as operators only where the compiler
  // wrote them; every other word of operator shape acts by its high byte.
  bool acts_as_literal(std::size_t w) const {
    const std::uint16_t word = pattern_.words[w];
    if (!has_operator_shape(word)) {
      return true;
    }
    switch (word) {
      case kStarWord:
      case kPlusWord:
      case kQuestionWord:
      case kClassWord:
      case kAlternationWord:
      case kJumpWord:
        // An escape such as \j2A00 has the star's code but not the operation role, so it is
        // compared as a character. The dollar and any words below are operators without regard to
        // their role.
        return pattern_.roles[w] != WordRole::operation;
      case kDollarWord:
      case kAnyWord:
        return false;
      default:
        return true;
    }
  }

  // The offset is signed, in bytes, and counts from the offset word itself: 0008 at index 1 leads
  // to 1 + 8 / 2 = 5, and FFF0 goes 8 words back.
  std::size_t target(std::size_t offset_word) const {
    return static_cast<std::size_t>(static_cast<long>(offset_word) +
                                    static_cast<std::int16_t>(pattern_.words[offset_word]) / 2);
  }

  // Used for a new start and for another pass of a loop. The old value is put back so that a
  // caller whose attempt failed goes on with the start of its own pass.
  long match_attempt(std::size_t w, std::size_t i) {
    const std::size_t saved = iteration_start_;
    iteration_start_ = i;
    const long end = match_from(w, i);
    iteration_start_ = saved;
    return end;
  }

  bool class_test(std::size_t w, PatternChar c) const {
    // The terminator is refused before negation is looked at, so [^a] does not match at the end of
    // the subject.
    if (c == 0) {
      return false;
    }
    std::size_t m = w + 2;
    bool negated = false;
    if (pattern_.words[m] == 0x005E) {
      negated = true;
      ++m;
    }
    bool found = false;
    while (pattern_.words[m] != 0) {
      if (pattern_.words[m] == kRangeWord && pattern_.roles[m] == WordRole::operation) {
        PatternChar lo = pattern_.words[m + 1];
        PatternChar hi = pattern_.words[m + 2];
        if (lo > hi) {
          std::swap(lo, hi);
        }
        if (lo <= c && c <= hi) {
          found = true;
        }
        m += 3;
      } else {
        if (pattern_.words[m] == c) {
          found = true;
        }
        ++m;
      }
    }
    return negated ? !found : found;
  }

  // Returns the subject index where the match ends, or -1. Steps without a choice stay in the
  // loop; a choice recurses with the whole rest of the pattern, so a failure further on comes back
  // here and the other way is tried.
  long match_from(std::size_t w, std::size_t i) {
    for (;;) {
      const std::uint16_t word = pattern_.words[w];
      // The index stays within the subject because no step moves past the final 0x0000: literals
      // are nonzero here, and the any word, the class and the '$' refuse it.
      const PatternChar c = subject_[i];
      if (word == 0) {
        return static_cast<long>(i);
      }
      if (acts_as_literal(w)) {
        if (c != word) {
          return -1;
        }
        ++i;
        ++w;
        continue;
      }
      switch (word) {
        case kDollarWord:
          if (pattern_.words[w + 1] == 0) {
            if (c != 0) {
              return -1;
            }
          } else {
            if (c != 0x24) {
              return -1;
            }
            ++i;
          }
          ++w;
          break;
        case kAnyWord:
          if (c == 0) {
            return -1;
          }
          ++i;
          ++w;
          break;
        case kClassWord:
          if (!class_test(w, c)) {
            return -1;
          }
          ++i;
          w = target(w + 1);
          break;
        case kAlternationWord: {
          const long end = match_from(w + 2, i);
          if (end >= 0) {
            return end;
          }
          w = target(w + 1);
          break;
        }
        case kJumpWord:
          w = target(w + 1);
          break;
        default: {
          // The operator stands at both ends of its loop, and the sign of the offset tells them
          // apart. At the front, star and question try the body before skipping it, while plus has
          // to enter; at the back, another pass is tried before leaving, so loops are greedy.
          const bool opening = static_cast<std::int16_t>(pattern_.words[w + 1]) > 0;
          if (opening) {
            if (word == kPlusWord) {
              w += 2;
              break;
            }
            const long end = match_from(w + 2, i);
            if (end >= 0) {
              return end;
            }
            w = target(w + 1);
            break;
          }
          // A question body runs at most once. A pass that ended where it began is not repeated,
          // or an empty body such as () would recurse without end.
          if (word == kQuestionWord || i == iteration_start_) {
            w += 2;
            break;
          }
          const long end = match_attempt(target(w + 1), i);
          if (end >= 0) {
            return end;
          }
          w += 2;
          break;
        }
      }
    }
  }

  const CompiledPattern& pattern_;
  const std::vector<PatternChar>& subject_;
  // Where the current pass began. One value serves all nested loops, so an empty inner pass can
  // end the outer loop as well.
  std::size_t iteration_start_ = 0;
};

inline Outcome reference_search(std::string_view pattern, std::string_view subject) {
  const CompiledPattern compiled = compile_pattern(pattern);
  const Subject converted = convert_subject(subject);
  return ReferenceMatcher(compiled, converted.chars).search();
}

}  // namespace dravix::regex::testing
