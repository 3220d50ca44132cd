// The prefilter: what every match of a compiled pattern holds, and the quick
// test of a subject against it.
//
// The words are read the way the matcher runs them (0x0000 ends, 2400 is the
// dollar, 2E00 any character by value; other words by their role), and every
// path from the first word to the end word is considered, the matcher's
// choices included and more: the matcher takes fewer paths than these (a loop
// that consumed nothing is left), never others. What holds on all of them
// holds for every match. Where the words are not as the compiler writes them,
// or nest too deeply, nothing is derived.

#include <algorithm>

#include "regex/regex_internal.h"

namespace dravix::regex {
namespace {

constexpr int kMaxDepth = 48;
constexpr std::uint32_t kUnbounded = 0xFFFF;

struct Range {
  PatternChar low = 1;
  PatternChar high = 0xFFFF;
};

// What the matched text of one part of the pattern holds.
struct Facts {
  std::uint32_t min_chars = 0;
  bool exact = true;      // every match is `prefix` (then `suffix` is the same)
  bool at_end = false;    // every match ends at the dollar that ends the subject
  RequiredText prefix;
  RequiredText suffix;
  RequiredText inner;
  bool has_range = false;  // every match holds a character of `range`
  Range range;
};

Facts unknown_facts() {
  Facts facts;
  facts.exact = false;
  return facts;
}

Facts char_facts(Range range) {
  Facts facts;
  facts.min_chars = 1;
  facts.has_range = true;
  facts.range = range;
  if (range.low == range.high) {
    facts.prefix.size = 1;
    facts.prefix.chars[0] = range.low;
    facts.suffix = facts.prefix;
    facts.inner = facts.prefix;
  } else {
    facts.exact = false;
  }
  return facts;
}

// Appends `b` to `a` as far as the capacity allows.
void append_front(RequiredText& a, const RequiredText& b) {
  const std::size_t room = RequiredText::kCapacity - a.size;
  const std::size_t taken = b.size < room ? b.size : room;
  std::copy_n(b.chars.begin(), taken, a.chars.begin() + a.size);
  a.size = static_cast<std::uint8_t>(a.size + taken);
}

// `a` followed by `b`, keeping the back where they do not fit.
void prepend_back(const RequiredText& a, RequiredText& b) {
  const std::size_t taken = std::min<std::size_t>(a.size, RequiredText::kCapacity - b.size);
  std::copy_backward(b.chars.begin(), b.chars.begin() + b.size, b.chars.begin() + b.size + taken);
  std::copy_n(a.chars.begin() + (a.size - taken), taken, b.chars.begin());
  b.size = static_cast<std::uint8_t>(b.size + taken);
}

// A range that refuses more subjects: one of double-byte codes only (most
// names have none), else the narrower.
bool better_range(Range a, Range b) {
  const bool a_wide = a.low > 0x00FF;
  const bool b_wide = b.low > 0x00FF;
  if (a_wide != b_wide) {
    return a_wide;
  }
  return a.high - a.low < b.high - b.low;
}

// `a` becomes `a` followed by `b`.
void concatenate(Facts& a, const Facts& b) {
  // The text across the junction: the end of `a`, then the start of `b`.
  if (std::min<std::size_t>(a.suffix.size + b.prefix.size, RequiredText::kCapacity) > a.inner.size) {
    a.inner = a.suffix;
    append_front(a.inner, b.prefix);
  }
  if (b.inner.size > a.inner.size) {
    a.inner = b.inner;
  }
  const bool was_exact = a.exact;
  a.exact = a.exact && b.exact && a.prefix.size + b.prefix.size <= RequiredText::kCapacity;
  a.min_chars = std::min(a.min_chars + b.min_chars, kUnbounded);
  a.at_end = b.at_end;
  if (was_exact) {
    append_front(a.prefix, b.prefix);
  }
  if (b.exact) {
    RequiredText suffix = b.suffix;
    prepend_back(a.suffix, suffix);
    a.suffix = suffix;
  } else {
    a.suffix = b.suffix;
  }
  if (a.prefix.size > a.inner.size) {
    a.inner = a.prefix;
  }
  if (a.suffix.size > a.inner.size) {
    a.inner = a.suffix;
  }
  if (b.has_range && (!a.has_range || better_range(b.range, a.range))) {
    a.range = b.range;
  }
  a.has_range = a.has_range || b.has_range;
}

Facts alternate(const Facts& a, const Facts& b) {
  Facts out;
  out.min_chars = std::min(a.min_chars, b.min_chars);
  std::size_t common = 0;
  while (common < a.prefix.size && common < b.prefix.size && a.prefix.chars[common] == b.prefix.chars[common]) {
    ++common;
  }
  out.exact = a.exact && b.exact && common == a.prefix.size && common == b.prefix.size;
  out.prefix.size = static_cast<std::uint8_t>(common);
  std::copy_n(a.prefix.chars.begin(), common, out.prefix.chars.begin());
  common = 0;
  while (common < a.suffix.size && common < b.suffix.size &&
         a.suffix.chars[a.suffix.size - 1 - common] == b.suffix.chars[b.suffix.size - 1 - common]) {
    ++common;
  }
  out.suffix.size = static_cast<std::uint8_t>(common);
  std::copy_n(a.suffix.chars.begin() + (a.suffix.size - common), common, out.suffix.chars.begin());
  out.inner = out.prefix.size >= out.suffix.size ? out.prefix : out.suffix;
  out.at_end = a.at_end && b.at_end;
  out.has_range = a.has_range && b.has_range;
  out.range = {std::min(a.range.low, b.range.low), std::max(a.range.high, b.range.high)};
  return out;
}

// The lowest and highest codes the class at word `w` accepts, as the
// matcher's class test reads its members; false when it accepts none.
bool class_bounds(const CompiledPattern& pattern, std::size_t w, std::size_t next, Range& bounds) {
  const std::vector<std::uint16_t>& words = pattern.words;
  std::size_t member = class_members(w);
  const bool negated = words[member] == 0x005E;
  if (negated) {
    ++member;
  }
  std::vector<Range> members;
  while (member < next && words[member] != 0x0000) {
    if (words[member] == kRangeWord && is_operation(pattern, member)) {
      if (member + 2 >= next) {
        return false;
      }
      const PatternChar a = words[member + 1];
      const PatternChar b = words[member + 2];
      members.push_back({std::min(a, b), std::max(a, b)});
      member += 3;
    } else {
      members.push_back({words[member], words[member]});
      ++member;
    }
  }
  const auto covered = [&](std::uint32_t c) {
    return std::any_of(members.begin(), members.end(), [c](Range r) { return r.low <= c && c <= r.high; });
  };
  if (!negated) {
    // 0x0000 is never accepted, so members below 1 do not count.
    bool any = false;
    for (const Range& member_range : members) {
      if (member_range.high == 0) {
        continue;
      }
      const Range r{std::max<PatternChar>(member_range.low, 1), member_range.high};
      bounds = any ? Range{std::min(bounds.low, r.low), std::max(bounds.high, r.high)} : r;
      any = true;
    }
    return any;
  }
  // The lowest and highest codes outside every member, each found by leaping
  // over the member that holds the current candidate.
  std::uint32_t low = 1;
  while (low <= 0xFFFF && covered(low)) {
    for (const Range& r : members) {
      if (r.low <= low && low <= r.high) {
        low = r.high + 1u;
      }
    }
  }
  if (low > 0xFFFF) {
    return false;
  }
  std::uint32_t high = 0xFFFF;
  while (covered(high)) {
    for (const Range& r : members) {
      if (r.low <= high && high <= r.high) {
        high = r.low - 1u;  // stays above `low`, which no member holds
      }
    }
  }
  bounds = {static_cast<PatternChar>(low), static_cast<PatternChar>(high)};
  return true;
}

class Deriver {
 public:
  explicit Deriver(const CompiledPattern& pattern) : pattern_(pattern), words_(pattern.words) {}

  bool failed() const { return failed_; }

  // The words [begin, end) run one after another.
  Facts sequence(std::size_t begin, std::size_t end, int depth) {
    Facts facts;
    std::size_t w = begin;
    while (w < end && !failed_) {
      std::size_t next = w;
      const Facts item = element(w, end, depth, next);
      if (next <= w || next > end) {
        failed_ = true;
        break;
      }
      concatenate(facts, item);
      w = next;
    }
    return facts;
  }

 private:
  // The element at word `w`, as the matcher runs it; `next` is the word after.
  Facts element(std::size_t w, std::size_t end, int depth, std::size_t& next) {
    const std::uint16_t word = words_[w];
    next = w + 1;
    if (word == kEndWord) {
      failed_ = true;  // an end before the last word: a match may end here
      return unknown_facts();
    }
    if (word == kDollarWord) {
      if (words_[w + 1] != kEndWord) {
        return char_facts({0x0024, 0x0024});
      }
      Facts facts;
      facts.at_end = true;
      return facts;
    }
    if (word == kAnyWord) {
      return char_facts({});
    }
    if (!is_operation(pattern_, w)) {
      return char_facts({word, word});
    }
    if (w + 1 >= end) {
      failed_ = true;
      return unknown_facts();
    }
    next = operand_target(pattern_, static_cast<std::uint32_t>(w));
    if (next <= w + 1 || next > end) {
      failed_ = true;
      return unknown_facts();
    }
    if (word == kClassWord) {
      Range bounds;
      return class_bounds(pattern_, w, next, bounds) ? char_facts(bounds) : char_facts({});
    }
    if (word == kAlternationWord) {
      const std::size_t right = next;
      const std::size_t jump = right - 2;
      if (jump < w + 2 || words_[jump] != kJumpWord || !is_operation(pattern_, jump)) {
        failed_ = true;
        return unknown_facts();
      }
      next = operand_target(pattern_, static_cast<std::uint32_t>(jump));
      if (next < right || next > end) {
        failed_ = true;
        return unknown_facts();
      }
      if (depth >= kMaxDepth) {
        return unknown_facts();
      }
      const Facts left = sequence(w + 2, jump, depth + 1);
      return alternate(left, sequence(right, next, depth + 1));
    }
    if (word == kStarWord || word == kPlusWord || word == kQuestionWord) {
      const std::size_t closing = next - 2;
      if (closing < w + 2 || words_[closing] != word || !is_operation(pattern_, closing)) {
        failed_ = true;
        return unknown_facts();
      }
      if (word != kPlusWord || depth >= kMaxDepth) {
        return unknown_facts();
      }
      // One pass of the item at least; its text repeated adds nothing sure
      // beyond its own first and last characters.
      Facts item = sequence(w + 2, closing, depth + 1);
      item.exact = false;
      item.at_end = false;
      return item;
    }
    failed_ = true;
    return unknown_facts();
  }

  const CompiledPattern& pattern_;
  const std::vector<std::uint16_t>& words_;
  bool failed_ = false;
};

// True when a 0x0000 that the matcher would run (an escape's) lies before the
// last word: a match may end there, wherever it lies in the program.
bool has_inner_end(const CompiledPattern& pattern) {
  const std::vector<std::uint16_t>& words = pattern.words;
  for (std::size_t w = 0; w + 1 < words.size(); ++w) {
    if (words[w] == kClassWord && is_operation(pattern, w) && w + 1 < words.size() - 1) {
      const std::size_t next = class_next(pattern, static_cast<std::uint32_t>(w));
      if (next <= w) {
        return true;
      }
      w = next - 1;
    } else if (words[w] == kEndWord && pattern.roles[w] != WordRole::operand) {
      return true;
    }
  }
  return false;
}

bool contains(const RequiredText& outer, const RequiredText& text) {
  return std::search(outer.chars.begin(), outer.chars.begin() + outer.size, text.chars.begin(),
                     text.chars.begin() + text.size) != outer.chars.begin() + outer.size;
}

bool range_holds(const RequiredText& text, Range range) {
  return std::any_of(text.chars.begin(), text.chars.begin() + text.size,
                     [range](PatternChar c) { return range.low <= c && c <= range.high; });
}

bool equal_at(const PatternChar* chars, const RequiredText& text) {
  return std::equal(text.chars.begin(), text.chars.begin() + text.size, chars);
}

}  // namespace

Prefilter derive_prefilter(const CompiledPattern& pattern) {
  Prefilter filter;
  const std::vector<std::uint16_t>& words = pattern.words;
  if (words.empty() || words.back() != kEndWord || pattern.roles.size() != words.size()) {
    return filter;
  }
  if (has_inner_end(pattern)) {
    return filter;
  }
  const bool anchored = words[0] == kAnchorWord;
  Deriver deriver(pattern);
  const Facts facts = deriver.sequence(anchored ? 1 : 0, words.size() - 1, 0);
  if (deriver.failed()) {
    return filter;
  }
  filter.min_chars = static_cast<std::uint16_t>(facts.min_chars);
  filter.anchored = anchored && facts.prefix.size > 0;
  if (filter.anchored) {
    filter.prefix = facts.prefix;
  }
  filter.at_end = facts.at_end && facts.suffix.size > 0;
  if (filter.at_end) {
    filter.suffix = facts.suffix;
  }
  if (!anchored && facts.prefix.size > 0) {
    filter.first_char = facts.prefix.chars[0];
  }
  // The inner text and the range only where the anchored texts do not
  // already say as much.
  const bool inner_said = (filter.anchored && contains(filter.prefix, facts.inner)) ||
                          (filter.at_end && contains(filter.suffix, facts.inner));
  if (facts.inner.size > 0 && !inner_said) {
    filter.inner = facts.inner;
  }
  const Range range = facts.range;
  const bool range_said = range_holds(filter.prefix, range) || range_holds(filter.suffix, range) ||
                          range_holds(filter.inner, range) || (range.low <= 1 && range.high == 0xFFFF);
  if (facts.has_range && !range_said) {
    filter.has_range = true;
    filter.range_low = range.low;
    filter.range_high = range.high;
    if (range.high - range.low < 64) {
      filter.range_bits = 0;
      for (std::uint32_t c = range.low; c <= range.high; ++c) {
        filter.range_bits |= code_bit(static_cast<PatternChar>(c));
      }
    }
  }
  for (const RequiredText* text : {&filter.prefix, &filter.suffix, &filter.inner}) {
    for (std::size_t i = 0; i < text->size; ++i) {
      filter.needed_bits |= code_bit(text->chars[i]);
    }
  }
  return filter;
}

bool prefilter_refuses(const Prefilter& filter, const Subject& subject) {
  if (subject.chars.empty()) {
    return false;  // not a subject; the search refuses it on its own
  }
  const PatternChar* const chars = subject.chars.data();
  const std::size_t length = subject.chars.size() - 1;
  if (length < filter.min_chars) {
    return true;
  }
  if (prefilter_refuses_noted(filter, subject)) {
    return true;
  }
  if (filter.anchored && (length < filter.prefix.size || !equal_at(chars, filter.prefix))) {
    return true;
  }
  // A match at the dollar ends at a 0x0000, which is the last one only when
  // convert_subject says so.
  if (filter.at_end && subject.noted &&
      (length < filter.suffix.size || !equal_at(chars + length - filter.suffix.size, filter.suffix))) {
    return true;
  }
  if (filter.has_range) {
    const PatternChar low = filter.range_low;
    const PatternChar span = static_cast<PatternChar>(filter.range_high - low);
    if (std::none_of(chars, chars + length,
                     [=](PatternChar c) { return static_cast<PatternChar>(c - low) <= span; })) {
      return true;
    }
  }
  if (filter.inner.size > 0) {
    const PatternChar* const text = filter.inner.chars.data();
    if (std::search(chars, chars + length, text, text + filter.inner.size) == chars + length) {
      return true;
    }
  }
  return false;
}

}  // namespace dravix::regex
