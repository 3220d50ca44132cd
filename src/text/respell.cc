#include "text/respell.h"

#include "text/byte_scan.h"
#include "text/sjis.h"
#include "text/utf8_char.h"

namespace dravix {

namespace {

bool is_ascii(std::string_view c) { return c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x80; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name kept in host bytes: every byte from 0x80 up is part of a UTF-8
// character, so `text` must repeat `name` up to ASCII letter case and may
// only add ASCII bytes after it.
bool lines_up_bytewise(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  return byte_scan::all_ascii(text.substr(name.size()));
}

}  // namespace

std::optional<std::string> respell(std::string_view text, std::string_view name, std::string_view host,
                                   ToShiftJis to_sjis) {
  std::string out;
  if (!append_respelled(out, text, name, host, to_sjis)) return std::nullopt;
  return out;
}

bool append_respelled(std::string& out, std::string_view text, std::string_view name, std::string_view host,
                      ToShiftJis to_sjis) {
  // The name as it was listed, the usual case, is its host spelling once
  // nothing is left to check of it.
  if (text == name && (to_sjis == nullptr || name == host)) {
    out += host;
    return true;
  }
  if (name == host) {
    if (!lines_up_bytewise(text, name)) return false;
    out += text;
    return true;
  }
  // `name` and `host` character by character: equal where either is ASCII,
  // the host character's Shift_JIS form elsewhere.
  struct Pair {
    std::string_view name, host;
  };
  std::size_t name_pos = 0, host_pos = 0;
  const auto next_pair = [&](Pair& pair) {
    if (name_pos >= name.size() || host_pos >= host.size()) return false;
    const std::size_t n = sjis_width_valid_pair(name, name_pos);
    const std::size_t h = utf8_char_length(host, host_pos);
    if (h == 0) return false;
    pair = {name.substr(name_pos, n), host.substr(host_pos, h)};
    name_pos += n;
    host_pos += h;
    return true;
  };
  Pair pair;
  while (to_sjis != nullptr && next_pair(pair)) {
    if (is_ascii(pair.name) || is_ascii(pair.host)) {
      if (pair.name != pair.host) return false;
      continue;
    }
    const auto form = to_sjis(pair.host);
    if (!form || *form != pair.name) return false;
  }
  if (to_sjis != nullptr && (name_pos != name.size() || host_pos != host.size())) return false;

  // The name as it was listed is its host spelling.
  if (text == name) {
    out += host;
    return true;
  }

  // The non-ASCII characters of `text` are those of `name`, in order; each
  // goes out as the host character behind it.
  name_pos = host_pos = 0;
  const auto next_foreign = [&](Pair& foreign) {
    while (next_pair(foreign))
      if (!is_ascii(foreign.name)) return true;
    return false;
  };
  const std::size_t start = out.size();
  const auto fail = [&] {
    out.resize(start);
    return false;
  };
  out.reserve(start + text.size() + host.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string_view c = text.substr(pos, sjis_width_valid_pair(text, pos));
    pos += c.size();
    if (is_ascii(c)) {
      out += c;
      continue;
    }
    if (!next_foreign(pair) || c != pair.name) return fail();
    out += pair.host;
  }
  if (next_foreign(pair)) return fail();
  return true;
}

}  // namespace dravix
