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

#include "platform/platform.h"
#include "upload/content_digest.h"

namespace dravix {

// The upload record: what the server was sent, so that a run can list what
// changed since and remove what the site no longer holds. A text file, one
// entry a line:
//
//   dravix upload record 2           the format and its version
//   form <script form>               what the record is for: a record is used
//   start <start directory>          only by a run with the same three
//   directory <directory argument>
//   F <size> <mtime> <digest> <path> a file: decimal bytes, signed decimal
//                                    seconds, the digest of its contents
//                                    (content_digest.h) or "-" unknown
//   made <seconds>                   when the run that made it began (version
//                                    2, before the entries; may be missing)
//   D <path>                         a directory the script used
//   end <count of F and D lines>     a record cut anywhere lacks it
//
// A record of version 1, whose F lines have no digest field, is read as one
// whose digests are all unknown.
// Paths are the server's paths below the start directory, spelled as the
// script spells them, with '/' between components; each runs from after its
// single blank to the end of the line, so it may hold blanks anywhere. No
// field holds a byte below 0x20: no name the program takes has one.

inline constexpr std::string_view kRecordFirstLine = "dravix upload record 2";
inline constexpr std::string_view kRecordFirstLineV1 = "dravix upload record 1";

// The directory argument as a record's header names it: '/' between
// components and no separator at its end, so that "site", "site\\" and
// "site/" name one target; in the host's text where there is a host
// spelling (`host`).
std::string record_directory_argument(std::string_view argument, HostSpelling* host);

// What a record belongs to, as the script names each.
struct RecordTarget {
  std::string form;
  std::string start_dir;
  std::string directory;
};

enum class RecordKind : std::uint8_t { file, directory };

// A file's size and modification time, as the record holds them.
struct FileStamp {
  std::uint64_t size = 0;
  std::int32_t mtime = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct RecordEntry {
  RecordKind kind = RecordKind::file;
  std::string_view path;
  FileStamp stamp;                       // files only
  std::optional<ContentDigest> digest;  // files only; nothing while unknown
};

// Record paths in the record's order: byte order, but '/' before every
// other byte, so that what lies below a directory follows it at once.
bool record_path_less(std::string_view a, std::string_view b);

// Entries in one block of text and a small fixed record each, sorted by path.
class RecordTable {
 public:
  void reserve(std::size_t entries, std::size_t text_bytes);
  void add(RecordKind kind, std::string_view path, FileStamp stamp = {}, std::uint32_t line = 0,
           std::optional<ContentDigest> digest = std::nullopt);
  // Filling a table in place, as a record is read: the text its paths lie
  // in, which the reader grows, and an entry by where its path lies there.
  std::string& text() { return text_; }
  void add_placed(RecordKind kind, std::size_t offset, std::size_t length, FileStamp stamp, std::uint32_t line,
                  std::optional<ContentDigest> digest = std::nullopt);
  // Drops from its text every byte that is no part of a path: what a table
  // filled in place holds between them. Only before finish, while the
  // entries are in the order their paths lie in the text.
  void keep_paths_alone();
  // Sorts. Where a path was added twice, the last one added stays, unless
  // `refuse_repeats`: then nothing is dropped and the result is the line of
  // the second one (a damaged record).
  std::optional<std::uint32_t> finish(bool refuse_repeats = false);

  [[nodiscard]] std::size_t size() const { return slots_.size(); }
  // When the run that made the record began, where the record says.
  [[nodiscard]] std::optional<std::int32_t> made() const { return made_; }
  void set_made(std::optional<std::int32_t> made) { made_ = made; }
  [[nodiscard]] std::size_t files() const { return files_; }
  [[nodiscard]] std::size_t text_size() const { return text_.size(); }
  [[nodiscard]] RecordEntry entry(std::size_t i) const;
  [[nodiscard]] std::string_view path(std::size_t i) const {
    return std::string_view(text_).substr(slots_[i].offset, slots_[i].length);
  }
  // The line of the record an entry was read from; 0 for one added.
  [[nodiscard]] std::uint32_t line(std::size_t i) const { return slots_[i].line; }
  // The index of a path, once finished.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view path) const;
  // The same, looking first at `hint` (where a walk in path order finds the
  // next entry), then searching.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view path, std::size_t hint) const;
  // The entries below a directory: [first, last).
  [[nodiscard]] std::pair<std::size_t, std::size_t> below(std::string_view directory) const;

 private:
  struct Slot {
    std::uint64_t size;
    ContentDigest digest;
    std::uint32_t offset;
    std::uint32_t length;
    std::int32_t mtime;
    std::uint32_t line;
    RecordKind kind;
    bool digest_known;
  };
  std::string text_;
  std::vector<Slot> slots_;
  std::size_t files_ = 0;
  std::optional<std::int32_t> made_;
};

// The script a pending record was made with: the bytes the run wrote of it
// and their digest (FNV-1a, 64 bits: it tells one script from another, it
// guards against no one). A pending record holds it as its fifth line,
// "script <bytes> <digest in 16 hexadecimal digits>".
struct ScriptMark {
  std::uint64_t bytes = 0;
  std::uint64_t digest = 14695981039346656037ull;
  void add(std::string_view text);
  friend bool operator==(const ScriptMark&, const ScriptMark&) = default;
};

// A record as read: usable, missing, or not to be used for `warning`.
struct RecordRead {
  enum class Outcome { missing, usable, refused };
  Outcome outcome = Outcome::missing;
  RecordTable table;
  std::string warning;  // a whole warning line
};

// Reads the record at `path` (`shown`: its name in messages) for a run that
// writes for `target`.
// With `script`, the record is a pending one, whose script line is read
// into it; without, a script line is refused. With `found`, the record is
// taken for whatever target its header names, which goes there.
RecordRead read_upload_record(Platform& platform, std::string_view path, std::string_view shown,
                              const RecordTarget& target, ScriptMark* script = nullptr,
                              RecordTarget* found = nullptr);

// Where the record a run makes waits, beside the record, until the upload
// of its script is known to have succeeded: the name's extension "$$P"
// ("$$Q" for a name whose extension that is already). Its temporary file is
// the record's.
std::string record_pending_path(std::string_view path);

// The temporary file a record is written into before it takes the record's
// place: in the same directory, the name's extension "$$$" ("$$_" for a name
// whose extension that is already).
std::string record_temporary_path(std::string_view path);

// Writes a record whole: into its temporary file (`temporary_path`, or
// record_temporary_path's), then renamed over `path`; with `script`, a
// pending record made with that script.
// On any failure the file at `path` is as it was, and `problem` says why.
// A file at the temporary path that is no record is never overwritten.
using RecordEntries = std::function<void(const std::function<void(const RecordEntry&)>& each)>;
// `made`: when the run that made it began, written as its made line.
bool write_upload_record(Platform& platform, std::string_view path, const RecordTarget& target,
                         const RecordEntries& entries, std::string& problem, const ScriptMark* script = nullptr,
                         std::string_view temporary_path = {}, std::optional<std::int32_t> made = std::nullopt);
// The entries of a table, in its order.
RecordEntries entries_of(const RecordTable& table);

// Why `path` is no plain path strictly below the walk's top directory, or
// nothing when it is one. `top` is the path the top is listed by (the
// directory argument with full paths, "" in cd mode); `after_separator`:
// the paths begin with a '/' after it even where it is empty (full paths
// and a directory argument: a root argument is listed by ""). Below the
// top, a plain path has no empty, "." or ".." component (between slashes
// or backslashes), does not begin at a root or a drive and holds no
// control byte: a record is text anyone may have edited, and the script
// would carry such a path to the server as it stands.
std::optional<std::string_view> record_path_fault(std::string_view path, std::string_view top,
                                                 bool after_separator = false);

// One line the script writes to remove something from the server, with its
// path below the start directory.
struct Removal {
  RecordKind kind = RecordKind::file;
  std::string_view path;
};
// A path below the start directory as seen from `directory` (the server's
// current directory in cd mode, below the start directory too).
std::string_view path_below(std::string_view path, std::string_view directory);

// What the record and this run's walk say the script should do. The walk
// tells it everything it finds, in walk order, without a second look at the
// disk; paths are record paths (below the start directory, as the script
// spells them). The old record is that of a usable read, or none.
class RecordPlan {
 public:
  // `delete_removed` as the setting holds it; `time_filter`: -t.
  RecordPlan(const RecordTable* old, bool time_filter, std::int16_t delete_removed);

  // With -t and a usable record, the record says which files are listed
  // instead of the base-time files.
  [[nodiscard]] bool decides_listing() const { return time_filter_ && old_ != nullptr; }

  // A directory whose listing the walk has just read (the top one first,
  // by the path its files' paths begin with, "" when they begin with none).
  // `whole`: every entry it holds was listed; not so when it could not be
  // read, was cut short, lost an entry or passed one over. Calling it again
  // with false takes the whole back.
  // The top's listing settles whether the old record is used: one entry
  // that is no plain path below the top (record_path_fault) makes it
  // damaged, and the plan goes on as without a record.
  void listed(std::string_view directory, bool whole);
  // Full paths with a directory argument: every path begins with the top's
  // and a '/' (record_path_fault). Before the top is listed.
  void set_paths_after_separator() { after_separator_ = true; }
  // Set by the top's listing when the old record is damaged: the warning,
  // naming the record (`shown`) and the line.
  [[nodiscard]] bool damaged() const { return damaged_line_ != 0; }
  [[nodiscard]] std::string damage_warning(std::string_view shown) const;

  // With decides_listing, the record says which directories the server
  // holds already, in place of the base-time files: a directory it holds
  // (for "", the top one: it holds anything at all).
  [[nodiscard]] bool holds_directory(std::string_view directory) const;

  // A subdirectory the walk is about to walk, before any line of it. Gives
  // the removal that makes room for it (the record holds a file there),
  // which the script writes at once.
  std::vector<Removal> enter_directory(std::string_view directory);

  // How the plan reads a file's digest: by the path the walk opens it by
  // (`local`, as file() is given it); nothing when it cannot be read.
  // Without one the plan keeps no digests and compares sizes and times.
  using DigestReader = std::function<std::optional<ContentDigest>(std::string_view local)>;
  void read_digests_with(DigestReader reader) { read_digest_ = std::move(reader); }
  // When this run began, on the file-time scale: the new record's made line.
  void set_now(std::int32_t now) { now_ = now; }
  [[nodiscard]] std::optional<std::int32_t> now() const { return now_; }

  struct FileVerdict {
    bool listed = true;              // decided by the record (decides_listing)
    std::vector<Removal> make_room;  // written before the file's upload line
  };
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
  FileVerdict file(std::string_view path, std::optional<FileStamp> stamp, std::string_view local = {});

  // An entry the walk found and did not take: a name it excludes, a
  // subdirectory it does not walk (no -R, too deep, cannot be entered).
  // Neither it nor anything below it is removed.
  void keep(std::string_view path);

  // After the walk: the removals to write after the uploads, files first,
  // then directories deepest first; none when the guard holds them back.
  std::vector<Removal> finish();
  // Set by finish: more than half the recorded files would have gone, and
  // delete_removed is not 2. `withheld` says how many.
  [[nodiscard]] bool guard_held() const { return guard_held_; }
  [[nodiscard]] std::size_t withheld() const { return withheld_; }
  // The warning of a held guard, naming the record.
  [[nodiscard]] std::string guard_warning(std::string_view shown) const;

  // The new record, after finish: what the walk saw as it is now, and each
  // entry of the old record that this run neither saw nor removed.
  [[nodiscard]] RecordEntries new_record() const;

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
  std::optional<ContentDigest> digest_of_file(std::string_view local) const;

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
  std::size_t next_hint_ = 0;  // the old entry after the last one found
  bool top_listed_ = false;
  bool after_separator_ = false;
  std::string top_;  // the top's path, as listed
  std::uint32_t damaged_line_ = 0;
  std::string_view damage_;  // why, for damaged_line_
  bool guard_held_ = false;
  std::size_t withheld_ = 0;
};

}  // namespace dravix
