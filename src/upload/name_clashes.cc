#include "upload/name_clashes.h"

#include <algorithm>
#include <cstring>

#include "text/byte_scan.h"
#include "text/hash_mix.h"

namespace dravix {

namespace {

constexpr std::uint32_t kBlockSize = 1u << 16;
constexpr std::uint32_t kRestartEvery = 16;
constexpr std::uint32_t kFirstBuckets = 2;
// The longest record: the check bits, the lengths byte, a length byte, a
// name of 255 bytes.
constexpr std::uint32_t kLongestRecord = 4 + 1 + 1 + 255;
// The lengths byte: the length shared with the name before (4 bits), whether
// the name ends in that name's last kTail bytes (1 bit, mostly its
// extension), and the length of what lies between (3 bits; kLongMiddle says
// a byte of length follows).
constexpr unsigned kLongMiddle = 7;
constexpr std::size_t kTail = 4;
constexpr unsigned kTailBit = 8;

// Eight bytes a step, each step a bijection of the state, then a final mix
// so that both halves are well mixed. The length goes in first, so that
// texts padded with zero bytes differ.
std::uint64_t hash_of(std::string_view text) {
  std::uint64_t h = hash_mix::kGolden ^ text.size();
  const auto step = [&h](std::uint64_t word) {
    h = (h ^ word) * hash_mix::kMurmurFirst;
    h ^= h >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) step(byte_scan::word_at(text.data() + i));
  std::uint64_t last = 0;
  if (i < text.size()) std::memcpy(&last, text.data() + i, text.size() - i);
  step(last);
  h ^= h >> 33;
  h *= hash_mix::kMurmurSecond;
  h ^= h >> 33;
  return h;
}

// Spreads a hash whose low bits may all be alike (a test's hash).
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= hash_mix::kGolden;
  h ^= h >> 29;
  return h;
}

// A file's hash in the table of the whole run: its directory's and its
// name's high half together.
std::uint64_t run_hash(std::uint64_t directory_hash, std::uint32_t name_tag) {
  return mix(directory_hash ^ (std::uint64_t{name_tag} * hash_mix::kSecond));
}

// A batch past this many files goes to the table of the whole run.
constexpr std::uint32_t kLargestBatch = 1u << 16;

std::uint32_t read32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

NameClashes::Slot NameClashes::Bucket::get(std::size_t i) const {
  // The last slot ends a byte before the line does, so eight bytes are
  // always inside it.
  std::uint64_t v;
  std::memcpy(&v, bytes + i * kSlotBytes, 8);
  return {static_cast<std::uint32_t>(v >> 32) & 0xffffffu, static_cast<std::uint32_t>(v)};
}

void NameClashes::Bucket::set(std::size_t i, Slot slot) {
  const std::uint64_t v = std::uint64_t{slot.tag} << 32 | slot.record;
  std::memcpy(bytes + i * kSlotBytes, &v, kSlotBytes);
}

std::uint32_t NameClashes::add_directory(std::string_view local_path) {
  directories_.emplace_back(local_path);
  return static_cast<std::uint32_t>(directories_.size() - 1);
}

const unsigned char* NameClashes::at(std::uint32_t offset) const {
  return blocks_[offset / kBlockSize].get() + offset % kBlockSize;
}

std::uint32_t NameClashes::append_record(std::uint32_t directory, std::uint32_t check, std::string_view short_name) {
  short_name = short_name.substr(0, 255);
  const bool new_run = runs_.empty() || runs_.back().directory != directory;
  const bool new_block = blocks_.empty() || end_ % kBlockSize + kLongestRecord > kBlockSize;
  if (new_block) {
    if (!blocks_.empty()) end_ = static_cast<std::uint32_t>(blocks_.size()) * kBlockSize;
    blocks_.push_back(std::make_unique<unsigned char[]>(kBlockSize));
  }
  const std::uint32_t offset = end_;
  if (new_run) runs_.push_back({offset, directory});
  // A record is decoded from the restart before it, never across a block
  // or a run.
  std::size_t shared = 0;
  const bool restart = new_run || new_block || since_restart_ == kRestartEvery;
  if (restart) {
    restarts_.push_back(offset);
    since_restart_ = 0;
  } else {
    const std::size_t most = std::min({last_name_.size(), short_name.size(), std::size_t{14}});
    while (shared < most && last_name_[shared] == short_name[shared]) ++shared;
  }
  ++since_restart_;
  // The end shared with the name before, where it overlaps neither name's
  // shared start.
  const bool tail = !restart && last_name_.size() >= shared + kTail && short_name.size() >= shared + kTail &&
                    short_name.substr(short_name.size() - kTail) ==
                        std::string_view(last_name_).substr(last_name_.size() - kTail);
  const std::string_view middle = short_name.substr(shared, short_name.size() - shared - (tail ? kTail : 0));
  unsigned char* p = blocks_.back().get() + offset % kBlockSize;
  std::memcpy(p, &check, 4);
  p += 4;
  const unsigned head = static_cast<unsigned>(shared << 4) | (tail ? kTailBit : 0u);
  if (middle.size() < kLongMiddle) {
    *p++ = static_cast<unsigned char>(head | middle.size());
  } else {
    *p++ = static_cast<unsigned char>(head | kLongMiddle);
    *p++ = static_cast<unsigned char>(middle.size());
  }
  std::memcpy(p, middle.data(), middle.size());
  p += middle.size();
  end_ = offset + static_cast<std::uint32_t>(p - (blocks_.back().get() + offset % kBlockSize));
  last_name_.assign(short_name);
  return offset;
}

std::string NameClashes::local_path(std::uint32_t record) const {
  const auto restart = std::upper_bound(restarts_.begin(), restarts_.end(), record) - 1;
  std::string name;
  for (std::uint32_t offset = *restart;;) {
    const unsigned char* p = at(offset) + 4;
    const std::size_t shared = *p >> 4;
    const bool tail = (*p & kTailBit) != 0;
    std::size_t length = *p++ & kLongMiddle;
    if (length == kLongMiddle) length = *p++;
    char end[kTail] = {};
    if (tail) std::memcpy(end, name.data() + name.size() - kTail, kTail);
    name.resize(std::min(shared, name.size()));
    name.append(reinterpret_cast<const char*>(p), length);
    if (tail) name.append(end, kTail);
    if (offset == record) break;
    offset += static_cast<std::uint32_t>(p + length - at(offset));
  }
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), record,
                                    [](std::uint32_t r, const Run& x) { return r < x.first_record; }) -
                   1;
  return directories_[run->directory] + name;
}

void NameClashes::insert(Shard& shard, Slot slot) {
  for (std::uint32_t b = home(shard, slot.tag);; b = b + 1 == shard.bucket_count ? 0 : b + 1) {
    Bucket& bucket = shard[b];
    for (std::size_t i = 0; i < kBucketSlots; ++i) {
      if (bucket.get(i).record == 0) {
        bucket.set(i, slot);
        return;
      }
    }
  }
}

void NameClashes::grow(Shard& shard) {
  // Doubling up to a page, a quarter more (in whole pages) after it.
  std::uint32_t count = shard.bucket_count < kFirstBuckets ? kFirstBuckets : shard.bucket_count * 2;
  if (shard.bucket_count >= kPageBuckets)
    count = (shard.bucket_count + (shard.bucket_count + 3) / 4 + kPageBuckets - 1) / kPageBuckets * kPageBuckets;
  Shard bigger;
  bigger.bucket_count = count;
  bigger.files = shard.files;
  for (std::uint32_t made = 0; made < count; made += kPageBuckets)
    bigger.pages.push_back(std::make_unique<Bucket[]>(std::min(count - made, kPageBuckets)));
  for (std::uint32_t b = 0; b < shard.bucket_count; ++b)
    for (std::size_t i = 0; i < kBucketSlots; ++i)
      if (const Slot s = shard[b].get(i); s.record != 0) insert(bigger, s);
  shard = std::move(bigger);
}

void NameClashes::insert_in_run_table(std::uint64_t hash, std::uint32_t record) {
  Shard& shard = shards_[hash >> (64 - kShardBits)];
  // At most seven slots in eight full, so probes seldom leave a bucket.
  if ((shard.files + 1) * 8 > shard.bucket_count * kBucketSlots * 7) grow(shard);
  insert(shard, {static_cast<std::uint32_t>(hash >> 32) & ((1u << (32 - kShardBits)) - 1), record + 1});
  ++shard.files;
}

std::optional<std::string> NameClashes::record_in_run_table(std::uint64_t hash, std::uint32_t name_check,
                                                            std::uint32_t directory, std::string_view short_name) {
  const auto tag = static_cast<std::uint32_t>(hash >> 32) & ((1u << (32 - kShardBits)) - 1);
  Shard& shard = shards_[hash >> (64 - kShardBits)];
  if ((shard.files + 1) * 8 > shard.bucket_count * kBucketSlots * 7) grow(shard);
  for (std::uint32_t b = home(shard, tag);; b = b + 1 == shard.bucket_count ? 0 : b + 1) {
    Bucket& bucket = shard[b];
    for (std::size_t i = 0; i < kBucketSlots; ++i) {
      const Slot s = bucket.get(i);
      if (s.record == 0) {
        bucket.set(i, {tag, append_record(directory, name_check, short_name) + 1});
        ++shard.files;
        return std::nullopt;
      }
      if (s.tag == tag && read32(at(s.record - 1)) == name_check) return local_path(s.record - 1);
    }
  }
}

NameClashes::SeenDirectory& NameClashes::seen_slot(std::uint64_t directory_hash) {
  if ((seen_count_ + 1) * 2 > seen_.size()) {
    std::vector<SeenDirectory> bigger(seen_.empty() ? 64 : seen_.size() * 2, SeenDirectory{0, 0, kUnused});
    for (const SeenDirectory& d : seen_) {
      if (d.count == kUnused) continue;
      std::size_t i = mix(d.hash) & (bigger.size() - 1);
      while (bigger[i].count != kUnused) i = (i + 1) & (bigger.size() - 1);
      bigger[i] = d;
    }
    seen_ = std::move(bigger);
  }
  std::size_t i = mix(directory_hash) & (seen_.size() - 1);
  while (seen_[i].count != kUnused && seen_[i].hash != directory_hash) i = (i + 1) & (seen_.size() - 1);
  return seen_[i];
}

void NameClashes::move_batch_to_run_table(std::uint64_t directory_hash, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = first; i < first + count; ++i)
    insert_in_run_table(run_hash(directory_hash, entry(i).tag), entry(i).record);
}

void NameClashes::end_batch() {
  if (!in_batch_) return;
  in_batch_ = false;
  if (batch_in_run_table_) return;
  SeenDirectory& seen = seen_slot(batch_directory_);
  seen.first = batch_first_;
  seen.count = batch_count_;
  // The next batch starts from a table its size would give it.
  if (batch_table_.size() > 64 && batch_table_.size() > std::size_t{4} * batch_count_) {
    batch_table_.assign(64, 0);
  } else {
    std::fill(batch_table_.begin(), batch_table_.end(), 0);
  }
}

void NameClashes::start_batch(std::uint64_t directory_hash) {
  end_batch();
  in_batch_ = true;
  batch_directory_ = directory_hash;
  batch_first_ = entry_count_;
  batch_count_ = 0;
  SeenDirectory& seen = seen_slot(directory_hash);
  if (seen.count == kUnused) {
    // A directory first seen: its batch is told apart by its hash.
    seen = {directory_hash, entry_count_, 0};
    ++seen_count_;
    batch_in_run_table_ = false;
    if (batch_table_.empty()) batch_table_.assign(64, 0);
    return;
  }
  // A directory seen before: what it holds goes to the table of the run,
  // and this batch's files with it.
  if (seen.count != kInRunTable) {
    const std::uint32_t first = seen.first;
    const std::uint32_t count = seen.count;
    seen.count = kInRunTable;
    move_batch_to_run_table(directory_hash, first, count);
  }
  batch_in_run_table_ = true;
}

std::optional<std::string> NameClashes::record(std::string_view remote_path, std::uint32_t directory,
                                               std::string_view short_name) {
  // The directory is the path up to and with its last '/': a path without
  // one has none, and is told apart from one that starts with '/'.
  const std::size_t slash = remote_path.rfind('/');
  const std::size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
  const Hash hash = hash_ != nullptr ? hash_ : hash_of;
  const std::uint64_t directory_hash = hash(remote_path.substr(0, cut));
  const std::uint64_t name_hash = hash(remote_path.substr(cut));
  const auto tag = static_cast<std::uint32_t>(name_hash >> 32);
  const auto check = static_cast<std::uint32_t>(name_hash);
  if (!in_batch_ || directory_hash != batch_directory_) start_batch(directory_hash);
  if (batch_in_run_table_)
    return record_in_run_table(run_hash(directory_hash, tag), check, directory, short_name);

  const std::size_t mask = batch_table_.size() - 1;
  std::size_t i = tag & mask;
  for (; batch_table_[i] != 0; i = (i + 1) & mask) {
    const Entry& e = entry(batch_first_ + batch_table_[i] - 1);
    if (e.tag == tag && read32(at(e.record)) == check) return local_path(e.record);
  }
  if (entry_count_ % kEntryBlock == 0) entries_.push_back(std::make_unique<Entry[]>(kEntryBlock));
  entry(entry_count_) = {tag, append_record(directory, check, short_name)};
  ++entry_count_;
  ++batch_count_;
  batch_table_[i] = batch_count_;
  if (batch_count_ == kLargestBatch) {
    // A batch this large would keep a table as large as the run's: its
    // files go there.
    SeenDirectory& seen = seen_slot(batch_directory_);
    seen.count = kInRunTable;
    move_batch_to_run_table(batch_directory_, batch_first_, batch_count_);
    batch_in_run_table_ = true;
    batch_table_.assign(64, 0);
    // The batch's entries are the last ones: their room is taken back.
    entry_count_ = batch_first_;
    entries_.resize((entry_count_ + kEntryBlock - 1) / kEntryBlock);
  } else if (std::size_t{batch_count_} * 2 > batch_table_.size()) {
    // At most half full, so that probes stay short.
    std::vector<std::uint32_t> bigger(batch_table_.size() * 2, 0);
    const std::size_t bigger_mask = bigger.size() - 1;
    for (std::uint32_t n = 1; n <= batch_count_; ++n) {
      std::size_t j = entry(batch_first_ + n - 1).tag & bigger_mask;
      while (bigger[j] != 0) j = (j + 1) & bigger_mask;
      bigger[j] = n;
    }
    batch_table_ = std::move(bigger);
  }
  return std::nullopt;
}

}  // namespace dravix
