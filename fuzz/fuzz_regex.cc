// libFuzzer target for the pattern engine: the input is the pattern, a NUL,
// then the subject (no NUL: the whole input is the pattern, on an empty
// subject). The one-off search, the search of the compiled pattern with its
// prefilter and the search without it must agree, and the prefilter must
// never refuse a subject that has a match.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/regex.h"
#include "regex/regex_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view subject = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  dravix::MatchResult result;
  const std::int16_t matched = dravix::regex_search(result, subject, pattern);
  if (matched != 0 && matched != 1) {
    __builtin_trap();
  }
  if (matched == 1 && static_cast<std::size_t>(result.start_byte) + result.length_bytes > subject.size()) {
    __builtin_trap();
  }
  // The pattern compiled for many searches, prefilter and all.
  const dravix::CompiledPattern compiled = dravix::compile_pattern(pattern);
  const dravix::Subject converted = dravix::convert_subject(subject);
  dravix::MatchResult filtered;
  const std::int16_t filtered_matched = dravix::search_compiled(filtered, compiled, converted);
  dravix::MatchResult unfiltered;
  const std::int16_t unfiltered_matched = dravix::regex::search_unfiltered(unfiltered, compiled, converted);
  if (filtered_matched != matched || unfiltered_matched != matched) {
    __builtin_trap();
  }
  if (matched == 1 &&
      (filtered.start_byte != result.start_byte || filtered.start_char != result.start_char ||
       filtered.length_bytes != result.length_bytes || filtered.length_chars != result.length_chars ||
       unfiltered.start_byte != result.start_byte || unfiltered.start_char != result.start_char ||
       unfiltered.length_bytes != result.length_bytes || unfiltered.length_chars != result.length_chars ||
       dravix::regex::prefilter_refuses(compiled.prefilter, converted))) {
    __builtin_trap();
  }
  return 0;
}
