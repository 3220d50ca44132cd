#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravix {

constexpr std::size_t kMaxCaseRules = 52;
constexpr std::size_t kCaseRulePatternCapacity = 80;

// One case rule of the configuration file: names that the pattern matches are
// lowered when keep is 0 and left alone otherwise.
struct CaseRule {
  std::string pattern;  // at most 80 bytes
  std::int16_t keep = 0;
};

// The rules in the order of the configuration file; at most 52.
using CaseRuleList = std::vector<CaseRule>;

}  // namespace dravix
