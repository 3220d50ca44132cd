#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravix {

struct HostComponentView;

// One component of a path as the host spells it: the entry's name in the
// program's Shift_JIS and its host name.
struct HostComponent {
  std::string name;
  std::string host;
  [[nodiscard]] HostComponentView view() const;
};

// The same names held elsewhere: in a HostComponent, or in the listing of
// the directory that gave the entry (valid while that listing is open).
struct HostComponentView {
  std::string_view name;
  std::string_view host;
  [[nodiscard]] HostComponent owned() const { return {std::string(name), std::string(host)}; }
};

inline HostComponentView HostComponent::view() const { return {name, host}; }

// A DOS path spelled in host names: '/' between them, relative to the
// directory that was current when it was spelled, or absolute; and its
// components in order ("." left out, a ".." that goes above that directory
// kept as "..").
struct HostPath {
  std::string path;
  std::vector<HostComponent> components;
};

// What the program needs of a host whose file system is not a DOS one: how
// the directory argument and a text are spelled on the host (a listed entry
// comes with its host names, ListedBeside). A host platform has one
// (Platform::host); DOS has none.
class HostSpelling {
 public:
  virtual ~HostSpelling() = default;

  // True where entries have host names of their own, which a host-form
  // script can name (a POSIX host).
  [[nodiscard]] virtual bool has_host_names() const = 0;
  // A DOS path spelled from the current directory; nothing where a
  // component names no entry, or where entries have no host names.
  virtual std::optional<HostPath> spell_path(std::string_view dos_path) = 0;
  // Text the program derived from an entry's name (`text` from
  // `entry.name`, changing ASCII only) spelled in the entry's host
  // characters; nothing when they do not line up.
  virtual std::optional<std::string> respelled(std::string_view text, HostComponentView entry) = 0;
  // The same appended to `out`; false, and `out` as it was, where respelled
  // gives nothing. A walk spells a name a file: a host can do it without a
  // string of its own.
  virtual bool append_respelled(std::string& out, std::string_view text, HostComponentView entry) {
    auto spelled = respelled(text, entry);
    if (!spelled) return false;
    out += *spelled;
    return true;
  }
  // Program text in the host's own encoding.
  virtual std::string host_text(std::string_view text) = 0;
  // Host text (a configuration file written on the host) in the program's
  // Shift_JIS; nothing when the host writes Shift_JIS or the text is not in
  // the host's encoding.
  virtual std::optional<std::string> from_host_text(std::string_view text) = 0;
};

}  // namespace dravix
