#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "upload/content_digest.h"

namespace dravix {

// The entries of an upload record as the program holds them: each file's
// size, time and digest and each directory, by the path below the start
// directory (record_file.h says how a record spells them on the disk).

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

// Every entry of a record, in order, to one callback: what a record is
// written from.
using RecordEntries = std::function<void(const std::function<void(const RecordEntry&)>& each)>;
// The entries of a table, in its order.
RecordEntries entries_of(const RecordTable& table);

}  // namespace dravix
