// libFuzzer target for the pattern engine: the input is the pattern, a NUL,
// then the subject (no NUL: the whole input is the pattern, on an empty
// subject).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "regex/regex.h"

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
  return 0;
}
