/*
 * Keeps each entry as a fixed-size slot that points by offset and length into one shared string,
 * so sorting moves slots and leaves the text alone. Entries arrive through add, or through
 * add_placed once their text is there, and finish then orders the slots and settles repeats. The
 * searches, find and below, halve the table by record_path_less, so they need it finished, and
 * entries added later call for another finish.
 */
#include "upload/record_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/byte_scan.h"

namespace dravix {

namespace {

// Even a NUL byte ranks 1 and so sorts after '/': "a/b" comes before "a.txt", though '.' is the
// smaller byte. The cast puts bytes from 0x80 up after ASCII where char is signed.
unsigned order_of(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

}  // namespace

bool record_path_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Paths of one record share long beginnings: those go eight bytes at a time.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = byte_scan::word_at(a.data() + i);
    const std::uint64_t y = byte_scan::word_at(b.data() + i);
    if (x == y) continue;
    // The first byte that differs, straight from the lowest bit that does.
    if constexpr (std::endian::native == std::endian::little) {
      // The lowest bits hold the earliest byte here: when bit 19 is the lowest that differs, 19 /
      // 8 gives byte 2 of the word.
      i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
      return order_of(a[i]) < order_of(b[i]);
    }
    break;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return order_of(a[i]) < order_of(b[i]);
  }
  // One path begins the other, so the shorter goes first: a directory comes before what lies below
  // it.
  return a.size() < b.size();
}

void RecordTable::reserve(std::size_t entries, std::size_t text_bytes) {
  slots_.reserve(entries);
  text_.reserve(text_bytes);
}

void RecordTable::add(RecordKind kind, std::string_view path, FileStamp stamp, std::uint32_t line,
                      std::optional<ContentDigest> digest) {
  const std::size_t offset = text_.size();
  text_ += path;
  add_placed(kind, offset, path.size(), stamp, line, digest);
}

void RecordTable::add_placed(RecordKind kind, std::size_t offset, std::size_t length, FileStamp stamp,
                             std::uint32_t line, std::optional<ContentDigest> digest) {
  // An unknown digest is stored as a default value, and digest_known tells it from a real one.
  slots_.push_back({stamp.size, digest.value_or(ContentDigest{}), static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(length), stamp.mtime, line, kind, digest.has_value()});
  if (kind == RecordKind::file) ++files_;
}

void RecordTable::keep_paths_alone() {
  // Each path moves towards the front, over what lay before it: the slots
  // are still in the text's order.
  std::size_t kept = 0;
  for (Slot& slot : slots_) {
    // In text order `kept` never passes the slot's offset, so no path still to be moved is
    // overwritten; source and target may overlap, hence memmove. Paths at 0 (3 bytes) and 10 (4
    // bytes) end up at 0 and 3, in a text of 7 bytes.
    if (slot.offset != kept) std::memmove(text_.data() + kept, text_.data() + slot.offset, slot.length);
    slot.offset = static_cast<std::uint32_t>(kept);
    kept += slot.length;
  }
  text_.resize(kept);
}

std::optional<std::uint32_t> RecordTable::finish(bool refuse_repeats) {
  const auto less = [&](const Slot& a, const Slot& b) {
    return record_path_less(std::string_view(text_).substr(a.offset, a.length),
                            std::string_view(text_).substr(b.offset, b.length));
  };
  // A record is written in order, and a walk mostly goes in it: entries
  // in order without a repeat are as finish leaves them.
  bool in_order = true;
  for (std::size_t i = 1; i < slots_.size() && in_order; ++i) in_order = less(slots_[i - 1], slots_[i]);
  if (in_order) return std::nullopt;
  // Stable, so equal paths stay in the order they were added, which the last loop relies on.
  std::stable_sort(slots_.begin(), slots_.end(), less);
  const auto same = [&](const Slot& a, const Slot& b) { return !less(a, b) && !less(b, a); };
  if (refuse_repeats) {
    for (std::size_t i = 1; i < slots_.size(); ++i) {
      if (same(slots_[i - 1], slots_[i])) return std::max(slots_[i - 1].line, slots_[i].line);
    }
    return std::nullopt;
  }
  std::vector<Slot> kept;
  kept.reserve(slots_.size());
  files_ = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // A slot gives way to a successor with the same path: of three equal ones the third stays.
    if (i + 1 < slots_.size() && same(slots_[i], slots_[i + 1])) continue;
    kept.push_back(slots_[i]);
    if (slots_[i].kind == RecordKind::file) ++files_;
  }
  slots_ = std::move(kept);
  return std::nullopt;
}

RecordEntry RecordTable::entry(std::size_t i) const {
  const Slot& s = slots_[i];
  return {s.kind, path(i), {s.size, s.mtime}, s.digest_known ? std::optional(s.digest) : std::nullopt};
}

std::optional<std::size_t> RecordTable::find(std::string_view wanted) const {
  std::size_t low = 0;
  std::size_t high = slots_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (record_path_less(path(mid), wanted)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < slots_.size() && path(low) == wanted) return low;
  return std::nullopt;
}

std::optional<std::size_t> RecordTable::find(std::string_view wanted, std::size_t hint) const {
  if (hint < slots_.size() && path(hint) == wanted) return hint;
  return find(wanted);
}

std::pair<std::size_t, std::size_t> RecordTable::below(std::string_view directory) const {
  // An empty directory means the whole table; its prefix would be a lone '/', which paths below
  // the start directory do not begin with.
  if (directory.empty()) return {0, slots_.size()};
  std::string prefix(directory);
  prefix += '/';
  std::size_t low = 0;
  std::size_t high = slots_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (record_path_less(path(mid), prefix)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // Paths with the prefix stand together from `low` on, so a second search finds their end. With
  // "a", "a/b", "a/c/d", "a.txt", directory "a" gives {1, 3}; the directory's own entry is
  // outside.
  std::size_t last = low;
  high = slots_.size();
  while (last < high) {
    const std::size_t mid = last + (high - last) / 2;
    if (path(mid).starts_with(prefix)) {
      last = mid + 1;
    } else {
      high = mid;
    }
  }
  return {low, last};
}

RecordEntries entries_of(const RecordTable& table) {
  // The table is held by reference, so it must outlive the returned function.
  return [&table](const std::function<void(const RecordEntry&)>& each) {
    for (std::size_t i = 0; i < table.size(); ++i) each(table.entry(i));
  };
}

}  // namespace dravix
