/*
 * Gives each host name an upper-cased 8.3 name or a numbered alias, going over the list several
 * times. Names that already fit are upper-cased and recorded as taken, and repeats among them are
 * then marked for an alias. The aliases are made in listing order, each tested against the sorted
 * record, and copied out at the end. That record holds views into the short names and the new
 * aliases, so neither may move or change while it is searched.
 */
#include "dos/alias_reference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/sjis.h"
#include "dos/host_names.h"

namespace dravix::host_names::reference {

namespace {

bool is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// A lead byte at the end of the string, or before a byte that cannot follow it, is no pair and is
// handled as a single byte.
bool pair_at(std::string_view s, std::size_t i) {
  return is_sjis_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
         is_trail(static_cast<unsigned char>(s[i + 1]));
}

// A lead byte that gets here has lost its second byte, so it is refused: "ab\x81" gets the basis
// "AB_".
bool short_name_byte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0x80) return !is_sjis_lead(b);
  constexpr std::string_view kSigns = "!#$%&'()-@^_`{}~";
  return kSigns.find(static_cast<char>(b)) != std::string_view::npos;
}

char upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

std::string usable(std::string_view part, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (pair_at(part, i)) {
      // Stop rather than skip, so that no later, shorter character slips in after one that did not
      // fit.
      if (out.size() + 2 > limit) break;
      out += part.substr(i, 2);
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(part[i]);
    if (b == ' ' || b == '.') continue;
    if (out.size() + 1 > limit) break;
    out += short_name_byte(b) ? upper_byte(part[i]) : '_';
  }
  return out;
}

// Cuts only between characters: A日本語 is 7 bytes, and a limit of 6 leaves A日本, 5 bytes.
std::string_view cut(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  while (n < s.size()) {
    const std::size_t step = pair_at(s, n) ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return s.substr(0, n);
}

std::size_t last_dot(std::string_view s) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (pair_at(s, i)) {
      ++i;
      continue;
    }
    if (s[i] == '.') dot = i;
  }
  return dot;
}

struct AliasParts {
  std::string basis;
  std::string extension;
};

// Leading dots go first, so .htaccess is all basis with no extension. In archive.tar.gz the last
// dot divides: the basis is ARCHIVET, the extension GZ.
AliasParts alias_parts(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = last_dot(name);
  AliasParts parts;
  parts.basis = usable(name.substr(0, dot), 8);
  if (dot != std::string_view::npos) parts.extension = usable(name.substr(dot + 1), 3);
  if (parts.basis.empty()) parts.basis.assign(1, '_');
  return parts;
}

bool make_alias(const AliasParts& parts, unsigned n, FixedText<12>& out) {
  const std::string number = std::to_string(n);
  // The basis gives way to the tilde and the digits: 6 bytes are left for ~1, 5 for ~10.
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

void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, unsigned highest) {
  const std::size_t count = std::min(host_names.size(), short_names.size());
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
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i)
    if (!aliased[i]) order.push_back(i);
  // The sort must be stable: among equal names the first in the listing stays first and keeps the
  // name, and the others get aliases.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return short_names[a].view() < short_names[b].view();
  });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (short_names[order[k]].view() == short_names[order[k - 1]].view()) aliased[order[k]] = true;
  }
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());

  // Sized once, so the views of its elements put in `taken` stay valid.
  std::vector<FixedText<12>> aliases(count);
  AliasParts last;
  unsigned last_number = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!aliased[i]) continue;
    const AliasParts parts = alias_parts(host_names[i]);
    const bool same = parts.basis == last.basis && parts.extension == last.extension;
    // Numbers up to the last one given are all taken for this basis and extension, and names are
    // never removed from `taken`, so going on from there skips nothing free.
    unsigned n = same && last_number > 0 ? last_number + 1 : 1;
    FixedText<12> alias;
    bool found = false;
    for (; n <= highest; ++n) {
      if (!make_alias(parts, n, alias)) break;
      if (!std::binary_search(taken.begin(), taken.end(), alias.view())) {
        found = true;
        break;
      }
    }
    if (!found) {
      // The entry is left empty by the copy below. (Clearing short_names[i]
      // here, as the first version did, could wipe the bytes of an upper-case
      // twin that `taken` still points to, unsorting it.)
      last_number = 0;
      continue;
    }
    last = parts;
    last_number = n;
    aliases[i] = alias;
    // The view must be of the stored element, since `alias` ends with this turn of the loop.
    // Inserting in order keeps the binary search valid.
    taken.insert(std::lower_bound(taken.begin(), taken.end(), aliases[i].view()), aliases[i].view());
  }
  for (std::size_t i = 0; i < count; ++i)
    if (aliased[i]) short_names[i] = aliases[i];
}

}  // namespace dravix::host_names::reference
