#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <vector>

#include "platform/host/host_system.h"
#include "platform/host_names.h"
#include "platform/host_platform.h"
#include "platform/char_walk.h"
#include "platform/sjis.h"

namespace dravix {

namespace {

// The Windows file system as the program's DOS. Every name crosses the
// boundary as Shift_JIS through code page 932, whatever code page the system
// runs with, so the logic sees the same bytes as on DOS; host paths are the
// system's UTF-16 in UTF-8 (WTF-8: a lone surrogate is kept too). Drives and
// their current directories are the system's own; the 8.3 names are the file
// system's short names where it keeps them, else made as the POSIX host makes
// them, and then only the platform can resolve them back: a path the system
// cannot find is looked up again component by component against the listings,
// and a script names such a file by its long name (openable_path).

constexpr UINT kShiftJis = 932;
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

std::optional<std::wstring> to_wide(std::string_view sjis) {
  if (sjis.empty()) return std::wstring();
  if (sjis.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(sjis.size());
  const int n = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, sjis.data(), size, out.data(), n) != n)
    return std::nullopt;
  return out;
}

// The Shift_JIS bytes of a wide text, or nothing when code page 932 cannot
// hold it exactly: no best-fit look-alikes, no default character, and the
// bytes must convert back to the same text.
std::optional<std::string> to_sjis(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX / 4 || wide.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                    &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                          &used_default) != n ||
      used_default)
    return std::nullopt;
  const auto back = to_wide(out);
  if (!back || *back != wide) return std::nullopt;
  return out;
}

// A text for messages: what code page 932 cannot hold becomes '?'.
std::string shown_sjis(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX / 4) return std::string();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// A text for messages that may hold anything: control characters become '?'
// too (no Shift_JIS second byte is below 0x40).
std::string message_text(std::wstring_view wide) {
  std::string out = shown_sjis(wide);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// FILETIME counts 100 ns from 1601; the program's scale is Unix seconds.
constexpr std::int64_t kFiletimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kFiletimeTicks = 10000000LL;

std::int32_t unix_seconds(const FILETIME& ft) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  std::int64_t offset = ticks - kFiletimeUnixEpoch;
  std::int64_t seconds = offset / kFiletimeTicks;
  if (offset % kFiletimeTicks < 0) --seconds;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
}

FILETIME file_time(std::int32_t seconds) {
  const auto ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds) * kFiletimeTicks +
                                                kFiletimeUnixEpoch);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

std::uint8_t dos_attribute(DWORD attributes) { return static_cast<std::uint8_t>(attributes & kDosAttributes); }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:\" and nothing more.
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

// The directory part of a full path, without its separator except at a root.
std::wstring parent_of(std::wstring_view full) {
  std::size_t slash = full.size();
  while (slash > 0 && !is_separator(full[slash - 1])) --slash;
  if (slash == 0) return std::wstring(full);
  std::wstring out(full.substr(0, slash));
  if (out.size() > 3 && is_separator(out.back())) out.pop_back();
  return out;
}

// The full path of a path as the system reads it: the current directory, the
// per-drive current directories, "." and "..".
std::optional<std::wstring> full_path(const std::wstring& wide) {
  const wchar_t* input = wide.empty() ? L"." : wide.c_str();
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFullPathNameW(input, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return std::nullopt;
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

// Drive letter of a full path, upper case, or 0 when it has none.
wchar_t drive_of(std::wstring_view full) {
  if (full.size() < 2 || full[1] != L':') return 0;
  return static_cast<wchar_t>(std::towupper(full[0]));
}

// The CRT's record of a drive's current directory: the variable "=X:".
void remember_drive_directory(std::wstring_view full) {
  const wchar_t drive = drive_of(full);
  if (drive < L'A' || drive > L'Z') return;
  const wchar_t name[] = {L'=', drive, L':', L'\0'};
  SetEnvironmentVariableW(name, std::wstring(full).c_str());
}

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// An open file as raw bytes: the text layer above makes the CR LF, and
// nothing below may add another CR.
class HandleDevice : public ByteDevice {
 public:
  explicit HandleDevice(HANDLE handle) : handle_(handle) {
    LARGE_INTEGER size{};
    if (GetFileType(handle_) == FILE_TYPE_DISK && GetFileSizeEx(handle_, &size))
      opened_size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  ~HandleDevice() override { close(); }
  bool write(std::string_view bytes) override { return write_all(handle_, bytes); }
  std::size_t read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!ReadFile(handle_, buffer, want, &got, nullptr)) return 0;
    return got;
  }
  bool rewind() override {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) != 0;
  }
  bool flush() override { return true; }
  bool close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return opened_size_; }
  // An append handle may not move the end of its file: a second handle to the
  // same file with write access does.
  bool truncate(std::uint64_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE || !opened_size_) return false;
    const HANDLE writer = ReOpenFile(handle_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (writer == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool ok = SetFilePointerEx(writer, end, nullptr, FILE_BEGIN) && SetEndOfFile(writer);
    CloseHandle(writer);
    return ok;
  }

 private:
  HANDLE handle_;
  std::optional<std::uint64_t> opened_size_;  // a disk file's
};

// Standard output or error. A file or pipe gets the bytes as they are; a
// console gets them as text, converted from Shift_JIS, so the Japanese
// messages read right whatever the console's code page is.
class StandardDevice : public ByteDevice {
 public:
  explicit StandardDevice(DWORD which) : which_(which) {}
  bool write(std::string_view bytes) override {
    const HANDLE handle = GetStdHandle(which_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return write_all(handle, bytes);
    std::string text = pending_ + std::string(bytes);
    pending_.clear();
    // A lead byte at the very end waits for its second byte.
    std::size_t i = 0;
    while (i < text.size()) {
      if (is_sjis_lead(static_cast<unsigned char>(text[i]))) {
        if (i + 1 == text.size()) {
          pending_ = text.substr(i);
          text.resize(i);
          break;
        }
        i += 2;
      } else {
        ++i;
      }
    }
    if (text.empty()) return true;
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 2));
    const int n = MultiByteToWideChar(kShiftJis, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(kShiftJis, 0, text.data(), size, wide.data(), n);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return false;
      rest.remove_prefix(written);
    }
    return true;
  }
  std::size_t read(char*, std::size_t) override { return 0; }
  bool rewind() override { return false; }
  bool flush() override { return true; }
  bool close() override { return true; }

 private:
  DWORD which_;
  std::string pending_;
};

// Host paths and names: UTF-16 as WTF-8, which keeps every code unit.
std::string host_of(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring wide_of(std::string_view host) {
  std::wstring out;
  out.reserve(host.size());
  for (std::size_t i = 0; i < host.size();) {
    const auto b = static_cast<unsigned char>(host[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length && i + k < host.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(host[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

HostStatus status_of(DWORD attributes, const FILETIME& written) {
  HostStatus status;
  status.attribute = dos_attribute(attributes);
  status.mtime = unix_seconds(written);
  return status;
}

std::optional<HostStatus> status_at(const std::wstring& full) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return status_of(data.dwFileAttributes, data.ftLastWriteTime);
}

// What a path names, by volume and file index, following links; nothing
// when it cannot be opened.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::wstring& full) {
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
  return first && first == file_id(b);
}

// Identities of a directory and of every directory above it, to tell a
// directory link or junction that leads back up. Built when the first such
// link is met.
class Ancestors {
 public:
  explicit Ancestors(std::wstring directory) : directory_(std::move(directory)) {}
  bool contains(const FileId& id) {
    if (!built_) build();
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
  }

 private:
  void build() {
    built_ = true;
    std::wstring path = directory_;
    while (true) {
      if (const auto id = file_id(path)) ids_.push_back(*id);
      std::wstring parent = parent_of(path);
      if (parent.empty() || parent == path) break;
      path = std::move(parent);
    }
  }
  std::wstring directory_;
  bool built_ = false;
  std::vector<FileId> ids_;
};

// A directory link or junction that leads to its own directory or one above
// it is a system entry, as on POSIX: a walk through it would never end.
void mark_loop(const std::wstring& directory, std::wstring_view name, DWORD attributes, HostStatus& status,
               Ancestors& ancestors) {
  constexpr DWORD kLinkedDirectory = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  if ((attributes & kLinkedDirectory) != kLinkedDirectory) return;
  const auto id = file_id(join(directory, name));
  if (id && ancestors.contains(*id)) status.attribute |= attr::kSystem;
}

// "." or ".." made up for a file system that does not report them.
HostListed made_dot(const char* name, const std::wstring& of) {
  HostListed dot;
  dot.host_name = name;
  dot.status.attribute = attr::kDirectory;
  if (const auto status = status_at(of)) dot.status.mtime = status->mtime;
  return dot;
}

class WindowsSystem final : public HostSystem {
 public:
  WindowsSystem() {
    // A drive the program leaves must keep its current directory for when
    // it comes back.
    remember_drive_directory(dravix::current_directory());
    // DRAVIX_SHORTNAMES=off: the file system's short names are not used, as
    // on a volume that keeps none (NTFS with 8.3 names off); every 8.3 name
    // is then the platform's own.
    wchar_t value[8];
    const DWORD n = GetEnvironmentVariableW(L"DRAVIX_SHORTNAMES", value, 8);
    short_names_ = !(n == 3 && dravix::same_path(std::wstring_view(value, n), L"off"));
    // Script paths are read from where the run began, whatever directory
    // the walk is in when they are written.
    start_directory_ = dravix::current_directory();
    for (int d = 0; d < 26; ++d) {
      const wchar_t name[] = {L'=', static_cast<wchar_t>(L'A' + d), L':', L'\0'};
      wchar_t directory[MAX_PATH];
      const DWORD length = GetEnvironmentVariableW(name, directory, MAX_PATH);
      if (length > 0 && length < MAX_PATH) start_drive_directories_[d].assign(directory, length);
    }
  }

  // In the order the file system gives, "." and ".." first below a root.
  HostRead read_directory(const std::string& path, HostListing& listing) override {
    if (path.empty()) return HostRead::failed;
    const std::wstring wide_path = wide_of(path);
    WIN32_FIND_DATAW data;
    // The standard level, not the basic one: it carries the short names.
    const HANDLE find = FindFirstFileExW(dravix::join(wide_path, L"*").c_str(), FindExInfoStandard, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    HostRead result = HostRead::complete;
    bool dots = false;
    Ancestors ancestors(wide_path);
    if (find == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return HostRead::failed;
    } else {
      do {
        const std::wstring_view wide(data.cFileName);
        HostListed listed;
        listed.host_name = host_of(wide);
        listed.status = status_of(data.dwFileAttributes, data.ftLastWriteTime);
        if (wide == L"." || wide == L"..") {
          dots = true;
          listing.entries.push_back(std::move(listed));
          continue;
        }
        mark_loop(wide_path, wide, data.dwFileAttributes, listed.status, ancestors);
        if (const auto fs_short = to_sjis(data.cAlternateFileName);
            short_names_ && fs_short && !fs_short->empty() && host_names::is_short_name(*fs_short)) {
          listed.short_name = *fs_short;
        }
        listing.entries.push_back(std::move(listed));
      } while (FindNextFileW(find, &data));
      if (GetLastError() != ERROR_NO_MORE_FILES) result = HostRead::failed_part_way;
      FindClose(find);
    }
    // A subdirectory lists "." and ".." first on DOS.
    if (!dots && !is_drive_root(wide_path)) {
      listing.entries.insert(listing.entries.begin(),
                             {made_dot(".", wide_path), made_dot("..", dravix::parent_of(wide_path))});
    }
    return result;
  }

  std::optional<HostStatus> status(const std::string& path) override { return status_at(wide_of(path)); }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    const std::wstring wide_directory = wide_of(directory);
    const std::wstring wide_name = wide_of(name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(dravix::join(wide_directory, wide_name).c_str(), GetFileExInfoStandard, &data))
      return std::nullopt;
    HostStatus status = status_of(data.dwFileAttributes, data.ftLastWriteTime);
    Ancestors ancestors(wide_directory);
    mark_loop(wide_directory, wide_name, data.dwFileAttributes, status, ancestors);
    return status;
  }

  // The system's own lookup comes first: it knows the file system's short
  // names. A path it cannot find may hold 8.3 names that the platform made,
  // and is looked up again one component at a time. The last component may
  // be missing: a file about to be created.
  std::optional<HostTarget> resolve(std::string_view path, bool, HostDirectories& dirs) override {
    const auto wide = to_wide(path);
    if (!wide || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
    const auto full = full_path(*wide);
    if (!full) return std::nullopt;
    if (const auto status = dirs.status(host_of(*full))) return target_at(*full, *status);
    if (drive_of(*full) == 0 || full->size() < 3 || !is_separator((*full)[2])) {
      // Paths without a drive letter get no second lookup; only a missing
      // last component is allowed.
      const auto parent = dirs.status(host_of(dravix::parent_of(*full)));
      if (!parent || (parent->attribute & attr::kDirectory) == 0) return std::nullopt;
      return missing_at(*full);
    }
    std::wstring current = full->substr(0, 3);
    std::size_t i = 3;
    std::optional<HostTarget> target = missing_at(*full);
    while (i < full->size()) {
      std::size_t end = i;
      while (end < full->size() && !is_separator((*full)[end])) ++end;
      const std::wstring component = full->substr(i, end - i);
      const bool last = end >= full->size();
      i = end + 1;
      if (component.empty()) continue;
      std::wstring next = dravix::join(current, component);
      if (const auto status = dirs.status(host_of(next))) {
        current = std::move(next);
        if (last) target = target_at(current, *status);
        continue;
      }
      const auto sjis = to_sjis(component);
      const auto entry = sjis ? dirs.find_entry(host_of(current), *sjis, NameOrder::short_then_any_case)
                              : std::nullopt;
      if (!entry) {
        if (!last) return std::nullopt;
        return missing_at(next);
      }
      current = wide_of(entry->host);
      if (last) {
        const auto status = dirs.status(entry->host);
        if (!status) return std::nullopt;
        target = target_at(current, *status);
      }
    }
    return target;
  }

  std::string current_directory() override { return host_of(dravix::current_directory()); }
  std::string parent_of(const std::string& path) override { return host_of(dravix::parent_of(wide_of(path))); }
  std::string join(const std::string& directory, std::string_view name) override {
    std::string out(directory);
    if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
    out += name;
    return out;
  }
  bool same_path(std::string_view a, std::string_view b) override { return dravix::same_path(wide_of(a), wide_of(b)); }
  std::string shown(const std::string& directory, std::string_view name) override {
    std::string out = shown_sjis(wide_of(directory));
    if (out.empty() || out.back() != '\\') out += '\\';
    out += host_names::escaped(shown_sjis(wide_of(name)));
    return out;
  }

  std::optional<std::string> to_program(std::string_view host_name) override { return to_sjis(wide_of(host_name)); }
  std::optional<std::string> to_host(std::string_view program_name) override {
    const auto wide = to_wide(program_name);
    if (!wide) return std::nullopt;
    return host_of(*wide);
  }

  bool change_directory(const HostTarget& directory) override {
    const std::wstring full = wide_of(directory.host);
    // As on DOS, a path on another drive moves that drive's current
    // directory and leaves the current drive where it is.
    const wchar_t drive = drive_of(full);
    if (drive != 0 && drive != drive_of(dravix::current_directory())) {
      remember_drive_directory(full);
      return true;
    }
    if (!SetCurrentDirectoryW(full.c_str())) return false;
    remember_drive_directory(dravix::current_directory());
    return true;
  }

  bool select_drive(int drive) override {
    if (drive < 0 || drive >= 26) return false;
    const wchar_t letter = static_cast<wchar_t>(L'A' + drive);
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return false;
    remember_drive_directory(dravix::current_directory());
    // "X:" alone is the drive's current directory, from its "=X:" variable.
    const wchar_t bare[] = {letter, L':', L'\0'};
    if (!SetCurrentDirectoryW(bare)) return false;
    remember_drive_directory(dravix::current_directory());
    return true;
  }

  bool set_mtime(const std::string& path, std::int32_t mtime) override {
    const HANDLE handle = CreateFileW(wide_of(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const FILETIME written = file_time(mtime);
    const bool ok = SetFileTime(handle, nullptr, nullptr, &written) != 0;
    CloseHandle(handle);
    return ok;
  }

  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::read: break;
      // Append access alone: every write lands at the end of the file.
      case OpenMode::append: access = FILE_APPEND_DATA | SYNCHRONIZE; disposition = OPEN_ALWAYS; break;
      // Opened and emptied rather than re-created, which a hidden or system
      // file would refuse.
      case OpenMode::write: access = GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
    }
    const HANDLE handle = CreateFileW(wide_of(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (mode == OpenMode::write && !SetEndOfFile(handle)) {
      CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<HandleDevice>(handle);
  }

  bool remove_file(const std::string& path) override { return DeleteFileW(wide_of(path).c_str()) != 0; }

  bool rename_file(const std::string& from, const std::string& to) override {
    return MoveFileExW(wide_of(from).c_str(), wide_of(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override {
    return std::make_unique<StandardDevice>(which == HostStream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  }

  std::int32_t current_time() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return unix_seconds(now);
  }

  std::optional<std::string> environment(std::string_view name) override {
    const auto wide_name = to_wide(name);
    if (!wide_name || wide_name->empty()) return std::nullopt;
    std::wstring value(256, L'\0');
    while (true) {
      SetLastError(ERROR_SUCCESS);
      const DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        value.clear();
        break;
      }
      if (n < value.size()) {
        value.resize(n);
        break;
      }
      value.assign(n, L'\0');
    }
    // A value code page 932 cannot hold could name nothing the program can
    // reach, so it counts as unset.
    return to_sjis(value);
  }

  std::string program_path(std::string_view argv0) override {
    const auto module = module_path();
    if (!module) return std::string(argv0);
    return usable_path(*module).value_or(std::string(argv0));
  }

  std::string unusable_program_path() override {
    const auto module = module_path();
    if (!module || usable_path(*module)) return std::string();
    return message_text(*module);
  }

  // main's own argv (the C runtime's, or a copy of it) holds the command
  // line in the ANSI code page, which is not 932 on most systems: the
  // arguments are read again from the system's UTF-16 record of it. Any
  // other argv (a caller's own) is Shift_JIS already.
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                       std::string& refused) override {
    if (!is_process_argv(argc, argv)) return HostSystem::command_line(argc, argv, refused);
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return HostSystem::command_line(argc, argv, refused);
    if (count != argc) {
      // The two readings split the line differently: the runtime's stands.
      LocalFree(wide);
      return HostSystem::command_line(argc, argv, refused);
    }
    std::vector<std::string> args;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
      const std::wstring_view arg(wide[i]);
      if (auto sjis = to_sjis(arg)) {
        args.push_back(std::move(*sjis));
      } else if (i == 0) {
        // The program as it was started: only a fallback for its path.
        args.push_back(message_text(arg));
      } else {
        refused = message_text(arg);
        ok = false;
      }
    }
    LocalFree(wide);
    if (!ok) return std::nullopt;
    return args;
  }

  // Each component of the path is named as the listings name it; one that
  // the system opens as another entry, or not at all (an 8.3 name the
  // platform made), gives way to the entry's long name.
  std::optional<std::string> openable_path(std::string_view dos_path, HostDirectories& dirs) override {
    const auto ends = component_ends(dos_path, 0);
    std::size_t split = ends.size() > 1 ? ends[ends.size() - 2] + 1 : 0;
    if (split == 0 && dos_path.size() >= 2 && dos_path[1] == ':') split = 2;
    const std::string_view directory = dos_path.substr(0, split);
    if (!openable_ || openable_->dos_directory != directory) {
      auto opened = open_components(directory, dirs);
      if (!opened) return std::nullopt;
      openable_ = std::move(*opened);
    }
    if (openable_->host.empty()) return std::nullopt;
    std::string out = openable_->spelled;
    std::wstring host = openable_->host;
    bool changed = openable_->changed;
    if (!open_component(dos_path.substr(split), host, out, changed, dirs)) return std::nullopt;
    if (!changed) return std::nullopt;
    return out;
  }

 private:
  // The directory part of a DOS path as the last call of openable_path
  // spelled it, and the host directory it names.
  struct Openable {
    std::string dos_directory;
    std::string spelled;
    std::wstring host;  // empty: the path names nothing
    bool changed = false;
  };

  static bool is_process_argv(int argc, const char* const* argv) {
    if (argc != __argc || argv == nullptr || __argv == nullptr) return false;
    for (int i = 0; i < argc; ++i)
      if (argv[i] == nullptr || __argv[i] == nullptr || std::string_view(argv[i]) != __argv[i]) return false;
    return true;
  }

  // Where the components of a DOS path end: each separator, then the end.
  // A second byte 0x5C is no separator.
  static std::vector<std::size_t> component_ends(std::string_view path, std::size_t from) {
    std::vector<std::size_t> ends;
    for (std::size_t i = from; i < path.size(); i += sjis_char_length(path, i))
      if (path[i] == '\\' || path[i] == '/') ends.push_back(i);
    ends.push_back(path.size());
    return ends;
  }

  std::optional<Openable> open_components(std::string_view directory, HostDirectories& dirs) {
    Openable result;
    result.dos_directory = std::string(directory);
    // The drive and the root as written; the rest one component at a time.
    std::size_t i = 0;
    if (directory.size() >= 2 && directory[1] == ':') i = 2;
    if (i < directory.size() && (directory[i] == '\\' || directory[i] == '/')) ++i;
    result.spelled = std::string(directory.substr(0, i));
    result.host = start_of(directory.substr(0, i));
    if (i >= directory.size()) return result;
    for (const std::size_t end : component_ends(directory, i)) {
      if (!open_component(directory.substr(i, end - i), result.host, result.spelled, result.changed, dirs)) {
        result.host.clear();
        return result;
      }
      if (end < directory.size()) result.spelled += directory[end];
      i = end + 1;
    }
    return result;
  }

  // One component of a DOS path in the directory `host`: appended to `out`
  // as written when the system opens it as the entry the listing gives it
  // to, else as the entry's long name. `host` becomes the entry's path.
  bool open_component(std::string_view component, std::wstring& host, std::string& out, bool& changed,
                      HostDirectories& dirs) {
    const auto wide = to_wide(component);
    if (!wide) return false;
    if (component.empty() || component == "." || component == "..") {
      out += component;
      if (component.empty()) return true;
      const auto next = full_path(dravix::join(host, *wide));
      if (!next) return false;
      host = *next;
      return true;
    }
    const std::wstring as_written = dravix::join(host, *wide);
    const auto entry = dirs.find_entry(host_of(host), component, NameOrder::short_then_any_case);
    if (!entry) {
      // Not in the listing (a hidden root, say): the system's reading alone.
      out += component;
      host = as_written;
      return status_at(host).has_value();
    }
    const std::wstring named = wide_of(entry->host);
    const std::wstring_view long_name = std::wstring_view(named).substr(named.find_last_of(L"\\/") + 1);
    // The entry's own names open it; another spelling only where the system
    // finds the same entry by it, and without the file system's short names
    // only a spelling of the long name.
    const bool own = *wide == long_name || (short_names_ && dravix::same_path(*wide, system_short_name(named))) ||
                     ((short_names_ || dravix::same_path(*wide, long_name)) && same_file(as_written, named));
    if (own) {
      out += component;
    } else {
      const auto sjis = to_sjis(long_name);
      if (!sjis) return false;
      out += *sjis;
      changed = true;
    }
    // Spelled as resolve spells it, the system's reading first: the walk's
    // snapshot of the directory is then found by its path.
    host = own ? as_written : named;
    return true;
  }

  // The directory a DOS path's drive and root name as the run began.
  std::wstring start_of(std::string_view prefix) const {
    const wchar_t start_drive = drive_of(start_directory_);
    wchar_t drive = start_drive;
    if (prefix.size() >= 2 && prefix[1] == ':') drive = static_cast<wchar_t>(std::towupper(prefix[0]));
    const bool rooted = !prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/');
    const wchar_t root[] = {drive, L':', L'\\', L'\0'};
    if (rooted) return root;
    if (drive == start_drive) return start_directory_;
    if (drive >= L'A' && drive <= L'Z' && !start_drive_directories_[drive - L'A'].empty())
      return start_drive_directories_[drive - L'A'];
    return root;
  }

  // The short name the file system keeps for an entry; empty where none.
  static std::wstring system_short_name(const std::wstring& full) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(full.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(find);
    return data.cAlternateFileName;
  }

  static std::optional<std::wstring> module_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::nullopt;
      if (n < buffer.size()) {
        buffer.resize(n);
        return buffer;
      }
      if (buffer.size() >= 32768) return std::nullopt;
      buffer.assign(buffer.size() * 2, L'\0');
    }
  }

  // The program's path in Shift_JIS, or its short path where only that has
  // a code page 932 form (C:\Users\José\ is C:\Users\JOS~1\).
  std::optional<std::string> usable_path(const std::wstring& module) const {
    if (auto sjis = to_sjis(module)) return sjis;
    if (!short_names_) return std::nullopt;
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      const DWORD n = GetShortPathNameW(module.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::nullopt;
      if (n < buffer.size()) {
        buffer.resize(n);
        break;
      }
      buffer.assign(n, L'\0');
    }
    return to_sjis(buffer);
  }

  static HostTarget target_at(const std::wstring& full, const HostStatus& status) {
    HostTarget target;
    target.host = host_of(full);
    target.root = is_drive_root(full);
    target.status = status;
    return target;
  }
  static HostTarget missing_at(const std::wstring& full) {
    HostTarget target;
    target.host = host_of(full);
    target.exists = false;
    target.root = is_drive_root(full);
    return target;
  }

  bool short_names_ = true;
  std::wstring start_directory_;
  std::wstring start_drive_directories_[26];
  std::optional<Openable> openable_;
};

}  // namespace

std::unique_ptr<HostSystem> make_host_system() { return std::make_unique<WindowsSystem>(); }

}  // namespace dravix
