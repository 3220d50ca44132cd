// The component's entry for one-off searches.

#include "regex/regex.h"

namespace dravix {

std::int16_t regex_search(MatchResult& result, std::string_view subject, std::string_view pattern) {
  const CompiledPattern compiled = compile_pattern(pattern);
  const Subject converted = convert_subject(subject);
  return search_compiled(result, compiled, converted);
}

}  // namespace dravix
