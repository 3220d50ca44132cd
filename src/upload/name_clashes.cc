#include "upload/name_clashes.h"

#include <algorithm>

namespace dravix {

namespace {

// FNV-1a, then a final mix so that the low bits index the table well.
std::uint64_t hash_of(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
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
