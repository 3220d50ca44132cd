#include "platform/windows/openable_paths.h"

#include <cwctype>

#include "dos/dos_path.h"
#include "text/sjis_path.h"
#include "platform/windows/wide_paths.h"
#include "platform/windows/wide_text.h"

namespace dravix::win {

namespace {

// The short name the file system keeps for an entry; empty where none.
std::wstring system_short_name(const std::wstring& full) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(full.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::wstring();
  FindClose(find);
  return data.cAlternateFileName;
}

}  // namespace

OpenablePaths::OpenablePaths(bool short_names) : short_names_(short_names) {
  start_directory_ = current_directory();
  for (int d = 0; d < 26; ++d) {
    const wchar_t name[] = {L'=', static_cast<wchar_t>(L'A' + d), L':', L'\0'};
    wchar_t directory[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, directory, MAX_PATH);
    if (length > 0 && length < MAX_PATH) start_drive_directories_[d].assign(directory, length);
  }
}

std::unique_ptr<OpenableLocalPaths::Directory> OpenablePaths::directory(std::string_view dos_directory,
                                                                          HostDirectories& dirs) const {
  return std::make_unique<Openable>(open_components(dos_directory, dirs));
}

std::optional<std::string> OpenablePaths::path(const OpenableLocalPaths::Directory& opened, std::string_view name,
                                               HostDirectories& dirs) const {
  const auto& directory = static_cast<const Openable&>(opened);
  if (directory.host.empty()) return std::nullopt;
  std::string out = directory.spelled;
  std::wstring host = directory.host;
  bool changed = directory.changed;
  if (!open_component(name, host, out, changed, dirs)) return std::nullopt;
  if (!changed) return std::nullopt;
  return out;
}

OpenablePaths::Openable OpenablePaths::open_components(std::string_view directory, HostDirectories& dirs) const {
  Openable result;
  // The drive and the root as written; the rest one component at a time.
  std::size_t i = 0;
  if (has_drive_prefix(directory)) i = 2;
  if (i < directory.size() && is_path_separator(directory[i])) ++i;
  result.spelled = std::string(directory.substr(0, i));
  result.host = start_of(directory.substr(0, i));
  if (i >= directory.size()) return result;
  const std::string_view rest = directory.substr(i);
  for (const PathComponent& component : PathComponents(rest)) {
    if (!open_component(component.text, result.host, result.spelled, result.changed, dirs)) {
      result.host.clear();
      return result;
    }
    if (!component.last) result.spelled += rest[component.end];
  }
  return result;
}

// One component of a DOS path in the directory `host`: appended to `out`
// as written when the system opens it as the entry the listing gives it
// to, else as the entry's long name. `host` becomes the entry's path.
bool OpenablePaths::open_component(std::string_view component, std::wstring& host, std::string& out, bool& changed,
                                   HostDirectories& dirs) const {
  const auto wide = to_wide(component);
  if (!wide) return false;
  if (component.empty() || component == "." || component == "..") {
    out += component;
    if (component.empty()) return true;
    const auto next = full_path(join(host, *wide));
    if (!next) return false;
    host = *next;
    return true;
  }
  const std::wstring as_written = join(host, *wide);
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
  const bool own = *wide == long_name || (short_names_ && same_path(*wide, system_short_name(named))) ||
                   ((short_names_ || same_path(*wide, long_name)) && same_file(as_written, named));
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
std::wstring OpenablePaths::start_of(std::string_view prefix) const {
  const wchar_t start_drive = drive_of(start_directory_);
  wchar_t drive = start_drive;
  if (has_drive_prefix(prefix)) drive = static_cast<wchar_t>(std::towupper(prefix[0]));
  const bool rooted = !prefix.empty() && is_path_separator(prefix.back());
  const wchar_t root[] = {drive, L':', L'\\', L'\0'};
  if (rooted) return root;
  if (drive == start_drive) return start_directory_;
  if (drive >= L'A' && drive <= L'Z' && !start_drive_directories_[drive - L'A'].empty())
    return start_drive_directories_[drive - L'A'];
  return root;
}

}  // namespace dravix::win
