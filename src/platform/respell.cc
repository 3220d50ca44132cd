#include "platform/respell.h"

#include <vector>

#include "platform/char_walk.h"
#include "platform/sjis.h"

namespace dravix {

namespace {

bool is_ascii(std::string_view c) { return c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x80; }

std::vector<std::string_view> sjis_chars(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = sjis_width_valid_pair(text, pos);
    out.push_back(text.substr(pos, n));
    pos += n;
  }
  return out;
}

// Nothing when `text` is not well-formed UTF-8.
std::optional<std::vector<std::string_view>> utf8_chars(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = utf8_char_length(text, pos);
    if (n == 0) return std::nullopt;
    out.push_back(text.substr(pos, n));
    pos += n;
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name kept in host bytes: every byte from 0x80 up is part of a UTF-8
// character, so `text` must repeat `name` up to ASCII letter case and may
// only add ASCII bytes after it.
bool lines_up_bytewise(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  for (const char c : text.substr(name.size()))
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> respell(std::string_view text, std::string_view name, std::string_view host,
                                   ToShiftJis to_sjis) {
  if (name == host) {
    if (!lines_up_bytewise(text, name)) return std::nullopt;
    return std::string(text);
  }
  const auto host_chars = utf8_chars(host);
  const auto name_chars = sjis_chars(name);
  if (!host_chars || host_chars->size() != name_chars.size()) return std::nullopt;

  // The host characters behind the non-ASCII characters of `name`, in order.
  std::vector<std::string_view> foreign_name;
  std::vector<std::string_view> foreign_host;
  for (std::size_t i = 0; i < name_chars.size(); ++i) {
    const std::string_view n = name_chars[i];
    const std::string_view h = (*host_chars)[i];
    if (is_ascii(n) || is_ascii(h)) {
      if (n != h) return std::nullopt;
      continue;
    }
    const auto form = to_sjis(h);
    if (!form || *form != n) return std::nullopt;
    foreign_name.push_back(n);
    foreign_host.push_back(h);
  }

  std::string out;
  std::size_t next = 0;
  for (const std::string_view c : sjis_chars(text)) {
    if (is_ascii(c)) {
      out += c;
      continue;
    }
    if (next == foreign_name.size() || c != foreign_name[next]) return std::nullopt;
    out += foreign_host[next++];
  }
  if (next != foreign_name.size()) return std::nullopt;
  return out;
}

}  // namespace dravix
