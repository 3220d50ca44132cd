#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravix {

// Local paths as the system's own programs can open them, in Shift_JIS:
// where the platform gave an entry an 8.3 name that the file system does not
// know, the entry's long name stands in its place. A platform has this only
// where some path does not open as the program spells it (Windows without
// short names); elsewhere Platform::openable_paths is null.
class OpenableLocalPaths {
 public:
  // A directory spelled once, for every file of it the walk names.
  class Directory {
   public:
    virtual ~Directory() = default;
  };

  virtual ~OpenableLocalPaths() = default;
  // `dos_directory`: a DOS path, empty or ending in a separator; null where
  // every path in it opens as the program spells it.
  virtual std::unique_ptr<Directory> directory(std::string_view dos_directory) = 0;
  // A file's name in `directory`; nothing when its path opens as it stands.
  virtual std::optional<std::string> path(const Directory& directory, std::string_view name) = 0;
};

}  // namespace dravix
