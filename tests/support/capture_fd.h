#pragma once

// POSIX-only test support: what the program writes to a standard stream.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dravix::testing {

// Sends file descriptor `fd` to a temporary file while it lives.
class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd) {
    char name[] = "/tmp/dravix-capture-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    saved_ = ::dup(fd_);
    ::dup2(file_, fd_);
  }
  ~CaptureFd() {
    restore();
    ::close(file_);
  }
  std::string text() {
    restore();
    std::string out;
    char buffer[4096];
    ::lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }
  int fd_;
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace dravix::testing
