#pragma once

#include <string>
#include <string_view>

#include "text/sjis_path.h"

namespace dravix {

// A DOS path split as the C library of DOS splits it: the drive with its
// colon, the directory up to and including its last separator, the base name,
// and the extension from its last dot. A host path the program was given
// (PathReading::host) has its separators found as a host's.
struct PathParts {
  std::string drive;
  std::string directory;
  std::string base;
  std::string extension;
};

// A DOS path that begins with a drive and its colon ("C:", "c:x"), as DOS
// tells one: its second byte is a colon.
constexpr bool has_drive_prefix(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

PathParts split_path(std::string_view path, PathReading reading = PathReading::dos);
std::string merge_path(const PathParts& parts);

}  // namespace dravix
