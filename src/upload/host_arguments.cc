#include "upload/host_arguments.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dos/dos_path.h"
#include "upload/names.h"

namespace dravix {

namespace {

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> set{};
  for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// The bytes glob_escaped writes as a class.
constexpr std::array<bool, 256> kGlobbing = byte_set("[*?\\{");

// Sixteen bytes of a text at a time, as the compiler's vector type (GCC and
// Clang, on every target they build for).
using Chunk = unsigned char __attribute__((vector_size(16)));

template <char... Bytes>
bool chunk_holds_any(const char* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  const auto hits = ((chunk == static_cast<unsigned char>(Bytes)) | ...);
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether the text holds any of the bytes, looked for sixteen at a time (the
// last sixteen overlapping those before): most paths hold none, and are then
// copied whole.
template <char... Bytes>
bool holds_any(std::string_view text) {
  if (text.size() < sizeof(Chunk)) {
    for (const char c : text)
      if (((c == Bytes) || ...)) return true;
    return false;
  }
  std::size_t i = 0;
  for (; i + sizeof(Chunk) <= text.size(); i += sizeof(Chunk))
    if (chunk_holds_any<Bytes...>(text.data() + i)) return true;
  return i < text.size() && chunk_holds_any<Bytes...>(text.data() + text.size() - sizeof(Chunk));
}
// The bytes that make a host argument quoted.
bool needs_quotes(std::string_view argument) { return holds_any<' ', '\t', '"', '\\'>(argument); }

}  // namespace

void append_host_argument(std::string& out, std::string_view argument) {
  // The runs between quotes are copied whole.
  if (!needs_quotes(argument)) {
    out += argument;
    return;
  }
  out += '"';
  std::size_t start = 0;
  for (std::size_t quote; (quote = argument.find('"', start)) != std::string_view::npos; start = quote + 1) {
    out.append(argument.data() + start, quote - start);
    out += "\"\\\"\"";
  }
  out.append(argument.data() + start, argument.size() - start);
  out += '"';
}

std::string host_argument(std::string_view argument) {
  std::string out;
  append_host_argument(out, argument);
  return out;
}

namespace {

// How many braces the class of each { holds so that, in the pattern
// glob_escaped writes, glob's search for the end of a brace expression from
// the first { never ends: it counts each { a level deeper and each } one
// back, and a , or } met at level 0 would end it. With k braces a class, the
// level before a , or } is k - 1 + k * (the {s since the first) - (the }s
// since it), which must stay at 1 or more.
std::size_t braces_per_brace(std::string_view path) {
  const std::size_t first = path.find('{');
  std::size_t braces = 1;
  if (first == std::string_view::npos) return braces;
  std::size_t opened = 0;
  std::size_t closed = 0;
  for (std::size_t i = first + 1; i < path.size(); ++i) {
    if (path[i] == '{') {
      ++opened;
    } else if (path[i] == '}' || path[i] == ',') {
      braces = std::max(braces, (closed + 2 + opened) / (opened + 1));
      if (path[i] == '}') ++closed;
    }
  }
  return braces;
}

}  // namespace

std::string glob_escaped(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  append_glob_escaped(out, path);
  return out;
}

void append_glob_escaped(std::string& out, std::string_view path) {
  if (!holds_any<'[', '*', '?', '\\', '{'>(path)) {
    out += path;
    return;
  }
  const std::size_t braces = braces_per_brace(path);
  // The runs between the bytes written as classes are copied whole.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (!kGlobbing[static_cast<unsigned char>(c)]) continue;
    out.append(path.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '[': out += "[[]"; break;
      case '*': out += "[*]"; break;
      case '?': out += "[?]"; break;
      case '\\': out += "[\\\\]"; break;
      default:  // '{'
        out += '[';
        out.append(braces, '{');
        out += ']';
    }
  }
  out.append(path.data() + start, path.size() - start);
}

std::string slashed(std::string_view path) {
  if (has_drive_prefix(path) && (path[0] & ~0x20) == 'C') path.remove_prefix(2);
  std::string out(path);
  backslashes_to_slashes(out);
  return out;
}

namespace {

// BSD-derived clients read a local file "-" as standard input and one that
// begins with '|' as a command to run.
bool read_as_stream(std::string_view path) { return path == "-" || path.starts_with('|'); }

// glob expands a leading ~ as a home directory, escaped or not.
bool needs_guard(std::string_view path) { return read_as_stream(path) || path.starts_with('~'); }

}  // namespace

std::string host_local_path(std::optional<std::string_view> spelled, std::string_view dos_path) {
  std::string out;
  append_host_local_path(out, spelled, dos_path);
  return out;
}

void append_host_local_argument(std::string& out, std::optional<std::string_view> spelled, std::string_view dos_path,
                                std::string& scratch) {
  const std::string dos_slashed = spelled ? std::string() : slashed(dos_path);
  const std::string_view path = spelled ? *spelled : std::string_view(dos_slashed);
  // A path with no byte to escape and no quote goes in as it stands, in
  // quotes where it holds a blank (the guard adds neither).
  if (!holds_any<'"', '\\', '[', '*', '?', '{'>(path)) {
    const bool quoted = holds_any<' ', '\t'>(path);
    if (quoted) out += '"';
    if (needs_guard(path)) out += "./";
    out += path;
    if (quoted) out += '"';
    return;
  }
  scratch.clear();
  append_host_local_path(scratch, path, {});
  append_host_argument(out, scratch);
}

void append_host_local_path(std::string& out, std::optional<std::string_view> spelled, std::string_view dos_path) {
  // Escapes leave a path's first byte and a lone "-" as they are: the guard
  // is decided before them.
  const std::string dos_slashed = spelled ? std::string() : slashed(dos_path);
  const std::string_view path = spelled ? *spelled : std::string_view(dos_slashed);
  if (needs_guard(path)) out += "./";
  append_glob_escaped(out, path);
}

std::string dos_local_path(std::string_view dos_path) {
  return read_as_stream(dos_path) ? ".\\" + std::string(dos_path) : std::string(dos_path);
}

std::string dos_local_path(std::optional<std::string_view> openable, std::string_view dos_path) {
  std::string out;
  append_dos_local_path(out, openable, dos_path);
  return out;
}

void append_dos_local_path(std::string& out, std::optional<std::string_view> openable, std::string_view dos_path) {
  const std::string_view path = openable ? *openable : dos_path;
  const bool quoted = openable && path.find(' ') != std::string_view::npos;
  if (quoted) out += '"';
  if (read_as_stream(path)) out += ".\\";
  out += path;
  if (quoted) out += '"';
}

}  // namespace dravix
