#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravix {

// The Shift_JIS form of one UTF-8 character, or nothing when it has none.
using ToShiftJis = std::optional<std::string> (*)(std::string_view utf8_char);

// A name the program derived, spelled back in the host's bytes.
//
// `host` is a host name (UTF-8) and `name` its Shift_JIS form, character by
// character; the program makes `text` from `name` only by changing ASCII
// letters and appending ASCII bytes ("x.htm" to "x.html"). The answer keeps
// every single-byte ASCII character of `text` and takes each other character
// (a double-byte one or a half-width katakana) from `host`, in order. So a
// host name with look-alikes that share one Shift_JIS code, such as U+301C
// and U+FF5E, keeps its own spelling.
//
// Nothing when `text` holds other non-ASCII characters than `name`, in count,
// value or order, or when `name` is not the form of `host` character by
// character (`to_sjis` of each host character). A name kept in host bytes
// (`name == host`) gives `text` itself, provided it still lines up with it.
// A null `to_sjis` says `name` was made from `host` as the program converts
// names, so that it is its form by construction and is not checked again.
std::optional<std::string> respell(std::string_view text, std::string_view name, std::string_view host,
                                   ToShiftJis to_sjis);
// The same appended to `out`: false, and `out` as it was, where respell
// gives nothing.
bool append_respelled(std::string& out, std::string_view text, std::string_view name, std::string_view host,
                      ToShiftJis to_sjis);

}  // namespace dravix
