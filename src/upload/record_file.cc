#include "upload/record_file.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "text/byte_scan.h"
#include "text/hash_mix.h"
#include "text/message.h"
#include "text/sjis.h"

namespace dravix {

namespace {

using byte_scan::has_control_byte;

constexpr std::string_view kFormField = "form ";
constexpr std::string_view kStartField = "start ";
constexpr std::string_view kDirectoryField = "directory ";
constexpr std::string_view kEndField = "end ";
constexpr std::string_view kScriptField = "script ";
constexpr std::string_view kMadeField = "made ";
constexpr std::string_view kSameField = "same ";
// A longer line is no line of a record: even a deep path stays far below it.
constexpr std::size_t kLongestLine = std::size_t{1} << 16;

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

}  // namespace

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

RecordBytes record_bytes_of(std::string_view text) { return {text.size(), digest_of(text)}; }

void ScriptMark::add(std::string_view text) {
  bytes += text.size();
  for (const char c : text) digest = hash_mix::add_byte(digest, static_cast<unsigned char>(c));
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
      return no(line.starts_with(kRecordFirstLinePrefix) ? "an upload record of another format" : "not an upload record");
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
    } else if (kind == "same") {
      // Only in a pending record, as its one entry line.
      const auto bytes = read_number<std::uint64_t>(take_field(rest), false);
      const auto digest = read_digest_text(rest);
      if (script != nullptr && bytes && digest && !read.same && !read.table.made() && read.table.size() == 0) {
        read.same = RecordBytes{*bytes, *digest};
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
  read.file = record_bytes_of(text);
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

bool write_upload_record(Platform& platform, std::string_view path, const RecordTarget& target,
                         const RecordEntries& entries, std::string& problem, const ScriptMark* script,
                         std::string_view temporary_path, std::optional<std::int32_t> made,
                         const RecordBytes* same) {
  const std::string temporary = temporary_path.empty() ? record_temporary_path(path) : std::string(temporary_path);
  if (has_control_byte(target.form) || has_control_byte(target.start_dir) || has_control_byte(target.directory)) {
    problem = "a control character in the header";
    return false;
  }
  // A file of another kind under the record's own name (a page of the site
  // the name was given by mistake) is never written over; an empty one, or
  // one that is no plain file, loses nothing.
  if (platform.is_regular_file(path)) {
    if (std::unique_ptr<TextStream> old = platform.open_text(path, OpenMode::read)) {
      std::string first;
      bool too_long = false;
      const bool other = next_line(*old, first, too_long) && (too_long || !first.starts_with(kRecordFirstLinePrefix));
      old->close();
      if (other) {
        problem = std::string(path) + " is there and is no upload record";
        return false;
      }
    }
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
  const auto put_number = [&](auto number) {
    char digits[24];
    chunk.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  };
  const auto put_digest = [&](const ContentDigest& digest) {
    char text[kDigestDigits];
    put_digest_text(digest, text);
    chunk.append(text, kDigestDigits);
  };
  put(kRecordFirstLine, "");
  put(kFormField, target.form);
  put(kStartField, target.start_dir);
  put(kDirectoryField, target.directory);
  if (script != nullptr) {
    chunk += kScriptField;
    put_number(script->bytes);
    chunk += ' ';
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, script->digest, 16).ptr;
    chunk.append(16 - static_cast<std::size_t>(end - digits), '0');
    chunk.append(digits, end);
    chunk += line_end;
  }
  bool unwritable = false;
  if (script != nullptr && same != nullptr) {
    // The record stays as it is: no entries.
    chunk += kSameField;
    put_number(same->bytes);
    chunk += ' ';
    put_digest(same->digest);
    chunk += line_end;
    put(kEndField, "0");
  } else {
    if (made) {
      chunk += kMadeField;
      put_number(*made);
      chunk += line_end;
    }
    std::size_t count = 0;
    entries([&](const RecordEntry& e) {
      if (e.path.empty() || has_control_byte(e.path)) {
        unwritable = true;
        return;
      }
      ++count;
      if (e.kind == RecordKind::directory) {
        put("D ", e.path);
      } else {
        chunk += "F ";
        put_number(e.stamp.size);
        chunk += ' ';
        put_number(e.stamp.mtime);
        chunk += ' ';
        if (e.digest) {
          put_digest(*e.digest);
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
  }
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

}  // namespace dravix
