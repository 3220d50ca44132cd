/*
 * Puts the platform's calls behind functions of fixed signature, whose addresses fill a constant
 * table and the mutable copy callers go through.
 */
#include "platform/posix/system_calls.h"

#include <fcntl.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>

namespace dravix {

namespace {

// The C library declares openat with variable arguments, so its own address would not fit the
// table's four-parameter pointer.
int real_openat(int dir_fd, const char* path, int flags, mode_t mode) { return ::openat(dir_fd, path, flags, mode); }

int real_fstatat(int dir_fd, const char* path, struct stat* st, int flags) {
  return ::fstatat(dir_fd, path, st, flags);
}

long real_getdents(int fd, char* buffer, std::size_t size) {
#if defined(__linux__)
  return ::syscall(SYS_getdents64, fd, buffer, size);
#else
  static_cast<void>(fd);
  static_cast<void>(buffer);
  static_cast<void>(size);
  errno = ENOSYS;
  return -1;
#endif
}

constexpr SystemCalls kReal{real_openat, real_fstatat, real_getdents};

}  // namespace

// Copied from a constant, hence filled before any dynamic initializer runs.
SystemCalls system_calls = kReal;

const SystemCalls& real_system_calls() { return kReal; }

}  // namespace dravix
