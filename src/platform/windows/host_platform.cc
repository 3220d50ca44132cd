#include "platform/host_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <vector>

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/host_names.h"
#include "platform/listing_driver.h"

namespace dravix {

namespace {

// The Windows file system as the program's DOS. Every name crosses the
// boundary as Shift_JIS through code page 932, whatever code page the system
// runs with, so the logic sees the same bytes as on DOS. Drives and their
// current directories are the system's own; the 8.3 names are the file
// system's short names where it keeps them, else made as the POSIX host
// makes them, and then only this platform can resolve them back: a path the
// system cannot find is looked up again component by component against the
// listings.

constexpr UINT kShiftJis = 932;
constexpr std::uint8_t kShownByMask = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;
constexpr std::uint8_t kListingMask = attr::kReadOnly | attr::kDirectory | attr::kArchive;
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
constexpr const char* kWarningPrefix = "dravix: warning: ";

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
  explicit HandleDevice(HANDLE handle) : handle_(handle) {}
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

 private:
  HANDLE handle_;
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



struct WinEntry {
  std::wstring wide;     // the name as the file system keeps it
  std::string long_name;  // the same in Shift_JIS
  FixedText<12> short_name;
  std::uint8_t attribute = 0;
  std::int32_t mtime = 0;
};

// One read of one directory, in the order the file system gives it.
struct Snapshot {
  std::wstring path;  // full path
  std::vector<WinEntry> entries;

  // The entry a DOS name component means: its 8.3 name or its long name,
  // ignoring the case of ASCII letters.
  [[nodiscard]] const WinEntry* find(std::string_view component) const {
    for (const auto& e : entries)
      if (host_names::equal_ignoring_case(e.short_name.view(), component)) return &e;
    for (const auto& e : entries)
      if (host_names::equal_ignoring_case(e.long_name, component)) return &e;
    return nullptr;
  }
};

class WinSearch : public SearchHandle {
 public:
  WinSearch(std::shared_ptr<const Snapshot> snapshot, std::string_view pattern, std::uint8_t mask)
      : snapshot(std::move(snapshot)), pattern(pattern), mask(mask) {}
  std::shared_ptr<const Snapshot> snapshot;
  std::size_t index = 0;
  std::string pattern;
  std::uint8_t mask;
};

class WinCursor : public ListerCursor {
 public:
  explicit WinCursor(std::shared_ptr<const Snapshot> snapshot) : snapshot_(std::move(snapshot)) {}
  bool next(ListerEntry& entry) override {
    if (!snapshot_ || index_ >= snapshot_->entries.size()) return false;
    const WinEntry& e = snapshot_->entries[index_++];
    entry.short_name = e.short_name;
    entry.attribute = e.attribute;
    const auto stamp = dos_stamp(e.mtime);
    entry.time = stamp.time;
    entry.date = stamp.date;
    entry.skip = (e.attribute & kShownByMask & ~kListingMask) != 0;
    entry.has_long_name = e.long_name != e.short_name.view();
    if (entry.has_long_name) entry.long_name.assign_truncated(e.long_name);
    return true;
  }

 private:
  std::shared_ptr<const Snapshot> snapshot_;
  std::size_t index_ = 0;
};

// What a DOS path names: the system's full path, and whether it exists yet.
struct Target {
  std::wstring full;
  bool exists = false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  [[nodiscard]] bool directory() const { return exists && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

class WindowsPlatform : public Platform, public DirectoryLister {
 public:
  WindowsPlatform()
      : out_(std::make_unique<StandardDevice>(STD_OUTPUT_HANDLE)),
        err_(std::make_unique<StandardDevice>(STD_ERROR_HANDLE)),
        driver_(*this, vfatbios_setting()) {
    // A drive the program leaves must keep its current directory for when
    // it comes back.
    remember_drive_directory(current_directory());
  }

  bool find_first(std::string_view pattern, std::uint8_t attribute_mask, SearchState& state,
                  FoundEntry& found) override {
    auto snapshot = read_directory(current_directory(), true);
    if (!snapshot) {
      state.handle.reset();
      return false;
    }
    state.handle = std::make_unique<WinSearch>(std::move(snapshot), pattern, attribute_mask);
    return find_next(state, found);
  }

  bool find_next(SearchState& state, FoundEntry& found) override {
    auto* search = dynamic_cast<WinSearch*>(state.handle.get());
    if (!search) return false;
    const auto& entries = search->snapshot->entries;
    while (search->index < entries.size()) {
      const WinEntry& e = entries[search->index++];
      if ((e.attribute & kShownByMask & ~search->mask) != 0) continue;
      if (!host_names::matches_pattern(search->pattern, e.short_name.view())) continue;
      found.name = e.short_name;
      found.attribute = e.attribute;
      const auto stamp = dos_stamp(e.mtime);
      found.time = stamp.time;
      found.date = stamp.date;
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> get_attributes(std::string_view path) override {
    const auto target = resolve(path);
    if (!target || !target->exists || is_drive_root(target->full)) return std::nullopt;
    return dos_attribute(target->data.dwFileAttributes);
  }

  bool change_directory(std::string_view path) override {
    const auto target = resolve(path);
    if (!target || !target->directory()) return false;
    // As on DOS, a path on another drive moves that drive's current
    // directory and leaves the current drive where it is.
    const wchar_t drive = drive_of(target->full);
    if (drive != 0 && drive != drive_of(current_directory())) {
      remember_drive_directory(target->full);
      return true;
    }
    if (!SetCurrentDirectoryW(target->full.c_str())) return false;
    remember_drive_directory(current_directory());
    return true;
  }

  bool select_drive(int drive) override {
    if (drive < 0 || drive >= 26) return false;
    const wchar_t letter = static_cast<wchar_t>(L'A' + drive);
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return false;
    remember_drive_directory(current_directory());
    // "X:" alone is the drive's current directory, from its "=X:" variable.
    const wchar_t bare[] = {letter, L':', L'\0'};
    if (!SetCurrentDirectoryW(bare)) return false;
    remember_drive_directory(current_directory());
    return true;
  }

  std::optional<std::int32_t> file_mtime(std::string_view path) override {
    const auto target = resolve(path);
    if (!target || !target->exists || is_drive_root(target->full)) return std::nullopt;
    return unix_seconds(target->data.ftLastWriteTime);
  }

  bool set_file_mtime(std::string_view path, std::int32_t mtime) override {
    const auto target = resolve(path);
    if (!target || !target->exists || is_drive_root(target->full)) return false;
    forget(parent_of(target->full));
    const HANDLE handle = CreateFileW(target->full.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const FILETIME written = file_time(mtime);
    const bool ok = SetFileTime(handle, nullptr, nullptr, &written) != 0;
    CloseHandle(handle);
    return ok;
  }

  std::int32_t current_time() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return unix_seconds(now);
  }

  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override {
    const auto target = resolve(path);
    if (!target) return nullptr;
    if (target->exists && (target->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
    if (!target->exists && mode == OpenMode::read) return nullptr;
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
    if (mode != OpenMode::read) forget(parent_of(target->full));
    const HANDLE handle = CreateFileW(target->full.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (mode == OpenMode::write && !SetEndOfFile(handle)) {
      CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<TextStream>(std::make_unique<HandleDevice>(handle));
  }

  TextStream& standard_output() override { return out_; }
  TextStream& standard_error() override { return err_; }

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
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::string(argv0);
      if (n < buffer.size()) {
        buffer.resize(n);
        break;
      }
      if (buffer.size() >= 32768) return std::string(argv0);
      buffer.assign(buffer.size() * 2, L'\0');
    }
    return to_sjis(buffer).value_or(std::string(argv0));
  }

  void multiplex_interrupt(Registers& regs) override { driver_.interrupt_2f(regs, memory_); }
  RealMemory& real_memory() override { return memory_; }

  std::unique_ptr<ListerCursor> open_listing(std::string_view path) override {
    std::shared_ptr<const Snapshot> snapshot;
    if (const auto target = resolve(path); target && target->directory())
      snapshot = read_directory(target->full, true);
    return std::make_unique<WinCursor>(std::move(snapshot));
  }

 private:
  VfatbiosSetting vfatbios_setting() {
    const auto value = environment("DRAVIX_VFATBIOS");
    const auto setting = parse_vfatbios_setting(value ? std::optional<std::string_view>(*value) : std::nullopt);
    if (!setting.valid)
      err_.write(std::string(kWarningPrefix) + "DRAVIX_VFATBIOS=" + host_names::escaped(*value) +
                 " is neither off nor a version M.N; the long-name driver stays resident as 0.10.\n");
    return setting;
  }

  void warn_passed_over(std::wstring_view directory, std::wstring_view name, std::string_view why) {
    std::string shown = shown_sjis(directory);
    if (shown.empty() || shown.back() != '\\') shown += '\\';
    shown += host_names::escaped(shown_sjis(name));
    err_.write(std::string(kWarningPrefix) + shown + " " + std::string(why) + "; passed over.\n");
  }

  // Reads a directory once, with every entry the program can be shown: its
  // 8.3 name, attributes and time. Null when the directory cannot be read.
  std::shared_ptr<Snapshot> read_directory(const std::wstring& path, bool warn) {
    if (path.empty()) return nullptr;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = path;
    WIN32_FIND_DATAW data;
    // The standard level, not the basic one: it carries the short names.
    const HANDLE find = FindFirstFileExW(join(path, L"*").c_str(), FindExInfoStandard, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    bool dots = false;
    if (find == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    } else {
      do {
        const std::wstring_view wide(data.cFileName);
        WinEntry entry;
        entry.wide = std::wstring(wide);
        entry.attribute = dos_attribute(data.dwFileAttributes);
        entry.mtime = unix_seconds(data.ftLastWriteTime);
        if (wide == L"." || wide == L"..") {
          dots = true;
          entry.long_name = wide == L"." ? "." : "..";
          static_cast<void>(entry.short_name.assign(entry.long_name));
          snapshot->entries.push_back(std::move(entry));
          continue;
        }
        auto sjis = to_sjis(wide);
        if (!sjis) {
          if (warn) warn_passed_over(path, wide, "is a name code page 932 cannot hold");
          continue;
        }
        if (!host_names::dos_can_hold(*sjis)) {
          if (warn) warn_passed_over(path, wide, "is a name DOS cannot hold");
          continue;
        }
        entry.long_name = std::move(*sjis);
        // The file system's own short name, if it keeps one, stands in for
        // the entry when 8.3 names are given out below: an 8.3 name is
        // kept as it is, so it is never taken by another entry's alias.
        if (const auto fs_short = to_sjis(data.cAlternateFileName);
            fs_short && !fs_short->empty() && host_names::is_short_name(*fs_short))
          static_cast<void>(entry.short_name.assign(*fs_short));
        snapshot->entries.push_back(std::move(entry));
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    if (!dots && !is_drive_root(path)) add_dots(*snapshot);
    assign_names(*snapshot, warn);
    remember(snapshot);
    return snapshot;
  }

  // A subdirectory lists "." and ".." first on DOS; a file system that does
  // not report them gets them here.
  static void add_dots(Snapshot& snapshot) {
    WinEntry self, parent;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    self.long_name = ".";
    parent.long_name = "..";
    static_cast<void>(self.short_name.assign("."));
    static_cast<void>(parent.short_name.assign(".."));
    self.attribute = parent.attribute = attr::kDirectory;
    if (GetFileAttributesExW(snapshot.path.c_str(), GetFileExInfoStandard, &data))
      self.mtime = unix_seconds(data.ftLastWriteTime);
    if (GetFileAttributesExW(parent_of(snapshot.path).c_str(), GetFileExInfoStandard, &data))
      parent.mtime = unix_seconds(data.ftLastWriteTime);
    snapshot.entries.insert(snapshot.entries.begin(), {std::move(self), std::move(parent)});
  }

  void assign_names(Snapshot& snapshot, bool warn) {
    auto& entries = snapshot.entries;
    std::vector<std::size_t> named;
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].long_name == "." || entries[i].long_name == "..") continue;
      named.push_back(i);
      given.push_back(entries[i].short_name.empty() ? std::string_view(entries[i].long_name)
                                                    : entries[i].short_name.view());
    }
    std::vector<FixedText<12>> short_names(named.size());
    host_names::assign_short_names(given, short_names);
    std::vector<bool> keep(entries.size(), true);
    for (std::size_t k = 0; k < named.size(); ++k) {
      WinEntry& e = entries[named[k]];
      e.short_name = short_names[k];
      if (e.short_name.empty()) {
        if (warn) warn_passed_over(snapshot.path, e.wide, "has no free 8.3 name");
        keep[named[k]] = false;
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!keep[i]) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
    entries.resize(kept);
  }

  std::shared_ptr<const Snapshot> cached(std::wstring_view path) const {
    for (const auto& [key, weak] : cache_)
      if (same_path(key, path)) return weak.lock();
    return nullptr;
  }
  void remember(const std::shared_ptr<const Snapshot>& snapshot) {
    std::erase_if(cache_, [&](const auto& item) { return item.second.expired() || same_path(item.first, snapshot->path); });
    cache_.emplace_back(snapshot->path, snapshot);
  }
  void forget(std::wstring_view path) {
    std::erase_if(cache_, [&](const auto& item) { return same_path(item.first, path); });
  }

  // Resolves a DOS path. The system's own lookup comes first: it knows the
  // file system's short names. A path it cannot find may hold 8.3 names that
  // this platform made, and is looked up again one component at a time. The
  // last component may be missing: a file about to be created.
  std::optional<Target> resolve(std::string_view path) {
    const auto wide = to_wide(path);
    if (!wide || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
    const auto full = full_path(*wide);
    if (!full) return std::nullopt;
    Target target;
    target.full = *full;
    if (GetFileAttributesExW(full->c_str(), GetFileExInfoStandard, &target.data)) {
      target.exists = true;
      return target;
    }
    if (drive_of(*full) == 0 || full->size() < 3 || !is_separator((*full)[2])) {
      // Paths without a drive letter get no second lookup; only a missing
      // last component is allowed.
      const std::wstring parent = parent_of(*full);
      if (!exists_directory(parent)) return std::nullopt;
      return target;
    }
    std::wstring current = full->substr(0, 3);
    std::size_t i = 3;
    while (i < full->size()) {
      std::size_t end = i;
      while (end < full->size() && !is_separator((*full)[end])) ++end;
      const std::wstring component = full->substr(i, end - i);
      const bool last = end >= full->size();
      i = end + 1;
      if (component.empty()) continue;
      std::wstring next = join(current, component);
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (GetFileAttributesExW(next.c_str(), GetFileExInfoStandard, &data)) {
        current = std::move(next);
        if (last) {
          target.full = current;
          target.exists = true;
          target.data = data;
        }
        continue;
      }
      const auto sjis = to_sjis(component);
      auto snapshot = cached(current);
      if (!snapshot) snapshot = read_directory(current, false);
      const WinEntry* entry = snapshot && sjis ? snapshot->find(*sjis) : nullptr;
      if (!entry) {
        if (!last) return std::nullopt;
        target.full = std::move(next);
        target.exists = false;
        return target;
      }
      current = join(current, entry->wide);
      if (last) {
        target.full = current;
        target.exists = GetFileAttributesExW(current.c_str(), GetFileExInfoStandard, &target.data) != 0;
        if (!target.exists) return std::nullopt;
      }
    }
    return target;
  }

  static bool exists_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  TextStream out_;
  TextStream err_;
  RealMemory memory_;
  ListingDriver driver_;
  std::vector<std::pair<std::wstring, std::weak_ptr<const Snapshot>>> cache_;
};

}  // namespace

std::unique_ptr<Platform> make_host_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace dravix
