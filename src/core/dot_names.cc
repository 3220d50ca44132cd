#include "core/dot_names.h"

#include <memory>

#include "regex/regex.h"

namespace dravix {

std::function<bool(std::string_view name)> shown_dot_names(std::string_view pattern) {
  // An empty pattern occurs in every name.
  if (pattern.empty()) return [](std::string_view) { return false; };
  auto compiled = std::make_shared<const CompiledPattern>(compile_pattern(pattern));
  return [compiled](std::string_view name) {
    MatchResult result;
    return search_compiled(result, *compiled, convert_subject(name)) != 0;
  };
}

}  // namespace dravix
