#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_system.h"
#include "platform/posix/system_calls.h"

namespace dravix {

// A file time in the program's signed 32-bit seconds.
inline std::int32_t clamp_seconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
}

// Identities of a directory and of every directory above it on its path, to
// tell a directory link that leads back up. Built when the first such link
// is met, by the whole path of each directory on the way: the directories
// above the one the program started in are held by no descriptor.
class Ancestors {
 public:
  explicit Ancestors(std::string_view path) : path_(path) {}
  bool contains(const struct stat& st);

 private:
  void build();
  std::string_view path_;
  bool built_ = false;
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

// The attribute byte and time of the entry `name` in the directory open as
// `dir_fd`, given its own status (not following a link).
HostStatus classify(int dir_fd, const char* name, const struct stat& own, Ancestors& ancestors);

// Every entry of the directory open as `fd` but "." and ".."; a read error
// part-way is told apart from the end. The descriptor stays open; `rewind`
// reads it again from its first entry.
template <typename Each>
HostRead each_entry(int fd, bool rewind, std::vector<char>& buffer, Each each) {
#if defined(__linux__)
  // The kernel's own records, read straight into one buffer the system
  // keeps: no stream to set up and tear down for every directory.
  if (rewind && ::lseek(fd, 0, SEEK_SET) != 0) return HostRead::failed;
  if (buffer.empty()) buffer.resize(32 * 1024);
  bool any = false;
  while (true) {
    const long n = system_calls.getdents(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return any ? HostRead::failed_part_way : HostRead::failed;
    }
    if (n == 0) return HostRead::complete;
    any = true;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      const char* record = buffer.data() + at;
      unsigned short length = 0;
      std::memcpy(&length, record + 16, sizeof length);
      const char* name = record + 19;
      if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) each(name);
      at += length;
    }
  }
#else
  static_cast<void>(buffer);
  const int own = ::dup(fd);
  if (own < 0) return HostRead::failed;
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return HostRead::failed;
  }
  if (rewind) ::rewinddir(dir);
  HostRead result;
  while (true) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) {
      result = errno != 0 ? HostRead::failed_part_way : HostRead::complete;
      break;
    }
    const std::string_view name(d->d_name);
    if (name != "." && name != "..") each(d->d_name);
  }
  ::closedir(dir);
  return result;
#endif
}

}  // namespace dravix
