#include "platform/windows/win32.h"
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <vector>

#include "platform/host/host_system.h"
#include "dos/host_names.h"
#include "platform/host_platform.h"
#include "platform/windows/openable_paths.h"
#include "platform/windows/wide_paths.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_devices.h"

namespace dravix {

namespace {

// The Windows file system as the program's DOS. Every name crosses the
// boundary as Shift_JIS through code page 932 (wide_text.h). Drives and
// their current directories are the system's own; the 8.3 names are the file
// system's short names where it keeps them, else made as the POSIX host makes
// them, and then only the platform can resolve them back: a path the system
// cannot find is looked up again component by component against the listings,
// and a script names such a file by its long name (openable_paths.h).

using namespace win;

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
void add_made_dot(ListingBuffer& listing, const char* name, const std::wstring& of) {
  HostStatus dot;
  dot.attribute = attr::kDirectory;
  if (const auto status = status_at(of)) dot.mtime = status->mtime;
  listing.add(name, {}, &dot);
}

class WindowsSystem final : public HostSystem {
 public:
  WindowsSystem() {
    // A drive the program leaves must keep its current directory for when
    // it comes back.
    remember_drive_directory(win::current_directory());
    // DRAVIX_SHORTNAMES=off: the file system's short names are not used, as
    // on a volume that keeps none (NTFS with 8.3 names off); every 8.3 name
    // is then the platform's own.
    wchar_t value[8];
    const DWORD n = GetEnvironmentVariableW(L"DRAVIX_SHORTNAMES", value, 8);
    short_names_ = !(n == 3 && win::same_path(std::wstring_view(value, n), L"off"));
    // Script paths are read from where the run began.
    openable_.emplace(short_names_);
  }

  // In the order the file system gives, "." and ".." first below a root.
  // The names alone cost as much as a whole read, which every part reads.
  HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) override {
    if (part == ReadPart::statuses) listing.clear();
    listing.names_only = false;
    if (path.empty()) return HostRead::failed;
    const std::wstring wide_path = wide_of(path);
    WIN32_FIND_DATAW data;
    // The standard level, not the basic one: it carries the short names.
    const HANDLE find = FindFirstFileExW(win::join(wide_path, L"*").c_str(), FindExInfoStandard, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    HostRead result = HostRead::complete;
    bool dots = false;
    Ancestors ancestors(wide_path);
    if (find == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return HostRead::failed;
    } else {
      do {
        const std::wstring_view wide(data.cFileName);
        const std::string host_name = host_of(wide);
        HostStatus status =
            status_of(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow);
        if (wide == L"." || wide == L"..") {
          dots = true;
          listing.add(host_name, {}, &status);
          continue;
        }
        mark_loop(wide_path, wide, data.dwFileAttributes, status, ancestors);
        const auto fs_short = to_sjis(data.cAlternateFileName);
        const bool kept = short_names_ && fs_short && !fs_short->empty() && host_names::is_short_name(*fs_short);
        listing.add(host_name, kept ? std::string_view(*fs_short) : std::string_view(), &status);
      } while (FindNextFileW(find, &data));
      if (GetLastError() != ERROR_NO_MORE_FILES) result = HostRead::failed_part_way;
      FindClose(find);
    }
    // A subdirectory lists "." and ".." first on DOS.
    if (!dots && !is_drive_root(wide_path)) {
      auto& records = listing.records();
      const std::size_t read = records.size();
      add_made_dot(listing, ".", wide_path);
      add_made_dot(listing, "..", win::parent_of(wide_path));
      std::rotate(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(read), records.end());
    }
    return result;
  }

  std::optional<HostStatus> status(const std::string& path) override { return status_at(wide_of(path)); }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    const std::wstring wide_directory = wide_of(directory);
    const std::wstring wide_name = wide_of(name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win::join(wide_directory, wide_name).c_str(), GetFileExInfoStandard, &data))
      return std::nullopt;
    HostStatus status = status_of(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow);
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
      const auto parent = dirs.status(host_of(win::parent_of(*full)));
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
      std::wstring next = win::join(current, component);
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

  std::string current_directory() override { return host_of(win::current_directory()); }
  std::string parent_of(const std::string& path) override { return host_of(win::parent_of(wide_of(path))); }
  std::string join(const std::string& directory, std::string_view name) override {
    std::string out(directory);
    if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
    out += name;
    return out;
  }
  bool same_path(std::string_view a, std::string_view b) override { return win::same_path(wide_of(a), wide_of(b)); }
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
    if (drive != 0 && drive != drive_of(win::current_directory())) {
      remember_drive_directory(full);
      return true;
    }
    if (!SetCurrentDirectoryW(full.c_str())) return false;
    remember_drive_directory(win::current_directory());
    return true;
  }

  bool select_drive(int drive) override {
    if (drive < 0 || drive >= 26) return false;
    const wchar_t letter = static_cast<wchar_t>(L'A' + drive);
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return false;
    remember_drive_directory(win::current_directory());
    // "X:" alone is the drive's current directory, from its "=X:" variable.
    const wchar_t bare[] = {letter, L':', L'\0'};
    if (!SetCurrentDirectoryW(bare)) return false;
    remember_drive_directory(win::current_directory());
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
      // A new file, never one a name held already, a reparse point too. Its
      // handle lets the file be renamed while open, but shares no writing:
      // remove_leftover's open fails while it is held.
      case OpenMode::create: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
    }
    const DWORD share = mode == OpenMode::create ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = mode == OpenMode::create ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT
                                                 : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle = CreateFileW(wide_of(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (mode == OpenMode::write && !SetEndOfFile(handle)) {
      CloseHandle(handle);
      return nullptr;
    }
    return file_device(handle);
  }

  bool remove_file(const std::string& path) override { return DeleteFileW(wide_of(path).c_str()) != 0; }

  Leftover remove_leftover(const std::string& path, const std::function<bool(ByteDevice&)>& is_leftover) override {
    // Opened as it is, a reparse point or a directory too, sharing nothing:
    // a file another run holds open refuses it.
    const HANDLE handle =
        CreateFileW(wide_of(path).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return Leftover::none;
      return error == ERROR_SHARING_VIOLATION ? Leftover::held : Leftover::kept;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const std::unique_ptr<ByteDevice> device = file_device(handle);
    if (!known) return Leftover::kept;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Leftover::link;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !is_leftover(*device)) return Leftover::kept;
    // Removed through the handle tested: the file goes as the handle closes.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    return removed && device->close() ? Leftover::removed : Leftover::kept;
  }

  bool rename_file(const std::string& from, const std::string& to) override {
    return MoveFileExW(wide_of(from).c_str(), wide_of(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override {
    return standard_device(which == HostStream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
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

  std::unique_ptr<HostSpelling> make_spelling(HostDirectories& dirs) override;
  std::unique_ptr<OpenableLocalPaths> make_openable_paths(HostDirectories& dirs) override;
  const OpenablePaths& openable() const { return *openable_; }

 private:
  static bool is_process_argv(int argc, const char* const* argv) {
    if (argc != __argc || argv == nullptr || __argv == nullptr) return false;
    for (int i = 0; i < argc; ++i)
      if (argv[i] == nullptr || __argv[i] == nullptr || std::string_view(argv[i]) != __argv[i]) return false;
    return true;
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
  std::optional<OpenablePaths> openable_;
};

// Entries are named by their 8.3 names as on DOS, and texts are the
// program's own: only a path whose 8.3 names the file system does not know
// is spelled otherwise.
class WindowsSpelling final : public HostSpelling {
 public:
  WindowsSpelling(WindowsSystem& system, HostDirectories& dirs) : system_(system), dirs_(dirs) {}
  [[nodiscard]] bool has_host_names() const override { return false; }
  std::optional<HostPath> spell_path(std::string_view) override { return std::nullopt; }
  std::optional<std::string> respelled(std::string_view, HostComponentView) override { return std::nullopt; }
  std::string host_text(std::string_view text) override { return std::string(text); }
  std::optional<std::string> from_host_text(std::string_view) override { return std::nullopt; }

 private:
  WindowsSystem& system_;
  HostDirectories& dirs_;
};

std::unique_ptr<HostSpelling> WindowsSystem::make_spelling(HostDirectories& dirs) {
  return std::make_unique<WindowsSpelling>(*this, dirs);
}

// Only a path whose 8.3 names the file system does not know opens otherwise
// than the program spells it.
class WindowsOpenablePaths final : public OpenableLocalPaths {
 public:
  WindowsOpenablePaths(WindowsSystem& system, HostDirectories& dirs) : system_(system), dirs_(dirs) {}
  std::unique_ptr<Directory> directory(std::string_view dos_directory) override {
    return system_.openable().directory(dos_directory, dirs_);
  }
  std::optional<std::string> path(const Directory& directory, std::string_view name) override {
    return system_.openable().path(directory, name, dirs_);
  }

 private:
  WindowsSystem& system_;
  HostDirectories& dirs_;
};

std::unique_ptr<OpenableLocalPaths> WindowsSystem::make_openable_paths(HostDirectories& dirs) {
  return std::make_unique<WindowsOpenablePaths>(*this, dirs);
}

}  // namespace

std::unique_ptr<HostSystem> make_host_system() { return std::make_unique<WindowsSystem>(); }

}  // namespace dravix
