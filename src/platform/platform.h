#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fixed_text.h"
#include "platform/host_spelling.h"
#include "platform/openable_paths.h"
#include "dos/real_memory.h"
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
// The mask of the program's own searches: ordinary files and subdirectories
// (0x31). The long-name driver's skip word follows it.
constexpr std::uint8_t kListingMask = kReadOnly | kDirectory | kArchive;
}  // namespace attr

// A file's modification time, as file_mtime gives it, and its size in bytes.
struct FileStatus {
  std::int32_t mtime = 0;
  std::uint64_t size = 0;
};

// What a listing holds of the entry it just gave beyond DOS's own fields:
// its status, as file_status would give it (nothing where it could not be
// read), and on a host with names of its own (has_host_names) the entry's
// names there, valid while the listing is open.
struct ListedBeside {
  std::optional<FileStatus> status;
  std::optional<HostComponentView> host;
};

// One entry as the DOS directory search reports it, and beside it what the
// search had in hand of the entry.
struct FoundEntry {
  FixedText<12> name;  // 8.3 name, upper case
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  ListedBeside beside;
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

// `create`: a new file, made by this open, which fails where anything has
// the name already, a link too (never followed): what is written lands in
// no other file. While the stream is open the file is held: remove_leftover
// leaves it alone.
enum class OpenMode { read, append, write, create };

// What remove_leftover found at a name, never following a link.
enum class Leftover : std::uint8_t {
  none,     // nothing has the name
  removed,  // a plain file the test took for a leftover
  kept,     // a file the test refused, or no plain file at all
  link,     // a symbolic link or another reparse point
  held,     // a file a `create` stream holds open (another run writing it)
};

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

// What a run needs of the platform, told once as the run begins.
struct RunSetup {
  // The line end of the standard streams and of every file opened from then
  // on: the script form's.
  LineEnd line_end = LineEnd::dos;
  // Where host names carry no hidden attribute of their own (a POSIX host),
  // a name beginning with '.' is hidden unless this is true for it; it is
  // given the entry's name in Shift_JIS. Until a run sets it, or where it is
  // empty, every such name is hidden; a run gives the rule of its dot_names
  // key (kDefaultDotNames unless the configuration says otherwise).
  // Elsewhere the entries' own attributes decide.
  std::function<bool(std::string_view name)> shown_dot_names;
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
  // The file status with the size too, in one call; for the record of an
  // upload, which needs both of every file. Where the platform knows no
  // size, the size is 0.
  virtual std::optional<FileStatus> file_status(std::string_view path) = 0;
  // The present moment on the file-time scale.
  virtual std::int32_t current_time() = 0;

  virtual std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) = 0;
  // Reads the bytes of the plain file `path` from its start to its end, as
  // they are stored, and gives them to `each` a part at a time, in order.
  // False when it is no plain file, cannot be opened or a read fails: what
  // `each` was given then is not the whole file.
  virtual bool read_file(std::string_view path, const std::function<void(std::string_view part)>& each) = 0;
  // Removes a file; never a directory. False when nothing was removed.
  virtual bool remove_file(std::string_view path) = 0;
  // Gives the file `from` the path `to` in the same directory, in place of
  // the file `to` names, if any (never a directory). Where the system can, no
  // moment passes in which `to` names neither file; where it cannot (DOS
  // refuses a name that is taken), the old file is removed first. False when
  // nothing was renamed: both files are then as they were.
  virtual bool rename_file(std::string_view from, std::string_view to) = 0;
  // Removes the plain file `path` names, not through a link, when
  // `is_leftover` says so of its contents (read as text from the start);
  // anything else there stays, and the result says what it is. A system
  // with links or with other processes checks the file it reads is the one
  // it removes; DOS has neither.
  virtual Leftover remove_leftover(std::string_view path, const std::function<bool(TextStream&)>& is_leftover) {
    if (!get_attributes(path) && !file_mtime(path)) return Leftover::none;
    std::unique_ptr<TextStream> stream;
    if (is_regular_file(path)) stream = open_text(path, OpenMode::read);
    const bool leftover = stream && is_leftover(*stream);
    if (stream) stream->close();
    return leftover && remove_file(path) ? Leftover::removed : Leftover::kept;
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
  // The full path of the running program, from the path it was started by.
  virtual std::string program_path(std::string_view argv0) = 0;

  // Interrupt 2Fh: the registers in, the registers out.
  virtual void multiplex_interrupt(Registers& regs) = 0;
  // What the long-name driver's listing whose record is at `record_segment`
  // held beside the entry its record describes now; nothing where no
  // listing of the platform's own is open there.
  virtual ListedBeside listed_beside(std::uint16_t record_segment) = 0;
  virtual RealMemory& real_memory() = 0;

  // What the run needs of the platform, set once as it begins.
  virtual void start_run(const RunSetup& setup) = 0;

  // How names, paths and texts are spelled on the host the program runs
  // on; null on DOS.
  virtual HostSpelling* host() = 0;
  // Local paths as the system's programs open them, where some path does
  // not open as the program spells it; null elsewhere.
  virtual OpenableLocalPaths* openable_paths() = 0;
};

// Whether the platform spells entries in host names of its own (a POSIX
// host), which the host forms need.
inline bool has_host_names(Platform& platform) {
  const HostSpelling* host = platform.host();
  return host != nullptr && host->has_host_names();
}

}  // namespace dravix
