// The component's entry for one-off searches: the pattern is compiled
// without the prefilter, which pays only over many subjects.

#include "regex/regex.h"
#include "regex/regex_internal.h"

namespace dravix {

std::int16_t regex_search(MatchResult& result, std::string_view subject, std::string_view pattern) {
  const CompiledPattern compiled = regex::compile_program(pattern);
  const Subject converted = convert_subject(subject);
  return search_compiled(result, compiled, converted);
}

}  // namespace dravix
