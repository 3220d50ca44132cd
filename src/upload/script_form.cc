#include "upload/script_form.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/sjis.h"

namespace dravix {

namespace {

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> set{};
  for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// The bytes that make a host argument quoted, and those a glob escapes.
constexpr std::array<bool, 256> kQuoted = byte_set(" \t\"\\");
constexpr std::array<bool, 256> kGlob = byte_set("\\*?[]{}");

}  // namespace

void append_host_argument(std::string& out, std::string_view argument) {
  // One pass over the bytes: find_first_of searches the argument once for
  // each byte of its set.
  if (std::none_of(argument.begin(), argument.end(), [](char c) { return kQuoted[static_cast<unsigned char>(c)]; })) {
    out += argument;
    return;
  }
  out += '"';
  for (const char c : argument) {
    if (c == '"') out += "\"\\\"\"";
    else out += c;
  }
  out += '"';
}

std::string host_argument(std::string_view argument) {
  std::string out;
  append_host_argument(out, argument);
  return out;
}

std::string glob_escaped(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  // The bytes between two that need a backslash go out as one run.
  std::size_t run = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (!kGlob[static_cast<unsigned char>(c)] && !(c == '~' && i == 0)) continue;
    out.append(path, run, i - run);
    out += '\\';
    run = i;
  }
  out.append(path, run, std::string_view::npos);
  return out;
}

std::string slashed(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && (path[0] & ~0x20) == 'C') path.remove_prefix(2);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_sjis_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      out += path[i];
      out += path[++i];
    } else {
      out += path[i] == '\\' ? '/' : path[i];
    }
  }
  return out;
}

namespace {

// BSD-derived clients read a local file "-" as standard input and one that
// begins with '|' as a command to run.
bool read_as_stream(std::string_view path) { return path == "-" || path.starts_with('|'); }

}  // namespace

std::string host_local_path(std::optional<std::string_view> spelled, std::string_view dos_path) {
  std::string path = spelled ? glob_escaped(*spelled) : glob_escaped(slashed(dos_path));
  if (read_as_stream(path)) path.insert(0, "./");
  return path;
}

std::string dos_local_path(std::string_view dos_path) {
  return read_as_stream(dos_path) ? ".\\" + std::string(dos_path) : std::string(dos_path);
}

std::string dos_local_path(std::optional<std::string_view> openable, std::string_view dos_path) {
  if (!openable) return dos_local_path(dos_path);
  std::string path = dos_local_path(*openable);
  return path.find(' ') == std::string::npos ? path : '"' + path + '"';
}

}  // namespace dravix
