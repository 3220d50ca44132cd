#include "platform/host/host_snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "text/byte_scan.h"
#include "dos/host_names.h"
#include "text/sjis.h"

namespace dravix {

namespace {

bool is_dot(std::string_view name) { return name == "." || name == ".."; }

static_assert(sizeof(Snapshot::Entry) <= 24);

// Bytes `at` to `at + 8` of a name as a number that orders as the bytes do,
// zeros past its end.
std::uint64_t order_word(std::string_view name, std::size_t at) {
  unsigned char bytes[8] = {};
  if (at < name.size()) {
    const std::size_t n = std::min<std::size_t>(name.size() - at, 8);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(name[at + i]);
  }
  std::uint64_t word = 0;
  for (const unsigned char b : bytes) word = (word << 8) | b;
  return word;
}

// What one pass over a host name tells: whether it is ASCII throughout, and
// if so whether DOS could hold it (no control byte, 0x7F or backslash).
struct AsciiCheck {
  bool ascii = true;
  bool holdable = true;
};

// Eight bytes at a time: a byte with its top bit set, a byte below 0x20, or
// a byte equal to 0x7F or '\\' anywhere in the word.
AsciiCheck check_ascii(std::string_view name) {
  using namespace byte_scan;
  AsciiCheck check;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    const std::uint64_t w = word_at(name.data() + i);
    if (has_top_bit(w)) return {false, false};
    if (has_below(w, 0x20) || has_byte(w, 0x7F) || has_byte(w, '\\')) check.holdable = false;
  }
  for (; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80) return {false, false};
    if (b < 0x20 || b == 0x7F || b == '\\') check.holdable = false;
  }
  return check;
}

// Directories this small, and the first look-ups of any, are searched entry
// by entry.
constexpr std::size_t kLinearEntries = 32;
constexpr std::uint32_t kLinearLookups = 16;

}  // namespace

void ListingBuffer::add(std::string_view host_name, std::string_view short_name, const HostStatus* status) {
  Record& r = records_.emplace_back();
  r.offset = static_cast<std::uint32_t>(bytes_.size());
  r.host_size = static_cast<std::uint16_t>(host_name.size());
  r.short_size = static_cast<std::uint8_t>(std::min<std::size_t>(short_name.size(), 255));
  r.has_status = status != nullptr;
  if (status) r.status = *status;
  bytes_.append(host_name);
  bytes_.append(short_name.substr(0, r.short_size));
}

void ListingBuffer::clear() {
  records_.clear();
  bytes_.clear();
  in_name_order = false;
  names_only = false;
}

Snapshot::Snapshot(std::string path, ListingBuffer&& listing, HostSystem& system, const PassOver& pass_over)
    : Snapshot(std::move(path), std::move(listing), system, pass_over, *std::make_unique<Scratch>()) {}

void Snapshot::Scratch::release_large() {
  constexpr std::size_t kLargest = 16 * 1024;  // entries
  if (kept.capacity() > kLargest) kept = std::vector<Kept>();
  if (converted.capacity() > kLargest * 16) converted = std::string();
  if (converted_names.capacity() > kLargest) converted_names = std::vector<Converted>();
  if (given.capacity() > kLargest) given = std::vector<std::string_view>();
  if (short_names.capacity() > kLargest) short_names = std::vector<FixedText<12>>();
}

Snapshot::Snapshot(std::string path, ListingBuffer&& listing, HostSystem& system, const PassOver& pass_over,
                   Scratch& scratch)
    : path_(std::move(path)) {
  // What the listing gives, less the names DOS could not hold. A Shift_JIS
  // name that differs from its host name is kept in `converted`; small
  // records sort faster and a directory of 100,000 names holds less.
  using Kept = Scratch::Kept;
  std::vector<Kept>& kept = scratch.kept;
  std::string& converted = scratch.converted;
  kept.clear();
  converted.clear();
  scratch.converted_names.clear();
  listing.fit();
  const auto& records = listing.records();
  kept.reserve(records.size());
  // An ASCII name is its own Shift_JIS name where the system says so: most
  // names of most sites, which then need no conversion.
  const bool ascii_as_is = system.ascii_names_unchanged();
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const auto& listed = records[i];
    const std::string_view host_name = listing.host_name(listed);
    if (is_dot(host_name)) {
      kept.push_back({0, host_name.size(), i, Scratch::kSame});
      continue;
    }
    const AsciiCheck ascii = ascii_as_is ? check_ascii(host_name) : AsciiCheck{false, false};
    std::optional<std::string> name;
    if (!ascii.ascii) {
      name = system.to_program(host_name);
      if (!name) {
        if (pass_over) pass_over(std::string(host_name), "is a name code page 932 cannot hold");
        continue;
      }
    }
    if ((ascii.ascii ? !ascii.holdable : !host_names::dos_can_hold(*name)) || host_name.size() > kLongestName ||
        (name && name->size() > kLongestName)) {
      if (pass_over) pass_over(std::string(host_name), "is a name DOS cannot hold");
      continue;
    }
    if (!listed.has_status) {
      vanished_.push_back(name ? std::move(*name) : std::string(host_name));
      continue;
    }
    const std::uint64_t high = order_word(host_name, 0);
    const std::uint64_t low = order_word(host_name, 8);
    if (!name || *name == host_name) {
      kept.push_back({high, low, i, Scratch::kSame});
    } else {
      kept.push_back({high, low, i, static_cast<std::uint32_t>(scratch.converted_names.size())});
      scratch.converted_names.push_back(
          {static_cast<std::uint32_t>(converted.size()), static_cast<std::uint32_t>(name->size())});
      converted += *name;
    }
  }
  const auto host_of = [&](const Kept& k) { return listing.host_name(records[k.record]); };
  if (listing.in_name_order) {
    // "." and ".." before every name, whatever its bytes, "." first.
    const auto before = [&](const Kept& a, const Kept& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return a.high != 0 && host_of(a) < host_of(b);
    };
    // Some file systems list in name order already.
    if (!std::is_sorted(kept.begin(), kept.end(), before)) std::sort(kept.begin(), kept.end(), before);
  }

  // The entries in listing order, their 8.3 names still to come: the
  // listing's records and the sort keys are let go before the names are
  // made, so that a large directory is never held three ways at once.
  room_ = scratch.room;
  if (!room_->entries.empty()) {
    entries_ = std::move(room_->entries.back());
    room_->entries.pop_back();
    entries_.clear();
  }
  entries_.reserve(kept.size());
  // The converted names go after the listing's bytes.
  const auto converted_at = static_cast<std::uint32_t>(listing.bytes().size());
  bool own_short_names = false;
  std::size_t dots = 0;
  bool dots_first = true;
  for (const auto& k : kept) {
    Entry& entry = entries_.emplace_back();
    const auto& listed = records[k.record];
    if (k.high == 0) {
      dots_first = dots_first && dots + 1 == entries_.size();
      ++dots;
    }
    own_short_names = own_short_names || listed.short_size != 0;
    entry.attribute = listed.status.attribute;
    entry.mtime = listed.status.mtime;
    entry.size = listed.status.size;
    entry.host_offset = listed.offset;
    entry.host_size = listed.host_size;
    if (k.converted == Scratch::kSame) {
      entry.name_offset = entry.host_offset;
      entry.name_size = entry.host_size;
    } else {
      const Scratch::Converted& c = scratch.converted_names[k.converted];
      entry.name_offset = converted_at + c.offset;
      entry.name_size = c.size;
    }
  }
  constexpr std::size_t kLarge = 16 * 1024;
  if (!own_short_names && kept.size() > kLarge) {
    kept = std::vector<Kept>();
    std::vector<ListingBuffer::Record>().swap(listing.records());
  }
  const std::string_view bytes = listing.bytes();
  const auto name_at = [&](const Entry& e) {
    return e.name_offset < converted_at ? bytes.substr(e.name_offset, e.name_size)
                                        : std::string_view(converted).substr(e.name_offset - converted_at, e.name_size);
  };
  const auto host_at = [&](const Entry& e) { return bytes.substr(e.host_offset, e.host_size); };

  // The 8.3 names: the file system's own where it keeps one, else made from
  // the Shift_JIS name; made straight into the snapshot's own array where
  // "." and ".." come first.
  if (!room_->short_names.empty()) {
    short_names_ = std::move(room_->short_names.back());
    room_->short_names.pop_back();
  }
  short_names_.clear();
  short_names_.resize(entries_.size());
  std::vector<std::string_view>& given = scratch.given;
  given.clear();
  given.reserve(entries_.size() - dots);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (is_dot(host_at(entries_[i]))) {
      static_cast<void>(short_names_[i].assign(host_at(entries_[i])));
      continue;
    }
    const std::string_view own = own_short_names ? listing.short_name(records[kept[i].record]) : std::string_view();
    given.push_back(own.empty() ? name_at(entries_[i]) : own);
  }
  std::span<FixedText<12>> made = std::span(short_names_).subspan(dots);
  if (!dots_first) {
    std::vector<FixedText<12>>& short_names = scratch.short_names;
    if (short_names.size() < given.size()) short_names.resize(given.size());
    made = std::span(short_names).first(given.size());
  }
  host_names::assign_short_names(given, made, *scratch.names);
  // What making the 8.3 names of a large directory took is let go at once.
  if (given.size() > kLarge) {
    scratch.names = std::make_unique<host_names::ShortNameScratch>();
    given = std::vector<std::string_view>();
  }
  std::size_t named = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (!is_dot(host_at(entry))) {
      const FixedText<12>& short_name = made[named++];
      if (short_name.empty()) {
        if (pass_over) pass_over(std::string(host_at(entry)), "has no free 8.3 name");
        continue;
      }
      if (!dots_first) short_names_[i] = short_name;
    }
    if (at != i) {
      entries_[at] = entry;
      short_names_[at] = short_names_[i];
    }
    ++at;
  }
  entries_.resize(at);
  short_names_.resize(at);

  // The listing's bytes become the snapshot's own, the converted names
  // after them; the listing gets a buffer a snapshot gone left.
  std::string room;
  if (!room_->names.empty()) {
    room = std::move(room_->names.back());
    room_->names.pop_back();
  }
  names_ = listing.take_bytes(std::move(room));
  names_ += converted;
  scratch.release_large();
}

Snapshot::~Snapshot() {
  // Small buffers only: a large directory's are not kept for the rest of
  // the run.
  constexpr std::size_t kKept = 8;
  constexpr std::size_t kLargest = 64 * 1024;
  if (!room_) return;
  if (room_->names.size() < kKept && names_.capacity() <= kLargest) room_->names.push_back(std::move(names_));
  if (room_->entries.size() < kKept && entries_.capacity() * sizeof(Entry) <= kLargest)
    room_->entries.push_back(std::move(entries_));
  if (room_->short_names.size() < kKept && short_names_.capacity() * sizeof(FixedText<12>) <= kLargest)
    room_->short_names.push_back(std::move(short_names_));
}

bool Snapshot::indexed() const {
  if (indexed_) return true;
  if (entries_.size() <= kLinearEntries || ++lookups_ <= kLinearLookups) return false;
  indexed_ = true;
  by_short_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!is_dot(name(entries_[i]))) by_short_.push_back(static_cast<std::uint32_t>(i));
  by_name_ = by_short_;
  // Listed in host name order, the names and often the 8.3 names are in
  // order already: a pass that finds them so spares the sort.
  const auto short_before = [&](std::uint32_t a, std::uint32_t b) {
    return short_names_[a].view() < short_names_[b].view();
  };
  if (!std::is_sorted(by_short_.begin(), by_short_.end(), short_before))
    std::sort(by_short_.begin(), by_short_.end(), short_before);
  const auto name_before = [&](std::uint32_t a, std::uint32_t b) { return name(entries_[a]) < name(entries_[b]); };
  if (!std::is_sorted(by_name_.begin(), by_name_.end(), name_before))
    std::stable_sort(by_name_.begin(), by_name_.end(), name_before);
  return true;
}

const Snapshot::Entry* Snapshot::find(std::string_view component, NameOrder order) const {
  if (!indexed()) return find_in_one_pass(component, order);
  const Entry* found = nullptr;
  switch (order) {
    case NameOrder::host_first:
      found = find_exact(component);
      if (!found) found = find_short(component);
      break;
    case NameOrder::short_first:
      // A script's local paths are made of listed 8.3 names, which the case
      // rules may have lowered: "readme.txt" lowered from README.TXT must not
      // become a host file of that exact name beside it.
      found = find_short(component);
      if (!found) found = find_exact(component);
      break;
    case NameOrder::short_then_any_case:
      found = find_short(component);
      break;
  }
  return found ? found : find_any_case(component);
}

const Snapshot::Entry* Snapshot::find_in_one_pass(std::string_view component, NameOrder order) const {
  // The three searches find() makes, in one pass over the entries: the
  // first of each kind in listing order, as the searches give them. Most
  // entries differ in length and are passed at once.
  char wanted_bytes[12];
  const bool may_be_short = component.size() <= sizeof wanted_bytes;
  std::string_view wanted;
  if (may_be_short) {
    // host_names::upper, without making a string.
    std::copy(component.begin(), component.end(), wanted_bytes);
    wanted = std::string_view(wanted_bytes, component.size());
    for (std::size_t i = 0; i < wanted.size(); i += sjis_width_lead_takes_next(wanted, i))
      wanted_bytes[i] = fold_ascii(wanted_bytes[i]);
  }
  const Entry* exact = nullptr;
  const Entry* short_named = nullptr;
  const Entry* any_case = nullptr;
  // A first byte that differs ends a comparison before any call: the bytes
  // compared below are never empty, as no name is.
  const char first = component.empty() ? '\0' : component[0];
  const char first_folded = fold_ascii(first);
  for (const auto& e : entries_) {
    const std::string_view n = name(e);
    const bool same_size = n.size() == component.size() && !n.empty() && fold_ascii(n[0]) == first_folded;
    const bool short_match = may_be_short && short_name(e).size() == wanted.size() && !wanted.empty() &&
                             short_name(e)[0] == wanted[0] && short_name(e).view() == wanted;
    if ((!same_size && !short_match) || is_dot(n)) continue;
    if (same_size) {
      if (exact == nullptr && n[0] == first && n == component) {
        if (order == NameOrder::host_first) return &e;
        exact = &e;
      }
      if (any_case == nullptr && equals_ignoring_case(n, component)) any_case = &e;
    }
    if (short_match) {
      if (order != NameOrder::host_first) return &e;
      short_named = &e;
    }
  }
  if (order == NameOrder::short_first && exact != nullptr) return exact;
  if (order == NameOrder::host_first && short_named != nullptr) return short_named;
  return any_case;
}

const Snapshot::Entry* Snapshot::find_short(std::string_view component) const {
  if (component.size() > 12) return nullptr;
  const std::string wanted = host_names::upper(component);
  if (!indexed()) {
    for (const auto& e : entries_)
      if (short_name(e).view() == wanted && !is_dot(name(e))) return &e;
    return nullptr;
  }
  const auto it = std::lower_bound(by_short_.begin(), by_short_.end(), std::string_view(wanted),
                                   [&](std::uint32_t i, std::string_view w) { return short_names_[i].view() < w; });
  if (it != by_short_.end() && short_names_[*it].view() == wanted) return &entries_[*it];
  return nullptr;
}

const Snapshot::Entry* Snapshot::find_exact(std::string_view component) const {
  if (!indexed()) {
    // The first in listing order, as the stable index gives it.
    for (const auto& e : entries_)
      if (name(e) == component && !is_dot(name(e))) return &e;
    return nullptr;
  }
  const auto it = std::lower_bound(by_name_.begin(), by_name_.end(), component,
                                   [&](std::uint32_t i, std::string_view c) { return name(entries_[i]) < c; });
  if (it != by_name_.end() && name(entries_[*it]) == component) return &entries_[*it];
  return nullptr;
}

const Snapshot::Entry* Snapshot::find_any_case(std::string_view component) const {
  // The first in listing order.
  for (const auto& e : entries_)
    if (!is_dot(name(e)) && equals_ignoring_case(name(e), component)) return &e;
  return nullptr;
}

const SnapshotCache::Item* SnapshotCache::item(std::string_view path) const {
  // A directory has one item at most (remember takes over an item of the
  // same directory), so the first found is the one.
  for (const Item& item : items_)
    if (system_.same_path(item.path, path)) return &item;
  return nullptr;
}

std::shared_ptr<const Snapshot> SnapshotCache::find(std::string_view path) const {
  const Item* found = item(path);
  return found != nullptr ? found->weak.lock() : nullptr;
}

const Snapshot* SnapshotCache::peek(std::string_view path) const {
  const Item* found = item(path);
  return found != nullptr && !found->weak.expired() ? found->snapshot : nullptr;
}

void SnapshotCache::remember(const std::shared_ptr<const Snapshot>& snapshot) {
  // An item of a snapshot gone, or of the same directory, is taken over:
  // its path keeps its room. The order of the others stays.
  auto taken = items_.end();
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (!it->weak.expired() && !system_.same_path(it->path, snapshot->path())) continue;
    if (taken == items_.end()) {
      taken = it;
    } else {
      it->weak.reset();  // gone, dropped below
    }
  }
  if (taken == items_.end()) {
    items_.push_back({snapshot->path(), snapshot, snapshot.get()});
    return;
  }
  // The newest last, as before.
  std::rotate(taken, taken + 1, items_.end());
  items_.back().path = snapshot->path();
  items_.back().weak = snapshot;
  items_.back().snapshot = snapshot.get();
  std::erase_if(items_, [&](const Item& item) { return &item != &items_.back() && item.weak.expired(); });
}

void SnapshotCache::forget(std::string_view path) {
  std::erase_if(items_, [&](const Item& item) { return system_.same_path(item.path, path); });
}

}  // namespace dravix
