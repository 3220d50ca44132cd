#include <dirent.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host/host_system.h"
#include "platform/host_names.h"
#include "platform/host_platform.h"
#include "platform/posix/cp932.h"
#include "platform/posix/utf8_device.h"
#include "platform/respell.h"
#include "platform/sjis_path.h"

namespace dravix {

namespace {

// The host file system shown as drive C:. Entries keep their host names; the
// program sees 8.3 names (host_names.h) and gets them resolved back here.
// Under a locale whose character set is UTF-8 the host's text is UTF-8, and
// everything that crosses into the program is converted to Shift_JIS and
// back (cp932.h); under any other, the bytes are handed on as they are.

std::int32_t clamp_seconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
}

class FdDevice : public ByteDevice {
 public:
  FdDevice(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) opened_size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FdDevice() override { close(); }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    while (true) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  bool flush() override { return true; }
  bool close() override {
    if (!owned_ || fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return opened_size_; }
  bool truncate(std::uint64_t size) override {
    if (fd_ < 0 || !opened_size_) return false;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) return false;
    return true;
  }

 private:
  int fd_;
  bool owned_;
  std::optional<std::uint64_t> opened_size_;  // a regular file's
};

bool is_root(std::string_view path) { return path == "/"; }

// The host path of a path's directory; "/" for the root and its entries.
std::string posix_parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == 0 || slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash));
}

std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Identities of a directory and of every directory above it on its path, to
// tell a directory link that leads back up. Built when the first such link
// is met.
class Ancestors {
 public:
  explicit Ancestors(std::string_view path) : path_(path) {}
  bool contains(const struct stat& st) {
    if (!built_) build();
    for (const auto& [dev, ino] : ids_)
      if (dev == st.st_dev && ino == st.st_ino) return true;
    return false;
  }

 private:
  void build() {
    built_ = true;
    struct stat st {};
    if (::stat("/", &st) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
    for (std::size_t i = 1; i <= path_.size(); ++i) {
      if (i < path_.size() && path_[i] != '/') continue;
      if (::stat(std::string(path_.substr(0, i)).c_str(), &st) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
    }
  }
  std::string_view path_;
  bool built_ = false;
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

// The attribute byte and time of the entry `name` in the directory open as
// `dir_fd`, given its own status (not following a link).
HostStatus classify(int dir_fd, const char* name, const struct stat& own, Ancestors& ancestors) {
  struct stat st = own;
  bool loop = false;
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    if (::fstatat(dir_fd, name, &target, 0) == 0) {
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
    const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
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

bool is_under(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return false;
  return path.size() == directory.size() || directory == "/" || path[directory.size()] == '/';
}

// A directory the system holds open: the current directory and those it was
// entered from, so that every directory is entered, read and statted through
// the descriptor of its parent, never again by its whole path.
struct HeldDirectory {
  std::string path;
  int fd = -1;            // AT_FDCWD: the process's own working directory
  bool readable = true;   // false: opened for its path only
  bool fresh = true;      // nothing read from it yet
  std::optional<std::int32_t> mtime;
};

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
  held.fd = ::openat(at, entered.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held.fd < 0 && errno == EACCES) {
    held.fd = ::openat(at, entered.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    held.readable = false;
  }
  if (held.fd < 0) return std::nullopt;
  return held;
}

class PosixSystem final : public HostSystem {
 public:
  PosixSystem() : utf8_(cp932::locale_is_utf8()) {
    // A closed pipe must show as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer)) {
      cwd_ = buffer;
      HeldDirectory start;
      start.path = cwd_;
      start.fd = AT_FDCWD;
      start.fresh = false;
      held_.push_back(std::move(start));
    } else {
      cwd_ = "/";
    }
  }
  ~PosixSystem() override {
    for (auto& held : held_) release(held);
    if (pending_) release(*pending_);
  }
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  // Listed in byte order of the host names, "." and ".." first below the root.
  HostRead read_directory(const std::string& path, HostListing& listing) override {
    listing.in_name_order = true;
    return read_entries(path, [&](const char* name, const HostStatus* status) {
      HostListed& listed = listing.entries.emplace_back();
      listed.host_name = name;
      listed.has_status = status != nullptr;
      if (status) listed.status = *status;
    });
  }

  HostRead stream_directory(const std::string& path, HostListingSink& sink) override {
    sink.in_name_order = true;
    return read_entries(path, [&](const char* name, const HostStatus* status) { sink.add(name, {}, status); });
  }

  // The names alone: no status call per entry.
  HostRead read_names(const std::string& path, ListingBuffer& listing) override {
    auto opened = open_for_read(path);
    if (!opened) return HostRead::failed;
    listing.in_name_order = true;
    listing.names_only = true;
    const HostStatus unread;
    const HostRead result =
        each_entry(opened->fd, false, buffer_, [&](const char* name) { listing.add(name, {}, &unread); });
    keep_pending(std::move(*opened));
    return result;
  }

  // The statuses go into the records of the names read; "." and ".." before
  // them, as a read lists them.
  HostRead read_statuses(const std::string& path, ListingBuffer& listing) override {
    HeldDirectory* held = held_directory(path);
    std::optional<HeldDirectory> opened;
    if (!held) {
      opened = open_for_read(path);
      if (!opened) return HostRead::failed;
      held = &*opened;
    }
    listing.in_name_order = true;
    listing.names_only = false;
    auto& records = listing.records();
    const std::size_t named = records.size();
    Ancestors ancestors(path);
    char name[NAME_MAX + 1];
    for (std::size_t i = 0; i < named; ++i) {
      auto& listed = records[i];
      const std::string_view host_name = listing.host_name(listed);
      if (host_name.size() > NAME_MAX) {
        listed.has_status = false;
        continue;
      }
      host_name.copy(name, host_name.size());
      name[host_name.size()] = '\0';
      struct stat st {};
      listed.has_status = ::fstatat(held->fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (listed.has_status) listed.status = classify(held->fd, name, st, ancestors);
    }
    if (!is_root(path)) {
      add_dots(*held, [&](const char* dot_name, const HostStatus* status) { listing.add(dot_name, {}, status); });
      // The records of "." and ".." go first.
      std::rotate(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(named), records.end());
    }
    if (opened) keep_pending(std::move(*opened));
    return HostRead::complete;
  }

  std::optional<HostStatus> status(const std::string& path) override {
    struct stat st {};
    const At where = at(path);
    if (::fstatat(where.fd, where.name, &st, 0) != 0) return std::nullopt;
    HostStatus status;
    status.mtime = clamp_seconds(st.st_mtim.tv_sec);
    if (S_ISREG(st.st_mode)) status.size = static_cast<std::uint64_t>(st.st_size);
    status.attribute = S_ISDIR(st.st_mode) ? attr::kDirectory : S_ISREG(st.st_mode) ? attr::kArchive : attr::kSystem;
    return status;
  }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    struct stat st {};
    const std::string own(name);
    if (HeldDirectory* held = held_directory(directory)) {
      if (::fstatat(held->fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
      Ancestors ancestors(directory);
      return classify(held->fd, own.c_str(), st, ancestors);
    }
    if (::lstat(join(directory, own).c_str(), &st) != 0) return std::nullopt;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Ancestors ancestors(directory);
    const HostStatus status = classify(fd, own.c_str(), st, ancestors);
    ::close(fd);
    return status;
  }

  bool is_regular_file(const HostTarget& target) override {
    struct stat st {};
    if (!target.exists) return false;
    const At where = at(target.host);
    return ::fstatat(where.fd, where.name, &st, 0) == 0 && S_ISREG(st.st_mode);
  }

  // Drive C: component by component from the root or the current directory;
  // ".." goes up the path as written, so a directory entered through a link
  // is left the way it was entered.
  std::optional<HostTarget> resolve(std::string_view path, bool allow_missing, HostDirectories& dirs) override {
    if (auto target = resolve_existing(path, dirs)) return target;
    if (!allow_missing) return std::nullopt;
    // A new file: its directory must exist, and its name be one DOS holds.
    const PathParts parts = split_path(path);
    const std::string name = parts.base + parts.extension;
    if (name.empty() || name == "." || name == ".." || !host_names::dos_can_hold(name)) return std::nullopt;
    const auto directory = resolve_existing(parts.drive + parts.directory, dirs);
    const auto host_name = to_host(name);
    if (!directory || !directory->directory() || !host_name) return std::nullopt;
    HostTarget target;
    target.host = join(directory->host, *host_name);
    target.exists = false;
    return target;
  }

  // A directory reached by ".." needs no status: the chdir tells whether it
  // is there.
  std::optional<HostTarget> resolve_directory(std::string_view path, HostDirectories& dirs) override {
    return resolve_existing(path, dirs, false);
  }

  std::string current_directory() override { return cwd_; }
  [[nodiscard]] const std::string& current_path() const { return cwd_; }
  std::string parent_of(const std::string& path) override { return posix_parent_of(path); }
  std::string join(const std::string& directory, std::string_view name) override {
    return dravix::join(directory, name);
  }
  bool same_path(std::string_view a, std::string_view b) override { return a == b; }
  std::string shown(const std::string& directory, std::string_view name) override {
    return host_names::escaped(to_program_text(dravix::join(directory, name)));
  }

  // A name without a code page 932 form keeps its host bytes.
  std::optional<std::string> to_program(std::string_view host_name) override {
    if (utf8_) {
      if (auto name = cp932::from_utf8(host_name)) return name;
    }
    return std::string(host_name);
  }
  std::optional<std::string> to_host(std::string_view program_name) override { return host_text(program_name); }
  // ASCII is the same in UTF-8 and in code page 932, and under any other
  // locale every name keeps its bytes.
  [[nodiscard]] bool ascii_names_unchanged() const override { return true; }

  std::string host_text(std::string_view text) const {
    return utf8_ ? cp932::to_utf8(text) : std::string(text);
  }
  std::optional<std::string> from_host_text(std::string_view text) const {
    if (!utf8_ || !cp932::valid_utf8(text)) return std::nullopt;
    return cp932::program_text(text);
  }
  // A word with no code page 932 form keeps its bytes, as a name does: never refused.
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                       std::string& refused) override {
    static_cast<void>(refused);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(to_program_text(argv[i]));
    return args;
  }

  // The process never changes its own working directory: the current
  // directory is held open, with those it was entered from, and each
  // directory is entered through the one holding it.
  bool change_directory(const HostTarget& directory) override {
    const std::string& path = directory.host;
    // The deepest held directory at or above the one entered.
    std::size_t base = held_.size();
    while (base > 0 && !is_under(path, held_[base - 1].path)) --base;
    if (base > 0 && held_[base - 1].path.size() == path.size()) {
      drop_held_from(base);
    } else {
      std::optional<HeldDirectory> entered;
      if (pending_ && pending_->path == path && base > 0 && base == held_.size() &&
          posix_parent_of(path) == held_.back().path) {
        // Opened as it was listed, just now.
        entered = std::move(*pending_);
        pending_.reset();
      } else if (base > 0) {
        const HeldDirectory& from = held_[base - 1];
        const std::size_t skip = from.path == "/" ? 1 : from.path.size() + 1;
        entered = open_directory(from.fd, std::string_view(path).substr(skip), path);
      } else {
        entered = open_directory(AT_FDCWD, path, path);
      }
      if (!entered) return false;
      drop_held_from(base);
      held_.push_back(std::move(*entered));
    }
    cwd_ = path;
    return true;
  }

  bool select_drive(int drive) override { return drive == kDriveC; }

  bool set_mtime(const std::string& path, std::int32_t mtime) override {
    decltype(stat::st_mtim) times[2];  // the kernel's seconds-and-nanoseconds pair
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    const At where = at(path);
    return ::utimensat(where.fd, where.name, times, 0) == 0;
  }

  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
      case OpenMode::create: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    if (mode != OpenMode::read) wrote_into(path);
    const At where = at(path);
    const int fd = ::openat(where.fd, where.name, flags, 0666);
    if (fd < 0) return nullptr;
    // A new file is held by its lock until it is closed: remove_leftover
    // never takes it for one a stopped run left.
    if (mode == OpenMode::create && ::flock(fd, LOCK_EX) != 0) {
      ::close(fd);
      static_cast<void>(::unlinkat(where.fd, where.name, 0));
      return nullptr;
    }
    return std::make_unique<FdDevice>(fd, true);
  }

  Leftover remove_leftover(const std::string& path, const std::function<bool(ByteDevice&)>& is_leftover) override {
    wrote_into(path);
    const At where = at(path);
    struct stat named {};
    if (::fstatat(where.fd, where.name, &named, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Leftover::none : Leftover::kept;
    if (S_ISLNK(named.st_mode)) return Leftover::link;
    if (!S_ISREG(named.st_mode)) return Leftover::kept;
    const int fd = ::openat(where.fd, where.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP ? Leftover::link : Leftover::kept;
    FdDevice device(fd, true);
    // A run writing the file holds its lock until the file has its new name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Leftover::held : Leftover::kept;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !is_leftover(device)) return Leftover::kept;
    // Removed only while the name gives the file tested, whose lock is held:
    // no run can have made a file of that name meanwhile.
    struct stat again {};
    if (::fstatat(where.fd, where.name, &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_dev != opened.st_dev ||
        again.st_ino != opened.st_ino)
      return Leftover::kept;
    return ::unlinkat(where.fd, where.name, 0) == 0 ? Leftover::removed : Leftover::kept;
  }

  bool remove_file(const std::string& path) override {
    wrote_into(path);
    const At where = at(path);
    return ::unlinkat(where.fd, where.name, 0) == 0;
  }

  bool rename_file(const std::string& from, const std::string& to) override {
    wrote_into(from);
    wrote_into(to);
    const At source = at(from);
    const At target = at(to);
    return ::renameat(source.fd, source.name, target.fd, target.name) == 0;
  }

  // A script goes out in its own bytes: a DOS-form one is Shift_JIS on every
  // host, a host-form one holds host names already.
  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override {
    auto device = std::make_unique<FdDevice>(which == HostStream::error ? 2 : 1, false);
    if (!utf8_ || which == HostStream::script) return device;
    return std::make_unique<Utf8Device>(std::move(device));
  }

  std::int32_t current_time() override { return clamp_seconds(std::time(nullptr)); }

  std::optional<std::string> environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return to_program_text(value);
  }

  std::string program_path(std::string_view argv0) override {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string(argv0);
    std::string out = "C:";
    for (const char c : to_program_text(std::string_view(buffer, static_cast<std::size_t>(n))))
      out += c == '/' ? '\\' : c;
    return out;
  }

  // Names beginning with '.' are the host's hidden entries.
  [[nodiscard]] bool hides_dot_names() const override { return true; }

  std::unique_ptr<HostSpelling> make_spelling(HostDirectories& dirs) override;

  // A DOS path spelled in host names from the current directory, one
  // component at a time, ".." going up the path as written.
  std::optional<HostPath> spell_path(std::string_view path, HostDirectories& dirs) {
    if (path.size() >= 2 && path[1] == ':') {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    const bool absolute = !path.empty() && is_path_separator(path[0]);
    std::string host = absolute ? std::string("/") : cwd_;
    HostPath out;
    out.path = absolute ? "/" : "";
    bool directory = true;
    for (const PathComponent& each : PathComponents(path)) {
      const std::string_view component = each.text;
      if (component.empty() || component == ".") continue;
      if (!directory) return std::nullopt;
      if (component == "..") {
        if (host == "/") return std::nullopt;
        host = posix_parent_of(host);
        const auto slash = out.path.rfind('/');
        const std::string_view last = std::string_view(out.path).substr(slash == std::string::npos ? 0 : slash + 1);
        if (last.empty() || last == "..") {
          if (!out.path.empty() && out.path.back() != '/') out.path += '/';
          out.path += "..";
          out.components.push_back({"..", ".."});
        } else {
          out.path.resize(slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
          if (!out.components.empty()) out.components.pop_back();
        }
        continue;
      }
      auto next = lookup(host, component, NameOrder::short_first, dirs);
      if (!next) return std::nullopt;
      const std::string_view name = std::string_view(next->host).substr(next->host.rfind('/') + 1);
      if (!out.path.empty() && out.path.back() != '/') out.path += '/';
      out.path += name;
      out.components.push_back({*to_program(name), std::string(name)});
      host = std::move(next->host);
      directory = next->directory();
    }
    return out;
  }

  bool append_respelled(std::string& out, std::string_view text, HostComponentView entry) const {
    // Every entry's name was converted from its host name here: no
    // character of it needs checking again, and the name as it was listed
    // (the usual case) is its host name.
    if (text == entry.name) {
      out += entry.host;
      return true;
    }
    if (dravix::append_respelled(out, text, entry.name, entry.host, nullptr)) return true;
    const auto kept = host_names::alias_kept_part(text, entry.name, entry.host);
    return kept && dravix::append_respelled(out, text, kept->name, kept->host, nullptr);
  }

 private:
  static constexpr int kDriveC = 2;

  std::optional<HostTarget> resolve_existing(std::string_view path, HostDirectories& dirs, bool with_time = true) {
    if (path.size() >= 2 && path[1] == ':') {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    HostTarget target;
    const bool absolute = !path.empty() && is_path_separator(path[0]);
    target.host = absolute ? std::string("/") : cwd_;
    target.status.attribute = attr::kDirectory;
    bool stat_needed = true;
    for (const PathComponent& each : PathComponents(path)) {
      const std::string_view component = each.text;
      if (component.empty() || component == ".") continue;
      if (!target.directory()) return std::nullopt;
      if (component == "..") {
        if (is_root(target.host)) return std::nullopt;
        target.host = posix_parent_of(target.host);
        target.status.attribute = attr::kDirectory;
        stat_needed = true;
        continue;
      }
      auto next = lookup(target.host, component, NameOrder::host_first, dirs);
      if (!next) return std::nullopt;
      target = std::move(*next);
      stat_needed = false;
    }
    target.root = is_root(target.host);
    if (stat_needed && with_time && !target.root) {
      // The path ended at a directory reached without a look-up: the
      // current directory or one above it.
      const auto status = dirs.status(target.host);
      if (!status) return std::nullopt;
      target.status.mtime = status->mtime;
    }
    return target;
  }

  // The entry `component` names in the host directory `directory`.
  std::optional<HostTarget> lookup(const std::string& directory, std::string_view component, NameOrder order,
                                   HostDirectories& dirs) {
    if (component.size() > NAME_MAX || !host_names::dos_can_hold(component)) return std::nullopt;
    // Without a listing at hand, a name spelled as on the host needs no
    // directory read; unless the 8.3 names come first and this could be one
    // of them.
    if (!dirs.has_snapshot(directory) && (order != NameOrder::short_first || !host_names::is_short_name(component))) {
      if (const auto host_name = to_host(component)) {
        if (const auto status = dirs.entry_status(directory, *host_name)) {
          HostTarget target;
          target.host = join(directory, *host_name);
          target.status = *status;
          return target;
        }
      }
    }
    return dirs.find_entry(directory, component, order);
  }

  std::string to_program_text(std::string_view text) const {
    return utf8_ ? cp932::program_text(text) : std::string(text);
  }

  // A host path as a directory the system holds and a name in it, to hand to
  // the *at calls; the whole path where no directory holding it is open.
  struct At {
    int fd;
    const char* name;
    bool in_held = false;  // `name` is an entry of a held directory
  };
  At at(const std::string& path) {
    if (HeldDirectory* held = held_directory(path)) return {held->fd, "."};
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size()) {
      const std::string_view parent = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
      if (HeldDirectory* held = held_directory(parent)) return {held->fd, path.c_str() + slash + 1, true};
    }
    return {AT_FDCWD, path.c_str()};
  }

  // Every entry of a directory with its status, "." and ".." first below the
  // root, as `add(name, status)`.
  template <typename Add>
  HostRead read_entries(const std::string& path, Add add) {
    HeldDirectory* held = held_directory(path);
    std::optional<HeldDirectory> opened;
    if (!held || held->fd == AT_FDCWD || !held->readable) {
      opened = open_for_read(path);
      if (!opened) return HostRead::failed;
      held = &*opened;
    }
    if (!is_root(path)) add_dots(*held, add);
    Ancestors ancestors(path);
    const int fd = held->fd;
    const HostRead result = each_entry(fd, !std::exchange(held->fresh, false), buffer_, [&](const char* name) {
      struct stat st {};
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        add(name, nullptr);
        return;
      }
      const HostStatus status = classify(fd, name, st, ancestors);
      add(name, &status);
    });
    if (opened) keep_pending(std::move(*opened));
    return result;
  }

  // A directory's time changes as an entry is made or removed in it.
  void wrote_into(const std::string& path) {
    if (HeldDirectory* held = held_directory(posix_parent_of(path))) held->mtime.reset();
  }

  HeldDirectory* held_directory(std::string_view path) {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
      if (it->path == path) return &*it;
    if (pending_ && pending_->path == path) return &*pending_;
    return nullptr;
  }

  // A directory opened to be read: through the held directory above it
  // where there is one, as it is about to be entered (the driver's listing
  // of a subdirectory comes before the walk enters it).
  std::optional<HeldDirectory> open_for_read(const std::string& path) {
    const At where = at(path);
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
    held.fd = ::openat(where.fd, where.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held.fd < 0) return std::nullopt;
    // Not known to be enterable: never taken for an entered directory.
    held.readable = !entered_next;
    held.path = entered_next ? std::string() : path;
    return held;
  }

  // The directory last opened to be read, until the walk enters it or
  // another is read.
  void keep_pending(HeldDirectory opened) {
    if (pending_) release(*pending_);
    pending_.reset();
    if (opened.path.empty()) {
      release(opened);
      return;
    }
    opened.fresh = false;
    pending_ = std::move(opened);
  }

  void drop_held_from(std::size_t index) {
    while (held_.size() > index) {
      release(held_.back());
      held_.pop_back();
    }
    if (pending_ && (held_.empty() || posix_parent_of(pending_->path) != held_.back().path)) {
      release(*pending_);
      pending_.reset();
    }
  }

  // "." and ".." with the times of the directory and of its parent.
  template <typename Add>
  void add_dots(HeldDirectory& held, Add add) {
    struct stat st {};
    if (!held.mtime) {
      const bool known = held.fd >= 0 ? ::fstat(held.fd, &st) == 0 : ::stat(held.path.c_str(), &st) == 0;
      held.mtime = known ? clamp_seconds(st.st_mtim.tv_sec) : 0;
    }
    HostStatus self;
    self.attribute = attr::kDirectory;
    self.mtime = *held.mtime;
    HostStatus parent = self;
    parent.mtime = 0;
    HeldDirectory* above = held_directory(posix_parent_of(held.path));
    if (above && above != &held && above->mtime) {
      parent.mtime = *above->mtime;
    } else if (::fstatat(held.fd, "..", &st, 0) == 0) {
      parent.mtime = clamp_seconds(st.st_mtim.tv_sec);
    }
    add(".", &self);
    add("..", &parent);
  }

  bool utf8_;  // the host's text is UTF-8
  std::string cwd_;  // host path of the current directory of drive C:
  std::vector<HeldDirectory> held_;  // from the outermost; the last is cwd_
  std::optional<HeldDirectory> pending_;
  std::vector<char> buffer_;  // the records of a directory read
};

// Every entry has its host name; texts are converted where the locale is UTF-8.
class PosixSpelling final : public HostSpelling {
 public:
  PosixSpelling(PosixSystem& system, HostDirectories& dirs) : system_(system), dirs_(dirs) {}
  [[nodiscard]] bool has_host_names() const override { return true; }
  std::optional<HostComponentView> listed_entry(std::string_view short_name) override {
    return dirs_.listed(system_.current_path(), short_name);
  }
  std::optional<HostPath> spell_path(std::string_view dos_path) override { return system_.spell_path(dos_path, dirs_); }
  std::optional<std::string> respelled(std::string_view text, HostComponentView entry) override {
    std::string out;
    if (!system_.append_respelled(out, text, entry)) return std::nullopt;
    return out;
  }
  bool append_respelled(std::string& out, std::string_view text, HostComponentView entry) override {
    return system_.append_respelled(out, text, entry);
  }
  std::string host_text(std::string_view text) override { return system_.host_text(text); }
  std::optional<std::string> from_host_text(std::string_view text) override { return system_.from_host_text(text); }
  // The file system opens every path as the program spells it.
  std::unique_ptr<OpenableDirectory> openable_directory(std::string_view) override { return nullptr; }
  std::optional<std::string> openable_path(const OpenableDirectory&, std::string_view) override {
    return std::nullopt;
  }

 private:
  PosixSystem& system_;
  HostDirectories& dirs_;
};

std::unique_ptr<HostSpelling> PosixSystem::make_spelling(HostDirectories& dirs) {
  return std::make_unique<PosixSpelling>(*this, dirs);
}

}  // namespace

std::unique_ptr<HostSystem> make_host_system() { return std::make_unique<PosixSystem>(); }

}  // namespace dravix
