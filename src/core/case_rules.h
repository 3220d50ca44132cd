#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex/regex.h"

namespace dravix {

constexpr std::size_t kMaxCaseRules = 52;
constexpr std::size_t kCaseRulePatternCapacity = 80;

// One case rule of the configuration file: names that the pattern matches are
// lowered when keep is 0 and left alone otherwise.
struct CaseRule {
  std::string pattern;  // at most 80 bytes
  std::int16_t keep = 0;
  // The pattern compiled once for the run; compilation depends on the
  // pattern alone, so the result is the same as compiling at every search.
  std::optional<CompiledPattern> compiled;
};

// The rules in the order of the configuration file; at most 52.
using CaseRuleList = std::vector<CaseRule>;

}  // namespace dravix
