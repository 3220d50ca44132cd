#pragma once

#include <functional>
#include <string_view>

#include "core/settings.h"

namespace dravix {

// The rule of RunSetup::shown_dot_names from the dot_names pattern: true
// for a name the pattern occurs in. An empty pattern shows no name.
std::function<bool(std::string_view name)> shown_dot_names(std::string_view pattern);

// The same rule for the pattern the settings hold when a name is shown: a
// run sets it up before its configuration is read, and the rule follows the
// key (compiled again only when the pattern changes).
std::function<bool(std::string_view name)> shown_dot_names(const Settings& settings);

}  // namespace dravix
