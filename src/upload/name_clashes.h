#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravix {

// Finds the files of one run that would be stored under one remote path, the
// later overwriting the earlier on the server. Remote paths are told apart
// as case-sensitive servers tell them, byte for byte, but only through two
// 64-bit hashes, of the path up to its last '/' (the remote directory) and
// of the name after it, and the parts of them kept: the paths themselves are
// never kept, so two paths whose hashes agree would be taken for one.
//
// The files of one remote directory mostly come one after another, so they
// are checked in a batch: against a small table of the batch alone, which
// stays in the cache however large the run, not against one table of the
// whole run, whose lines would nearly all be misses. A finished batch keeps
// only its entries, eight bytes a file. Only when a remote directory comes
// back (two local directories stored in one remote directory), or a batch
// grows very large, do its files go to the table of the whole run.
//
// Kept small for trees of millions of files: that table (for what goes in
// it, past about 100,000 files 8 to 11 bytes a file, below it up to 16) is
// an open-addressing table of 7-byte slots in buckets of one cache line, cut
// into shards by the hash's top byte, each slot the hash's next 24 bits
// (which also pick the bucket) and where the file's record lies; the
// records (6 to 11 bytes a file) in one arena of fixed blocks, in the order
// of the walk, each the low half of the name's hash and the file's 8.3 name,
// coded against the name before it (the names of a directory come sorted):
// the start they share, and the last four bytes (mostly the extension) where
// those are the same. A file's directory is found from where its record
// lies. The walk's short names are 8.3 names, at most 12 bytes; a longer one
// is kept to its first 255.
class NameClashes {
 public:
  using Hash = std::uint64_t (*)(std::string_view);

  NameClashes() = default;
  // Tests give a hash of their own, to make remote paths collide. It hashes
  // a remote path's directory and its name apart.
  explicit NameClashes(Hash hash) : hash_(hash) {}

  // Registers a walked directory by its local path; files refer to it.
  std::uint32_t add_directory(std::string_view local_path);
  // The local path of an earlier file with this remote path, if there is
  // one; otherwise records this file.
  std::optional<std::string> record(std::string_view remote_path, std::uint32_t directory,
                                    std::string_view short_name);

 private:
  // A file of a batch: the high half of its name's hash and where its
  // record lies.
  struct Entry {
    std::uint32_t tag;
    std::uint32_t record;
  };
  // A remote directory seen in a run: its finished batch's entries, or that
  // they went to the table of the whole run.
  struct SeenDirectory {
    std::uint64_t hash;
    std::uint32_t first;
    std::uint32_t count;  // kUnused for a slot no directory holds
  };
  static constexpr std::uint32_t kUnused = 0xffffffffu;
  static constexpr std::uint32_t kInRunTable = 0xfffffffeu;

  // Records of one directory in a row: a directory's files resume after
  // those of its subdirectories.
  struct Run {
    std::uint32_t first_record;
    std::uint32_t directory;
  };
  // A slot is seven bytes: the hash's bits below the shard's top byte
  // (24, which also pick the bucket) and where the file's record lies (+ 1;
  // 0 is empty). Nine fill a cache line.
  struct Slot {
    std::uint32_t tag;
    std::uint32_t record;
  };
  static constexpr std::size_t kBucketSlots = 9;
  static constexpr std::size_t kSlotBytes = 7;
  struct alignas(64) Bucket {
    unsigned char bytes[64];
    [[nodiscard]] Slot get(std::size_t i) const;
    void set(std::size_t i, Slot slot);
  };

  // The table is cut by the tag's top byte into shards that grow one at a
  // time (doubling up to a page, then by about a quarter): no moment holds
  // two whole tables, and a large one is never much larger than it must be.
  static constexpr unsigned kShardBits = 8;
  // A shard of more than one page of buckets is held in whole pages, so
  // that what a growing shard frees is what the next one takes: tables of
  // ever new sizes would leave the heap full of holes.
  static constexpr std::uint32_t kPageBuckets = 64;
  struct Shard {
    std::vector<std::unique_ptr<Bucket[]>> pages;
    std::uint32_t bucket_count = 0;
    std::uint32_t files = 0;
    Bucket& operator[](std::uint32_t b) { return pages[b / kPageBuckets][b % kPageBuckets]; }
  };
  static std::uint32_t home(const Shard& shard, std::uint32_t tag) {
    return static_cast<std::uint32_t>((std::uint64_t{tag} * shard.bucket_count) >> (32 - kShardBits));
  }
  static void grow(Shard& shard);
  // The batch of files of one remote directory.
  void start_batch(std::uint64_t directory_hash);
  void end_batch();
  void move_batch_to_run_table(std::uint64_t directory_hash, std::uint32_t first, std::uint32_t count);
  SeenDirectory& seen_slot(std::uint64_t directory_hash);
  [[nodiscard]] Entry& entry(std::uint32_t i) const {
    return entries_[i / kEntryBlock][i % kEntryBlock];
  }
  // The table of the whole run, by a hash of both: `name_check` is the low
  // half of the name's hash, kept in the record.
  std::optional<std::string> record_in_run_table(std::uint64_t hash, std::uint32_t name_check,
                                                 std::uint32_t directory, std::string_view short_name);
  void insert_in_run_table(std::uint64_t hash, std::uint32_t record);
  static void insert(Shard& shard, Slot slot);
  [[nodiscard]] std::string local_path(std::uint32_t record) const;
  std::uint32_t append_record(std::uint32_t directory, std::uint32_t check, std::string_view short_name);
  [[nodiscard]] const unsigned char* at(std::uint32_t offset) const;

  Hash hash_ = nullptr;
  std::vector<std::string> directories_;
  std::vector<Run> runs_;
  // The records: blocks of kBlockSize bytes; a record never spans two.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::uint32_t end_ = 0;  // offset of the next record
  // Every few records, and the first of each run, are coded whole.
  std::vector<std::uint32_t> restarts_;
  std::uint32_t since_restart_ = 0;
  std::string last_name_;  // the name of the last record
  Shard shards_[1u << kShardBits];

  // Every batch's entries, in blocks that are never moved.
  static constexpr std::uint32_t kEntryBlock = 1u << 15;
  std::vector<std::unique_ptr<Entry[]>> entries_;
  std::uint32_t entry_count_ = 0;
  // The remote directories seen, open addressing by their hash.
  std::vector<SeenDirectory> seen_;
  std::uint32_t seen_count_ = 0;
  // The batch: its directory, its first entry and count, and a table of its
  // entries (index + 1; 0 is empty).
  bool in_batch_ = false;
  bool batch_in_run_table_ = false;
  std::uint64_t batch_directory_ = 0;
  std::uint32_t batch_first_ = 0;
  std::uint32_t batch_count_ = 0;
  std::vector<std::uint32_t> batch_table_;
};

}  // namespace dravix
