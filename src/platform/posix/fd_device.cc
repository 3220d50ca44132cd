/*
 * Reads, writes, rewinds and truncates through a POSIX descriptor without buffering, resuming a
 * read, write or truncation that a signal interrupts.
 */
#include "platform/posix/fd_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dravix {

FdDevice::FdDevice(int fd, bool owned) : fd_(fd), owned_(owned) {
  struct stat st {};
  // Stays empty for a pipe or terminal, which makes truncate refuse.
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) opened_size_ = static_cast<std::uint64_t>(st.st_size);
}

bool FdDevice::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part: 10 bytes with 4 taken leaves 6 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t FdDevice::read(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool FdDevice::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

bool FdDevice::close() {
  if (!owned_ || fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  // Makes the destructor's close do nothing after an explicit one.
  fd_ = -1;
  return ok;
}

bool FdDevice::truncate(std::uint64_t size) {
  if (fd_ < 0 || !opened_size_) return false;
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace dravix
