#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/system_calls.h"

namespace dravix::testing {

// Faults put into the POSIX system's own calls (SystemCalls), beneath every
// branch it takes on an error: a call fails as the kernel would fail it,
// whoever runs the test, root included. While one is alive, the system's
// openat, fstatat and directory reads go through it; it puts the real calls
// back as it goes.
class SystemCallFaults {
 public:
  enum class Call { openat, fstatat, getdents };

  // The calls that reach the host path `target`, as their directory and
  // path name it, fail with `error`: every one, or only the nth from now
  // (1: the next). A directory read reaches the directory it reads.
  void fail(Call call, std::string target, int error, int nth = 0) {
    faults_.push_back({call, std::move(target), error, nth, Fault::reaches});
  }
  // The opens that enter `target` as a chdir would ("target/.").
  void fail_entering(std::string target, int error, int nth = 0) {
    faults_.push_back({Call::openat, std::move(target), error, nth, Fault::enters});
  }
  // The permission bits of a directory as the kernel checks them for a
  // user they do not let in: without the right to search it, no name in it
  // is looked up (nor is it entered); without the right to read it, it is
  // not opened to be read.
  void deny_search(std::string directory) {
    faults_.push_back({Call::openat, directory, EACCES, 0, Fault::looks_in});
    faults_.push_back({Call::fstatat, std::move(directory), EACCES, 0, Fault::looks_in});
  }
  void deny_read(std::string directory) {
    faults_.push_back({Call::openat, std::move(directory), EACCES, 0, Fault::opens_to_read});
  }

  // Every path an openat or fstatat was given whole (from '/'), in order.
  [[nodiscard]] const std::vector<std::string>& whole_paths() const { return whole_paths_; }
  // How many calls of `call` reached the host path `target` (by a
  // directory's descriptor and a name, or whole), failed ones too.
  [[nodiscard]] int calls_reaching(Call call, const std::string& target) const {
    const auto it = reached_.find({call, target});
    return it == reached_.end() ? 0 : it->second;
  }

  SystemCallFaults() {
    active_ = this;
    system_calls = {openat, fstatat, getdents};
  }
  ~SystemCallFaults() {
    system_calls = real_system_calls();
    active_ = nullptr;
  }
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;

 private:
  struct Fault {
    Call call;
    std::string target;
    int error;
    int countdown;  // 0: every call
    // How a call meets the target.
    enum { reaches, enters, looks_in, opens_to_read } how;
    bool done = false;
  };

  // The host path of a directory descriptor, or of the working directory.
  static std::string directory_of(int dir_fd) {
    char buffer[PATH_MAX];
    if (dir_fd == AT_FDCWD) return ::getcwd(buffer, sizeof buffer) ? buffer : "";
    const std::string link = "/proc/self/fd/" + std::to_string(dir_fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }
  // `path` from `dir_fd` as written, and what it names.
  static std::string written(int dir_fd, const char* path) {
    return path[0] == '/' ? std::string(path) : directory_of(dir_fd) + "/" + path;
  }
  static std::string named(const std::string& written) {
    std::string out = std::filesystem::path(written).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  }

  // The error of the first fault that `call` meets, or 0.
  int error_for(Call call, const std::string& path, int flags) {
    const std::string name = named(path);
    for (auto& fault : faults_) {
      if (fault.call != call || fault.done) continue;
      bool meets = false;
      switch (fault.how) {
        case Fault::reaches: meets = name == fault.target; break;
        case Fault::enters: meets = name == fault.target && path.ends_with("/."); break;
        case Fault::looks_in: meets = path.starts_with(fault.target + "/"); break;
        case Fault::opens_to_read: meets = name == fault.target && (flags & O_PATH) == 0; break;
      }
      if (!meets) continue;
      if (fault.countdown > 0) {
        if (--fault.countdown != 0) continue;
        fault.done = true;
      }
      return fault.error;
    }
    return 0;
  }

  static int openat(int dir_fd, const char* path, int flags, mode_t mode) {
    if (path[0] == '/') active_->whole_paths_.emplace_back(path);
    const std::string full = written(dir_fd, path);
    ++active_->reached_[{Call::openat, named(full)}];
    if (const int error = active_->error_for(Call::openat, full, flags)) {
      errno = error;
      return -1;
    }
    const int fd = real_system_calls().openat(dir_fd, path, flags, mode);
    if (fd >= 0) active_->opened_[fd] = named(full);
    return fd;
  }
  static int fstatat(int dir_fd, const char* path, struct stat* st, int flags) {
    if (path[0] == '/') active_->whole_paths_.emplace_back(path);
    const std::string full = written(dir_fd, path);
    ++active_->reached_[{Call::fstatat, named(full)}];
    if (const int error = active_->error_for(Call::fstatat, full, flags)) {
      errno = error;
      return -1;
    }
    return real_system_calls().fstatat(dir_fd, path, st, flags);
  }
  static long getdents(int fd, char* buffer, std::size_t size) {
    const auto it = active_->opened_.find(fd);
    if (it != active_->opened_.end()) {
      if (const int error = active_->error_for(Call::getdents, it->second, 0)) {
        errno = error;
        return -1;
      }
    }
    return real_system_calls().getdents(fd, buffer, size);
  }

  inline static SystemCallFaults* active_ = nullptr;
  std::vector<Fault> faults_;
  // What each descriptor opened through the table names; a number the
  // system closed and opened again is named anew.
  std::map<int, std::string> opened_;
  std::vector<std::string> whole_paths_;
  std::map<std::pair<Call, std::string>, int> reached_;
};

}  // namespace dravix::testing
