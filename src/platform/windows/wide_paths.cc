/*
 * Works out paths as UTF-16 text and asks Windows what they name. Joining, splitting and comparing
 * look at the string alone, while full_path, status_at and file_id call the system and return
 * nothing when it refuses. A status passes from status_at through status_of, which reduces
 * attributes, write time and size to the program's own terms. The state behind it belongs to the
 * process: the current directory and the "=X:" environment variables.
 */
#include "platform/windows/wide_paths.h"

#include <algorithm>
#include <climits>
#include <cwctype>

namespace dravix::win {

namespace {

// These five bits all lie in the low byte, so the narrowing to eight bits below loses none of
// them.
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

std::uint8_t dos_attribute(DWORD attributes) { return static_cast<std::uint8_t>(attributes & kDosAttributes); }

}  // namespace

constexpr std::int64_t kFiletimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kFiletimeTicks = 10000000LL;

std::int32_t unix_seconds(const FILETIME& ft) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  std::int64_t offset = ticks - kFiletimeUnixEpoch;
  std::int64_t seconds = offset / kFiletimeTicks;
  // Division truncates toward zero, so a time before 1970 needs a step down to round to the
  // earlier second: an offset of -1 tick gives 0, then -1.
  if (offset % kFiletimeTicks < 0) --seconds;
  // Times beyond the 32-bit range stop at its ends instead of wrapping.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
}

FILETIME file_time(std::int32_t seconds) {
  // Widened before multiplying, since the product overflows 32 bits; even the lowest input leaves
  // a positive sum for the unsigned cast.
  const auto ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds) * kFiletimeTicks +
                                                kFiletimeUnixEpoch);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}


bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_root(std::wstring_view full) {
  return full.size() == 3 && full[1] == L':' && is_separator(full[2]);
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

std::wstring join(std::wstring_view directory, std::wstring_view name) {
  std::wstring out(directory);
  if (out.empty() || !is_separator(out.back())) out += L'\\';
  out += name;
  return out;
}

std::wstring parent_of(std::wstring_view full) {
  std::size_t slash = full.size();
  while (slash > 0 && !is_separator(full[slash - 1])) --slash;
  if (slash == 0) return std::wstring(full);
  std::wstring out(full.substr(0, slash));
  // "C:\a\b" gives "C:\a", but "C:\a" gives "C:\": without its separator, a root would mean the
  // drive's current directory.
  if (out.size() > 3 && is_separator(out.back())) out.pop_back();
  return out;
}

std::optional<std::wstring> full_path(const std::wstring& wide) {
  // The system call fails on an empty string, so an empty path is read as the current directory.
  const wchar_t* input = wide.empty() ? L"." : wide.c_str();
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFullPathNameW(input, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return std::nullopt;
    // On success the count leaves out the terminator and is below the buffer size; otherwise it is
    // the size needed, and the loop tries again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n + 1, L'\0');
  }
  if (buffer.size() > 3 && is_separator(buffer.back())) buffer.pop_back();
  return buffer;
}

std::wstring current_directory() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, L'\0');
  }
}

wchar_t drive_of(std::wstring_view full) {
  // A network path such as "\\server\share" has no drive letter and gives 0.
  if (full.size() < 2 || full[1] != L':') return 0;
  return static_cast<wchar_t>(std::towupper(full[0]));
}

void remember_drive_directory(std::wstring_view full) {
  const wchar_t drive = drive_of(full);
  if (drive < L'A' || drive > L'Z') return;
  const wchar_t name[] = {L'=', drive, L':', L'\0'};
  SetEnvironmentVariableW(name, std::wstring(full).c_str());
}

HostStatus status_of(DWORD attributes, const FILETIME& written, DWORD size_high, DWORD size_low) {
  HostStatus status;
  status.attribute = dos_attribute(attributes);
  status.mtime = unix_seconds(written);
  // A directory keeps the size HostStatus starts with.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    status.size = (static_cast<std::uint64_t>(size_high) << 32) | static_cast<std::uint64_t>(size_low);
  return status;
}

std::optional<HostStatus> status_at(const std::wstring& full) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return status_of(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow);
}

std::optional<FileId> file_id(const std::wstring& full) {
  // No access rights are requested, as only metadata is read, and full sharing tolerates other
  // open handles. Without the backup flag, directories could not be opened.
  const HANDLE handle = CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool same_file(const std::wstring& a, const std::wstring& b) {
  const auto first = file_id(a);
  // The first test matters: two paths that both fail to open would otherwise compare equal as
  // empty optionals.
  return first && first == file_id(b);
}

}  // namespace dravix::win
