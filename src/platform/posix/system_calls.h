#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace dravix {

// The system calls the POSIX system opens, reads and stats directories and
// their entries through, as one table: the real calls, unless a test puts
// one of its own in their place to fail a chosen call, as a shim of the C
// library would. Every openat, fstatat and directory read of the system
// goes through it. Set once before a run, it costs a load beside each call.
struct SystemCalls {
  int (*openat)(int dir_fd, const char* path, int flags, mode_t mode);
  int (*fstatat)(int dir_fd, const char* path, struct stat* st, int flags);
  // The kernel's directory records of `fd` from where the last read ended,
  // into `buffer` (getdents64): the bytes read, 0 at the end, or -1 with
  // errno set. Linux only; elsewhere a directory is read through readdir.
  long (*getdents)(int fd, char* buffer, std::size_t size);
};

// The table every call goes through.
extern SystemCalls system_calls;
// The real calls, to put back after a test.
const SystemCalls& real_system_calls();

}  // namespace dravix
