#pragma once

#include <string_view>

namespace dravix {

// The texts of the usage, the help and the version, each whole, with "\n"
// line ends (the standard output stream stores them as CR LF). The Japanese
// help is Shift_JIS.
std::string_view usage_banner();   // first line of the usage text
std::string_view usage_line();
std::string_view usage_hint();     // in place of the detailed help
std::string_view help_english();
std::string_view help_japanese();
std::string_view version_text();   // with the build date and time

}  // namespace dravix
