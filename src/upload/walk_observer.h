#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "upload/record_table.h"

namespace dravix {

// One line the script writes to remove something from the server, with its
// path below the start directory.
struct Removal {
  RecordKind kind = RecordKind::file;
  std::string_view path;
};

// A path below the start directory as seen from `directory` (the server's
// current directory in cd mode, below the start directory too).
inline std::string_view path_below(std::string_view path, std::string_view directory) {
  if (directory.ends_with('/')) directory.remove_suffix(1);
  if (directory.empty()) return path;
  if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/')
    return path.substr(directory.size() + 1);
  return path;
}

// What the walk tells of what it finds and decides, and the little it asks
// back: the walk's one hook for the upload record. Paths are record paths
// (below the start directory, as the script spells them), told in walk
// order. A walk without a record has an `Unobserved`, which hears nothing
// and decides nothing: the walk calls the same hooks either way.
class WalkObserver {
 public:
  struct FileVerdict {
    bool listed = true;              // decided by the observer (decides_listing)
    std::vector<Removal> make_room;  // written before the file's upload line
  };

  virtual ~WalkObserver() = default;

  // It hears of every entry, those the script leaves out too (excluded,
  // hidden, older than the base time, a subdirectory not walked), each with
  // its size and time: the walk names and reads them all for it. Not so,
  // the walk names only what the script writes.
  [[nodiscard]] virtual bool hears_every_entry() const = 0;
  // With -t, it says which files are listed instead of the base-time files,
  // and which directories the server holds (holds_directory).
  [[nodiscard]] virtual bool decides_listing() const = 0;
  [[nodiscard]] virtual bool holds_directory(std::string_view directory) const = 0;

  // A directory whose listing the walk has just read (the top one first);
  // `whole`: every entry it holds was listed.
  virtual void listed(std::string_view directory, bool whole) = 0;
  // A subdirectory the walk is about to walk, before any line of it: the
  // removals that make room for it, which the script writes at once.
  virtual std::vector<Removal> enter_directory(std::string_view directory) = 0;
  // A file the walk took (not excluded), with its size and time, or nothing
  // when its status could not be read; `local` opens it.
  virtual FileVerdict file(std::string_view path, std::optional<FileStamp> stamp, std::string_view local) = 0;
  // An entry the walk found and did not take, or a file or directory it
  // passed over: neither it nor anything below it is removed.
  virtual void keep(std::string_view path) = 0;
};

// The walk of a run without an upload record.
class Unobserved final : public WalkObserver {
 public:
  [[nodiscard]] bool hears_every_entry() const override { return false; }
  [[nodiscard]] bool decides_listing() const override { return false; }
  [[nodiscard]] bool holds_directory(std::string_view) const override { return false; }
  void listed(std::string_view, bool) override {}
  std::vector<Removal> enter_directory(std::string_view) override { return {}; }
  FileVerdict file(std::string_view, std::optional<FileStamp>, std::string_view) override { return {}; }
  void keep(std::string_view) override {}
};

}  // namespace dravix
