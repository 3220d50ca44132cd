#include "upload/name_clashes.h"

#include <algorithm>
#include <cstring>

namespace dravix {

namespace {

// Eight bytes a step, each step a bijection of the state, then a final mix
// so that the low bits index the table well. The length goes in first, so
// that texts padded with zero bytes differ.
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

}  // namespace

std::uint32_t NameClashes::add_directory(std::string_view local_path) {
  directories_.emplace_back(local_path);
  return static_cast<std::uint32_t>(directories_.size() - 1);
}

void NameClashes::grow() {
  std::vector<std::uint32_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
  const std::size_t mask = bigger.size() - 1;
  for (const std::uint32_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t i = files_[slot - 1].hash & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
}

std::optional<std::string> NameClashes::record(std::string_view remote_path, std::uint32_t directory,
                                               std::string_view short_name) {
  // At most half full, so probes stay short.
  if ((files_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hash_of(remote_path);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const File& earlier = files_[slots_[i] - 1];
    if (earlier.hash != hash) continue;
    std::string path = directories_[earlier.directory];
    path.append(earlier.short_name, std::find(earlier.short_name, earlier.short_name + sizeof earlier.short_name, '\0'));
    return path;
  }
  File file{hash, directory, {}};
  short_name.copy(file.short_name, std::min(short_name.size(), sizeof file.short_name));
  files_.push_back(file);
  slots_[i] = static_cast<std::uint32_t>(files_.size());
  return std::nullopt;
}

}  // namespace dravix
