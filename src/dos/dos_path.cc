#include "dos/dos_path.h"

#include "text/sjis_path.h"

namespace dravix {

PathParts split_path(std::string_view path, PathReading reading) {
  PathParts parts;
  std::size_t pos = 0;
  if (has_drive_prefix(path)) {
    parts.drive = std::string(path.substr(0, 2));
    pos = 2;
  }
  const std::size_t dir_end = last_component_start(path, pos, reading);
  parts.directory = std::string(path.substr(pos, dir_end - pos));
  const std::string_view file = path.substr(dir_end);
  const std::size_t dot = sjis_find_last_of(file, ".");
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
  if (!parts.directory.empty() && !is_path_separator(out.back())) out += '\\';
  out += parts.base;
  if (!parts.extension.empty() && parts.extension.front() != '.') out += '.';
  out += parts.extension;
  return out;
}

}  // namespace dravix
