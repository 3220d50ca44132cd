#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravix::cp932 {

// Host names and the program's text between UTF-8 and Shift_JIS (code page
// 932), through the C library's converters.

// True when the locale the environment names (LC_ALL, LC_CTYPE, LANG, as
// setlocale(LC_CTYPE, "") reads them) uses UTF-8. A locale that is named but
// not installed is judged by the character set in its name ("ja_JP.UTF-8").
// The program's own locale is left as it is.
bool locale_is_utf8();

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

// The code page 932 form, or nothing when `utf8` is not well-formed or a
// character has no form. ASCII stays as it is, and no other character may
// become an ASCII byte: U+00A5 YEN SIGN and U+203E OVERLINE, which the
// converter gives as 0x5C (the path separator) and 0x7E, count as having no
// form. Look-alikes that share a code (U+301C and U+FF5E, both 81 60) all
// convert.
std::optional<std::string> from_utf8(std::string_view utf8);

// UTF-8 host text (a path, a command-line word, an environment value) in
// Shift_JIS, name by name: it is cut into names at path separators, blanks
// and control bytes, and a name with a character that has no code page 932
// form, or that is no UTF-8, keeps its bytes, as a host name does.
std::string program_text(std::string_view utf8);

// The program's text in UTF-8, for output on the host.
//
// The text is Shift_JIS except for names that had no code page 932 form,
// which the program keeps in their host bytes. Such a name is found as a run
// of well-formed UTF-8 that from_utf8() refuses: the text is cut into pieces
// at every byte from 0x20 to 0x3F and at every 0x5C (bytes that never belong
// to a UTF-8 character and are never a Shift_JIS second byte, or the path
// separator), and consecutive pieces that are all well-formed UTF-8 form a
// run; control bytes end a run. Such a run is copied unchanged. Everything
// else is decoded as Shift_JIS character by character; a byte or pair that
// forms no character is copied unchanged. So to_utf8(name) gives back the
// host bytes of a kept name, and text cut at its line ends converts the same
// line by line as whole.
std::string to_utf8(std::string_view sjis);

}  // namespace dravix::cp932
