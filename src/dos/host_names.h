#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/fixed_text.h"

namespace dravix::host_names {

// How host names become the 8.3 names the program sees.
//
// A host name that already is an 8.3 name (1 to 8 name bytes, optionally a
// dot and 1 to 3 extension bytes, each a letter, a digit, one of
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, a single byte from 0x80 up, or a whole
// Shift_JIS pair) is shown upper-cased: ASCII letters only, never the second
// byte of a pair.
//
// Any other name gets a VFAT-style alias BASIS~N.EXT:
// - leading dots are dropped (".htaccess" is HTACCE~1); the extension is what
//   follows the last remaining dot, the name part what precedes it;
// - in both parts blanks and dots are dropped, every other byte that cannot
//   stand in an 8.3 name ('+', ',', ';', '=', '[', ']', a Shift_JIS lead byte
//   without its second byte, ...) becomes '_', and ASCII letters are
//   upper-cased;
// - the basis is the first 6 bytes of the name part when N has one digit,
//   5 with two digits, and so on (the whole alias stays within 8 bytes); a
//   Shift_JIS pair is never cut, and an empty basis is "_";
// - the extension is its first 3 bytes, again never cutting a pair;
// - N is the lowest number from 1 up (to 999999) that gives an 8.3 name not
//   yet taken in the directory.
// The names that are 8.3 names already are placed first, in listing order, so
// that one of them never loses its own name to another entry's alias; a later
// one that upper-cases to a name already taken gets an alias as well.

// True for a host name that is a valid 8.3 name as it stands, in any case.
bool is_short_name(std::string_view name);

// ASCII letters upper-cased, skipping the second byte of each Shift_JIS pair.
std::string upper(std::string_view name);

// DOS wildcard match of an 8.3 name, as the directory search reads its
// pattern: '?' any one byte, '*' the rest of its part, each part padded to
// its DOS width.
bool matches_pattern(std::string_view pattern, std::string_view name);

// False for a name DOS could not hold: a control byte, 0x7F, or a backslash
// that is not the second byte of a Shift_JIS pair.
bool dos_can_hold(std::string_view name);

// The name with control bytes, 0x7F and backslashes written as \xHH, safe to
// print in a message.
std::string escaped(std::string_view name);

// The part of a long name that an 8.3 alias made of it keeps: its leading
// characters, as many of them as the alias holds characters that are not
// ASCII, through the last of those; in the program's Shift_JIS (`name`) and
// in the entry's host name (`host`: UTF-8, or the same bytes as `name`).
// Nothing when the host name is no UTF-8 there.
struct KeptPart {
  std::string_view name;
  std::string_view host;
};
std::optional<KeptPart> alias_kept_part(std::string_view alias, std::string_view name, std::string_view host);

// What making one directory's 8.3 names needs beside the names: the names
// taken and the alias families. Kept from one directory to the next, a walk
// allocates it once rather than per directory.
class ShortNameScratch {
 public:
  ShortNameScratch();
  ~ShortNameScratch();
  ShortNameScratch(const ShortNameScratch&) = delete;
  ShortNameScratch& operator=(const ShortNameScratch&) = delete;

  struct Tables;
  [[nodiscard]] Tables& tables() { return *tables_; }

 private:
  std::unique_ptr<Tables> tables_;
};

// The 8.3 names of a directory's host names, given in listing order. An entry
// that could get no name (every number taken) is left empty. Numbers stop at
// `highest` (at most 999999), so that running out can be seen on a few names.
void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, ShortNameScratch& scratch,
                        unsigned highest = 999999);
void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, unsigned highest = 999999);

}  // namespace dravix::host_names
