#include "upload/upload_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/message.h"
#include "platform/sjis.h"

namespace dravix {

namespace {

constexpr std::string_view kFormField = "form ";
constexpr std::string_view kStartField = "start ";
constexpr std::string_view kDirectoryField = "directory ";
constexpr std::string_view kEndField = "end ";
constexpr std::string_view kTemporaryExtension = "$$$";
// A longer line is no line of a record: even a deep path stays far below it.
constexpr std::size_t kLongestLine = std::size_t{1} << 16;

unsigned order_of(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view without_trailing_slash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::size_t depth_of(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

// Decimal digits alone, without a leading zero unless the number is 0.
template <typename Number>
std::optional<Number> read_number(std::string_view text, bool may_be_negative) {
  std::string_view digits = text;
  if (may_be_negative && digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || (digits != text && digits == "0")) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Takes the next blank-ended field off the front of `rest`.
std::string_view take_field(std::string_view& rest) {
  const std::size_t blank = rest.find(' ');
  const std::string_view field = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  return field;
}

// One line without its line end; false at the end. `too_long` when a line
// did not end within the limit.
bool next_line(TextStream& stream, std::string& line, bool& too_long) {
  too_long = false;
  if (!stream.read_line(line, kLongestLine + 1)) return false;
  if (line.ends_with('\n')) {
    line.pop_back();
  } else {
    too_long = line.size() > kLongestLine;
  }
  return true;
}

std::uint64_t folded_hash(std::string_view path) {
  // FNV-1a over the ASCII-folded bytes: a match that is not one only keeps
  // an entry on the server.
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(fold_ascii(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

bool record_path_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Paths of one record share long beginnings: those go eight bytes at a time.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return order_of(a[i]) < order_of(b[i]);
  }
  return a.size() < b.size();
}

// --- The table ----------------------------------------------------------------

void RecordTable::reserve(std::size_t entries, std::size_t text_bytes) {
  slots_.reserve(entries);
  text_.reserve(text_bytes);
}

void RecordTable::add(RecordKind kind, std::string_view path, FileStamp stamp, std::uint32_t line) {
  slots_.push_back({stamp.size, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(path.size()),
                    stamp.mtime, line, kind});
  text_ += path;
  if (kind == RecordKind::file) ++files_;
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
    if (i + 1 < slots_.size() && same(slots_[i], slots_[i + 1])) continue;
    kept.push_back(slots_[i]);
    if (slots_[i].kind == RecordKind::file) ++files_;
  }
  slots_ = std::move(kept);
  return std::nullopt;
}

RecordEntry RecordTable::entry(std::size_t i) const {
  const Slot& s = slots_[i];
  return {s.kind, path(i), {s.size, s.mtime}};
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

std::string record_directory_argument(std::string_view argument, HostSpelling* host) {
  std::string text;
  std::size_t kept = 0;  // the text up to the last byte that is no trailing separator
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const bool lead = is_sjis_lead(static_cast<unsigned char>(argument[i])) && i + 1 < argument.size();
    if (lead) {
      text += argument.substr(i, 2);
      ++i;
      kept = text.size();
      continue;
    }
    const bool separator = argument[i] == '\\' || argument[i] == '/';
    text += separator ? '/' : argument[i];
    // A root ("/", "C:/") keeps its separator: it names another directory
    // than the one without it.
    if (!separator || kept == 0 || text[kept - 1] == ':') kept = text.size();
  }
  text.resize(kept);
  if (host != nullptr && !text.empty()) return host->host_text(text);
  return text;
}

// --- Reading ------------------------------------------------------------------

RecordRead read_upload_record(Platform& platform, std::string_view path, std::string_view shown,
                              const RecordTarget& target) {
  RecordRead read;
  if (!platform.get_attributes(path) && !platform.file_mtime(path)) return read;
  read.outcome = RecordRead::Outcome::refused;
  const auto refuse = [&](std::uint32_t line, std::string_view why) {
    std::string text(shown);
    if (line != 0) text += " (line " + std::to_string(line) + ")";
    text += ": ";
    text += why;
    text += "; the upload record is not used.";
    read.warning = warning_line(text);
    read.table = RecordTable();
    return std::move(read);
  };
  std::unique_ptr<TextStream> stream;
  if (platform.is_regular_file(path)) stream = platform.open_text(path, OpenMode::read);
  if (!stream) return refuse(0, "cannot be read");
  // Room for the entries at once: a line is its path and some 20 bytes more.
  if (const auto status = platform.file_status(path); status && status->size < (std::uint64_t{1} << 31))
    read.table.reserve(static_cast<std::size_t>(status->size / 40), static_cast<std::size_t>(status->size));

  const std::pair<std::string_view, std::string_view> header[] = {
      {kFormField, target.form}, {kStartField, target.start_dir}, {kDirectoryField, target.directory}};
  std::string line;
  bool too_long = false;
  std::uint32_t number = 0;
  std::optional<std::size_t> closing_count;
  while (next_line(*stream, line, too_long)) {
    ++number;
    if (too_long) return refuse(number, "a line too long for an upload record");
    if (closing_count) return refuse(number, "text after the closing line");
    if (number == 1) {
      if (line != kRecordFirstLine) {
        return refuse(number, line.starts_with("dravix upload record ") ? "an upload record of another format"
                                                                        : "not an upload record");
      }
      continue;
    }
    if (number <= 4) {
      const auto& [field, wanted] = header[number - 2];
      // An editor that drops trailing blanks leaves an empty field's name alone.
      if (line == field.substr(0, field.size() - 1)) line += ' ';
      if (!line.starts_with(field)) return refuse(number, "a line that an upload record does not hold");
      const std::string_view recorded = std::string_view(line).substr(field.size());
      if (recorded != wanted) {
        std::string why = "the record of another ";
        why += field == kFormField ? "script form" : field == kStartField ? "start directory" : "directory argument";
        why += " (";
        why += recorded;
        why += ")";
        return refuse(number, why);
      }
      continue;
    }
    std::string_view rest = line;
    const std::string_view kind = take_field(rest);
    bool parsed = false;
    if (kind == "F") {
      const auto size = read_number<std::uint64_t>(take_field(rest), false);
      const auto mtime = read_number<std::int32_t>(take_field(rest), true);
      if (size && mtime && !rest.empty() && !has_control_byte(rest)) {
        read.table.add(RecordKind::file, rest, {*size, *mtime}, number);
        parsed = true;
      }
    } else if (kind == "D") {
      if (!rest.empty() && !has_control_byte(rest)) {
        read.table.add(RecordKind::directory, rest, {}, number);
        parsed = true;
      }
    } else if (kind == "end") {
      if (const auto count = read_number<std::size_t>(rest, false)) {
        if (*count != read.table.size()) return refuse(number, "the closing line counts another number of entries");
        closing_count = count;
        parsed = true;
      }
    }
    if (!parsed) return refuse(number, "a line that an upload record does not hold");
  }
  if (!closing_count) return refuse(number + 1, "cut short: the closing line is missing");
  if (const auto repeated = read.table.finish(true)) return refuse(*repeated, "a path the record holds already");
  read.outcome = RecordRead::Outcome::usable;
  return read;
}

// --- Writing ------------------------------------------------------------------

std::string record_temporary_path(std::string_view path) {
  const std::size_t last_separator = sjis_find_last_of(path, "\\/:");
  const std::size_t name_start = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  // A leading dot begins a name, not an extension.
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) dot = path.size();
  std::string out(path.substr(0, dot));
  const std::string_view extension = dot < path.size() ? path.substr(dot + 1) : std::string_view();
  const bool already = extension.size() == kTemporaryExtension.size() && extension == kTemporaryExtension;
  out += '.';
  out += already ? "$$_" : kTemporaryExtension;
  return out;
}

RecordEntries entries_of(const RecordTable& table) {
  return [&table](const std::function<void(const RecordEntry&)>& each) {
    for (std::size_t i = 0; i < table.size(); ++i) each(table.entry(i));
  };
}

bool write_upload_record(Platform& platform, std::string_view path, const RecordTarget& target,
                         const RecordEntries& entries, std::string& problem) {
  const std::string temporary = record_temporary_path(path);
  if (has_control_byte(target.form) || has_control_byte(target.start_dir) || has_control_byte(target.directory)) {
    problem = "a control character in the header";
    return false;
  }
  // What is there under the temporary name is overwritten only when it is a
  // record left by a run that stopped.
  if (platform.get_attributes(temporary) || platform.file_mtime(temporary)) {
    std::unique_ptr<TextStream> old;
    if (platform.is_regular_file(temporary)) old = platform.open_text(temporary, OpenMode::read);
    std::string first;
    bool too_long = false;
    const bool is_record = old && next_line(*old, first, too_long) && !too_long && first == kRecordFirstLine;
    if (old) old->close();
    if (!is_record) {
      problem = temporary + " is there and is no upload record";
      return false;
    }
  }
  std::unique_ptr<TextStream> out = platform.open_text(temporary, OpenMode::write);
  if (!out) {
    problem = "cannot create " + temporary;
    return false;
  }
  std::string line;
  const auto put = [&](std::string_view a, std::string_view b) {
    line.assign(a);
    line += b;
    line += '\n';
    out->write(line);
  };
  put(kRecordFirstLine, "");
  put(kFormField, target.form);
  put(kStartField, target.start_dir);
  put(kDirectoryField, target.directory);
  std::size_t count = 0;
  bool unwritable = false;
  std::string numbers;
  entries([&](const RecordEntry& e) {
    if (e.path.empty() || has_control_byte(e.path)) {
      unwritable = true;
      return;
    }
    ++count;
    if (e.kind == RecordKind::directory) {
      put("D ", e.path);
      return;
    }
    char digits[24];
    numbers.assign("F ");
    numbers.append(digits, std::to_chars(digits, digits + sizeof digits, e.stamp.size).ptr);
    numbers += ' ';
    numbers.append(digits, std::to_chars(digits, digits + sizeof digits, e.stamp.mtime).ptr);
    numbers += ' ';
    put(numbers, e.path);
  });
  put(kEndField, std::to_string(count));
  const bool written = out->close() && !unwritable;
  if (!written || !platform.rename_file(temporary, path)) {
    problem = unwritable ? "a path the record cannot hold"
              : written  ? "cannot rename " + temporary + " to the record"
                         : "cannot write " + temporary;
    static_cast<void>(platform.remove_file(temporary));
    return false;
  }
  return true;
}

// --- Planning -----------------------------------------------------------------

std::string_view path_below(std::string_view path, std::string_view directory) {
  directory = without_trailing_slash(directory);
  if (directory.empty()) return path;
  if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/')
    return path.substr(directory.size() + 1);
  return path;
}

RecordPlan::RecordPlan(const RecordTable* old, bool time_filter, std::int16_t delete_removed)
    : old_(old), time_filter_(time_filter), delete_removed_(delete_removed) {
  if (old_) {
    flags_.assign(old_->size(), 0);
    // A walk sees about what the record holds.
    seen_.reserve(old_->size() + old_->size() / 8, old_->text_size() + old_->text_size() / 8);
  }
}

void RecordPlan::listed(std::string_view directory, bool whole) {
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
  if (!at || old_->entry(*at).kind == RecordKind::directory) {
    if (at) flags_[*at] |= kSeen;
    seen_.add(RecordKind::directory, directory);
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
  seen_.add(RecordKind::directory, directory);
  return {{RecordKind::file, old_->path(*at)}};
}

RecordPlan::FileVerdict RecordPlan::file(std::string_view path, std::optional<FileStamp> stamp) {
  FileVerdict verdict;
  if (blocked_above(path)) return verdict;
  const auto at = find_old(path);
  if (!at || old_->entry(*at).kind == RecordKind::file) {
    if (at) {
      if (decides_listing() && stamp && old_->entry(*at).stamp == *stamp) verdict.listed = false;
      // Without a status the record keeps what it held of the file.
      flags_[*at] |= stamp ? kSeen : kKept;
    }
    if (stamp) seen_.add(RecordKind::file, path, *stamp);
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
  if (stamp) seen_.add(RecordKind::file, path, *stamp);
  return verdict;
}

void RecordPlan::keep(std::string_view path) {
  path = without_trailing_slash(path);
  directories_.emplace(std::string(path), kPresent);
  if (!old_) return;
  if (const auto at = old_->find(path)) flags_[*at] |= kKept;
}

std::vector<Removal> RecordPlan::finish() {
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
    for (const auto& [directory, state] : directories_) present.insert(folded_hash(directory));
    for (std::size_t i = 0; i < old_->size(); ++i) {
      if (candidate[i] != 0 && present.count(folded_hash(old_->path(i))) != 0) candidate[i] = 0;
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

RecordEntries RecordPlan::new_record() const {
  return [this](const std::function<void(const RecordEntry&)>& each) {
    std::size_t s = 0;
    std::size_t o = 0;
    const std::size_t old_size = old_ ? old_->size() : 0;
    while (s < seen_.size() || o < old_size) {
      if (o < old_size && (flags_[o] & (kSeen | kRemoved)) != 0) {
        ++o;
        continue;
      }
      if (o < old_size && (s == seen_.size() || record_path_less(old_->path(o), seen_.path(s)))) {
        each(old_->entry(o++));
      } else {
        each(seen_.entry(s++));
      }
    }
  };
}

}  // namespace dravix
