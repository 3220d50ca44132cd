#include "upload/record_plan.h"

#include <algorithm>
#include <unordered_set>

#include "dos/dos_path.h"
#include "text/byte_scan.h"
#include "text/hash_mix.h"
#include "text/message.h"
#include "text/sjis.h"

namespace dravix {

namespace {

using byte_scan::has_control_byte;

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view without_trailing_slash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::size_t depth_of(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

std::uint64_t folded_hash(std::string_view path) {
  // FNV-1a over the ASCII-folded bytes: a match that is not one only keeps
  // an entry on the server.
  std::uint64_t hash = hash_mix::kFnvOffset;
  for (const char c : path) hash = hash_mix::add_byte(hash, static_cast<unsigned char>(fold_ascii(c)));
  return hash;
}

}  // namespace

std::optional<std::string_view> record_path_fault(std::string_view path, std::string_view top, bool after_separator,
                                                 bool tilde_home) {
  constexpr std::string_view kOutside = "a path outside the directory walked";
  // Every path of the walk begins with the top's and a '/' after it (a top
  // that ends in one names the same directory without it).
  std::string_view rest = path;
  if (!top.empty() || after_separator) {
    if (!rest.starts_with(top)) return kOutside;
    rest.remove_prefix(top.size());
    if (rest.starts_with('/')) {
      rest.remove_prefix(1);
    } else if (!top.ends_with('/')) {
      return kOutside;
    }
  }
  if (rest.empty()) return kOutside;
  if (has_control_byte(rest)) return "a control character in a path";
  if (rest[0] == '/' || rest[0] == '\\') return "a path from the root";
  if (tilde_home && rest.data() == path.data() && rest[0] == '~') return "a path from a home directory";
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (has_drive_prefix(rest) && letter(rest[0]) && (rest.size() == 2 || rest[2] == '/' || rest[2] == '\\'))
    return "a path on a drive";
  // A server on Windows takes a backslash for a separator too; a name of
  // the walk holds one beside a dot component hardly ever.
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t stop = rest.find('/', start);
    if (stop == std::string_view::npos) stop = rest.size();
    const std::string_view component = rest.substr(start, stop - start);
    if (component.empty()) return "an empty component in a path";
    std::size_t piece = 0;
    while (piece <= component.size()) {
      std::size_t end = component.find('\\', piece);
      if (end == std::string_view::npos) end = component.size();
      const std::string_view text = component.substr(piece, end - piece);
      if (text == "." || text == "..") return "a \".\" or \"..\" component in a path";
      piece = end + 1;
    }
    start = stop + 1;
  }
  return std::nullopt;
}

void RecordPlan::check_top(std::string_view top) {
  top_ = top;
  if (old_ == nullptr) return;
  for (std::size_t i = 0; i < old_->size(); ++i) {
    if (const auto fault = record_path_fault(old_->path(i), top_, after_separator_, tilde_home_)) {
      damaged_line_ = std::max<std::uint32_t>(old_->line(i), 1);
      damage_ = *fault;
      old_ = nullptr;
      flags_.clear();
      return;
    }
  }
}

std::string RecordPlan::damage_warning(std::string_view shown) const {
  std::string text(shown);
  text += " (line " + std::to_string(damaged_line_) + "): ";
  text += damage_;
  text += "; the upload record is not used.";
  return warning_line(text);
}

RecordPlan::RecordPlan(const RecordTable* old, bool time_filter, std::int16_t delete_removed)
    : old_(old), time_filter_(time_filter), delete_removed_(delete_removed) {
  if (old_) flags_.assign(old_->size(), 0);
}

void RecordPlan::take(std::size_t at, std::string_view path, FileStamp stamp, std::optional<ContentDigest> digest) {
  flags_[at] |= kSeen;
  if ((flags_[at] & kRemoved) != 0) {
    add_anew(at, old_->entry(at).kind, path, stamp, digest);
    return;
  }
  flags_[at] |= kTaken;
  // The stamp seen last counts.
  const RecordEntry was = old_->entry(at);
  if ((flags_[at] & kRestamped) != 0 || was.stamp != stamp || was.digest != digest) {
    flags_[at] |= kRestamped;
    restamped_.push_back({static_cast<std::uint32_t>(at), stamp, digest});
  }
}

void RecordPlan::add_anew(std::optional<std::size_t> at, RecordKind kind, std::string_view path, FileStamp stamp,
                          std::optional<ContentDigest> digest) {
  // What is seen of a path later takes the place of what was seen before.
  if (at) flags_[*at] &= static_cast<std::uint8_t>(~kTaken);
  seen_.add(kind, path, stamp, 0, digest);
}

std::optional<ContentDigest> RecordPlan::digest_of_file(std::string_view local) {
  if (!read_digest_) return std::nullopt;
  ++digests_read_;
  return read_digest_(local);
}

void RecordPlan::listed(std::string_view directory, bool whole) {
  if (!top_listed_) {
    top_listed_ = true;
    check_top(directory);
  }
  // Once not whole, never whole again.
  auto& state = directories_.emplace(std::string(without_trailing_slash(directory)), kPresent).first->second;
  if (state == kPresent || !whole) state = whole && state != kBroken ? kWhole : kBroken;
}

bool RecordPlan::may_remove(std::size_t files) const {
  if (delete_removed_ == 0) return false;
  return delete_removed_ == 2 || (removed_files_ + files) * 2 <= old_->files();
}

bool RecordPlan::whole_above(std::string_view path) const {
  // The nearest directory above that the walk met says it; those between
  // are gone from the site.
  std::string_view directory = path;
  do {
    directory = parent_of(directory);
    if (const auto at = directories_.find(directory); at != directories_.end()) return at->second == kWhole;
  } while (!directory.empty());
  return false;
}

std::vector<Removal> RecordPlan::subtree_removals(std::size_t at) {
  const auto [first, last] = old_->below(old_->path(at));
  std::vector<Removal> files;
  std::vector<std::size_t> directories;
  for (std::size_t i = first; i < last; ++i) {
    if ((flags_[i] & kRemoved) != 0) continue;
    flags_[i] |= kRemoved;
    if (old_->entry(i).kind == RecordKind::file) {
      files.push_back({RecordKind::file, old_->path(i)});
    } else {
      directories.push_back(i);
    }
  }
  directories.push_back(at);
  flags_[at] |= kRemoved;
  std::stable_sort(directories.begin(), directories.end(),
                   [&](std::size_t a, std::size_t b) { return depth_of(old_->path(a)) > depth_of(old_->path(b)); });
  for (std::size_t d : directories) files.push_back({RecordKind::directory, old_->path(d)});
  return files;
}

bool RecordPlan::blocked_above(std::string_view path) const {
  if (blocked_.empty()) return false;
  for (std::string_view directory = parent_of(path);; directory = parent_of(directory)) {
    if (blocked_.find(directory) != blocked_.end()) return true;
    if (directory.empty()) return false;
  }
}

bool RecordPlan::holds_directory(std::string_view directory) const {
  if (old_ == nullptr) return false;
  directory = without_trailing_slash(directory);
  if (directory.empty()) return old_->size() != 0;
  const auto at = old_->find(directory);
  if (at) return old_->entry(*at).kind == RecordKind::directory;
  // The top directory of a walk with full paths is no entry of its own.
  const auto [first, last] = old_->below(directory);
  return first != last;
}

std::optional<std::size_t> RecordPlan::find_old(std::string_view path) {
  if (old_ == nullptr) return std::nullopt;
  const auto at = old_->find(path, next_hint_);
  if (at) next_hint_ = *at + 1;
  return at;
}

std::vector<Removal> RecordPlan::enter_directory(std::string_view directory) {
  directory = without_trailing_slash(directory);
  directories_.emplace(std::string(directory), kPresent);
  // Where the server could not make a directory, nothing below it arrives:
  // the record does not take it as sent.
  if (blocked_above(directory)) {
    blocked_.emplace(directory);
    return {};
  }
  const auto at = find_old(directory);
  if (!at) {
    add_anew(at, RecordKind::directory, directory);
    return {};
  }
  if (old_->entry(*at).kind == RecordKind::directory) {
    take(*at, directory);
    return {};
  }
  // The server holds a file of that name: it goes first, or the directory
  // cannot be made.
  const bool allowed = delete_removed_ != 0 && whole_above(directory);
  if (!allowed || !may_remove(1)) {
    if (allowed) guard_held_ = true;
    flags_[*at] |= kKept;
    blocked_.emplace(directory);
    return {};
  }
  flags_[*at] |= kRemoved;
  ++removed_files_;
  add_anew(at, RecordKind::directory, directory);
  return {{RecordKind::file, old_->path(*at)}};
}

RecordPlan::FileVerdict RecordPlan::file(std::string_view path, std::optional<FileStamp> stamp,
                                         std::string_view local) {
  FileVerdict verdict;
  if (blocked_above(path)) return verdict;
  const auto at = find_old(path);
  if (!at) {
    if (stamp) add_anew(at, RecordKind::file, path, *stamp, digest_of_file(local));
    return verdict;
  }
  const RecordEntry was = old_->entry(*at);
  if (was.kind == RecordKind::file) {
    // Without a status the record keeps what it held of the file.
    if (!stamp) {
      flags_[*at] |= kKept;
      return verdict;
    }
    // The same size and time: the same file, unread, unless the run that
    // recorded it began no earlier than that time: the file may have been
    // written again within the same second. Else its bytes say.
    const auto made = old_->made();
    if (was.stamp == *stamp && (!made || stamp->mtime < *made)) {
      if (decides_listing()) verdict.listed = false;
      take(*at, path, *stamp, was.digest);
      return verdict;
    }
    const auto digest = digest_of_file(local);
    if (decides_listing() && digest && was.digest == digest && was.stamp.size == stamp->size) verdict.listed = false;
    take(*at, path, *stamp, digest);
    return verdict;
  }
  // The server holds a directory of that name: it and what the record holds
  // in it go first, or the upload cannot take its place.
  const auto [first, last] = old_->below(path);
  std::size_t files = 0;
  for (std::size_t i = first; i < last; ++i)
    files += old_->entry(i).kind == RecordKind::file && (flags_[i] & kRemoved) == 0 ? 1 : 0;
  const bool allowed = delete_removed_ != 0 && whole_above(path);
  if (!allowed || !may_remove(files)) {
    if (allowed) guard_held_ = true;
    flags_[*at] |= kKept;
    return verdict;
  }
  removed_files_ += files;
  verdict.make_room = subtree_removals(*at);
  if (stamp) add_anew(at, RecordKind::file, path, *stamp, digest_of_file(local));
  return verdict;
}

void RecordPlan::keep(std::string_view path) {
  path = without_trailing_slash(path);
  directories_.emplace(std::string(path), kPresent);
  if (!old_) return;
  if (const auto at = old_->find(path)) flags_[*at] |= kKept;
}

std::vector<Removal> RecordPlan::finish(const RemovalCheck& writable) {
  static_cast<void>(seen_.finish());
  if (!old_ || delete_removed_ == 0) return {};
  // A case-blind server holds one file for names that differ in case alone:
  // removing the old spelling would take the new upload away.
  std::vector<std::uint8_t> candidate(old_->size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < old_->size(); ++i) {
    candidate[i] = flags_[i] == 0 && whole_above(old_->path(i)) ? 1 : 0;
    any = any || candidate[i] != 0;
  }
  // Most runs remove nothing: the names of the walk are hashed only when
  // something may go.
  if (any) {
    std::unordered_set<std::uint64_t> present;
    present.reserve(seen_.size() + directories_.size());
    for (std::size_t i = 0; i < seen_.size(); ++i) present.insert(folded_hash(seen_.path(i)));
    for (std::size_t i = 0; i < old_->size(); ++i) {
      if ((flags_[i] & kTaken) != 0) present.insert(folded_hash(old_->path(i)));
    }
    for (const auto& [directory, state] : directories_) present.insert(folded_hash(directory));
    for (std::size_t i = 0; i < old_->size(); ++i) {
      if (candidate[i] != 0 && present.count(folded_hash(old_->path(i))) != 0) candidate[i] = 0;
    }
  }
  if (writable) {
    for (std::size_t i = 0; i < old_->size(); ++i) {
      if (candidate[i] == 0) continue;
      Removal removal{old_->entry(i).kind, old_->path(i)};
      if (writable(removal)) continue;
      candidate[i] = 0;
      unwritable_.push_back(std::move(removal));
    }
  }
  // A directory goes only with everything the record holds below it.
  for (std::size_t i = old_->size(); i-- > 0;) {
    if (candidate[i] == 0 || old_->entry(i).kind != RecordKind::directory) continue;
    const auto [first, last] = old_->below(old_->path(i));
    for (std::size_t k = first; k < last; ++k) {
      if (candidate[k] == 0 && (flags_[k] & kRemoved) == 0) {
        candidate[i] = 0;
        break;
      }
    }
  }
  std::vector<Removal> removals;
  std::vector<std::size_t> directories;
  std::size_t files = 0;
  for (std::size_t i = 0; i < old_->size(); ++i) {
    if (candidate[i] == 0) continue;
    if (old_->entry(i).kind == RecordKind::file) {
      removals.push_back({RecordKind::file, old_->path(i)});
      ++files;
    } else {
      directories.push_back(i);
    }
  }
  if (guard_held_ || !may_remove(files)) {
    guard_held_ = true;
    withheld_ = removed_files_ + files;
    return {};
  }
  removed_files_ += files;
  for (std::size_t i = 0; i < old_->size(); ++i) {
    if (candidate[i] != 0) flags_[i] |= kRemoved;
  }
  std::stable_sort(directories.begin(), directories.end(),
                   [&](std::size_t a, std::size_t b) { return depth_of(old_->path(a)) > depth_of(old_->path(b)); });
  for (std::size_t d : directories) removals.push_back({RecordKind::directory, old_->path(d)});
  return removals;
}

std::string RecordPlan::guard_warning(std::string_view shown) const {
  std::string text(shown);
  text += ": ";
  text += std::to_string(withheld_);
  text += " of the ";
  text += std::to_string(old_ ? old_->files() : 0);
  text += " files it holds are gone from the site, more than half: none is removed from the server "
          "(delete_removed 2 removes them).";
  return warning_line(text);
}

bool RecordPlan::unchanged() const {
  if (old_ == nullptr || !old_->made() || seen_.size() != 0 || !restamped_.empty() || digests_read_ != 0)
    return false;
  // An old entry seen and not taken is removed, or another kind of entry now.
  return std::none_of(flags_.begin(), flags_.end(),
                      [](std::uint8_t f) { return (f & kTaken) == 0 && (f & (kSeen | kRemoved)) != 0; });
}

RecordEntries RecordPlan::new_record() const {
  return [this](const std::function<void(const RecordEntry&)>& each) {
    // The stamp seen last of each old entry seen with another one.
    std::vector<Restamp> stamps = restamped_;
    std::stable_sort(stamps.begin(), stamps.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::size_t r = 0;
    std::size_t s = 0;
    std::size_t o = 0;
    const std::size_t old_size = old_ ? old_->size() : 0;
    while (s < seen_.size() || o < old_size) {
      // An old entry the walk saw is in the new record as the walk saw it:
      // taken, or one of the walk's own; one removed is not.
      const std::uint8_t flags = o < old_size ? flags_[o] : 0;
      if (o < old_size && (flags & kTaken) == 0 && (flags & (kSeen | kRemoved)) != 0) {
        ++o;
        continue;
      }
      if (o < old_size && (s == seen_.size() || record_path_less(old_->path(o), seen_.path(s)))) {
        RecordEntry entry = old_->entry(o);
        if ((flags & kRestamped) != 0) {
          while (r < stamps.size() && (stamps[r].at < o || (r + 1 < stamps.size() && stamps[r + 1].at == o))) ++r;
          if (r < stamps.size() && stamps[r].at == o) {
            entry.stamp = stamps[r].stamp;
            entry.digest = stamps[r].digest;
          }
        }
        each(entry);
        ++o;
      } else {
        // What a later run would refuse the record for is left out of it:
        // unrecorded, it is listed again and never removed.
        const RecordEntry entry = seen_.entry(s++);
        if (!record_path_fault(entry.path, top_, after_separator_, tilde_home_)) each(entry);
      }
    }
  };
}

}  // namespace dravix

