#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_system.h"

namespace dravix {

// DOS paths spelled in POSIX host names (Platform::host_spelling): resolved
// one component at a time from the start directory or the root, ".." going up
// the path as written, as the walk went.
//
// Consecutive lines of a walk share their directories, so the levels of the
// last directory resolved are kept: a path resumes from the deepest level it
// shares with it, and a walk resolves each directory once.
class HostSpeller {
 public:
  // The entry a DOS name component names in a host directory.
  using Lookup = std::function<std::optional<HostTarget>(const std::string& directory, std::string_view component)>;

  [[nodiscard]] bool started() const { return !start_dir_.empty(); }
  void start(std::string start_dir);
  // Relative to the start directory, or absolute; nothing when a component
  // names no host entry. `names`, when given, gets the host names of the
  // spelled path's components, ".." where it goes above the start.
  std::optional<std::string> spell(std::string_view dos_path, const Lookup& lookup,
                                   std::vector<std::string>* names = nullptr);

 private:
  struct Spelling {
    std::string host;     // absolute host path reached so far
    std::string spelled;  // the same, as the script spells it
    std::vector<std::string> names;  // the components of `spelled`
    bool directory = true;
  };
  struct Level {
    std::size_t end;  // just past the separator that ends the level
    Spelling at;
  };

  static bool spell_component(std::string_view component, Spelling& at, const Lookup& lookup);

  std::string start_dir_;  // host path that local paths are spelled from
  std::vector<Level> memo_;  // the levels of memo_text_, a directory part
  std::string memo_text_;
  std::vector<std::size_t> component_ends_;
};

// The host path of a path's directory; "/" for the root and its entries.
std::string posix_parent_of(std::string_view path);

}  // namespace dravix
