#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravix {

// A start directory that names the login directory or a path below it
// ("~", "~/www", "~//www", "~/./www"): the path below it, relative to the
// directory a session starts in, with one '/' between its components and no
// "." among them ("" for the login directory itself). Nothing for any other
// start directory: an absolute or relative one, or another user's home
// ("~x"). A script writes such a path from where the session starts, since
// not every server and client expands a '~'.
std::optional<std::string> below_login_directory(std::string_view start_dir);

}  // namespace dravix
