/*
 * Keeps a chain of open directories so that a path can be opened from the deepest one above it.
 * held_ runs from the outermost directory to the current one, each lying below the one before;
 * enter trims the chain to the part that still holds the new path, then appends that path. A
 * directory opened by open_for_read can be handed to keep_pending, and enter then takes over its
 * descriptor instead of opening it again.
 */
#include "platform/posix/held_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/directory_entries.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/system_calls.h"

namespace dravix {

namespace {

using posix_paths::is_under;
using posix_paths::parent_of;

// AT_FDCWD is negative, so the entry for the starting directory is never closed.
void release(HeldDirectory& held) {
  if (held.fd >= 0) ::close(held.fd);
  held.fd = -1;
}

// A directory opened as chdir would enter it: "/." makes the kernel check
// the right to search it, as a chdir does. A directory that may be searched
// but not read is held for its path alone.
std::optional<HeldDirectory> open_directory(int at, std::string_view path, std::string absolute) {
  std::string entered(path);
  entered += entered.ends_with('/') ? "." : "/.";
  HeldDirectory held;
  held.path = std::move(absolute);
  held.fd = system_calls.openat(at, entered.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (held.fd < 0 && errno == EACCES) {
    held.fd = system_calls.openat(at, entered.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    held.readable = false;
  }
  if (held.fd < 0) return std::nullopt;
  return held;
}

}  // namespace

HeldDirectories::HeldDirectories(std::string start) {
  if (start.empty()) return;
  HeldDirectory& held = held_.emplace_back();
  held.path = std::move(start);
  held.fd = AT_FDCWD;
  held.fresh = false;
}

HeldDirectories::~HeldDirectories() {
  for (auto& held : held_) release(held);
  if (pending_) release(*pending_);
}

// Searches from the current directory outwards. The pointer lasts only until enter or keep_pending
// changes what is held.
HeldDirectory* HeldDirectories::find(std::string_view path) {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it)
    if (it->path == path) return &*it;
  if (pending_ && pending_->path == path) return &*pending_;
  return nullptr;
}

HeldAt HeldDirectories::at(const std::string& path) {
  if (HeldDirectory* held = find(path)) return {held->fd, "."};
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 < path.size()) {
    const std::string_view parent = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
    // With "/a/b" held, "/a/b/c" gives its descriptor and "c". The name points into `path`, which
    // must outlive the result.
    if (HeldDirectory* held = find(parent)) return {held->fd, path.c_str() + slash + 1, true};
  }
  return {AT_FDCWD, path.c_str()};
}

std::optional<HeldDirectory> HeldDirectories::open_for_read(const std::string& path) {
  const HeldAt where = at(path);
  const bool entered_next = where.in_held;
  if (entered_next) {
    if (auto held = open_directory(where.fd, where.name, path)) {
      if (held->readable) return held;
      release(*held);
    }
  }
  // As a read opens it: the right to read it, not to enter it.
  HeldDirectory held;
  held.path = path;
  held.fd = system_calls.openat(where.fd, where.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (held.fd < 0) return std::nullopt;
  // Not known to be enterable: never taken for an entered directory.
  held.readable = !entered_next;
  // An empty path makes keep_pending close this one, so enter cannot take it over.
  held.path = entered_next ? std::string() : path;
  return held;
}

void HeldDirectories::keep_pending(HeldDirectory opened) {
  if (pending_) release(*pending_);
  pending_.reset();
  if (opened.path.empty()) {
    release(opened);
    return;
  }
  opened.fresh = false;
  pending_ = std::move(opened);
}

bool HeldDirectories::enter(const std::string& path) {
  // The deepest held directory at or above the one entered.
  std::size_t base = held_.size();
  while (base > 0 && !is_under(path, held_[base - 1].path)) --base;
  // Under it and of equal length means the same path, so entering it only trims the chain.
  if (base > 0 && held_[base - 1].path.size() == path.size()) {
    drop_from(base);
    return true;
  }
  std::optional<HeldDirectory> entered;
  if (pending_ && pending_->path == path && base > 0 && base == held_.size() &&
      parent_of(path) == held_.back().path) {
    // Opened as it was listed, just now.
    entered = std::move(*pending_);
    // The descriptor now belongs to `entered`; a release here would close it.
    pending_.reset();
  } else if (base > 0) {
    const HeldDirectory& from = held_[base - 1];
    // From "/a/b", "/a/b/c/d" skips 5 characters and opens "c/d"; the root's own '/' is already
    // the separator.
    const std::size_t skip = from.path == "/" ? 1 : from.path.size() + 1;
    entered = open_directory(from.fd, std::string_view(path).substr(skip), path);
  } else {
    entered = open_directory(AT_FDCWD, path, path);
  }
  if (!entered) return false;
  // Trimmed only once the open has succeeded: a failure leaves the chain as it was, and `from`
  // must stay open until then.
  drop_from(base);
  held_.push_back(std::move(*entered));
  return true;
}

void HeldDirectories::wrote_into(const std::string& path) {
  // The next dots call then asks the kernel again.
  if (HeldDirectory* held = find(parent_of(path))) held->mtime.reset();
}

std::pair<HostStatus, HostStatus> HeldDirectories::dots(HeldDirectory& held) {
  struct stat st {};
  if (!held.mtime) {
    // Through its own descriptor, the process's working directory as ".".
    const bool known = system_calls.fstatat(held.fd, ".", &st, 0) == 0;
    // A failed status is kept as 0 until wrote_into clears it.
    held.mtime = known ? clamp_seconds(st.st_mtim.tv_sec) : 0;
  }
  HostStatus self;
  self.attribute = attr::kDirectory;
  self.mtime = *held.mtime;
  HostStatus parent = self;
  parent.mtime = 0;
  HeldDirectory* above = find(parent_of(held.path));
  // For the root, parent_of gives the root again and find returns `held` itself, so ".." is asked
  // instead.
  if (above && above != &held && above->mtime) {
    parent.mtime = *above->mtime;
  } else if (system_calls.fstatat(held.fd, "..", &st, 0) == 0) {
    parent.mtime = clamp_seconds(st.st_mtim.tv_sec);
  }
  return {self, parent};
}

void HeldDirectories::drop_from(std::size_t index) {
  while (held_.size() > index) {
    release(held_.back());
    held_.pop_back();
  }
  // enter takes a pending directory only as a child of the current one, so any other is closed
  // here.
  if (pending_ && (held_.empty() || parent_of(pending_->path) != held_.back().path)) {
    release(*pending_);
    pending_.reset();
  }
}

}  // namespace dravix
