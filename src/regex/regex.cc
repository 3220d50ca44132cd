#include "regex/regex.h"

namespace dravix {

std::int16_t regex_search(MatchResult&, std::string_view, std::string_view) { return 0; }

}  // namespace dravix
