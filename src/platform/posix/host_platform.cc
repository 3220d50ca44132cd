#include "platform/host_platform.h"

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

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/listing_driver.h"
#include "platform/host_names.h"

namespace dravix {

namespace {

// The host file system shown as drive C:. Entries keep their host names; the
// program sees 8.3 names (host_names.h) and gets them resolved back here.
//
// Reading a directory is the costly step, so each read is kept as a snapshot:
// searches and driver listings hold theirs, and the platform finds the
// snapshot of a directory through weak references while one is alive. Entering
// a subdirectory or reading a file's status by the 8.3 name a listing gave
// then costs no further directory read. A snapshot is dropped from the cache
// when the platform writes into its directory.

constexpr std::uint8_t kShownByMask = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;
// The mask of the program's listings; the driver's skip word follows it.
constexpr std::uint8_t kListingMask = attr::kReadOnly | attr::kDirectory | attr::kArchive;

std::int32_t clamp_seconds(std::int64_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
}

class FdDevice : public ByteDevice {
 public:
  FdDevice(int fd, bool owned) : fd_(fd), owned_(owned) {}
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

 private:
  int fd_;
  bool owned_;
};

struct HostEntry {
  std::uint32_t name_offset = 0;
  std::uint16_t name_size = 0;
  FixedText<12> short_name;
  std::uint8_t attribute = 0;
  std::int32_t mtime = 0;
};

// One read of one directory: its entries in listing order (byte order of the
// host names), their names in one buffer.
struct Snapshot {
  std::string path;  // host path, "/" for the root
  std::int32_t self_mtime = 0;
  std::int32_t parent_mtime = 0;
  std::string names;
  std::vector<HostEntry> entries;
  std::vector<std::uint32_t> by_short;  // entry indices in order of 8.3 name

  [[nodiscard]] bool root() const { return path == "/"; }
  [[nodiscard]] std::string_view host_name(const HostEntry& e) const {
    return std::string_view(names).substr(e.name_offset, e.name_size);
  }
  // The entry a DOS name component means: the host name spelled exactly, else
  // an 8.3 name, else a host name, both ignoring case. With `short_first` the
  // 8.3 name comes before the exact host name: a script's local paths are made
  // of listed 8.3 names, which the case rules may have lowered, and
  // "readme.txt" lowered from README.TXT must not become a host file of that
  // exact name beside it.
  [[nodiscard]] const HostEntry* find(std::string_view component, bool short_first = false) const {
    if (short_first)
      if (const HostEntry* e = find_short(component)) return e;
    const auto exact = std::lower_bound(entries.begin(), entries.end(), component,
                                        [&](const HostEntry& e, std::string_view c) { return host_name(e) < c; });
    if (exact != entries.end() && host_name(*exact) == component) return &*exact;
    if (!short_first)
      if (const HostEntry* e = find_short(component)) return e;
    for (const auto& e : entries)
      if (host_names::equal_ignoring_case(host_name(e), component)) return &e;
    return nullptr;
  }
  [[nodiscard]] const HostEntry* find_short(std::string_view component) const {
    if (component.size() > 12) return nullptr;
    const std::string wanted = host_names::upper(component);
    const auto it = std::lower_bound(by_short.begin(), by_short.end(), std::string_view(wanted),
                                     [&](std::uint32_t i, std::string_view w) { return entries[i].short_name.view() < w; });
    if (it != by_short.end() && entries[*it].short_name.view() == wanted) return &entries[*it];
    return nullptr;
  }
};

// What a DOS path names on the host.
struct Target {
  std::string host;  // absolute host path
  std::uint8_t attribute = 0;
  std::int32_t mtime = 0;
  [[nodiscard]] bool root() const { return host == "/"; }
  [[nodiscard]] bool directory() const { return (attribute & attr::kDirectory) != 0; }
};

std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == 0 || slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash));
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
void classify(int dir_fd, const char* name, const struct stat& own, Ancestors& ancestors,
              std::uint8_t& attribute, std::int32_t& mtime) {
  struct stat st = own;
  bool loop = false;
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    if (::fstatat(dir_fd, name, &target, 0) == 0) {
      st = target;
      loop = S_ISDIR(target.st_mode) && ancestors.contains(target);
    }
  }
  mtime = clamp_seconds(st.st_mtim.tv_sec);
  if (S_ISDIR(st.st_mode)) {
    attribute = attr::kDirectory;
    if (loop) attribute |= attr::kSystem;
  } else if (S_ISREG(st.st_mode)) {
    attribute = attr::kArchive;
    if ((st.st_mode & S_IWUSR) == 0) attribute |= attr::kReadOnly;
  } else {
    // FIFOs, sockets, devices and dangling links.
    attribute = attr::kSystem;
  }
  if (name[0] == '.') attribute |= attr::kHidden;
}


// Walks a snapshot as the DOS search or the driver lists it: "." and ".."
// first below the root, then the entries.
class SnapshotReader {
 public:
  explicit SnapshotReader(std::shared_ptr<const Snapshot> snapshot) : snapshot_(std::move(snapshot)) {}
  // False at the end.
  bool next(FixedText<12>& name, std::uint8_t& attribute, std::int32_t& mtime, std::string_view& host) {
    if (!snapshot_) return false;
    const std::size_t dots = snapshot_->root() ? 0 : 2;
    while (true) {
      const std::size_t i = index_++;
      if (i < dots) {
        static_cast<void>(name.assign(i == 0 ? "." : ".."));
        attribute = attr::kDirectory;
        mtime = i == 0 ? snapshot_->self_mtime : snapshot_->parent_mtime;
        host = name.view();
        return true;
      }
      if (i - dots >= snapshot_->entries.size()) return false;
      const HostEntry& e = snapshot_->entries[i - dots];
      name = e.short_name;
      attribute = e.attribute;
      mtime = e.mtime;
      host = snapshot_->host_name(e);
      return true;
    }
  }

 private:
  std::shared_ptr<const Snapshot> snapshot_;
  std::size_t index_ = 0;
};

class HostSearch : public SearchHandle {
 public:
  HostSearch(std::shared_ptr<const Snapshot> snapshot, std::string_view pattern, std::uint8_t mask)
      : reader(std::move(snapshot)), pattern(pattern), mask(mask) {}
  SnapshotReader reader;
  std::string pattern;
  std::uint8_t mask;
};

class HostCursor : public ListerCursor {
 public:
  explicit HostCursor(std::shared_ptr<const Snapshot> snapshot) : reader_(std::move(snapshot)) {}
  bool next(ListerEntry& entry) override {
    std::uint8_t attribute = 0;
    std::int32_t mtime = 0;
    std::string_view host;
    if (!reader_.next(entry.short_name, attribute, mtime, host)) return false;
    entry.attribute = attribute;
    const auto stamp = dos_stamp(mtime);
    entry.time = stamp.time;
    entry.date = stamp.date;
    entry.skip = (attribute & kShownByMask & ~kListingMask) != 0;
    entry.has_long_name = host != entry.short_name.view();
    if (entry.has_long_name) entry.long_name.assign_truncated(host);
    return true;
  }

 private:
  SnapshotReader reader_;
};

class HostPlatform : public Platform, public DirectoryLister {
 public:
  HostPlatform()
      : out_(std::make_unique<FdDevice>(1, false)),
        err_(std::make_unique<FdDevice>(2, false)),
        driver_(*this, vfatbios_setting()) {
    // A closed pipe must show as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    char buffer[PATH_MAX];
    cwd_ = ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
  }

  bool find_first(std::string_view pattern, std::uint8_t attribute_mask, SearchState& state,
                  FoundEntry& found) override {
    auto snapshot = read_directory(cwd_, true);
    if (!snapshot) {
      state.handle.reset();
      return false;
    }
    state.handle = std::make_unique<HostSearch>(std::move(snapshot), pattern, attribute_mask);
    return find_next(state, found);
  }

  bool find_next(SearchState& state, FoundEntry& found) override {
    auto* search = dynamic_cast<HostSearch*>(state.handle.get());
    if (!search) return false;
    std::int32_t mtime = 0;
    std::string_view host;
    while (search->reader.next(found.name, found.attribute, mtime, host)) {
      if ((found.attribute & kShownByMask & ~search->mask) != 0) continue;
      if (!host_names::matches_pattern(search->pattern, found.name.view())) continue;
      const auto stamp = dos_stamp(mtime);
      found.time = stamp.time;
      found.date = stamp.date;
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> get_attributes(std::string_view path) override {
    const auto target = resolve(path);
    if (!target || target->root()) return std::nullopt;
    return target->attribute;
  }

  bool change_directory(std::string_view path) override {
    auto target = resolve(path);
    if (!target || !target->directory()) return false;
    if (::chdir(target->host.c_str()) != 0) return false;
    cwd_ = std::move(target->host);
    return true;
  }

  bool select_drive(int drive) override { return drive == kDriveC; }

  std::optional<std::int32_t> file_mtime(std::string_view path) override {
    const auto target = resolve(path);
    if (!target || target->root()) return std::nullopt;
    return target->mtime;
  }

  bool set_file_mtime(std::string_view path, std::int32_t mtime) override {
    const auto target = resolve(path);
    if (!target || target->root()) return false;
    decltype(stat::st_mtim) times[2];  // the kernel's seconds-and-nanoseconds pair
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    forget(parent_of(target->host));
    return ::utimensat(AT_FDCWD, target->host.c_str(), times, 0) == 0;
  }

  std::int32_t current_time() override { return clamp_seconds(std::time(nullptr)); }

  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override {
    std::string host;
    if (const auto target = resolve(path)) {
      if (target->directory()) return nullptr;
      host = target->host;
    } else {
      if (mode == OpenMode::read) return nullptr;
      // A new file: its directory must exist, and its name be one DOS holds.
      const PathParts parts = split_path(path);
      const std::string name = parts.base + parts.extension;
      if (name.empty() || name == "." || name == ".." || !host_names::dos_can_hold(name)) return nullptr;
      const auto directory = resolve(parts.drive + parts.directory);
      if (!directory || !directory->directory()) return nullptr;
      host = join(directory->host, name);
    }
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    }
    if (mode != OpenMode::read) forget(parent_of(host));
    const int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<TextStream>(std::make_unique<FdDevice>(fd, true), line_end_);
  }

  TextStream& standard_output() override { return out_; }
  TextStream& standard_error() override { return err_; }

  std::optional<std::string> environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  std::string program_path(std::string_view argv0) override {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string(argv0);
    std::string out = "C:";
    for (ssize_t i = 0; i < n; ++i) out += buffer[i] == '/' ? '\\' : buffer[i];
    return out;
  }

  void multiplex_interrupt(Registers& regs) override { driver_.interrupt_2f(regs, memory_); }
  RealMemory& real_memory() override { return memory_; }

  void set_line_end(LineEnd line_end) override {
    line_end_ = line_end;
    out_.set_line_end(line_end_);
    err_.set_line_end(line_end_);
  }

  [[nodiscard]] bool has_host_names() const override { return true; }

  void start_host_spelling() override {
    start_dir_ = cwd_;
    memo_.clear();
    memo_text_.clear();
  }

  std::optional<std::string> host_spelling(std::string_view dos_path) override {
    if (start_dir_.empty()) start_host_spelling();
    return spelled(dos_path);
  }

  // DirectoryLister: the driver's listings come from the same snapshots.
  std::unique_ptr<ListerCursor> open_listing(std::string_view path) override {
    std::shared_ptr<const Snapshot> snapshot;
    if (const auto target = resolve(path); target && target->directory())
      snapshot = read_directory(target->host, true);
    return std::make_unique<HostCursor>(std::move(snapshot));
  }

 private:
  static constexpr int kDriveC = 2;

  VfatbiosSetting vfatbios_setting() {
    const char* value = std::getenv("DRAVIX_VFATBIOS");
    const auto setting = parse_vfatbios_setting(value ? std::optional<std::string_view>(value) : std::nullopt);
    if (!setting.valid)
      err_.write(std::string(kWarningPrefix) + "DRAVIX_VFATBIOS=" + host_names::escaped(value) +
                 " is neither off nor a version M.N; the long-name driver stays resident as 0.10.\n");
    return setting;
  }

  // Reads a directory once: every entry DOS can hold, with its 8.3 name,
  // attributes and time. Null when the directory cannot be read.
  std::shared_ptr<Snapshot> read_directory(const std::string& path, bool warn) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return nullptr;
    }
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = path;
    struct stat st {};
    if (::fstat(fd, &st) == 0) snapshot->self_mtime = clamp_seconds(st.st_mtim.tv_sec);
    if (!snapshot->root() && ::fstatat(fd, "..", &st, 0) == 0)
      snapshot->parent_mtime = clamp_seconds(st.st_mtim.tv_sec);
    Ancestors ancestors(path);
    while (const dirent* d = ::readdir(dir)) {
      const std::string_view name(d->d_name);
      if (name == "." || name == "..") continue;
      if (!host_names::dos_can_hold(name)) {
        if (warn) warn_passed_over(join(path, name), "is a name DOS cannot hold");
        continue;
      }
      if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      HostEntry entry;
      entry.name_offset = static_cast<std::uint32_t>(snapshot->names.size());
      entry.name_size = static_cast<std::uint16_t>(name.size());
      classify(fd, d->d_name, st, ancestors, entry.attribute, entry.mtime);
      snapshot->names += name;
      snapshot->entries.push_back(entry);
    }
    ::closedir(dir);

    auto& entries = snapshot->entries;
    std::sort(entries.begin(), entries.end(), [&](const HostEntry& a, const HostEntry& b) {
      return snapshot->host_name(a) < snapshot->host_name(b);
    });
    std::vector<std::string_view> host(entries.size());
    std::vector<FixedText<12>> short_names(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) host[i] = snapshot->host_name(entries[i]);
    host_names::assign_short_names(host, short_names);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (short_names[i].empty()) {
        if (warn) warn_passed_over(join(path, host[i]), "has no free 8.3 name");
        continue;
      }
      entries[kept] = entries[i];
      entries[kept].short_name = short_names[i];
      ++kept;
    }
    entries.resize(kept);
    entries.shrink_to_fit();
    snapshot->by_short.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) snapshot->by_short[i] = static_cast<std::uint32_t>(i);
    std::sort(snapshot->by_short.begin(), snapshot->by_short.end(), [&](std::uint32_t a, std::uint32_t b) {
      return entries[a].short_name.view() < entries[b].short_name.view();
    });
    remember(snapshot);
    return snapshot;
  }

  void warn_passed_over(std::string_view host_path, std::string_view why) {
    err_.write(std::string(kWarningPrefix) + host_names::escaped(host_path) + " " + std::string(why) +
               "; passed over.\n");
  }

  std::shared_ptr<const Snapshot> cached(std::string_view path) const {
    for (const auto& [key, weak] : cache_)
      if (key == path) return weak.lock();
    return nullptr;
  }
  void remember(const std::shared_ptr<const Snapshot>& snapshot) {
    std::erase_if(cache_, [&](const auto& item) { return item.second.expired() || item.first == snapshot->path; });
    cache_.emplace_back(snapshot->path, snapshot);
  }
  void forget(std::string_view path) {
    std::erase_if(cache_, [&](const auto& item) { return item.first == path; });
  }

  // The entry `component` names in the host directory `directory`.
  std::optional<Target> lookup(const std::string& directory, std::string_view component, bool short_first = false) {
    if (component.size() > NAME_MAX || !host_names::dos_can_hold(component)) return std::nullopt;
    auto snapshot = cached(directory);
    if (!snapshot) {
      // Without a listing at hand, a name spelled as on the host needs no
      // directory read; unless the 8.3 names come first and this could be
      // one of them.
      std::string host = join(directory, component);
      struct stat st {};
      if ((!short_first || !host_names::is_short_name(component)) && ::lstat(host.c_str(), &st) == 0) {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        Target target;
        Ancestors ancestors(directory);
        classify(fd, std::string(component).c_str(), st, ancestors, target.attribute, target.mtime);
        ::close(fd);
        target.host = std::move(host);
        return target;
      }
      snapshot = read_directory(directory, false);
      if (!snapshot) return std::nullopt;
    }
    const HostEntry* entry = snapshot->find(component, short_first);
    if (!entry) return std::nullopt;
    Target target;
    target.host = join(directory, snapshot->host_name(*entry));
    target.attribute = entry->attribute;
    target.mtime = entry->mtime;
    return target;
  }

  // Resolves a DOS path on drive C: component by component from the root or
  // the current directory; ".." goes up the path as written, so a directory
  // entered through a link is left the way it was entered.
  std::optional<Target> resolve(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    Target target;
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    target.host = absolute ? std::string("/") : cwd_;
    target.attribute = attr::kDirectory;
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
        if (target.root()) return std::nullopt;
        target.host = parent_of(target.host);
        target.attribute = attr::kDirectory;
        stat_needed = true;
        continue;
      }
      auto next = lookup(target.host, component);
      if (!next) return std::nullopt;
      target = std::move(*next);
      stat_needed = false;
    }
    if (stat_needed && !target.root()) {
      // The path ended at a directory reached without a look-up: the
      // current directory or one above it.
      struct stat st {};
      if (::stat(target.host.c_str(), &st) != 0) return std::nullopt;
      target.mtime = clamp_seconds(st.st_mtim.tv_sec);
    }
    return target;
  }

  // A local path in the script's host form is resolved one component at a
  // time from where it starts.
  struct Spelling {
    std::string host;     // absolute host path reached so far
    std::string spelled;  // the same, as the script spells it
    bool directory = true;
  };

  // The host spelling of a DOS path relative to the start directory (or
  // absolute); nothing when a component names no host entry.
  //
  // Consecutive lines of a walk share their directories, so the levels of
  // the last directory resolved are kept: a path resumes from the deepest
  // level it shares with it, and a walk resolves each directory once.
  std::optional<std::string> spelled(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    // Where each component ends, separators being no second bytes.
    std::vector<std::size_t>& ends = component_ends_;
    ends.clear();
    for (std::size_t i = 0; i < path.size();) {
      if (path[i] == '\\' || path[i] == '/') ends.push_back(i);
      i += (is_sjis_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ? 2 : 1;
    }
    const std::size_t name_start = ends.empty() ? 0 : ends.back() + 1;
    const std::string_view directory = path.substr(0, name_start);

    std::size_t common = 0;
    while (common < directory.size() && common < memo_text_.size() && directory[common] == memo_text_[common])
      ++common;
    std::size_t level = 0;
    while (level < memo_.size() && memo_[level].end <= common) ++level;
    memo_.resize(level);
    memo_text_.assign(directory);
    Spelling at;
    std::size_t start = 0;
    if (level > 0) {
      at = memo_.back().at;
      start = memo_.back().end;
    } else {
      const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
      at.host = absolute ? std::string("/") : start_dir_;
      at.spelled = absolute ? "/" : "";
    }
    for (const std::size_t end : ends) {
      if (end < start) continue;
      if (!spell_component(path.substr(start, end - start), at)) {
        memo_text_.resize(start);
        return std::nullopt;
      }
      start = end + 1;
      memo_.push_back({start, at});
    }
    if (!spell_component(path.substr(name_start), at)) return std::nullopt;
    return std::move(at.spelled);
  }

  bool spell_component(std::string_view component, Spelling& at) {
    if (component.empty() || component == ".") return true;
    if (!at.directory) return false;
    if (component == "..") {
      // Up the path as written, as the walk went.
      if (at.host == "/") return false;
      at.host = parent_of(at.host);
      const auto slash = at.spelled.rfind('/');
      const std::string_view last = std::string_view(at.spelled).substr(slash == std::string::npos ? 0 : slash + 1);
      if (last.empty() || last == "..") {
        if (!at.spelled.empty() && at.spelled.back() != '/') at.spelled += '/';
        at.spelled += "..";
      } else {
        at.spelled.resize(slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
      }
      return true;
    }
    auto next = lookup(at.host, component, true);
    if (!next) return false;
    const std::string_view name = std::string_view(next->host).substr(next->host.rfind('/') + 1);
    if (!at.spelled.empty() && at.spelled.back() != '/') at.spelled += '/';
    at.spelled += name;
    at.host = std::move(next->host);
    at.directory = next->directory();
    return true;
  }

  static constexpr const char* kWarningPrefix = "dravix: warning: ";

  TextStream out_;
  TextStream err_;
  RealMemory memory_;
  ListingDriver driver_;
  std::string cwd_;  // host path of the current directory of drive C:
  LineEnd line_end_ = LineEnd::dos;
  std::string start_dir_;  // host path that local paths are spelled from
  struct Level {
    std::size_t end;  // just past the separator that ends the level
    Spelling at;
  };
  std::vector<Level> memo_;  // the levels of memo_text_, a directory part
  std::string memo_text_;
  std::vector<std::size_t> component_ends_;
  std::vector<std::pair<std::string, std::weak_ptr<const Snapshot>>> cache_;
};

}  // namespace

std::unique_ptr<Platform> make_host_platform() { return std::make_unique<HostPlatform>(); }

}  // namespace dravix
