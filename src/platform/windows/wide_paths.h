#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_system.h"
#include "platform/windows/win32.h"

namespace dravix::win {

// Full paths in the system's UTF-16 and what they name: the path arithmetic
// the system calls and the openable paths share, the current directories,
// statuses and times.

bool is_separator(wchar_t c);

// "X:\" and nothing more.
bool is_drive_root(std::wstring_view full);

// The same path, whatever the case of its letters.
bool same_path(std::wstring_view a, std::wstring_view b);

std::wstring join(std::wstring_view directory, std::wstring_view name);

// The directory part of a full path, without its separator except at a root.
std::wstring parent_of(std::wstring_view full);

// The full path of a path as the system reads it: the current directory, the
// per-drive current directories, "." and "..".
std::optional<std::wstring> full_path(const std::wstring& wide);

std::wstring current_directory();

// Drive letter of a full path, upper case, or 0 when it has none.
wchar_t drive_of(std::wstring_view full);

// The CRT's record of a drive's current directory: the variable "=X:".
void remember_drive_directory(std::wstring_view full);

// FILETIME counts 100 ns from 1601; the program's scale is Unix seconds.
std::int32_t unix_seconds(const FILETIME& ft);
FILETIME file_time(std::int32_t seconds);

HostStatus status_of(DWORD attributes, const FILETIME& written, DWORD size_high, DWORD size_low);
std::optional<HostStatus> status_at(const std::wstring& full);

// What a path names, by volume and file index, following links; nothing
// when it cannot be opened.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::wstring& full);
bool same_file(const std::wstring& a, const std::wstring& b);

}  // namespace dravix::win
