#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_system.h"
#include "platform/openable_paths.h"

namespace dravix::win {

// Local paths of a script as the system's own programs open them. Each
// component of a path is named as the listings name it; one that the system
// opens as another entry, or not at all (an 8.3 name the platform made),
// gives way to the entry's long name. Paths are read from where the run
// began, whatever directory the walk is in when they are written.
class OpenablePaths {
 public:
  // `short_names`: the file system's short names are in use. The current
  // directories are taken now, as the run begins.
  explicit OpenablePaths(bool short_names);

  // OpenableLocalPaths::directory and path.
  std::unique_ptr<OpenableLocalPaths::Directory> directory(std::string_view dos_directory,
                                                             HostDirectories& dirs) const;
  std::optional<std::string> path(const OpenableLocalPaths::Directory& directory, std::string_view name,
                                  HostDirectories& dirs) const;

 private:
  // A directory as open_components spelled it, and the host directory it
  // names.
  struct Openable final : OpenableLocalPaths::Directory {
    std::string spelled;
    std::wstring host;  // empty: the path names nothing
    bool changed = false;
  };

  Openable open_components(std::string_view directory, HostDirectories& dirs) const;
  bool open_component(std::string_view component, std::wstring& host, std::string& out, bool& changed,
                      HostDirectories& dirs) const;
  std::wstring start_of(std::string_view prefix) const;

  bool short_names_;
  std::wstring start_directory_;
  std::wstring start_drive_directories_[26];
};

}  // namespace dravix::win
