#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/hash_mix.h"
#include "upload/content_digest.h"
#include "upload/record_table.h"

namespace dravix {

// The upload record: what the server was sent, so that a run can list what
// changed since and remove what the site no longer holds. A text file, one
// entry a line:
//
//   dravix upload record 2           the format and its version
//   form <script form>               what the record is for: a record is used
//   start <start directory>          only by a run with the same three
//   directory <directory argument>
//   F <size> <mtime> <digest> <path> a file: decimal bytes, signed decimal
//                                    seconds, the digest of its contents
//                                    (content_digest.h) or "-" unknown
//   made <seconds>                   when the run that made it began (version
//                                    2, before the entries; may be missing)
//   D <path>                         a directory the script used
//   end <count of F and D lines>     a record cut anywhere lacks it
//
// A pending record (record_pending_path) holds a script line after the
// header (ScriptMark). One whose run found nothing to change holds no
// entries but, before its end line, "same <bytes> <digest>": the record
// stays as it is, the file of that many bytes and that content digest.
//
// A record of version 1, whose F lines have no digest field, is read as one
// whose digests are all unknown.
// Paths are the server's paths below the start directory, spelled as the
// script spells them, with '/' between components; each runs from after its
// single blank to the end of the line, so it may hold blanks anywhere. No
// field holds a byte below 0x20: no name the program takes has one.

// What every record's first line begins with, its format's number after it.
inline constexpr std::string_view kRecordFirstLinePrefix = "dravix upload record ";
inline constexpr std::string_view kRecordFirstLine = "dravix upload record 2";
inline constexpr std::string_view kRecordFirstLineV1 = "dravix upload record 1";
static_assert(kRecordFirstLine.starts_with(kRecordFirstLinePrefix) &&
              kRecordFirstLineV1.starts_with(kRecordFirstLinePrefix));

// The directory argument as a record's header names it: '/' between
// components and no separator at its end, so that "site", "site\\" and
// "site/" name one target; in the host's text where there is a host
// spelling (`host`).
std::string record_directory_argument(std::string_view argument, HostSpelling* host);

// What a record belongs to, as the script names each.
struct RecordTarget {
  std::string form;
  std::string start_dir;
  std::string directory;
};

// The script a pending record was made with: the bytes the run wrote of it
// and their digest (FNV-1a, 64 bits: it tells one script from another, it
// guards against no one). A pending record holds it as its fifth line,
// "script <bytes> <digest in 16 hexadecimal digits>".
struct ScriptMark {
  std::uint64_t bytes = 0;
  std::uint64_t digest = hash_mix::kFnvOffset;
  void add(std::string_view text);
  friend bool operator==(const ScriptMark&, const ScriptMark&) = default;
};

// A record file by its bytes: how many, and their digest.
struct RecordBytes {
  std::uint64_t bytes = 0;
  ContentDigest digest;
  friend bool operator==(const RecordBytes&, const RecordBytes&) = default;
};
RecordBytes record_bytes_of(std::string_view text);

// A record as read: usable, missing, or not to be used for `warning`.
struct RecordRead {
  enum class Outcome { missing, usable, refused };
  Outcome outcome = Outcome::missing;
  RecordTable table;
  std::string warning;  // a whole warning line
  RecordBytes file;     // of a usable read: the file as it was read
  // A pending record that keeps the record as it is: the record's bytes.
  std::optional<RecordBytes> same;
};

// Reads the record at `path` (`shown`: its name in messages) for a run that
// writes for `target`.
// With `script`, the record is a pending one, whose script line is read
// into it; without, a script line is refused. With `found`, the record is
// taken for whatever target its header names, which goes there.
RecordRead read_upload_record(Platform& platform, std::string_view path, std::string_view shown,
                              const RecordTarget& target, ScriptMark* script = nullptr,
                              RecordTarget* found = nullptr);

// Where the record a run makes waits, beside the record, until the upload
// of its script is known to have succeeded: the name's extension "$$P"
// ("$$Q" for a name whose extension that is already). Its temporary file is
// the record's.
std::string record_pending_path(std::string_view path);

// The temporary file a record is written into before it takes the record's
// place: in the same directory, the name's extension "$$$" ("$$_" for a name
// whose extension that is already).
std::string record_temporary_path(std::string_view path);

// Writes a record whole: into its temporary file (`temporary_path`, or
// record_temporary_path's), then renamed over `path`; with `script`, a
// pending record made with that script.
// On any failure the file at `path` is as it was, and `problem` says why.
// A file at the temporary path that is no record is never overwritten.
// `made`: when the run that made it began, written as its made line.
// `same`, with `script`: a pending record that keeps the record of those
// bytes as it is, in place of `entries` and `made`.
bool write_upload_record(Platform& platform, std::string_view path, const RecordTarget& target,
                         const RecordEntries& entries, std::string& problem, const ScriptMark* script = nullptr,
                         std::string_view temporary_path = {}, std::optional<std::int32_t> made = std::nullopt,
                         const RecordBytes* same = nullptr);

}  // namespace dravix
