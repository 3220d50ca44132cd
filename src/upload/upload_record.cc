#include "upload/upload_record.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_set>

#include "text/message.h"
#include "text/sjis.h"

namespace dravix {

namespace {

constexpr std::string_view kFormField = "form ";
constexpr std::string_view kStartField = "start ";
constexpr std::string_view kDirectoryField = "directory ";
constexpr std::string_view kEndField = "end ";
constexpr std::string_view kScriptField = "script ";
constexpr std::string_view kMadeField = "made ";
// A longer line is no line of a record: even a deep path stays far below it.
constexpr std::size_t kLongestLine = std::size_t{1} << 16;

unsigned order_of(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

bool has_control_byte(std::string_view text) {
  // Eight bytes at a time: a byte below 0x20 keeps its high bit when 0x20
  // is taken from it and it had none before.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    if (((x - kOnes * 0x20) & ~x & (kOnes * 0x80)) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20) return true;
  }
  return false;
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

// Decimal digits alone, without a leading zero unless the number is 0, in
// the range of `Number`; a sign too where it `may_be_negative`, never "-0".
template <typename Number>
std::optional<Number> read_number(std::string_view text, bool may_be_negative) {
  const bool negative = std::is_signed_v<Number> && may_be_negative && text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || negative))) return std::nullopt;
  std::uint64_t most = std::numeric_limits<Number>::max();
  if (negative) ++most;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (negative) return static_cast<Number>(-static_cast<std::int64_t>(value));
  return static_cast<Number>(value);
}

// Takes the next blank-ended field off the front of `rest`. Fields are a
// few bytes long: a plain loop finds their end soonest.
std::string_view take_field(std::string_view& rest) {
  std::size_t blank = 0;
  while (blank < rest.size() && rest[blank] != ' ') ++blank;
  const std::string_view field = rest.substr(0, blank);
  rest = blank == rest.size() ? std::string_view() : rest.substr(blank + 1);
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

// A record is read in few large reads: the first no longer than a line may
// be, so that a file that is no record is seen as one from its first line.
constexpr std::size_t kFirstRead = kLongestLine + 2;
constexpr std::size_t kLaterRead = std::size_t{1} << 20;
// As large as the stream's own buffer, which it then writes at once.
constexpr std::size_t kWriteChunk = std::size_t{1} << 14;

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
    if (x == y) continue;
    // The first byte that differs, straight from the lowest bit that does.
    if constexpr (std::endian::native == std::endian::little) {
      i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
      return order_of(a[i]) < order_of(b[i]);
    }
    break;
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

void RecordTable::add(RecordKind kind, std::string_view path, FileStamp stamp, std::uint32_t line,
                      std::optional<ContentDigest> digest) {
  const std::size_t offset = text_.size();
  text_ += path;
  add_placed(kind, offset, path.size(), stamp, line, digest);
}

void RecordTable::add_placed(RecordKind kind, std::size_t offset, std::size_t length, FileStamp stamp,
                             std::uint32_t line, std::optional<ContentDigest> digest) {
  slots_.push_back({stamp.size, digest.value_or(ContentDigest{}), static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(length), stamp.mtime, line, kind, digest.has_value()});
  if (kind == RecordKind::file) ++files_;
}

void RecordTable::keep_paths_alone() {
  // Each path moves towards the front, over what lay before it: the slots
  // are still in the text's order.
  std::size_t kept = 0;
  for (Slot& slot : slots_) {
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

void ScriptMark::add(std::string_view text) {
  bytes += text.size();
  for (const char c : text) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 1099511628211ull;
  }
}

RecordRead read_upload_record(Platform& platform, std::string_view path, std::string_view shown,
                              const RecordTarget& target, ScriptMark* script, RecordTarget* found) {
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
  // The file is read into the table's text whole, and its entries' paths
  // are taken where they lie in it. A line is its path and some 20 bytes more.
  std::size_t expected = 0;
  if (const auto status = platform.file_status(path); status && status->size < (std::uint64_t{1} << 31)) {
    expected = static_cast<std::size_t>(status->size);
    read.table.reserve(expected / 40, expected + 1);
  }
  std::string& text = read.table.text();

  const std::pair<std::string_view, std::string_view> header[] = {
      {kFormField, target.form}, {kStartField, target.start_dir}, {kDirectoryField, target.directory}};
  std::uint32_t number = 0;
  std::optional<std::size_t> closing_count;
  bool with_digests = true;  // version 2; version 1 has no digest field
  std::string refusal;  // why the line `number` is refused; empty while none is
  const auto no = [&](std::string_view why) {
    refusal = why;
    return false;
  };
  // One line of the text, without its line end.
  const auto take_line = [&](std::size_t offset, std::size_t length) {
    ++number;
    if (length > kLongestLine) return no("a line too long for an upload record");
    if (closing_count) return no("text after the closing line");
    const std::string_view line(text.data() + offset, length);
    if (number == 1) {
      if (line == kRecordFirstLine) return true;
      if (line == kRecordFirstLineV1) {
        with_digests = false;
        return true;
      }
      return no(line.starts_with("dravix upload record ") ? "an upload record of another format" : "not an upload record");
    }
    if (number <= 4) {
      const auto& [field, wanted] = header[number - 2];
      std::string held(line);
      // An editor that drops trailing blanks leaves an empty field's name alone.
      if (held == field.substr(0, field.size() - 1)) held += ' ';
      if (!held.starts_with(field)) return no("a line that an upload record does not hold");
      const std::string_view recorded = std::string_view(held).substr(field.size());
      if (found != nullptr) {
        (field == kFormField ? found->form : field == kStartField ? found->start_dir : found->directory) = recorded;
        return true;
      }
      if (recorded == wanted) return true;
      refusal = "the record of another ";
      refusal += field == kFormField ? "script form" : field == kStartField ? "start directory" : "directory argument";
      refusal += " (";
      refusal += recorded;
      refusal += ")";
      return false;
    }
    if (script != nullptr && number == 5) {
      std::string_view rest = line;
      std::optional<std::uint64_t> bytes;
      if (rest.starts_with(kScriptField)) {
        rest.remove_prefix(kScriptField.size());
        bytes = read_number<std::uint64_t>(take_field(rest), false);
      }
      std::uint64_t digest = 0;
      const bool hex = rest.size() == 16 && std::from_chars(rest.data(), rest.data() + 16, digest, 16).ptr == rest.data() + 16;
      if (!bytes || !hex) return no("a pending record without its script line");
      *script = {*bytes, digest};
      return true;
    }
    std::string_view rest = line;
    const std::string_view kind = take_field(rest);
    const auto place = [&] { return static_cast<std::size_t>(rest.data() - text.data()); };
    if (kind == "F") {
      const auto size = read_number<std::uint64_t>(take_field(rest), false);
      const auto mtime = read_number<std::int32_t>(take_field(rest), true);
      std::optional<ContentDigest> digest;
      bool digest_read = !with_digests;
      if (with_digests) {
        // A digest has its width: its end is found without a look at each
        // byte. Anything else there ("-") ends at its blank.
        if (rest.size() > kDigestDigits && rest[kDigestDigits] == ' ')
          digest = read_digest_text(rest.substr(0, kDigestDigits));
        if (digest) {
          rest.remove_prefix(kDigestDigits + 1);
          digest_read = true;
        } else {
          digest_read = take_field(rest) == "-";
        }
      }
      if (size && mtime && digest_read && !rest.empty() && !has_control_byte(rest)) {
        read.table.add_placed(RecordKind::file, place(), rest.size(), {*size, *mtime}, number, digest);
        return true;
      }
    } else if (kind == "D") {
      if (!rest.empty() && !has_control_byte(rest)) {
        read.table.add_placed(RecordKind::directory, place(), rest.size(), {}, number);
        return true;
      }
    } else if (kind == "made") {
      const auto made = read_number<std::int32_t>(rest, true);
      if (with_digests && made && !read.table.made() && read.table.size() == 0) {
        read.table.set_made(*made);
        return true;
      }
    } else if (kind == "end") {
      if (const auto count = read_number<std::size_t>(rest, false)) {
        if (*count == read.table.size()) {
          closing_count = count;
          return true;
        }
        return no("the closing line counts another number of entries");
      }
    }
    return no("a line that an upload record does not hold");
  };

  // Lines end at LF; a CR before it is part of the line end (DOS text mode).
  std::size_t next = 0;  // where the next line begins
  bool at_end = false;
  while (true) {
    const void* found = std::memchr(text.data() + next, '\n', text.size() - next);
    if (found != nullptr) {
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      const std::size_t length = stop - next - (stop > next && text[stop - 1] == '\r' ? 1 : 0);
      if (!take_line(next, length)) return refuse(number, refusal);
      next = stop + 1;
      continue;
    }
    // A line longer than any a record holds is refused before the rest of
    // it is read.
    if (text.size() - next > kLongestLine + 1) return refuse(number + 1, "a line too long for an upload record");
    if (at_end) {
      if (next < text.size() && !take_line(next, text.size() - next)) return refuse(number, refusal);
      break;
    }
    // Offsets into the text must fit its entries' fields.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - kLaterRead)
      return refuse(0, "too large for an upload record");
    // What is left of the file as its status gave it goes in one read.
    const std::size_t room = text.empty()              ? kFirstRead
                             : expected >= text.size() ? expected - text.size() + 1
                                                       : kLaterRead;
    at_end = stream->read_raw(text, room) == 0;
  }
  if (!closing_count) return refuse(number + 1, "cut short: the closing line is missing");
  // The table lives through the run: it keeps the paths, not the lines.
  read.table.keep_paths_alone();
  if (const auto repeated = read.table.finish(true)) return refuse(*repeated, "a path the record holds already");
  read.outcome = RecordRead::Outcome::usable;
  return read;
}

// --- Writing ------------------------------------------------------------------

namespace {

// The name with the extension `extension`, or `instead` where it has that one.
std::string with_extension(std::string_view path, std::string_view extension, std::string_view instead) {
  const std::size_t last_separator = sjis_find_last_of(path, "\\/:");
  const std::size_t name_start = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  // A leading dot begins a name, not an extension.
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) dot = path.size();
  std::string out(path.substr(0, dot));
  const std::string_view had = dot < path.size() ? path.substr(dot + 1) : std::string_view();
  out += '.';
  out += had == extension ? instead : extension;
  return out;
}

}  // namespace

std::string record_pending_path(std::string_view path) { return with_extension(path, "$$P", "$$Q"); }

std::string record_temporary_path(std::string_view path) {
  return with_extension(path, "$$$", "$$_");
}

RecordEntries entries_of(const RecordTable& table) {
  return [&table](const std::function<void(const RecordEntry&)>& each) {
    for (std::size_t i = 0; i < table.size(); ++i) each(table.entry(i));
  };
}

bool write_upload_record(Platform& platform, std::string_view path, const RecordTarget& target,
                         const RecordEntries& entries, std::string& problem, const ScriptMark* script,
                         std::string_view temporary_path, std::optional<std::int32_t> made) {
  const std::string temporary = temporary_path.empty() ? record_temporary_path(path) : std::string(temporary_path);
  if (has_control_byte(target.form) || has_control_byte(target.start_dir) || has_control_byte(target.directory)) {
    problem = "a control character in the header";
    return false;
  }
  // What is there under the temporary name is replaced only when it is a
  // plain file, a record left by a run that stopped; a link is never
  // followed, and a file another run is writing is its own.
  const Leftover there = platform.remove_leftover(temporary, [](TextStream& old) {
    std::string first;
    bool too_long = false;
    return next_line(old, first, too_long) && !too_long && (first == kRecordFirstLine || first == kRecordFirstLineV1);
  });
  switch (there) {
    case Leftover::none:
    case Leftover::removed: break;
    case Leftover::kept: problem = temporary + " is there and is no upload record"; return false;
    case Leftover::link: problem = temporary + " is a symbolic link, which is not followed"; return false;
    case Leftover::held: problem = temporary + " is being written by another run"; return false;
  }
  // A file of its own, made here: should anything take the name meanwhile,
  // the record is not written.
  std::unique_ptr<TextStream> out = platform.open_text(temporary, OpenMode::create);
  if (!out) {
    problem = "cannot create " + temporary;
    return false;
  }
  // The lines are made in one buffer that goes to the file in large writes.
  std::string chunk;
  chunk.reserve(kWriteChunk + kWriteChunk / 4);
  const std::string_view line_end = out->line_end() == LineEnd::dos ? "\r\n" : "\n";
  const auto put = [&](std::string_view a, std::string_view b) {
    chunk += a;
    chunk += b;
    chunk += line_end;
  };
  put(kRecordFirstLine, "");
  put(kFormField, target.form);
  put(kStartField, target.start_dir);
  put(kDirectoryField, target.directory);
  if (script != nullptr) {
    char digits[24];
    chunk += kScriptField;
    chunk.append(digits, std::to_chars(digits, digits + sizeof digits, script->bytes).ptr);
    chunk += ' ';
    const auto end = std::to_chars(digits, digits + sizeof digits, script->digest, 16).ptr;
    chunk.append(16 - static_cast<std::size_t>(end - digits), '0');
    chunk.append(digits, end);
    chunk += line_end;
  }
  if (made) {
    char digits[16];
    chunk += kMadeField;
    chunk.append(digits, std::to_chars(digits, digits + sizeof digits, *made).ptr);
    chunk += line_end;
  }
  std::size_t count = 0;
  bool unwritable = false;
  entries([&](const RecordEntry& e) {
    if (e.path.empty() || has_control_byte(e.path)) {
      unwritable = true;
      return;
    }
    ++count;
    if (e.kind == RecordKind::directory) {
      put("D ", e.path);
    } else {
      char digits[24];
      chunk += "F ";
      chunk.append(digits, std::to_chars(digits, digits + sizeof digits, e.stamp.size).ptr);
      chunk += ' ';
      chunk.append(digits, std::to_chars(digits, digits + sizeof digits, e.stamp.mtime).ptr);
      chunk += ' ';
      if (e.digest) {
        char text[kDigestDigits];
        put_digest_text(*e.digest, text);
        chunk.append(text, kDigestDigits);
      } else {
        chunk += '-';
      }
      put(" ", e.path);
    }
    if (chunk.size() >= kWriteChunk) {
      out->write_stored(chunk);
      chunk.clear();
    }
  });
  put(kEndField, std::to_string(count));
  out->write_stored(chunk);
  // Renamed while it is still open, and so held: no other run can take it
  // for a leftover and put a file of its own under the name before then.
  const bool written = out->flush() && !unwritable;
  const bool renamed = written && platform.rename_file(temporary, path);
  const bool closed = out->close();
  if (!renamed) {
    problem = unwritable ? "a path the record cannot hold"
              : written  ? "cannot rename " + temporary + " to the record"
                         : "cannot write " + temporary;
    static_cast<void>(platform.remove_file(temporary));
    return false;
  }
  if (!closed) {
    problem = "cannot write " + std::string(path);
    return false;
  }
  return true;
}

// --- Planning -----------------------------------------------------------------

std::optional<std::string_view> record_path_fault(std::string_view path, std::string_view top, bool after_separator) {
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
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (rest.size() >= 2 && letter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '/' || rest[2] == '\\'))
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
    if (const auto fault = record_path_fault(old_->path(i), top_, after_separator_)) {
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

std::string_view path_below(std::string_view path, std::string_view directory) {
  directory = without_trailing_slash(directory);
  if (directory.empty()) return path;
  if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/')
    return path.substr(directory.size() + 1);
  return path;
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

std::optional<ContentDigest> RecordPlan::digest_of_file(std::string_view local) const {
  if (!read_digest_) return std::nullopt;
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
    for (std::size_t i = 0; i < old_->size(); ++i) {
      if ((flags_[i] & kTaken) != 0) present.insert(folded_hash(old_->path(i)));
    }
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
        if (!record_path_fault(entry.path, top_, after_separator_)) each(entry);
      }
    }
  };
}

}  // namespace dravix
