#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/fixed_text.h"
#include "platform/host/host_system.h"
#include "dos/host_names.h"

namespace dravix {

// One read of one directory, as the program is shown it: every entry DOS can
// hold, with its host name, its Shift_JIS name, its 8.3 name, attributes and
// time, in listing order; "." and ".." where the directory has them.
//
// Reading a directory is the costly step, so a read is kept as a snapshot:
// searches and driver listings hold theirs, and the platform finds the
// snapshot of a directory through weak references while one is alive.
// A listing hands each entry out with its status and names; entering a
// subdirectory by the 8.3 name a listing gave costs no further directory read.
class Snapshot {
 public:
  // The status's fields and where the names are, packed: 24 bytes an
  // entry. Its 8.3 name is in short_name(), an array of its own, which the
  // 8.3 names are made into.
  struct Entry {
    std::uint64_t size = 0;
    std::int32_t mtime = 0;
    std::uint32_t host_offset = 0;
    std::uint32_t name_offset = 0;  // the Shift_JIS name
    // No host name is longer than 765 bytes (255 UTF-16 units in UTF-8),
    // no Shift_JIS name longer than 510: 12 bits hold either.
    std::uint32_t host_size : 12 = 0;
    std::uint32_t name_size : 12 = 0;
    std::uint32_t attribute : 8 = 0;
    [[nodiscard]] HostStatus status() const {
      HostStatus status;
      status.attribute = static_cast<std::uint8_t>(attribute);
      status.mtime = mtime;
      status.size = size;
      return status;
    }
  };
  // The longest name an entry holds.
  static constexpr std::size_t kLongestName = 4095;

  // Why an entry of the listing is not shown: its message text follows the
  // entry's name.
  using PassOver = std::function<void(const std::string& host_name, std::string_view why)>;

  // What making a snapshot needs only while it is made, kept by the
  // platform from one directory to the next.
  class Scratch {
   public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

   private:
    friend class Snapshot;
    // An entry of the listing that is kept, as it is sorted: the first 16
    // bytes of its host name as two numbers that order as the bytes do (no
    // name holds a zero byte), so that most comparisons end there.
    struct Kept {
      std::uint64_t high;  // "." and "..": 0, below every name
      std::uint64_t low;
      std::uint32_t record;
      // Where its Shift_JIS name is in `converted_names`; kSame: the name
      // is the host name, as most are.
      std::uint32_t converted;
    };
    static constexpr std::uint32_t kSame = UINT32_MAX;
    struct Converted {
      std::uint32_t offset;  // in `converted`
      std::uint32_t size;
    };
    std::vector<Kept> kept;
    std::string converted;  // Shift_JIS names that differ from their host names
    std::vector<Converted> converted_names;
    std::vector<std::string_view> given;
    std::vector<FixedText<12>> short_names;
    std::unique_ptr<host_names::ShortNameScratch> names = std::make_unique<host_names::ShortNameScratch>();
    // Room a large directory needed, let go once its snapshot is made: the
    // rest of the walk does not carry it.
    void release_large();
    // What snapshots gone left for the next ones: a walk reads each
    // directory it enters and drops its snapshot as it leaves, so a few
    // buffers serve them all.
    struct Room {
      std::vector<std::string> names;
      std::vector<std::vector<Entry>> entries;
      std::vector<std::vector<FixedText<12>>> short_names;
    };
    std::shared_ptr<Room> room = std::make_shared<Room>();
  };

  // The snapshot of a directory's listing; `pass_over`, when set, hears of
  // every entry left out. The snapshot takes the listing's names as its own
  // (the listing keeps its records, and room for the next names).
  Snapshot(std::string path, ListingBuffer&& listing, HostSystem& system, const PassOver& pass_over,
           Scratch& scratch);
  Snapshot(std::string path, ListingBuffer&& listing, HostSystem& system, const PassOver& pass_over);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // Entries that were gone by the time their status was read, by name.
  [[nodiscard]] const std::vector<std::string>& vanished() const { return vanished_; }
  [[nodiscard]] std::string_view host_name(const Entry& e) const {
    return std::string_view(names_).substr(e.host_offset, e.host_size);
  }
  [[nodiscard]] std::string_view name(const Entry& e) const {
    return std::string_view(names_).substr(e.name_offset, e.name_size);
  }
  [[nodiscard]] const FixedText<12>& short_name(const Entry& e) const {
    return short_names_[static_cast<std::size_t>(&e - entries_.data())];
  }

  // The entry a DOS name component means; never "." or "..".
  [[nodiscard]] const Entry* find(std::string_view component, NameOrder order) const;

 private:
  [[nodiscard]] const Entry* find_in_one_pass(std::string_view component, NameOrder order) const;
  [[nodiscard]] const Entry* find_short(std::string_view component) const;
  [[nodiscard]] const Entry* find_exact(std::string_view component) const;
  [[nodiscard]] const Entry* find_any_case(std::string_view component) const;
  // Whether a look-up goes through the sorted indices, which are made on
  // the first look-up that needs them: most directories of a walk are asked
  // for a few names, each found sooner by a pass over the entries than by
  // sorting them.
  [[nodiscard]] bool indexed() const;

  std::string path_;
  std::string names_;
  std::vector<Entry> entries_;
  std::vector<FixedText<12>> short_names_;  // beside entries_
  std::vector<std::string> vanished_;
  // Where names_, entries_ and short_names_ go back when the snapshot is dropped.
  std::shared_ptr<Scratch::Room> room_;
  // Indices of the entries other than "." and "..", by 8.3 name and by name,
  // once indexed_.
  mutable std::vector<std::uint32_t> by_short_;
  mutable std::vector<std::uint32_t> by_name_;
  mutable bool indexed_ = false;
  mutable std::uint32_t lookups_ = 0;
};

// The snapshots alive, by host path. A snapshot is dropped from it when the
// platform writes into its directory.
class SnapshotCache {
 public:
  explicit SnapshotCache(HostSystem& system) : system_(system) {}
  [[nodiscard]] std::shared_ptr<const Snapshot> find(std::string_view path) const;
  // The snapshot of a directory while one is alive, without a share of it:
  // for a question that ends before anything can let it go.
  [[nodiscard]] const Snapshot* peek(std::string_view path) const;
  void remember(const std::shared_ptr<const Snapshot>& snapshot);
  void forget(std::string_view path);

 private:
  // The item of `path`, or null.
  struct Item {
    std::string path;
    std::weak_ptr<const Snapshot> weak;
    const Snapshot* snapshot;  // what `weak` points to, while it lives
  };
  [[nodiscard]] const Item* item(std::string_view path) const;

  HostSystem& system_;
  std::vector<Item> items_;
};

// Walks a snapshot in listing order.
class SnapshotReader {
 public:
  explicit SnapshotReader(std::shared_ptr<const Snapshot> snapshot) : snapshot_(std::move(snapshot)) {}
  // Null at the end.
  const Snapshot::Entry* next() {
    if (!snapshot_ || index_ >= snapshot_->entries().size()) return nullptr;
    return &snapshot_->entries()[index_++];
  }
  [[nodiscard]] const Snapshot& snapshot() const { return *snapshot_; }
  // Entries handed out so far.
  [[nodiscard]] std::size_t position() const { return index_; }

 private:
  std::shared_ptr<const Snapshot> snapshot_;
  std::size_t index_ = 0;
};

}  // namespace dravix
