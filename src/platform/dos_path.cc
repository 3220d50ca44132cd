/*
 * Cuts a DOS path into drive, directory, base and extension by byte position, and joins such parts
 * again, adding a separator or dot where a part lacks it.
 */
#include "platform/dos_path.h"

#include "platform/sjis.h"

namespace dravix {

PathParts split_path(std::string_view path) {
  PathParts parts;
  std::size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    pos = 2;
  }
  // The last separator, skipping the second bytes of double-byte characters.
  std::size_t dir_end = pos;
  for (std::size_t i = pos; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (is_sjis_lead(b) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    // One past the separator, so the directory keeps it: "C:\A\B.TXT" gives "\A\", and "C:B.TXT"
    // gives an empty directory.
    if (b == '\\' || b == '/') dir_end = i + 1;
  }
  parts.directory = std::string(path.substr(pos, dir_end - pos));
  const std::string_view file = path.substr(dir_end);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto b = static_cast<unsigned char>(file[i]);
    if (is_sjis_lead(b) && i + 1 < file.size()) {
      ++i;
      continue;
    }
    // Later dots overwrite earlier ones: "A.B.C" splits into "A.B" and ".C".
    if (b == '.') dot = i;
  }
  if (dot == std::string_view::npos) {
    parts.base = std::string(file);
  } else {
    parts.base = std::string(file.substr(0, dot));
    parts.extension = std::string(file.substr(dot));
  }
  return parts;
}

std::string merge_path(const PathParts& parts) {
  std::string out = parts.drive;
  out += parts.directory;
  if (!parts.directory.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += parts.base;
  // An empty extension adds no dot, while "A." comes back whole because its extension is ".".
  if (!parts.extension.empty() && parts.extension.front() != '.') out += '.';
  out += parts.extension;
  return out;
}

}  // namespace dravix
