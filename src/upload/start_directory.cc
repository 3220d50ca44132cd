#include "upload/start_directory.h"

namespace dravix {

std::optional<std::string> below_login_directory(std::string_view start_dir) {
  if (!start_dir.starts_with('~')) return std::nullopt;
  std::string_view rest = start_dir.substr(1);
  if (!rest.empty() && !rest.starts_with('/')) return std::nullopt;
  // A remote path's '/' is never part of a name: it is found as a byte.
  std::string out;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (!out.empty()) out += '/';
    out += component;
  }
  return out;
}

}  // namespace dravix
