#pragma once

#include <functional>
#include <string_view>

namespace dravix {

// The rule of Platform::set_shown_dot_names from the dot_names pattern: true
// for a name the pattern occurs in. An empty pattern shows no name.
std::function<bool(std::string_view name)> shown_dot_names(std::string_view pattern);

}  // namespace dravix
