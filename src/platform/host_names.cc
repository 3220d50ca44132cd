/*
 * Gives the entries of a directory unique 8.3 names, and compares, checks, escapes and
 * pattern-matches names held as Shift_JIS bytes. The loops over names step across two-byte
 * characters as units, since a second byte can have the value of a lower-case letter or a
 * backslash. Short names are settled in order: names already in 8.3 form claim their upper-case
 * spelling, later duplicates lose it, and the rest get numbered aliases that avoid all names given
 * so far.
 */
#include "platform/host_names.h"

#include <algorithm>
#include <vector>

#include "platform/sjis.h"

namespace dravix::host_names {

namespace {

// A single byte that may stand in an 8.3 name (lead bytes only in pairs).
bool short_name_byte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  // Half-width katakana are single bytes and pass. Callers step over pairs first, so a lead byte
  // seen here has lost its partner and fails.
  if (b >= 0x80) return !is_sjis_lead(b);
  constexpr std::string_view kSigns = "!#$%&'()-@^_`{}~";
  return kSigns.find(static_cast<char>(b)) != std::string_view::npos;
}

char upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// Checks one part of an 8.3 name: 1 to `limit` bytes.
bool short_part(std::string_view part, std::size_t limit) {
  // An empty part fails, so ".txt" and "abc." both need an alias.
  if (part.empty() || part.size() > limit) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (sjis_pair_at(part, i)) {
      ++i;
      continue;
    }
    if (!short_name_byte(static_cast<unsigned char>(part[i]))) return false;
  }
  return true;
}

// The usable bytes of one part of a long name, at most `limit` of them,
// never ending in half a pair.
std::string usable(std::string_view part, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (sjis_pair_at(part, i)) {
      // Stops instead of looking for a shorter character further on, so the result keeps the
      // leading usable characters without gaps.
      if (out.size() + 2 > limit) break;
      out += part.substr(i, 2);
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(part[i]);
    // Blanks and dots vanish, while other unusable bytes become '_': "my file+1" gives "MYFILE_1".
    if (b == ' ' || b == '.') continue;
    if (out.size() + 1 > limit) break;
    out += short_name_byte(b) ? upper_byte(part[i]) : '_';
  }
  return out;
}

// Cuts to at most `limit` bytes without splitting a pair.
std::string_view cut(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  while (n < s.size()) {
    const std::size_t step = sjis_pair_at(s, n) ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return s.substr(0, n);
}

// The last dot of a name, skipping pairs; npos when there is none.
std::size_t last_dot(std::string_view s) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (sjis_pair_at(s, i)) {
      ++i;
      continue;
    }
    if (s[i] == '.') dot = i;
  }
  return dot;
}

// What an alias keeps of a long name before its number is chosen; names with equal parts compete
// for the same numbers.
struct AliasParts {
  std::string basis;  // up to 8 bytes; cut further by the number's width
  std::string extension;
};

// Leading dots go first, so ".profile" yields the basis PROFILE and not an extension alone.
// "archive.tar.gz" splits at its last dot into ARCHIVET and GZ, and its first alias is
// ARCHIV~1.GZ.
AliasParts alias_parts(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = last_dot(name);
  AliasParts parts;
  parts.basis = usable(name.substr(0, dot), 8);
  if (dot != std::string_view::npos) parts.extension = usable(name.substr(dot + 1), 3);
  if (parts.basis.empty()) parts.basis.assign(1, '_');
  return parts;
}

// The number takes its room from the basis: one digit leaves 6 bytes, six digits leave 1. With a
// dot and extension the alias is at most 12 bytes. The caller's limit of 999999 keeps the
// subtraction from wrapping.
bool make_alias(const AliasParts& parts, unsigned n, FixedText<12>& out) {
  const std::string number = std::to_string(n);
  std::string alias(cut(parts.basis, 8 - 1 - number.size()));
  alias += '~';
  alias += number;
  if (!parts.extension.empty()) {
    alias += '.';
    alias += parts.extension;
  }
  return out.assign(alias);
}

}  // namespace

// Lower case is accepted. A second dot fails, because it lands in the first part, where '.' is not
// allowed.
bool is_short_name(std::string_view name) {
  const std::size_t dot = last_dot(name);
  if (dot == std::string_view::npos) return short_part(name, 8);
  return short_part(name.substr(0, dot), 8) && short_part(name.substr(dot + 1), 3);
}

// The length never changes, so an 8.3 name still fits its 12 bytes. The byte after a lead byte is
// copied as it is, since 0x61 there is half a character and not an 'a'.
std::string upper(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (is_sjis_lead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = upper_byte(out[i]);
  }
  return out;
}

// Two-byte characters must match exactly, so full-width letters differ by case.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_sjis_lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (upper_byte(a[i]) != upper_byte(b[i])) return false;
  }
  return true;
}

// A backslash counts only as a single byte; as the second half of a pair it is part of a
// character.
bool dos_can_hold(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (sjis_pair_at(name, i)) {
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F || b == '\\') return false;
  }
  return true;
}

// Writes the bytes dos_can_hold rejects as hex, a tab as \x09. The backslash itself becomes \x5C,
// so an escape cannot be mistaken for text of the name.
std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (sjis_pair_at(name, i)) {
      out += name.substr(i, 2);
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F || b == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += name[i];
    }
  }
  return out;
}

void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names) {
  const std::size_t count = std::min(host_names.size(), short_names.size());
  // Every name given out so far, kept sorted for look-ups.
  std::vector<std::string_view> taken;
  std::vector<bool> aliased(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    short_names[i].clear();
    if (is_short_name(host_names[i])) {
      static_cast<void>(short_names[i].assign(upper(host_names[i])));
      taken.push_back(short_names[i].view());
    } else {
      aliased[i] = true;
    }
  }
  // Among names that upper-case alike, the first in listing order keeps it.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i)
    if (!aliased[i]) order.push_back(i);
  // Stability keeps equal names in listing order: of "readme", "README" and "Readme" the first
  // stays README, the others become README~1 and README~2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return short_names[a].view() < short_names[b].view();
  });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (short_names[order[k]].view() == short_names[order[k - 1]].view()) aliased[order[k]] = true;
  }
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());

  // Aliases live apart from the 8.3 names, which keep their storage.
  std::vector<FixedText<12>> aliases(count);
  AliasParts last;
  unsigned last_number = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!aliased[i]) continue;
    const AliasParts parts = alias_parts(host_names[i]);
    // Names sharing a basis and extension mostly sit side by side in listing
    // order; every lower number is taken already, so the search goes on from
    // the last one given to them.
    const bool same = parts.basis == last.basis && parts.extension == last.extension;
    // "long name 1.txt" and "long name 2.txt" share LONGNAME and TXT, so the second starts at 2.
    // Zero means there is no number to go on from.
    unsigned n = same && last_number > 0 ? last_number + 1 : 1;
    FixedText<12> alias;
    bool found = false;
    for (; n <= 999999; ++n) {
      if (!make_alias(parts, n, alias)) break;
      // All 8.3 names were entered beforehand, so a real LONGNA~1.TXT keeps its name even when
      // listed later.
      if (!std::binary_search(taken.begin(), taken.end(), alias.view())) {
        found = true;
        break;
      }
    }
    if (!found) {
      short_names[i].clear();
      last_number = 0;
      continue;
    }
    last = parts;
    last_number = n;
    aliases[i] = alias;
    // The view must point into aliases, which never reallocates, and not at the local alias, which
    // ends with this pass. Inserting in place keeps the binary search valid.
    taken.insert(std::lower_bound(taken.begin(), taken.end(), aliases[i].view()), aliases[i].view());
  }
  for (std::size_t i = 0; i < count; ++i)
    if (aliased[i]) short_names[i] = aliases[i];
}

// Only the pattern is upper-cased here, so the name must come in upper case already.
bool matches_pattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (name == "." || name == "..") return pattern == name;
  // Lays text out as 8 plus 3 bytes padded with blanks: "*.C" becomes eight '?', then C and two
  // blanks. Longer parts are cut.
  const auto expand = [](std::string_view text, std::string& out) {
    const auto dot = text.find('.');
    const std::string_view parts[2] = {text.substr(0, dot),
                                       dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1)};
    const std::size_t widths[2] = {8, 3};
    for (int p = 0; p < 2; ++p) {
      std::string field;
      for (char c : parts[p]) {
        if (field.size() == widths[p]) break;
        if (c == '*') {
          // Whatever follows a star in the same part is ignored, so "*A.TXT" matches like "*.TXT".
          field.resize(widths[p], '?');
          break;
        }
        field += c;
      }
      field.resize(widths[p], ' ');
      out += field;
    }
  };
  std::string p, n;
  expand(upper(pattern), p);
  expand(name, n);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

}  // namespace dravix::host_names
