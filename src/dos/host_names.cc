#include "dos/host_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/byte_scan.h"
#include "text/hash_mix.h"
#include "text/hex_digits.h"
#include "text/sjis.h"
#include "text/utf8_char.h"

namespace dravix::host_names {

namespace {

// A single byte that may stand in an 8.3 name (lead bytes only in pairs).
constexpr bool short_name_byte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0x80) return !is_sjis_lead(b);
  constexpr std::string_view kSigns = "!#$%&'()-@^_`{}~";
  return kSigns.find(static_cast<char>(b)) != std::string_view::npos;
}


// An ASCII byte that may stand in an 8.3 name.
constexpr std::array<bool, 128> kShortAscii = [] {
  std::array<bool, 128> table{};
  for (unsigned b = 0; b < 128; ++b) table[b] = short_name_byte(static_cast<unsigned char>(b));
  return table;
}();

// Checks one part of an 8.3 name: 1 to `limit` bytes.
bool short_part(std::string_view part, std::size_t limit) {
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
// never ending in half a pair, written to `out`; their count.
std::size_t usable(std::string_view part, std::size_t limit, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (b >= 0x80 && sjis_pair_at(part, i)) {
      if (n + 2 > limit) break;
      out[n++] = part[i];
      out[n++] = part[i + 1];
      ++i;
      continue;
    }
    if (b == ' ' || b == '.') continue;
    if (n + 1 > limit) break;
    const bool fits = b < 0x80 ? kShortAscii[b] : !is_sjis_lead(b);
    out[n++] = fits ? fold_ascii(part[i]) : '_';
  }
  return n;
}

// The last dot of a name, skipping pairs; npos when there is none.
std::size_t last_dot(std::string_view s) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80 && sjis_pair_at(s, i)) {
      ++i;
      continue;
    }
    if (b == '.') dot = i;
  }
  return dot;
}

// The basis and extension of a long name's alias, in place: no allocation
// per name, as every name of a directory of long names comes here.
struct AliasParts {
  char basis[8] = {};
  char extension[3] = {};
  unsigned char basis_size = 0;
  unsigned char extension_size = 0;
  // cut_size[limit]: bytes of the basis kept when cut to `limit` bytes
  // without splitting a pair.
  unsigned char cut_size[9] = {};

};

// A byte of an ASCII name as an alias holds it: upper-cased, '_' for one
// that cannot stand in an 8.3 name; 0 for a blank or dot, which it drops.
constexpr std::array<char, 128> kAliasAscii = [] {
  std::array<char, 128> table{};
  for (unsigned b = 0; b < 128; ++b) {
    const char c = static_cast<char>(b);
    table[b] = c == ' ' || c == '.' ? '\0' : kShortAscii[b] ? fold_ascii(c) : '_';
  }
  return table;
}();

// usable() for a part of ASCII bytes alone: no pairs to keep whole.
std::size_t usable_ascii(std::string_view part, std::size_t limit, char* out) {
  std::size_t n = 0;
  for (const char c : part) {
    if (n == limit) break;
    const char kept = kAliasAscii[static_cast<unsigned char>(c)];
    if (kept != '\0') out[n++] = kept;
  }
  return n;
}

void alias_parts(std::string_view name, AliasParts& parts) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  // Most names are ASCII: every byte a character, every cut where it falls.
  const bool ascii = byte_scan::all_ascii(name);
  const auto part = [ascii](std::string_view text, std::size_t limit, char* out) {
    return static_cast<unsigned char>(ascii ? usable_ascii(text, limit, out) : usable(text, limit, out));
  };
  const std::size_t dot = ascii ? name.rfind('.') : last_dot(name);
  parts.basis_size = part(name.substr(0, dot), 8, parts.basis);
  parts.extension_size = dot == std::string_view::npos ? 0 : part(name.substr(dot + 1), 3, parts.extension);
  if (parts.basis_size == 0) {
    parts.basis[0] = '_';
    parts.basis_size = 1;
  }
  if (ascii) {
    for (std::size_t limit = 0; limit <= 8; ++limit)
      parts.cut_size[limit] = static_cast<unsigned char>(std::min<std::size_t>(limit, parts.basis_size));
    return;
  }
  // The basis holds whole pairs only, so its characters' ends are its cuts.
  const std::string_view basis(parts.basis, parts.basis_size);
  std::size_t end = 0;
  for (std::size_t limit = 0; limit <= 8; ++limit) {
    while (end < basis.size()) {
      const std::size_t step = sjis_pair_at(basis, end) ? 2 : 1;
      if (end + step > limit) break;
      end += step;
    }
    parts.cut_size[limit] = static_cast<unsigned char>(end);
  }
}

// Writes BASIS~N.EXT with the basis cut to `cut` bytes for the width of N;
// never more than 12 bytes: 7 - digits of basis, '~', the digits, and up to
// 4 of extension. The parts are copied whole, as fixed-size moves, and the
// bytes past what counts are written over or left beyond the end.
std::string_view make_alias(const AliasParts& parts, std::size_t cut, unsigned n, std::array<char, 16>& buf) {
  char* p = buf.data();
  std::memcpy(p, parts.basis, sizeof parts.basis);
  p += cut;
  *p++ = '~';
  p = std::to_chars(p, buf.data() + buf.size(), n).ptr;
  if (parts.extension_size != 0) {
    *p++ = '.';
    std::memcpy(p, parts.extension, sizeof parts.extension);
    p += parts.extension_size;
  }
  return {buf.data(), static_cast<std::size_t>(p - buf.data())};
}

// The first `n` bytes of an 8-byte word as memory holds them, the rest zero.
std::uint64_t first_bytes(const char* bytes, std::size_t n) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  if (n >= 8) return word;
  if constexpr (std::endian::native == std::endian::little) return word & ((std::uint64_t{1} << (8 * n)) - 1);
  return n == 0 ? 0 : word & ~((std::uint64_t{1} << (8 * (8 - n))) - 1);
}

// The aliases BASIS~N.EXT with N of one digit count form a family keyed by
// that count, the basis as cut for it, and the extension: two names whose
// bases differ only past the cut compete for the same aliases. No byte of
// an extension or basis is zero, so the zeros past them tell where they end.
struct FamilyKey {
  std::uint64_t low = 0;   // the count, the extension's size and its bytes
  std::uint64_t high = 0;  // the basis
  bool operator==(const FamilyKey&) const = default;
};

FamilyKey family_key(unsigned digits, const AliasParts& parts, std::size_t cut) {
  char extension[8] = {};
  std::memcpy(extension, parts.extension, sizeof parts.extension);
  FamilyKey key;
  key.low = (first_bytes(extension, parts.extension_size) << 16) | (parts.extension_size << 8) | digits;
  key.high = first_bytes(parts.basis, cut);
  return key;
}

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Values by family key, open addressing over indexes into the values: kept
// from one directory to the next, cleared and grown as a directory needs.
template <typename Value>
class FamilyTable {
 public:
  void clear() {
    entries_.clear();
    slots_.assign(16, 0);
  }

  // The index of the value of `key`, added as `fresh` when there is none.
  std::uint32_t find_or_add(const FamilyKey& key, const Value& fresh) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        entries_.push_back({key, fresh});
        slots_[i] = static_cast<std::uint32_t>(entries_.size());
        return static_cast<std::uint32_t>(entries_.size() - 1);
      }
      if (entries_[slot - 1].key == key) return slot - 1;
    }
  }

  Value& operator[](std::uint32_t index) { return entries_[index].value; }

 private:
  struct Entry {
    FamilyKey key;
    Value value;
  };
  static std::size_t hash(const FamilyKey& key) {
    return static_cast<std::size_t>(hash_mix::finish(hash_mix::combine(key.high, key.low)));
  }
  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = hash(entries_[e].key) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = e + 1;
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(16, 0);
};

// The names taken in one directory, as indexes into its short names: open
// addressing, each slot holding part of the hash beside the index so that a
// probe seldom reads a name. A node per name would cost an allocation and a
// cache miss each, which shows in directories of 100,000 files.
class TakenNames {
 public:
  TakenNames(std::vector<std::uint64_t>& slots, std::span<const FixedText<12>> names, std::size_t most)
      : slots_(slots), names_(names) {
    std::size_t size = 16;
    while (size < 2 * most + 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
  }

  // Records `name` as the one names[index] is about to be given; false when
  // it is taken already. One hash and one probe for both.
  bool take(std::string_view name, std::size_t index) {
    const std::uint64_t h = hash(name);
    std::uint64_t& slot = *find(name, h);
    if (slot != 0) return false;
    slot = (h & 0xFFFFFFFF00000000u) | (index + 1);
    return true;
  }

  // Records names[index]; false when that name is taken already.
  bool insert(std::size_t index) { return take(names_[index].view(), index); }

 private:
  // Names of 8.3 are at most 12 bytes: read as two words, then mixed so that
  // the top bits, which choose the slot, depend on every byte.
  static std::uint64_t hash(std::string_view name) {
    char buf[16] = {};
    std::memcpy(buf, name.data(), std::min<std::size_t>(name.size(), sizeof buf));
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, buf, 8);
    std::memcpy(&b, buf + 8, 8);
    for (std::size_t i = sizeof buf; i < name.size(); ++i) b = hash_mix::add_byte(b, static_cast<unsigned char>(name[i]));
    return hash_mix::finish(hash_mix::combine(a, b + name.size()));
  }

  // The slot holding `name`, or the empty one where it would go.
  std::uint64_t* find(std::string_view name, std::uint64_t h) {
    for (std::size_t i = static_cast<std::size_t>(h >> shift_);; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return &slots_[i];
      if ((slot >> 32) == (h >> 32) && names_[(slot & 0xFFFFFFFFu) - 1].view() == name) return &slots_[i];
    }
  }

  std::vector<std::uint64_t>& slots_;
  std::span<const FixedText<12>> names_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
};

// The basis cut to 6 bytes decides its shorter cuts, so with the extension
// it decides the families a name tries, ~1 to ~9 first, then ~10 to ~99,
// and so on: a chain. A full family stays full: the chain keeps the first
// one that is not, so that a long run of names makes one look-up each.
struct Chain {
  unsigned digits = 0;            // of the family in hand; 0 before the first
  std::uint32_t family = kNone;  // its index in the families; kNone once it is full
};

}  // namespace

struct ShortNameScratch::Tables {
  std::vector<std::uint64_t> taken;
  // Per family, the lowest number that may still be free: every number of
  // the family below it is taken, and names are only ever added, so no
  // search looks below it again, and the whole directory takes linear time.
  FamilyTable<unsigned> families;
  FamilyTable<Chain> chains;
};

ShortNameScratch::ShortNameScratch() : tables_(std::make_unique<Tables>()) {}
ShortNameScratch::~ShortNameScratch() = default;

namespace {

// The 8.3 name a name is, upper-cased; false when it is none. ASCII names,
// the most of any directory, take one pass.
bool short_form(std::string_view name, FixedText<12>& out) {
  if (name.empty() || name.size() > 12) return false;
  char buf[12];
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80) {
      if (!is_short_name(name)) return false;
      return out.assign(upper(name));
    }
    if (b == '.') {
      if (dot != std::string_view::npos) return false;
      dot = i;
      buf[i] = '.';
      continue;
    }
    if (!kShortAscii[b]) return false;
    buf[i] = fold_ascii(name[i]);
  }
  const bool fits = dot == std::string_view::npos
                        ? name.size() <= 8
                        : dot >= 1 && dot <= 8 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3;
  return fits && out.assign(std::string_view(buf, name.size()));
}

}  // namespace

bool is_short_name(std::string_view name) {
  const std::size_t dot = last_dot(name);
  if (dot == std::string_view::npos) return short_part(name, 8);
  return short_part(name.substr(0, dot), 8) && short_part(name.substr(dot + 1), 3);
}

std::string upper(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); i += sjis_width_lead_takes_next(out, i)) out[i] = fold_ascii(out[i]);
  return out;
}

bool dos_can_hold(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80) {
      if (sjis_pair_at(name, i)) ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == '\\') return false;
  }
  return true;
}

std::string escaped(std::string_view name) {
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
      out += hex_digits::kUpper[b >> 4];
      out += hex_digits::kUpper[b & 0xF];
    } else {
      out += name[i];
    }
  }
  return out;
}

std::optional<KeptPart> alias_kept_part(std::string_view alias, std::string_view name, std::string_view host) {
  std::size_t foreign = 0;
  for (std::size_t pos = 0; pos < alias.size(); pos += sjis_width_valid_pair(alias, pos))
    if (static_cast<unsigned char>(alias[pos]) >= 0x80) ++foreign;
  std::size_t name_end = 0;
  std::size_t chars = 0;
  for (std::size_t seen = 0; seen < foreign && name_end < name.size(); ++chars) {
    if (static_cast<unsigned char>(name[name_end]) >= 0x80) ++seen;
    name_end += sjis_width_valid_pair(name, name_end);
  }
  std::size_t host_end = 0;
  if (name == host) {
    host_end = name_end;  // kept in host bytes
  } else {
    for (std::size_t i = 0; i < chars && host_end < host.size(); ++i) {
      const std::size_t n = utf8_char_length(host, host_end);
      if (n == 0) return std::nullopt;
      host_end += n;
    }
  }
  return KeptPart{name.substr(0, name_end), host.substr(0, host_end)};
}

void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, unsigned highest) {
  ShortNameScratch scratch;
  assign_short_names(host_names, short_names, scratch, highest);
}

void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, ShortNameScratch& scratch, unsigned highest) {
  highest = std::min(highest, 999999u);
  const std::size_t count = std::min(host_names.size(), short_names.size());
  ShortNameScratch::Tables& tables = scratch.tables();
  TakenNames taken(tables.taken, short_names.first(count), count);
  // The 8.3 names go first. Among names that upper-case alike, the first in
  // listing order keeps it and the others get aliases; a name left empty
  // here is one to alias.
  for (std::size_t i = 0; i < count; ++i) {
    short_names[i].clear();
    if (short_form(host_names[i], short_names[i]) && !taken.insert(i)) short_names[i].clear();
  }

  tables.families.clear();
  tables.chains.clear();
  static constexpr unsigned kLowest[] = {0, 1, 10, 100, 1000, 10000, 100000};
  std::array<char, 16> buf;
  // Neighbours in a listing mostly share a chain: the last one is kept at
  // hand, so that they skip the look-up.
  FamilyKey last_key;
  std::uint32_t last_chain = kNone;
  AliasParts parts;
  for (std::size_t i = 0; i < count; ++i) {
    if (!short_names[i].empty()) continue;
    alias_parts(host_names[i], parts);
    const FamilyKey chain_key = family_key(0, parts, parts.cut_size[6]);
    if (last_chain == kNone || !(chain_key == last_key)) {
      last_key = chain_key;
      last_chain = tables.chains.find_or_add(chain_key, Chain{});
    }
    Chain& chain = tables.chains[last_chain];
    for (;;) {
      if (chain.family == kNone) {
        if (chain.digits == 6 || kLowest[chain.digits + 1] > highest) break;  // every number taken
        ++chain.digits;
        chain.family =
            tables.families.find_or_add(family_key(chain.digits, parts, parts.cut_size[7 - chain.digits]),
                                        kLowest[chain.digits]);
      }
      const unsigned high = std::min(kLowest[chain.digits] * 10 - 1, highest);
      const std::size_t cut = parts.cut_size[7 - chain.digits];
      unsigned& n = tables.families[chain.family];
      bool named = false;
      for (; n <= high && !named; ++n) {
        const std::string_view alias = make_alias(parts, cut, n, buf);
        // The slot refers to short_names[i]: given at once, before any look-up.
        if (taken.take(alias, i)) {
          static_cast<void>(short_names[i].assign(alias));
          named = true;
        }
      }
      if (named) break;
      chain.family = kNone;
    }
  }
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (name == "." || name == "..") return pattern == name;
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
