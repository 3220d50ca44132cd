#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fixed_text.h"
#include "platform/real_memory.h"
#include "platform/text_stream.h"

namespace dravix {

// DOS attribute bits.
namespace attr {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolume = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

// One entry as the DOS directory search reports it.
struct FoundEntry {
  FixedText<12> name;  // 8.3 name, upper case
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// The platform's private part of a directory search; the caller holds it, so
// that one search per nested directory can be open at once.
class SearchHandle {
 public:
  virtual ~SearchHandle() = default;
};

struct SearchState {
  std::unique_ptr<SearchHandle> handle;
};

// One component of a path as the host spells it: the entry's name in the
// program's Shift_JIS and its host name.
struct HostComponent {
  std::string name;
  std::string host;
};

enum class OpenMode { read, append, write };

// What kept the directory listings read since the last question from showing
// every entry: the DOS search and the long-name driver's listings give what
// could be read, and this says it was not all.
struct ListingTrouble {
  bool unreadable = false;  // nothing could be read
  bool cut_short = false;   // a read error ended the listing
  // Entries that went between the listing and their status (renamed or
  // deleted meanwhile), by name.
  std::vector<std::string> vanished;
  // Entries whose names the program cannot hold; a warning named each.
  bool passed_over = false;

  // Entries that could have been listed are missing.
  [[nodiscard]] bool missed_entries() const { return unreadable || cut_short || !vanished.empty(); }
};

// The DOS services the program needs. Paths are DOS paths in Shift_JIS: an
// optional drive letter and colon, components separated by '\' (or '/'),
// relative to the current directory of the drive unless they begin with a
// separator. No other part of the program talks to the operating system.
class Platform {
 public:
  virtual ~Platform() = default;

  // Directory search in the current directory (pattern "*.*"). An entry is
  // reported when its attribute byte has no bit outside the mask, apart from
  // read-only and archive, which never keep an entry out.
  virtual bool find_first(std::string_view pattern, std::uint8_t attribute_mask,
                          SearchState& state, FoundEntry& found) = 0;
  virtual bool find_next(SearchState& state, FoundEntry& found) = 0;

  // What went wrong in the listings since the last call; the call forgets it.
  virtual ListingTrouble listing_trouble() { return {}; }

  virtual std::optional<std::uint16_t> get_attributes(std::string_view path) = 0;
  // A file whose contents can be read through to an end: not a directory or
  // volume label, nor a FIFO, socket or device where the host has them.
  virtual bool is_regular_file(std::string_view path) {
    const auto attribute = get_attributes(path);
    return attribute && (*attribute & (attr::kDirectory | attr::kVolume)) == 0;
  }
  virtual bool change_directory(std::string_view path) = 0;
  // Drive number: 0 is A.
  virtual bool select_drive(int drive) = 0;
  // Modification time as signed 32-bit seconds on one scale for all files.
  virtual std::optional<std::int32_t> file_mtime(std::string_view path) = 0;
  virtual bool set_file_mtime(std::string_view path, std::int32_t mtime) = 0;
  // The present moment on the file-time scale.
  virtual std::int32_t current_time() = 0;

  virtual std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) = 0;
  // Removes a file; never a directory. False when nothing was removed.
  virtual bool remove_file(std::string_view path) {
    static_cast<void>(path);
    return false;
  }
  // Gives the file `from` the path `to` in the same directory, in place of
  // the file `to` names, if any (never a directory). Where the system can, no
  // moment passes in which `to` names neither file; where it cannot (DOS
  // refuses a name that is taken), the old file is removed first. False when
  // nothing was renamed: both files are then as they were.
  virtual bool rename_file(std::string_view from, std::string_view to) {
    static_cast<void>(from);
    static_cast<void>(to);
    return false;
  }
  virtual TextStream& standard_output() = 0;
  virtual TextStream& standard_error() = 0;
  // Standard output as it carries the script: the script's own bytes, where
  // standard_output() converts text for the host's terminal.
  virtual TextStream& script_output() { return standard_output(); }

  virtual std::optional<std::string> environment(std::string_view name) = 0;
  // The command line in the program's Shift_JIS, converted from the host's
  // own encoding. Nothing when an argument has no Shift_JIS form: a message
  // naming it is on standard error then.
  virtual std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  // A DOS path as the system's own programs can open it, in Shift_JIS:
  // where the platform gave an entry an 8.3 name that the file system does
  // not know, the entry's long name stands in its place. Nothing when the
  // path opens as it stands.
  virtual std::optional<std::string> openable_path(std::string_view dos_path) {
    static_cast<void>(dos_path);
    return std::nullopt;
  }
  // The full path of the running program, from the path it was started by.
  virtual std::string program_path(std::string_view argv0) = 0;

  // Interrupt 2Fh: the registers in, the registers out.
  virtual void multiplex_interrupt(Registers& regs) = 0;
  virtual RealMemory& real_memory() = 0;

  // Line ends of the standard streams and of every file opened from now on.
  virtual void set_line_end(LineEnd line_end) { static_cast<void>(line_end); }

  // Where host names carry no hidden attribute of their own (a POSIX host),
  // a name beginning with '.' is hidden unless `shown` is true for it; it is
  // given the entry's name in Shift_JIS. Until this is called the web
  // server's own files are shown: .htaccess, .htpasswd, .user.ini and
  // .well-known. Elsewhere the entries' own attributes decide.
  virtual void set_shown_dot_names(std::function<bool(std::string_view name)> shown) {
    static_cast<void>(shown);
  }

  // Where entries have host names of their own (a POSIX host): the path of
  // the entry a DOS path names, spelled in host names with '/' between them,
  // relative to the directory that was current when start_host_spelling was
  // called, or absolute. Nothing where a component names no entry, or where
  // the platform has no host names.
  [[nodiscard]] virtual bool has_host_names() const { return false; }
  virtual void start_host_spelling() {}
  virtual std::optional<std::string> host_spelling(std::string_view dos_path) {
    static_cast<void>(dos_path);
    return std::nullopt;
  }
  // The components host_spelling resolved for a DOS path, in order ("." left
  // out, a ".." that goes above the start directory kept as ".."); empty
  // where it resolves none.
  virtual std::vector<HostComponent> host_components(std::string_view dos_path) {
    static_cast<void>(dos_path);
    return {};
  }
  // Text the program derived from an entry's name (`text` from
  // `entry.name`, changing ASCII only) spelled in the entry's host
  // characters; nothing when they do not line up.
  virtual std::optional<std::string> respelled(std::string_view text, const HostComponent& entry) {
    static_cast<void>(text);
    static_cast<void>(entry);
    return std::nullopt;
  }

  // Text between the program's Shift_JIS and the host's own encoding, where
  // the host writes text in another: host_text gives the host's form of
  // program text; from_host_text the program's form of host text (a
  // configuration file written on the host), nothing when the host writes
  // Shift_JIS or the text is not in the host's encoding.
  virtual std::string host_text(std::string_view text) { return std::string(text); }
  virtual std::optional<std::string> from_host_text(std::string_view text) {
    static_cast<void>(text);
    return std::nullopt;
  }
};

}  // namespace dravix
