#include "upload/name_clashes.h"

#include <algorithm>
#include <cstring>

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
  std::uint64_t h = 0x9e3779b97f4a7c15u ^ text.size();
  const auto step = [&h](std::uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdu;
    h ^= h >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    step(word);
  }
  std::uint64_t last = 0;
  if (i < text.size()) std::memcpy(&last, text.data() + i, text.size() - i);
  step(last);
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return h;
}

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

std::optional<std::string> NameClashes::record(std::string_view remote_path, std::uint32_t directory,
                                               std::string_view short_name) {
  const std::uint64_t hash = (hash_ != nullptr ? hash_ : hash_of)(remote_path);
  const auto tag = static_cast<std::uint32_t>(hash >> 32) & ((1u << (32 - kShardBits)) - 1);
  const auto check = static_cast<std::uint32_t>(hash);
  Shard& shard = shards_[hash >> (64 - kShardBits)];
  // At most seven slots in eight full, so probes seldom leave a bucket.
  if ((shard.files + 1) * 8 > shard.bucket_count * kBucketSlots * 7) grow(shard);
  for (std::uint32_t b = home(shard, tag);; b = b + 1 == shard.bucket_count ? 0 : b + 1) {
    Bucket& bucket = shard[b];
    for (std::size_t i = 0; i < kBucketSlots; ++i) {
      const Slot s = bucket.get(i);
      if (s.record == 0) {
        bucket.set(i, {tag, append_record(directory, check, short_name) + 1});
        ++shard.files;
        return std::nullopt;
      }
      if (s.tag == tag && read32(at(s.record - 1)) == check) return local_path(s.record - 1);
    }
  }
}

}  // namespace dravix
