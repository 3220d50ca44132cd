/*
 * Builds the test that decides which dot names are shown, by searching each name for a compiled
 * pattern. The overload for Settings wraps the one for a pattern and rebuilds it when the key has
 * changed.
 */
#include "core/dot_names.h"

#include <memory>
#include <string>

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

std::function<bool(std::string_view name)> shown_dot_names(const Settings& settings) {
  struct Rule {
    std::string pattern;
    std::function<bool(std::string_view name)> shown;
  };
  auto rule = std::make_shared<Rule>();
  // Settings are held by reference and must outlive the function; its copies share one cached
  // rule.
  return [&settings, rule](std::string_view name) {
    const std::string_view pattern = settings.dot_names.view();
    if (!rule->shown || rule->pattern != pattern) {
      rule->pattern.assign(pattern);
      rule->shown = shown_dot_names(pattern);
    }
    return rule->shown(name);
  };
}

}  // namespace dravix
