#pragma once

#include <string>
#include <string_view>

namespace dravix::posix_paths {

// Host paths as the POSIX system keeps them: absolute, '/' between names,
// no '/' at the end but the root's.

inline bool is_root(std::string_view path) { return path == "/"; }

// The host path of a path's directory; "/" for the root and its entries.
inline std::string parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == 0 || slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash));
}

inline std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// `path` is `directory` or below it.
inline bool is_under(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return false;
  return path.size() == directory.size() || directory == "/" || path[directory.size()] == '/';
}

}  // namespace dravix::posix_paths
