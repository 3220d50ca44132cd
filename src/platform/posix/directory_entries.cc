/*
 * Turns an entry's stat result into DOS attributes, time and size, taking a link's target where it
 * resolves. A link to a directory on the path above is marked system as well.
 */
#include "platform/posix/directory_entries.h"

namespace dravix {

bool Ancestors::contains(const struct stat& st) {
  // The path is a view first read here, so its text must still be alive at the first lookup.
  if (!built_) build();
  for (const auto& [dev, ino] : ids_)
    if (dev == st.st_dev && ino == st.st_ino) return true;
  return false;
}

void Ancestors::build() {
  built_ = true;
  struct stat st {};
  if (system_calls.fstatat(AT_FDCWD, "/", &st, 0) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
  for (std::size_t i = 1; i <= path_.size(); ++i) {
    // "/a/b" is cut at 2 and 4, giving "/a" and "/a/b"; the root was added above.
    if (i < path_.size() && path_[i] != '/') continue;
    if (system_calls.fstatat(AT_FDCWD, std::string(path_.substr(0, i)).c_str(), &st, 0) == 0)
      ids_.emplace_back(st.st_dev, st.st_ino);
  }
}

HostStatus classify(int dir_fd, const char* name, const struct stat& own, Ancestors& ancestors) {
  struct stat st = own;
  bool loop = false;
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    // When this fails, the link's own status stays and ends in the last branch below.
    if (system_calls.fstatat(dir_fd, name, &target, 0) == 0) {
      st = target;
      loop = S_ISDIR(target.st_mode) && ancestors.contains(target);
    }
  }
  HostStatus status;
  status.mtime = clamp_seconds(st.st_mtim.tv_sec);
  if (S_ISREG(st.st_mode)) status.size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISDIR(st.st_mode)) {
    status.attribute = attr::kDirectory;
    if (loop) status.attribute |= attr::kSystem;
  } else if (S_ISREG(st.st_mode)) {
    status.attribute = attr::kArchive;
    if ((st.st_mode & S_IWUSR) == 0) status.attribute |= attr::kReadOnly;
  } else {
    // FIFOs, sockets, devices and dangling links.
    status.attribute = attr::kSystem;
  }
  return status;
}

}  // namespace dravix
