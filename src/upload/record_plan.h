#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "upload/content_digest.h"
#include "upload/record_table.h"
#include "upload/walk_observer.h"

namespace dravix {

// Why `path` is no plain path strictly below the walk's top directory, or
// nothing when it is one. `top` is the path the top is listed by (the
// directory argument with full paths, "" in cd mode); `after_separator`:
// the paths begin with a '/' after it even where it is empty (full paths
// and a directory argument: a root argument is listed by ""). Below the
// top, a plain path has no empty, "." or ".." component (between slashes
// or backslashes), does not begin at a root or a drive and holds no
// control byte: a record is text anyone may have edited, and the script
// would carry such a path to the server as it stands. `tilde_home`: the
// script writes a path as it stands, so one that begins the line with a
// '~' is read by many servers as a home directory's (vsftpd's ~ and ~/x,
// ~user/x where allowed): such a path is none below the top either.
std::optional<std::string_view> record_path_fault(std::string_view path, std::string_view top,
                                                 bool after_separator = false, bool tilde_home = false);


// What the record and this run's walk say the script should do. The walk
// tells it everything it finds, in walk order, without a second look at the
// disk; paths are record paths (below the start directory, as the script
// spells them). The old record is that of a usable read, or none.
class RecordPlan final : public WalkObserver {
 public:
  // `delete_removed` as the setting holds it; `time_filter`: -t.
  RecordPlan(const RecordTable* old, bool time_filter, std::int16_t delete_removed);

  // With -t and a usable record, the record says which files are listed
  // instead of the base-time files.
  [[nodiscard]] bool decides_listing() const override { return time_filter_ && old_ != nullptr; }
  // The record keeps every entry the walk finds.
  [[nodiscard]] bool hears_every_entry() const override { return true; }

  // A directory whose listing the walk has just read (the top one first,
  // by the path its files' paths begin with, "" when they begin with none).
  // `whole`: every entry it holds was listed; not so when it could not be
  // read, was cut short, lost an entry or passed one over. Calling it again
  // with false takes the whole back.
  // The top's listing settles whether the old record is used: one entry
  // that is no plain path below the top (record_path_fault) makes it
  // damaged, and the plan goes on as without a record.
  void listed(std::string_view directory, bool whole) override;
  // Full paths with a directory argument: every path begins with the top's
  // and a '/' (record_path_fault). Before the top is listed.
  void set_paths_after_separator() { after_separator_ = true; }
  // The form writes a remote path as it stands, a leading '~' too (the DOS
  // form): record_path_fault's tilde_home. Before the top is listed.
  void set_leading_tilde_is_home() { tilde_home_ = true; }
  // Set by the top's listing when the old record is damaged: the warning,
  // naming the record (`shown`) and the line.
  [[nodiscard]] bool damaged() const { return damaged_line_ != 0; }
  [[nodiscard]] std::string damage_warning(std::string_view shown) const;

  // With decides_listing, the record says which directories the server
  // holds already, in place of the base-time files: a directory it holds
  // (for "", the top one: it holds anything at all).
  [[nodiscard]] bool holds_directory(std::string_view directory) const override;

  // A subdirectory the walk is about to walk, before any line of it. Gives
  // the removal that makes room for it (the record holds a file there),
  // which the script writes at once.
  std::vector<Removal> enter_directory(std::string_view directory) override;

  // How the plan reads a file's digest: by the path the walk opens it by
  // (`local`, as file() is given it); nothing when it cannot be read.
  // Without one the plan keeps no digests and compares sizes and times.
  using DigestReader = std::function<std::optional<ContentDigest>(std::string_view local)>;
  void read_digests_with(DigestReader reader) { read_digest_ = std::move(reader); }
  // When this run began, on the file-time scale: the new record's made line.
  void set_now(std::int32_t now) { now_ = now; }
  [[nodiscard]] std::optional<std::int32_t> now() const { return now_; }

  // A file the walk took (not excluded), with its status, or nothing when
  // its status could not be read: it is listed then, and the record keeps
  // what it held of it. Where room is not made (delete_removed 0, the
  // guard), the file, or what lies below such a directory, is listed and
  // not taken as sent, and the record keeps what the server still holds.
  // A file whose size and time are the record's is not read, unless its
  // time is not before the moment the run that made the record began (it
  // may have changed again within that second); one the record
  // does not hold as they are is read (`local`), and with decides_listing
  // it is listed only when its digest is not the record's either: a file
  // saved again with the same bytes is not sent, and its new time goes into
  // the record. One of unknown digest (a record of version 1) or that cannot
  // be read is listed whenever its size or time differ.
  FileVerdict file(std::string_view path, std::optional<FileStamp> stamp, std::string_view local = {}) override;

  // An entry the walk found and did not take: a name it excludes, a
  // subdirectory it does not walk (no -R, too deep, cannot be entered).
  // Neither it nor anything below it is removed.
  void keep(std::string_view path) override;

  // After the walk: the removals to write after the uploads, files first,
  // then directories deepest first; none when the guard holds them back.
  // One that `writable` says the script cannot carry (its line would be
  // longer than the client reads whole) is not made: the record keeps it,
  // and the directories above it, and unwritable() names it.
  using RemovalCheck = std::function<bool(const Removal&)>;
  std::vector<Removal> finish(const RemovalCheck& writable = {});
  [[nodiscard]] const std::vector<Removal>& unwritable() const { return unwritable_; }
  // Set by finish: more than half the recorded files would have gone, and
  // delete_removed is not 2. `withheld` says how many.
  [[nodiscard]] bool guard_held() const { return guard_held_; }
  [[nodiscard]] std::size_t withheld() const { return withheld_; }
  // The warning of a held guard, naming the record.
  [[nodiscard]] std::string guard_warning(std::string_view shown) const;

  // The new record, after finish: what the walk saw as it is now, and each
  // entry of the old record that this run neither saw nor removed.
  [[nodiscard]] RecordEntries new_record() const;
  // After finish: the new record holds the old one's entries as they are,
  // none read again for its digest; its made line alone would be new, and
  // it would vouch for no file the old one does not. Never so for a record
  // without a made line or that is not used.
  [[nodiscard]] bool unchanged() const;

 private:
  // kTaken: the new record takes the old entry as the walk saw it (with
  // the stamp restamped_ holds last for it, where kRestamped), so that
  // what a site keeps as it was is not held twice.
  enum Flag : std::uint8_t { kSeen = 1, kKept = 2, kRemoved = 4, kTaken = 8, kRestamped = 16 };
  // What the walk found a directory to be.
  enum State : std::uint8_t { kPresent, kWhole, kBroken };
  void check_top(std::string_view top);
  bool may_remove(std::size_t files) const;
  bool whole_above(std::string_view path) const;
  bool blocked_above(std::string_view path) const;
  std::optional<std::size_t> find_old(std::string_view path);
  std::vector<Removal> subtree_removals(std::size_t at);
  // The walk saw the old entry `at` as the same kind of entry.
  void take(std::size_t at, std::string_view path, FileStamp stamp = {},
            std::optional<ContentDigest> digest = std::nullopt);
  // The walk saw an entry the new record holds as its own (`at`: the old
  // entry of that path, of another kind).
  void add_anew(std::optional<std::size_t> at, RecordKind kind, std::string_view path, FileStamp stamp = {},
                std::optional<ContentDigest> digest = std::nullopt);
  std::optional<ContentDigest> digest_of_file(std::string_view local);

  const RecordTable* old_;
  bool time_filter_;
  std::int16_t delete_removed_;
  std::vector<std::uint8_t> flags_;  // one per old entry
  // What the walk saw that the old record does not hold as it is: new
  // entries, and those of another kind than before.
  RecordTable seen_;
  // Old entries seen with another stamp or digest, by place, in the order seen.
  struct Restamp {
    std::uint32_t at;
    FileStamp stamp;
    std::optional<ContentDigest> digest;
  };
  std::vector<Restamp> restamped_;
  DigestReader read_digest_;
  std::optional<std::int32_t> now_;
  // Looked up by string_view, without a string made for each look-up.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
  };
  // Directories the walk met, entered, listed or kept.
  std::unordered_map<std::string, std::uint8_t, PathHash, std::equal_to<>> directories_;
  // Directories the server cannot have made: it holds a file there still.
  std::unordered_set<std::string, PathHash, std::equal_to<>> blocked_;
  std::size_t removed_files_ = 0;
  std::size_t digests_read_ = 0;
  std::size_t next_hint_ = 0;  // the old entry after the last one found
  bool top_listed_ = false;
  bool after_separator_ = false;
  bool tilde_home_ = false;
  std::string top_;  // the top's path, as listed
  std::uint32_t damaged_line_ = 0;
  std::string_view damage_;  // why, for damaged_line_
  bool guard_held_ = false;
  std::size_t withheld_ = 0;
  std::vector<Removal> unwritable_;
};

}  // namespace dravix
