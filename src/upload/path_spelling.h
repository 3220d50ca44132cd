#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dravix {

// How the walk's paths are spelled in the script: as the program names them
// in the DOS form; in the host's own spelling in a host form.
class PathSpelling {
 public:
  PathSpelling(Platform& platform, bool host) : platform_(platform), host_(host) {}

  [[nodiscard]] bool host() const { return host_; }
  // A remote path ('/' between components) as the script writes it: in a
  // host form each component respelled against the entry at the same place
  // of the local DOS path `local`, counted from the end (empty `local`: the
  // text converted as it stands).
  [[nodiscard]] std::string remote(std::string_view remote, std::string_view local = {}) const;
  // The path the client opens a local DOS path by, where it is not the DOS
  // path itself.
  [[nodiscard]] std::optional<std::string> local(std::string_view dos_path) const;

 private:
  Platform& platform_;
  bool host_;
};

}  // namespace dravix
