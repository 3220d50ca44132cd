#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/char_walk.h"
#include "platform/dos_path.h"
#include "platform/host/host_system.h"
#include "platform/host_names.h"
#include "platform/host_platform.h"
#include "platform/posix/cp932.h"
#include "platform/posix/host_spelling.h"
#include "platform/posix/utf8_device.h"
#include "platform/respell.h"
#include "platform/sjis.h"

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

HostListed dot(const char* name, std::int32_t mtime) {
  HostListed listed;
  listed.host_name = name;
  listed.status.attribute = attr::kDirectory;
  listed.status.mtime = mtime;
  return listed;
}

// Where host text is cut into names to convert one by one: path separators,
// blanks and control bytes.
bool ends_name(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '\\'; }

// UTF-8 host text in Shift_JIS, name by name; a name with a character that
// has no code page 932 form, or that is no UTF-8, keeps its bytes, as a host
// name does.
std::string program_text(std::string_view text) {
  if (auto whole = cp932::from_utf8(text)) return std::move(*whole);
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !ends_name(text[i])) continue;
    const std::string_view name = text.substr(start, i - start);
    const auto converted = cp932::from_utf8(name);
    out += converted ? std::string_view(*converted) : name;
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

// Every entry of an open directory but "." and ".."; a read error part-way
// is told apart from the end.
template <typename Each>
HostRead each_entry(DIR* dir, Each each) {
  while (true) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) return errno != 0 ? HostRead::failed_part_way : HostRead::complete;
    const std::string_view name(d->d_name);
    if (name != "." && name != "..") each(d->d_name);
  }
}

// "." and ".." with the times of the directory open as `fd` and its parent.
void add_dots(int fd, HostListing& listing) {
  struct stat st {};
  std::int32_t self = 0, parent = 0;
  if (::fstat(fd, &st) == 0) self = clamp_seconds(st.st_mtim.tv_sec);
  if (::fstatat(fd, "..", &st, 0) == 0) parent = clamp_seconds(st.st_mtim.tv_sec);
  listing.entries.push_back(dot(".", self));
  listing.entries.push_back(dot("..", parent));
}

class PosixSystem final : public HostSystem {
 public:
  PosixSystem() : utf8_(cp932::locale_is_utf8()) {
    // A closed pipe must show as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    char buffer[PATH_MAX];
    cwd_ = ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
  }

  // Listed in byte order of the host names, "." and ".." first below the root.
  HostRead read_directory(const std::string& path, HostListing& listing) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostRead::failed;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return HostRead::failed;
    }
    listing.in_name_order = true;
    if (!is_root(path)) add_dots(fd, listing);
    Ancestors ancestors(path);
    const HostRead result = each_entry(dir, [&](const char* name) {
      HostListed listed;
      listed.host_name = name;
      struct stat st {};
      listed.has_status = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (listed.has_status) listed.status = classify(fd, name, st, ancestors);
      listing.entries.push_back(std::move(listed));
    });
    ::closedir(dir);
    return result;
  }

  // The names alone: no status call per entry.
  HostRead read_names(const std::string& path, HostListing& listing) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return HostRead::failed;
    listing.in_name_order = true;
    listing.names_only = true;
    const HostRead result = each_entry(dir, [&](const char* name) {
      HostListed listed;
      listed.host_name = name;
      listing.entries.push_back(std::move(listed));
    });
    ::closedir(dir);
    return result;
  }

  HostRead read_statuses(const std::string& path, HostListing& listing) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostRead::failed;
    std::vector<HostListed> named = std::move(listing.entries);
    listing = HostListing();
    listing.in_name_order = true;
    listing.entries.reserve(named.size() + 2);
    if (!is_root(path)) add_dots(fd, listing);
    Ancestors ancestors(path);
    for (auto& listed : named) {
      struct stat st {};
      listed.has_status = ::fstatat(fd, listed.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (listed.has_status) listed.status = classify(fd, listed.host_name.c_str(), st, ancestors);
      listing.entries.push_back(std::move(listed));
    }
    ::close(fd);
    return HostRead::complete;
  }

  std::optional<HostStatus> status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    HostStatus status;
    status.mtime = clamp_seconds(st.st_mtim.tv_sec);
    status.attribute = S_ISDIR(st.st_mode) ? attr::kDirectory : S_ISREG(st.st_mode) ? attr::kArchive : attr::kSystem;
    return status;
  }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    struct stat st {};
    const std::string own(name);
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
    return target.exists && ::stat(target.host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

  std::string host_text(std::string_view text) override {
    return utf8_ ? cp932::to_utf8(text) : std::string(text);
  }
  std::optional<std::string> from_host_text(std::string_view text) override {
    if (!utf8_ || !cp932::valid_utf8(text)) return std::nullopt;
    return program_text(text);
  }
  // A word with no code page 932 form keeps its bytes, as a name does: never refused.
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                       std::string& refused) override {
    static_cast<void>(refused);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(to_program_text(argv[i]));
    return args;
  }

  bool change_directory(const HostTarget& directory) override {
    if (::chdir(directory.host.c_str()) != 0) return false;
    cwd_ = directory.host;
    return true;
  }

  bool select_drive(int drive) override { return drive == kDriveC; }

  bool set_mtime(const std::string& path, std::int32_t mtime) override {
    decltype(stat::st_mtim) times[2];  // the kernel's seconds-and-nanoseconds pair
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  }

  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    // A file created now could be one a spelling found missing.
    if (mode != OpenMode::read) last_spelled_.reset();
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FdDevice>(fd, true);
  }

  bool remove_file(const std::string& path) override {
    last_spelled_.reset();
    return ::unlink(path.c_str()) == 0;
  }

  bool rename_file(const std::string& from, const std::string& to) override {
    last_spelled_.reset();
    return ::rename(from.c_str(), to.c_str()) == 0;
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

  [[nodiscard]] bool has_host_names() const override { return true; }
  // Names beginning with '.' are the host's hidden entries.
  [[nodiscard]] bool hides_dot_names() const override { return true; }

  // The last DOS path spelled: a script line asks for its local path's
  // spelling and components more than once.
  struct Spelled {
    std::string dos_path;
    std::optional<std::string> path;
    std::vector<HostComponent> components;
  };

  void start_host_spelling(HostDirectories&) override {
    speller_.start(cwd_);
    last_spelled_.reset();
  }

  std::optional<std::string> host_spelling(std::string_view dos_path, HostDirectories& dirs) override {
    return spelled(dos_path, dirs).path;
  }

  std::vector<HostComponent> host_components(std::string_view dos_path, HostDirectories& dirs) override {
    return spelled(dos_path, dirs).components;
  }

  const Spelled& spelled(std::string_view dos_path, HostDirectories& dirs) {
    if (last_spelled_ && last_spelled_->dos_path == dos_path) return *last_spelled_;
    if (!speller_.started()) speller_.start(cwd_);
    Spelled out;
    out.dos_path = dos_path;
    std::vector<std::string> names;
    out.path = speller_.spell(
        dos_path,
        [&](const std::string& directory, std::string_view component) {
          return lookup(directory, component, NameOrder::short_first, dirs);
        },
        &names);
    if (out.path) {
      for (auto& host : names) {
        std::string name = host == ".." ? host : *to_program(host);
        out.components.push_back({std::move(name), std::move(host)});
      }
    }
    last_spelled_ = std::move(out);
    return *last_spelled_;
  }
  std::optional<std::string> respelled(std::string_view text, const HostComponent& entry) override {
    if (auto whole = respell(text, entry.name, entry.host, &cp932::from_utf8)) return whole;
    // An 8.3 alias keeps the name's leading characters: as many as it
    // holds that are not ASCII, through the last of them.
    std::size_t foreign = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += sjis_char_length(text, pos))
      if (static_cast<unsigned char>(text[pos]) >= 0x80) ++foreign;
    std::size_t name_end = 0;
    std::size_t chars = 0;
    for (std::size_t seen = 0; seen < foreign && name_end < entry.name.size(); ++chars) {
      if (static_cast<unsigned char>(entry.name[name_end]) >= 0x80) ++seen;
      name_end += sjis_char_length(entry.name, name_end);
    }
    std::size_t host_end = 0;
    if (entry.name == entry.host) {
      host_end = name_end;  // kept in host bytes
    } else {
      for (std::size_t i = 0; i < chars && host_end < entry.host.size(); ++i) {
        const std::size_t n = utf8_char_length(entry.host, host_end);
        if (n == 0) return std::nullopt;
        host_end += n;
      }
    }
    const std::string_view name = std::string_view(entry.name).substr(0, name_end);
    return respell(text, name, std::string_view(entry.host).substr(0, host_end), &cp932::from_utf8);
  }

 private:
  static constexpr int kDriveC = 2;

  std::optional<HostTarget> resolve_existing(std::string_view path, HostDirectories& dirs, bool with_time = true) {
    if (path.size() >= 2 && path[1] == ':') {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    HostTarget target;
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    target.host = absolute ? std::string("/") : cwd_;
    target.status.attribute = attr::kDirectory;
    bool stat_needed = true;
    std::size_t i = 0;
    while (i < path.size()) {
      std::size_t end = i;
      while (end < path.size() && path[end] != '\\' && path[end] != '/') {
        end += (is_sjis_lead(static_cast<unsigned char>(path[end])) && end + 1 < path.size()) ? 2 : 1;
      }
      const std::string_view component = path.substr(i, std::min(end, path.size()) - i);
      i = end + 1;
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
    return utf8_ ? program_text(text) : std::string(text);
  }

  bool utf8_;  // the host's text is UTF-8
  std::string cwd_;  // host path of the current directory of drive C:
  HostSpeller speller_;
  std::optional<Spelled> last_spelled_;
};

}  // namespace

std::unique_ptr<HostSystem> make_host_system() { return std::make_unique<PosixSystem>(); }

}  // namespace dravix
