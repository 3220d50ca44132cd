#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/win32.h"

namespace dravix::win {

// The program's Shift_JIS and the system's UTF-16. Every name crosses the
// boundary through code page 932, whatever code page the system runs with,
// so the logic sees the same bytes as on DOS; host paths are the system's
// UTF-16 in UTF-8 (WTF-8: a lone surrogate is kept too).

inline constexpr UINT kShiftJis = 932;

// The UTF-16 of a Shift_JIS text; nothing where it holds a byte or pair that
// is no character.
std::optional<std::wstring> to_wide(std::string_view sjis);

// The Shift_JIS bytes of a wide text, or nothing when code page 932 cannot
// hold it exactly: no best-fit look-alikes, no default character, and the
// bytes must convert back to the same text.
std::optional<std::string> to_sjis(std::wstring_view wide);

// A text for messages: what code page 932 cannot hold becomes '?'.
std::string shown_sjis(std::wstring_view wide);

// A text for messages that may hold anything: control characters become '?'
// too (no Shift_JIS second byte is below 0x40).
std::string message_text(std::wstring_view wide);

// Host paths and names: UTF-16 as WTF-8, which keeps every code unit.
std::string host_of(std::wstring_view wide);
std::wstring wide_of(std::string_view host);

}  // namespace dravix::win
