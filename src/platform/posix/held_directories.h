#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_system.h"

namespace dravix {

// A directory the system holds open.
struct HeldDirectory {
  std::string path;
  int fd = -1;            // AT_FDCWD: the process's own working directory
  bool readable = true;   // false: opened for its path only
  bool fresh = true;      // nothing read from it yet
  std::optional<std::int32_t> mtime;
};

// A host path as a held directory and a name in it, to hand to the *at
// calls; the whole path, from the process's working directory, where no
// held directory holds it.
struct HeldAt {
  int fd;
  const char* name;
  bool in_held = false;  // `name` is an entry of a held directory
};

// The current directory held open with every directory it was entered
// from, since the process never changes its own working directory, and the
// directory last opened to be read until the walk enters it. A directory
// below a held one is entered, read and statted through the descriptor of
// the deepest held directory above it, never by its whole path again. A
// path below none of them (a directory named outside the one the program
// started in, a file beside the program) is reached by its whole path.
class HeldDirectories {
 public:
  // `start`: the process's working directory, held as AT_FDCWD; empty when
  // it is not known.
  explicit HeldDirectories(std::string start);
  ~HeldDirectories();
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;

  // The held directory, or the one last opened to be read, at `path`.
  HeldDirectory* find(std::string_view path);
  // `path` through the held directory that is it or holds it.
  HeldAt at(const std::string& path);

  // A directory opened to be read: through the held directory above it
  // where there is one, as it is about to be entered (the driver's listing
  // of a subdirectory comes before the walk enters it).
  std::optional<HeldDirectory> open_for_read(const std::string& path);
  // The directory last opened to be read, kept until the walk enters it or
  // another is read.
  void keep_pending(HeldDirectory opened);

  // The directory at `path` becomes the current one: the deepest held
  // directory at or above it opens it. False, holding what was held, when
  // it cannot be entered.
  bool enter(const std::string& path);

  // A directory's time changes as an entry is made or removed in it.
  void wrote_into(const std::string& path);

  // "." and ".." of a held directory with its time and its parent's.
  std::pair<HostStatus, HostStatus> dots(HeldDirectory& held);

 private:
  void drop_from(std::size_t index);

  std::vector<HeldDirectory> held_;  // from the outermost; the last is current
  std::optional<HeldDirectory> pending_;
};

}  // namespace dravix
