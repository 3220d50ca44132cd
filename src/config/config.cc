#include "config/config.h"

#include <cstring>
#include <memory>
#include <string>

#include "dos/dos_path.h"
#include "text/sjis.h"

namespace dravix {

namespace {

// "ファイルが開けない"
constexpr const char* kMsgCannotOpen = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xc8\x82\xa2";
// " が長すぎます（最大 "
constexpr const char* kMsgTooLongHead = " \x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x69\x8d\xc5\x91\xe5 ";
// " byte）"
constexpr const char* kMsgTooLongTail = " byte\x81\x6a";
// "行: フィルタファイル名が長すぎます"
constexpr const char* kMsgPatternTooLong =
    "\x8d\x73: \x83\x74\x83\x42\x83\x8b\x83\x5e\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7"
    "\x82\xac\x82\xdc\x82\xb7";
// ": 1 か 0 が必要です"
constexpr const char* kMsgNeedNumber = ": 1 \x82\xa9 0 \x82\xaa\x95\x4b\x97\x76\x82\xc5\x82\xb7";
// "[dravix.case] の設定が多すぎます。"
constexpr const char* kMsgTooManyRules =
    "[dravix.case] \x82\xcc\x90\xdd\x92\xe8\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";

constexpr std::uint16_t kExistsMask = 0xFFE7;  // all but directory and volume label
// With the DOS bits 0x10 for a directory and 0x08 for a volume label, an archived directory (0x30)
// still leaves 0x20 under kExistsMask, so this second mask has to turn it away.
constexpr std::uint16_t kNotAFile = attr::kDirectory | attr::kVolume;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Tries one candidate path; a path that does not fit config_file is passed
// over like one that does not exist.
bool try_candidate(RunContext& ctx, std::string_view path) {
  // The path is stored before it is known to exist, so a candidate that fails the test below stays
  // in config_file until another replaces it or locate_config clears it.
  if (!ctx.settings.config_file.assign(path)) return false;
  return config_file_exists(ctx, path) != 0;
}

// The header test: blanks, '[', blanks, the name (ASCII case folded), blanks,
// ']', blanks, and nothing else.
bool is_section_header(const char* line, std::string_view name) {
  // A comment after the ']' is accepted only because find_section cuts it off first. Blanks inside
  // the name are not skipped: it must match byte for byte apart from case.
  const char* p = skip_blanks(line);
  if (*p != '[') return false;
  p = skip_blanks(p + 1);
  for (char n : name) {
    if (*p == '\0' || fold_ascii(*p) != fold_ascii(n)) return false;
    ++p;
  }
  p = skip_blanks(p);
  if (*p != ']') return false;
  p = skip_blanks(p + 1);
  return *p == '\0';
}

// The first line that begins with '[' ends the section, so a case pattern starting with a bracket
// has to be quoted. That line is consumed, which does no harm because find_section rewinds for the
// next section. The handler gets a buffer that the next line overwrites, so it must copy what it
// keeps.
template <typename Handler>
int read_section(ConfigReader& reader, LineSource& source, std::string_view name, bool cut_comments,
                 Handler handle) {
  if (!find_section(reader, source, name)) return 0;
  LineBuffer line;
  while (read_line(line, sizeof line, source)) {
    ++reader.line_number;
    if (cut_comments) cut_comment(line);
    char* first = skip_blanks(line);
    if (*first == '[') return 1;
    if (*first == '\0') continue;
    handle(line, first);
  }
  return 1;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above every base in use, so the terminator or a punctuation mark ends the digit loop just as a
  // digit too large for the base does.
  return 99;
}

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The search goes by Shift_JIS characters: a plain byte search would take the 0x5C that ends some
// two-byte characters for a backslash.
bool has_directory_part(std::string_view name) { return sjis_find_first_of(name, "\\/:") != std::string_view::npos; }

// The record lives in the walk's top directory, where the run looks for it;
// a value it cannot take leaves the former one, and the run is then not the
// one asked for.
void set_upload_record(ConfigReader& reader, std::string_view key, std::string_view value) {
  constexpr std::string_view kKey = "upload_record";
  if (key != kKey) return;
  auto& ctx = reader.ctx;
  if (has_directory_part(value)) {
    ctx.error(config_line_message(ctx.settings.config_file.view(), reader.line_number,
                                  std::string(kKey) + ": a file name without a directory part is needed; the line is not used."));
    ctx.incomplete = true;
  } else if (set_text_key(reader, kKey, key, ctx.settings.upload_record, value, kNameCapacity) == 0) {
    // The key has matched already, so a 0 from set_text_key can only mean a value that is too
    // long, which it has reported itself.
    ctx.incomplete = true;
  }
}

// script_form names the script's form unless DRAVIX_SCRIPT does, which wins.
// The form's own defaults of long_dir_names and make_remote_dirs replace
// those of the DOS form where no earlier line set them, so that the key and
// the variable give the same run; a later line still wins.
void set_script_form(ConfigReader& reader, std::string_view key, std::string_view value) {
  constexpr std::string_view kKey = "script_form";
  if (key != kKey) return;
  auto& ctx = reader.ctx;
  const auto refuse = [&](std::string_view text) {
    ctx.error(config_line_message(ctx.settings.config_file.view(), reader.line_number,
                                  std::string(kKey) + ": " + std::string(text)));
    reader.refused = true;
  };
  const auto form = script_form_named(value);
  if (!form) {
    refuse("\"" + std::string(value) + "\" is not a script form (" + script_form_choices() + ").");
    return;
  }
  if (ctx.platform.environment(kScriptFormVariable)) return;
  const auto written = written_form(*form, has_host_names(ctx.platform));
  if (!written) {
    refuse("the " + std::string(value) + " form is not written on this system.");
    return;
  }
  ctx.script_form = *written;
  const Flag mirror = mirrors_tree(*written) ? 1 : 0;
  if (!reader.long_dir_names_set) ctx.settings.long_dir_names = mirror;
  if (!reader.make_remote_dirs_set) ctx.settings.make_remote_dirs = mirror;
}

// parallel and sftp_parts: how many uploads at once, from 1 to
// kMostParallel; any other value would make a script other than the one
// asked for, so it ends the run.
void set_parallel(ConfigReader& reader, std::string_view name, std::int16_t& setting, std::string_view key,
                  std::string_view value) {
  std::int16_t number = 0;
  if (!set_number_key(name, key, number, value)) return;
  if (number >= 1 && number <= kMostParallel) {
    setting = number;
    return;
  }
  auto& ctx = reader.ctx;
  ctx.error(config_line_message(ctx.settings.config_file.view(), reader.line_number,
                                std::string(name) + ": \"" + std::string(value) + "\" is not a number of uploads at once (1 to " +
                                    std::to_string(kMostParallel) + ")."));
  reader.refused = true;
}

}  // namespace

// --- Location ---------------------------------------------------------------

int config_file_exists(RunContext& ctx, std::string_view path) {
  const auto attribute = ctx.platform.get_attributes(path);
  if (!attribute) return 0;
  // A directory with its archive bit set would pass the mask alone.
  if ((*attribute & kNotAFile) != 0 || (*attribute & kExistsMask) == 0) return 0;
  // A FIFO found by name would block the run until something wrote to it.
  return ctx.platform.is_regular_file(path) ? 1 : 0;
}

int locate_config(RunContext& ctx, std::string_view program_path) {
  auto& config_file = ctx.settings.config_file;
  // A path that is already set is taken without testing that it exists; if it cannot be opened,
  // read_config reports that and marks the run incomplete.
  if (!config_file.empty()) return 1;

  // One variable carries the path; an empty value counts as unset.
  if (const auto from_environment = ctx.platform.environment(kConfigEnvironmentVariable);
      from_environment && !from_environment->empty()) {
    // A path that is too long is reported, one that names no usable file is passed over silently,
    // and in both cases the search goes on with the places below.
    if (from_environment->size() > config_file.capacity) {
      ctx.error(message_line(kConfigEnvironmentVariable, "the path is longer than " +
                                                             std::to_string(config_file.capacity) +
                                                             " bytes and is not used."));
    } else if (try_candidate(ctx, *from_environment)) {
      return 1;
    }
  }

  PathParts parts = split_path(ctx.platform.program_path(program_path));
  parts.extension = kConfigExtension;
  if (try_candidate(ctx, merge_path(parts))) return 1;

  if (try_candidate(ctx, kConfigDefaultName)) return 1;

  // Drops the last candidate that failed. read_config takes an empty path to mean that there is no
  // configuration and would otherwise try to open it.
  config_file.clear();
  return 0;
}

// --- Lines and sections -----------------------------------------------------

RunEnd read_config(RunContext& ctx) {
  if (ctx.settings.config_file.empty()) return kGoOn;
  std::unique_ptr<TextStream> stream = ctx.platform.open_text(ctx.settings.config_file.view(), OpenMode::read);
  if (!stream) {
    ctx.error(message_line(ctx.settings.config_file.view(), kMsgCannotOpen));
    // The run goes on, but not with the configuration that was asked for.
    ctx.incomplete = true;
    return kGoOn;
  }
  TextStreamLineSource file(*stream);
  // Each section is searched from the top: what cannot start over is kept.
  std::unique_ptr<KeptLineSource> kept;
  if (!stream->rewind()) kept = std::make_unique<KeptLineSource>(file);
  // This source holds a reference to the one beneath it, so the stream, file and kept must all
  // outlive it.
  HostTextLineSource source(kept ? static_cast<LineSource&>(*kept) : file, ctx.platform);
  const RunEnd end = read_config_lines(ctx, source);
  stream->close();
  return end;
}

RunEnd read_config_lines(RunContext& ctx, LineSource& source) {
  // The results of both section readers are ignored, so a file that lacks either section is no
  // error and simply leaves those settings or rules as they were.
  ConfigReader reader{ctx};
  read_generic_section(reader, source);
  if (reader.refused) return kExitIllegal;
  read_case_section(reader, source);
  return kGoOn;
}

bool read_line(char* buffer, std::size_t size, LineSource& source) {
  if (size == 0) return false;
  std::string piece;
  // One byte is held back for the terminator. A line of 300 bytes therefore reaches a LineBuffer
  // as two pieces, 255 bytes and then the rest, and the callers count and handle each piece as a
  // line.
  if (!source.read_line(piece, size - 1)) {
    buffer[0] = '\0';
    return false;
  }
  piece.copy(buffer, piece.size());
  buffer[piece.size()] = '\0';
  if (char* cr = std::strchr(buffer, '\r')) {
    *cr = '\0';
  } else if (char* lf = std::strchr(buffer, '\n')) {
    *lf = '\0';
  }
  return true;
}

char* skip_blanks(char* text) {
  while (is_blank(*text)) ++text;
  return text;
}

const char* skip_blanks(const char* text) {
  while (is_blank(*text)) ++text;
  return text;
}

// A ';' that is the second byte of a pair begins no comment.
void cut_comment(char* line) {
  const std::size_t semicolon = sjis_find_first_of(line, ";");
  if (semicolon != std::string_view::npos) line[semicolon] = '\0';
}

int find_section(ConfigReader& reader, LineSource& source, std::string_view name) {
  // Counting starts over with the rewind, so the numbers in messages run from the top of the file
  // and not from the section header.
  reader.line_number = 0;
  if (!source.rewind()) return 0;
  LineBuffer line;
  while (read_line(line, sizeof line, source)) {
    ++reader.line_number;
    cut_comment(line);
    if (is_section_header(line, name)) return 1;
  }
  return 0;
}

int read_generic_section(ConfigReader& reader, LineSource& source) {
  // Comments are left to TokenScanner here, which ignores a ';' between quotes, so a quoted value
  // may contain one.
  return read_section(reader, source, kGenericSectionName, false,
                      [&](char*, char* first) { apply_generic_line(reader, first); });
}

int read_case_section(ConfigReader& reader, LineSource& source) {
  // Here a ';' begins a comment even between quotes.
  return read_section(reader, source, kCaseSectionName, true,
                      [&](char* line, char*) { add_case_rule_line(reader, line); });
}

// --- Generic settings -------------------------------------------------------

std::int32_t read_config_number(std::string_view text, int base) {
  std::size_t i = 0;
  // Reading past the end gives a terminator, which is neither space, sign nor digit, so the
  // look-ahead below needs no length checks.
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  while (is_c_space(at(i))) ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  // The prefix counts only with a hex digit behind it. With base 0, "0x1F" gives 31, while "0xZ"
  // falls to octal, reads the 0 and stops at the 'x'.
  if ((base == 0 || base == 16) && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') &&
      digit_value(at(i + 2)) < 16) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    // A leading 0 selects octal: "010" gives 8, and "08" gives 0 because 8 is no octal digit.
    base = at(i) == '0' ? 8 : 10;
  }
  // Accumulate the magnitude, stopping once it is past any 32-bit value.
  constexpr std::uint64_t kBeyond = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (int d; (d = digit_value(at(i))) < base; ++i) {
    // Once past 32 bits the magnitude stops growing but the remaining digits are still consumed,
    // so a very long number cannot wrap round to a small one.
    if (magnitude < kBeyond) magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (negative) {
    // Exactly 2^31 is not held: negated in 64 bits it is INT32_MIN itself, a negation that 32 bits
    // could not do.
    return magnitude > std::uint64_t{1} << 31 ? INT32_MIN : static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

bool set_number_key(std::string_view name, std::string_view key, std::int16_t& setting, std::string_view value) {
  if (key != name) return false;
  // A leading '$' means hex, so "$1F" gives 31. An empty value, as from a key standing alone on
  // its line, reads as 0.
  const std::int32_t number =
      !value.empty() && value.front() == '$' ? read_config_number(value.substr(1), 16) : read_config_number(value, 0);
  // The number is held to 32 bits first and cut to 16 afterwards: 65536 becomes 0, 65535 becomes
  // -1, and 4294967296, held at 0x7FFFFFFF, also becomes -1.
  setting = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number) & 0xFFFFu));
  return true;
}

template <std::size_t N>
int set_text_key(ConfigReader& reader, std::string_view name, std::string_view key, FixedText<N>& destination,
                 std::string_view value, std::size_t limit) {
  // The result is 0 both for another key and for a value that is too long; a caller that must tell
  // them apart has to compare the key first, as set_upload_record does.
  if (key != name) return 0;
  if (value.size() > limit || value.size() > N) {
    reader.ctx.error(config_line_message(reader.ctx.settings.config_file.view(), reader.line_number,
                                         std::string(key) + kMsgTooLongHead + std::to_string(limit) + kMsgTooLongTail));
    return 0;
  }
  static_cast<void>(destination.assign(value));
  return 1;
}

// The header only declares the template, so a capacity used from another source file needs its own
// instantiation here.
template int set_text_key(ConfigReader&, std::string_view, std::string_view, FixedText<kNameCapacity>&,
                          std::string_view, std::size_t);
template int set_text_key(ConfigReader&, std::string_view, std::string_view, FixedText<kTimefileCapacity>&,
                          std::string_view, std::size_t);
template int set_text_key(ConfigReader&, std::string_view, std::string_view, FixedText<kStartRemoteDirCapacity>&,
                          std::string_view, std::size_t);

void apply_generic_line(ConfigReader& reader, char* line) {
  auto& s = reader.ctx.settings;
  FixedText<kStartRemoteDirCapacity> remote_dir;
  LineBuffer key_buffer;
  LineBuffer value_buffer;
  TokenScanner scanner;
  scanner.next_token(line, key_buffer);
  scanner.next_token(nullptr, value_buffer);
  const std::string_view key(key_buffer);
  const std::string_view value(value_buffer);

  set_text_key(reader, "file.transmap", key, s.file_transmap, value, kNameCapacity);
  set_text_key(reader, "timefile.file", key, s.timefile_file, value, kTimefileCapacity);
  set_number_key("htm_to_html", key, s.htm_to_html, value);
  set_number_key("all_upper_to_lower", key, s.all_upper_to_lower, value);
  set_number_key("use_vfat", key, s.use_vfat, value);
  set_number_key("timefile.use", key, s.timefile_use, value);
  set_number_key("timefile.update", key, s.timefile_update, value);
  set_number_key("index.htm_to_index.html", key, s.index_htm_to_index_html, value);
  set_number_key("use.dravix.case", key, s.use_case_section, value);
  set_number_key("use_cd_cdup", key, s.use_cd_cdup, value);
  reader.long_dir_names_set |= set_number_key("long_dir_names", key, s.long_dir_names, value);
  reader.make_remote_dirs_set |= set_number_key("make_remote_dirs", key, s.make_remote_dirs, value);
  set_script_form(reader, key, value);
  set_text_key(reader, "dot_names", key, s.dot_names, value, kDotNamesCapacity);
  set_upload_record(reader, key, value);
  set_number_key("delete_removed", key, s.delete_removed, value);
  set_parallel(reader, "parallel", s.parallel, key, value);
  set_parallel(reader, "sftp_parts", s.sftp_parts, key, value);
  set_text_key(reader, "startremotedir", key, remote_dir, value, kStartRemoteDirCapacity);
  if (!remote_dir.empty()) s.start_remote_dir = remote_dir.str();
}

// --- Case rules -------------------------------------------------------------

void add_case_rule_line(ConfigReader& reader, char* line) {
  RunContext& ctx = reader.ctx;
  // Both tokens are taken without their quote characters, so that a quoted
  // pattern may hold blanks (long names) and a quoted number reads as written.
  LineBuffer pattern;
  LineBuffer number;
  TokenScanner scanner;
  if (scanner.next_token(line, pattern) == nullptr) return;
  const std::string_view pattern_text(pattern);
  if (pattern_text.size() > kCaseRulePatternCapacity) {
    ctx.error(case_rule_message(ctx.settings.config_file.view(), reader.line_number, kMsgPatternTooLong));
    return;
  }
  if (scanner.next_token(nullptr, number) == nullptr) {
    ctx.error(case_rule_message(ctx.settings.config_file.view(), reader.line_number, kMsgNeedNumber));
    return;
  }
  // The base is fixed at 10, unlike in the generic section: "010" is 10, while "0x1", "$1" and
  // plain words all read as 0, which makes a rule that lowers names.
  const std::int32_t value = read_config_number(number, 10);
  // Tested only after both tokens were read, so a faulty line gets its own message even when the
  // list is full. The 53rd good rule and those after it are reported and dropped.
  if (ctx.case_rules.size() >= kMaxCaseRules) {
    ctx.error(kMsgTooManyRules);
    return;
  }
  CaseRule rule;
  rule.pattern = std::string(pattern_text);
  rule.keep = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
  ctx.case_rules.push_back(std::move(rule));
}

}  // namespace dravix
