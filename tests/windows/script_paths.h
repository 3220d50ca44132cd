#pragma once

// The local files of a script's upload lines, and whether the system opens
// each by the name written: what FTP.EXE does with them.

#include "platform/windows/win32.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravix::script_paths {

// An argument as FTP.EXE reads it: in double quotes it may hold blanks.
inline std::string unquoted(std::string_view argument) {
  if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
    return std::string(argument.substr(1, argument.size() - 2));
  return std::string(argument);
}

// "put LOCAL REMOTE" (the local file first) and "STOR REMOTE LOCAL" (last;
// a remote name may hold blanks, a local path with blanks is quoted).
inline std::vector<std::string> local_paths(std::string_view script) {
  std::vector<std::string> out;
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("put ")) {
      line.remove_prefix(4);
      const std::size_t stop = line.starts_with('"') ? line.find('"', 1) + 1 : line.find(' ');
      out.push_back(unquoted(line.substr(0, stop)));
    } else if (line.starts_with("STOR ")) {
      const std::size_t start =
          line.ends_with('"') ? line.rfind('"', line.size() - 2) : line.rfind(' ') + 1;
      out.push_back(unquoted(line.substr(start)));
    }
  }
  return out;
}

// True when CreateFileW opens the Shift_JIS path as written.
inline bool opens(const std::string& path) {
  const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), n);
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace dravix::script_paths
