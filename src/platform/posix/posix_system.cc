#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "dos/dos_path.h"
#include "platform/host/host_system.h"
#include "dos/host_names.h"
#include "platform/host_platform.h"
#include "platform/posix/cp932.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/fd_device.h"
#include "platform/posix/held_directories.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/utf8_device.h"
#include "text/respell.h"
#include "text/sjis_path.h"

namespace dravix {

namespace {

// The host file system shown as drive C:. Entries keep their host names; the
// program sees 8.3 names (host_names.h), and each listed entry goes up with
// its host names and status. A DOS path the program names (an argument, the
// output file, a file whose bytes it reads) is resolved back here, through
// the listings the walk holds where it can.
// Under a locale whose character set is UTF-8 the host's text is UTF-8, and
// everything that crosses into the program is converted to Shift_JIS and
// back (cp932.h); under any other, the bytes are handed on as they are.

using posix_paths::is_root;

class PosixSystem final : public HostSystem {
 public:
  PosixSystem() : utf8_(cp932::locale_is_utf8()), cwd_(working_directory()), held_(cwd_) {
    // A closed pipe must show as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (cwd_.empty()) cwd_ = "/";
  }
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  // Listed in byte order of the host names, "." and ".." first below the
  // root. The names alone cost no status call per entry.
  HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) override {
    listing.in_name_order = true;
    switch (part) {
      case ReadPart::whole: break;
      case ReadPart::names: return read_names(path, listing);
      case ReadPart::statuses: return read_statuses(path, listing);
    }
    return read_entries(path, [&](const char* name, const HostStatus* status) { listing.add(name, {}, status); });
  }

  std::optional<HostStatus> status(const std::string& path) override {
    struct stat st {};
    const HeldAt where = held_.at(path);
    if (system_calls.fstatat(where.fd, where.name, &st, 0) != 0) return std::nullopt;
    HostStatus status;
    status.mtime = clamp_seconds(st.st_mtim.tv_sec);
    if (S_ISREG(st.st_mode)) status.size = static_cast<std::uint64_t>(st.st_size);
    status.attribute = S_ISDIR(st.st_mode) ? attr::kDirectory : S_ISREG(st.st_mode) ? attr::kArchive : attr::kSystem;
    return status;
  }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    struct stat st {};
    const std::string own(name);
    Ancestors ancestors(directory);
    if (HeldDirectory* held = held_.find(directory)) {
      if (system_calls.fstatat(held->fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
      return classify(held->fd, own.c_str(), st, ancestors);
    }
    // A directory not held, opened through the one holding it.
    const HeldAt where = held_.at(directory);
    const int fd = system_calls.openat(where.fd, where.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<HostStatus> status;
    if (system_calls.fstatat(fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      status = classify(fd, own.c_str(), st, ancestors);
    ::close(fd);
    return status;
  }

  bool is_regular_file(const HostTarget& target) override {
    struct stat st {};
    if (!target.exists) return false;
    const HeldAt where = held_.at(target.host);
    return system_calls.fstatat(where.fd, where.name, &st, 0) == 0 && S_ISREG(st.st_mode);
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
  std::string parent_of(const std::string& path) override { return posix_paths::parent_of(path); }
  std::string join(const std::string& directory, std::string_view name) override {
    return posix_paths::join(directory, name);
  }
  bool same_path(std::string_view a, std::string_view b) override { return a == b; }
  std::string shown(const std::string& directory, std::string_view name) override {
    return host_names::escaped(to_program_text(posix_paths::join(directory, name)));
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

  // The process never changes its own working directory (HeldDirectories).
  bool change_directory(const HostTarget& directory) override {
    if (!held_.enter(directory.host)) return false;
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
    const HeldAt where = held_.at(path);
    return ::utimensat(where.fd, where.name, times, 0) == 0;
  }

  bool read_file(const std::string& path, const std::function<void(std::string_view part)>& each) override {
    const HeldAt where = held_.at(path);
    // Not blocked by a FIFO put in the file's place since it was listed:
    // what is opened must be a plain file.
    const int fd = system_calls.openat(where.fd, where.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // One buffer for the run, as large as cat's reads; a file it holds whole
    // needs no read-ahead hint.
    if (read_buffer_.empty()) read_buffer_.resize(std::size_t{1} << 17);
    if (ok && static_cast<std::uint64_t>(st.st_size) > read_buffer_.size())
      static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL));
    while (ok) {
      const ssize_t n = ::read(fd, read_buffer_.data(), read_buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      each(std::string_view(read_buffer_.data(), static_cast<std::size_t>(n)));
    }
    return ::close(fd) == 0 && ok;
  }

  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
      case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
      case OpenMode::create: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    if (mode != OpenMode::read) held_.wrote_into(path);
    const HeldAt where = held_.at(path);
    const int fd = system_calls.openat(where.fd, where.name, flags, 0666);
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
    held_.wrote_into(path);
    const HeldAt where = held_.at(path);
    struct stat named {};
    if (system_calls.fstatat(where.fd, where.name, &named, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Leftover::none : Leftover::kept;
    if (S_ISLNK(named.st_mode)) return Leftover::link;
    if (!S_ISREG(named.st_mode)) return Leftover::kept;
    const int fd = system_calls.openat(where.fd, where.name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return errno == ELOOP ? Leftover::link : Leftover::kept;
    FdDevice device(fd, true);
    // A run writing the file holds its lock until the file has its new name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Leftover::held : Leftover::kept;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !is_leftover(device)) return Leftover::kept;
    // Removed only while the name gives the file tested, whose lock is held:
    // no run can have made a file of that name meanwhile.
    struct stat again {};
    if (system_calls.fstatat(where.fd, where.name, &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_dev != opened.st_dev ||
        again.st_ino != opened.st_ino)
      return Leftover::kept;
    return ::unlinkat(where.fd, where.name, 0) == 0 ? Leftover::removed : Leftover::kept;
  }

  bool remove_file(const std::string& path) override {
    held_.wrote_into(path);
    const HeldAt where = held_.at(path);
    return ::unlinkat(where.fd, where.name, 0) == 0;
  }

  bool rename_file(const std::string& from, const std::string& to) override {
    held_.wrote_into(from);
    held_.wrote_into(to);
    const HeldAt source = held_.at(from);
    const HeldAt target = held_.at(to);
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
    if (has_drive_prefix(path)) {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    const bool absolute = !path.empty() && is_path_separator(path[0]);
    std::string host = absolute ? std::string("/") : cwd_;
    HostPath out;
    out.path = absolute ? "/" : "";
    bool directory = true;
    for (const PathComponent& each : PathComponents(path, PathReading::host)) {
      const std::string_view component = each.text;
      if (component.empty() || component == ".") continue;
      if (!directory) return std::nullopt;
      if (component == "..") {
        if (host == "/") return std::nullopt;
        host = posix_paths::parent_of(host);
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
    if (has_drive_prefix(path)) {
      if ((path[0] & ~0x20) != 'C') return std::nullopt;
      path.remove_prefix(2);
    }
    HostTarget target;
    const bool absolute = !path.empty() && is_path_separator(path[0]);
    target.host = absolute ? std::string("/") : cwd_;
    target.status.attribute = attr::kDirectory;
    bool stat_needed = true;
    for (const PathComponent& each : PathComponents(path, PathReading::host)) {
      const std::string_view component = each.text;
      if (component.empty() || component == ".") continue;
      if (!target.directory()) return std::nullopt;
      if (component == "..") {
        if (is_root(target.host)) return std::nullopt;
        target.host = posix_paths::parent_of(target.host);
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

  // The names alone: no status call per entry.
  HostRead read_names(const std::string& path, ListingBuffer& listing) {
    auto opened = held_.open_for_read(path);
    if (!opened) return HostRead::failed;
    listing.names_only = true;
    const HostStatus unread;
    const HostRead result =
        each_entry(opened->fd, false, buffer_, [&](const char* name) { listing.add(name, {}, &unread); });
    held_.keep_pending(std::move(*opened));
    return result;
  }

  // The statuses go into the records of the names read; "." and ".." before
  // them, as a read lists them.
  HostRead read_statuses(const std::string& path, ListingBuffer& listing) {
    HeldDirectory* held = held_.find(path);
    std::optional<HeldDirectory> opened;
    if (!held) {
      opened = held_.open_for_read(path);
      if (!opened) return HostRead::failed;
      held = &*opened;
    }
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
      listed.has_status = system_calls.fstatat(held->fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (listed.has_status) listed.status = classify(held->fd, name, st, ancestors);
    }
    if (!is_root(path)) {
      const auto [self, parent] = held_.dots(*held);
      listing.add(".", {}, &self);
      listing.add("..", {}, &parent);
      // The records of "." and ".." go first.
      std::rotate(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(named), records.end());
    }
    if (opened) held_.keep_pending(std::move(*opened));
    return HostRead::complete;
  }

  // Every entry of a directory with its status, "." and ".." first below the
  // root, as `add(name, status)`.
  template <typename Add>
  HostRead read_entries(const std::string& path, Add add) {
    HeldDirectory* held = held_.find(path);
    std::optional<HeldDirectory> opened;
    if (!held || held->fd == AT_FDCWD || !held->readable) {
      opened = held_.open_for_read(path);
      if (!opened) return HostRead::failed;
      held = &*opened;
    }
    if (!is_root(path)) {
      const auto [self, parent] = held_.dots(*held);
      add(".", &self);
      add("..", &parent);
    }
    Ancestors ancestors(path);
    const int fd = held->fd;
    const HostRead result = each_entry(fd, !std::exchange(held->fresh, false), buffer_, [&](const char* name) {
      struct stat st {};
      if (system_calls.fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        add(name, nullptr);
        return;
      }
      const HostStatus status = classify(fd, name, st, ancestors);
      add(name, &status);
    });
    if (opened) held_.keep_pending(std::move(*opened));
    return result;
  }

  static std::string working_directory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
  }

  bool utf8_;  // the host's text is UTF-8
  std::string cwd_;  // host path of the current directory of drive C:
  HeldDirectories held_;  // cwd_ and those it was entered from
  std::vector<char> read_buffer_;  // read_file's
  std::vector<char> buffer_;  // the records of a directory read
};

// Every entry has its host name; texts are converted where the locale is UTF-8.
class PosixSpelling final : public HostSpelling {
 public:
  PosixSpelling(PosixSystem& system, HostDirectories& dirs) : system_(system), dirs_(dirs) {}
  [[nodiscard]] bool has_host_names() const override { return true; }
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
