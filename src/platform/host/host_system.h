#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_spelling.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace dravix {

// What the host platform asks of the operating system it runs on. The
// platform's logic (platform/host/host_platform.cc) is the same on every
// system; an implementation of this interface is all that talks to one.
//
// Host paths and host names are the system's own spelling as bytes (POSIX:
// the bytes the kernel takes; Windows: its UTF-16 names in UTF-8). Names the
// program sees are Shift_JIS; to_program and to_host convert between them.
//
// Every directory read and every status of an entry goes through this
// interface, and a system's path resolution makes its status calls through
// HostDirectories, so a test can wrap a system (make_host_platform over the
// wrapper) and make any one of them fail.

// An entry's DOS attribute byte, modification time and size (a file's).
struct HostStatus {
  std::uint8_t attribute = 0;
  std::int32_t mtime = 0;
  std::uint64_t size = 0;
};

enum class HostRead {
  complete,
  failed,           // nothing was read
  failed_part_way,  // the entries up to the failure were read
};

// What a read of a directory puts into its listing.
enum class ReadPart {
  // Every entry with its status; "." and ".." where the directory has them
  // (none at a root).
  whole,
  // The names alone, where that costs less than a whole read: what resolving
  // one name in the directory needs. A system with no cheaper read reads it
  // whole and says so (ListingBuffer::names_only stays false).
  names,
  // The statuses of the entries whose names the listing holds from a
  // `names` read, into the same records, and "." and ".." first, as a whole
  // read gives them.
  statuses,
};

// A directory read as the system hands it over, held compactly: one buffer
// of names and a small record an entry. A directory of 100,000 names costs
// a few megabytes, not a string or two an entry.
class ListingBuffer final {
 public:
  struct Record {
    std::uint32_t offset = 0;  // the host name, then the system's 8.3 name
    std::uint16_t host_size = 0;
    std::uint8_t short_size = 0;
    bool has_status = false;
    HostStatus status;
  };
  // One entry as the system reads it: its host name, the file system's own
  // 8.3 name in Shift_JIS where it keeps one (empty otherwise; given to the
  // entry unless another entry holds it already), and its status, null when
  // the entry was gone by the time its status was read.
  void add(std::string_view host_name, std::string_view short_name, const HostStatus* status);
  // Empty again, keeping its room.
  void clear();

  [[nodiscard]] const std::vector<Record>& records() const { return records_; }
  [[nodiscard]] std::vector<Record>& records() { return records_; }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] std::string_view host_name(const Record& r) const {
    return std::string_view(bytes_).substr(r.offset, r.host_size);
  }
  [[nodiscard]] std::string_view short_name(const Record& r) const {
    return std::string_view(bytes_).substr(r.offset + r.host_size, r.short_size);
  }
  // A large listing's room fitted to what it holds, once it is read: the
  // rest of its room is not carried while its snapshot is made.
  void fit() {
    constexpr std::size_t kLarge = 16 * 1024;
    if (records_.capacity() > kLarge && records_.capacity() - records_.size() > records_.size() / 8)
      records_.shrink_to_fit();
    if (bytes_.capacity() > 16 * kLarge && bytes_.capacity() - bytes_.size() > bytes_.size() / 8)
      bytes_.shrink_to_fit();
  }
  // The names' bytes, handed over whole; `room` (emptied) takes their place.
  std::string take_bytes(std::string room) {
    room.clear();
    std::swap(room, bytes_);
    return room;
  }

  // The listing order is the byte order of host names, not the order read.
  bool in_name_order = false;
  // Only the names were read (ReadPart::names): no entry has its status,
  // and "." and ".." are left out.
  bool names_only = false;

 private:
  std::vector<Record> records_;
  std::string bytes_;
};

// What a DOS path names on the host.
struct HostTarget {
  std::string host;     // host path
  bool exists = true;   // false: a file about to be created
  bool root = false;    // the root of a drive: no attributes, no time
  HostStatus status;
  [[nodiscard]] bool directory() const { return exists && (status.attribute & attr::kDirectory) != 0; }
};

// How a DOS name component is matched against a directory's entries.
enum class NameOrder {
  // The host name spelled exactly, then the 8.3 name, then the host name
  // ignoring case.
  host_first,
  // The 8.3 name, then the host name spelled exactly, then ignoring case.
  short_first,
  // The 8.3 name, then the host name ignoring case: a file system to which
  // case makes no difference.
  short_then_any_case,
};

// The platform's part that a system's path resolution uses: the directory
// snapshots, and the system's own calls as the platform makes them (through
// any wrapper around the system).
class HostDirectories {
 public:
  virtual ~HostDirectories() = default;
  // True when a snapshot of the directory is at hand.
  virtual bool has_snapshot(const std::string& directory) = 0;
  // The entry a DOS name component names in a directory, through its
  // snapshot (the directory is read now when none is at hand): its host
  // path and status.
  virtual std::optional<HostTarget> find_entry(const std::string& directory, std::string_view component,
                                               NameOrder order) = 0;
  virtual std::optional<HostStatus> status(const std::string& path) = 0;
  virtual std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) = 0;
};

// `script`: standard output as it carries a script, the bytes written as
// they are; `output` may convert them for the host's terminal.
enum class HostStream { output, error, script };

class HostSystem {
 public:
  virtual ~HostSystem() = default;

  // Directories and entries.
  // The one read of a directory: `part` says what it reads into `listing`,
  // which a whole read and a read of names find empty.
  virtual HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) = 0;
  // The status of what a host path names, following links.
  virtual std::optional<HostStatus> status(const std::string& path) = 0;
  // The status of one entry of a directory, as a read of it would give it.
  virtual std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) = 0;
  // A file that reads through to an end; a system with FIFOs, sockets or
  // devices in its directories says false for those.
  virtual bool is_regular_file(const HostTarget& target) {
    return target.exists && !target.root && (target.status.attribute & (attr::kDirectory | attr::kVolume)) == 0;
  }

  // Paths.
  // What a DOS path names; nothing when it names nothing. With
  // `allow_missing`, a missing last component in an existing directory gives
  // a target that does not exist yet (a system may give one always).
  virtual std::optional<HostTarget> resolve(std::string_view dos_path, bool allow_missing,
                                            HostDirectories& directories) = 0;
  // The same for a directory about to be entered, whose time is not needed:
  // a system may leave it unread ("..", on the way out of each directory).
  virtual std::optional<HostTarget> resolve_directory(std::string_view dos_path, HostDirectories& directories) {
    return resolve(dos_path, false, directories);
  }
  virtual std::string current_directory() = 0;
  // The host path of a path's directory.
  virtual std::string parent_of(const std::string& path) = 0;
  virtual std::string join(const std::string& directory, std::string_view name) = 0;
  virtual bool same_path(std::string_view a, std::string_view b) = 0;
  // An entry of a directory as a message shows it.
  virtual std::string shown(const std::string& directory, std::string_view name) = 0;

  // Names: a host name in Shift_JIS, and back; nothing when the other side
  // cannot hold it.
  virtual std::optional<std::string> to_program(std::string_view host_name) = 0;
  virtual std::optional<std::string> to_host(std::string_view program_name) = 0;
  // True where to_program gives every host name of ASCII bytes alone back
  // as it is: a directory read then converts only the other names.
  [[nodiscard]] virtual bool ascii_names_unchanged() const { return false; }

  // Changes.
  virtual bool change_directory(const HostTarget& directory) = 0;
  virtual bool select_drive(int drive) = 0;
  virtual bool set_mtime(const std::string& path, std::int32_t mtime) = 0;
  virtual std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) = 0;
  // Platform::read_file on a host path, which the listing showed as a plain
  // file: a system with FIFOs or devices refuses what it opened when that is
  // not one (the host core asks no status first). This one reads through
  // open_file; a system overrides it with a read of its own where that is
  // faster.
  virtual bool read_file(const std::string& path, const std::function<void(std::string_view part)>& each) {
    const auto device = open_file(path, OpenMode::read);
    if (!device) return false;
    std::string buffer(std::size_t{1} << 17, '\0');
    // A read gives 0 at the end and on an error alike: a file read short of
    // the size it was opened with is taken for one whose read failed.
    std::uint64_t read = 0;
    while (const std::size_t n = device->read(buffer.data(), buffer.size())) {
      each(std::string_view(buffer.data(), n));
      read += n;
    }
    const auto size = device->opened_size();
    return device->close() && (!size || read >= *size);
  }
  // Platform::remove_file and Platform::rename_file on host paths; the
  // rename replaces a file at `to` in one step.
  virtual bool remove_file(const std::string& path) {
    static_cast<void>(path);
    return false;
  }
  virtual bool rename_file(const std::string& from, const std::string& to) {
    static_cast<void>(from);
    static_cast<void>(to);
    return false;
  }
  // Platform::remove_leftover on a host path: the file is opened without
  // following a link, tested, and removed only while it is still the one
  // that path names. A system that cannot tell keeps it.
  virtual Leftover remove_leftover(const std::string& path, const std::function<bool(ByteDevice&)>& is_leftover) {
    static_cast<void>(path);
    static_cast<void>(is_leftover);
    return Leftover::kept;
  }

  // The process.
  virtual std::unique_ptr<ByteDevice> standard_stream(HostStream which) = 0;
  virtual std::int32_t current_time() = 0;
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  virtual std::string program_path(std::string_view argv0) = 0;
  // Where program_path could give no path the program can use: the
  // program's path as a message shows it (no control bytes). Empty otherwise.
  virtual std::string unusable_program_path() { return {}; }
  // The arguments in Shift_JIS. Nothing when one has no Shift_JIS form;
  // `refused` is then that argument as a message shows it (no control bytes).
  virtual std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                               std::string& refused) {
    static_cast<void>(refused);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }

  // True where names carry no hidden attribute: the platform then decides
  // which names beginning with '.' are hidden (RunSetup::shown_dot_names)
  // and the system's own hidden bit on them does not count.
  [[nodiscard]] virtual bool hides_dot_names() const { return false; }

  // How names, paths and texts are spelled on this host (Platform::host),
  // over the platform's directories; one per platform. A system without
  // one (a test's) gives the platform none.
  virtual std::unique_ptr<HostSpelling> make_spelling(HostDirectories& directories) {
    static_cast<void>(directories);
    return nullptr;
  }
  // Local paths as the system's programs open them, over the platform's
  // directories; null where every path opens as the program spells it.
  virtual std::unique_ptr<OpenableLocalPaths> make_openable_paths(HostDirectories& directories) {
    static_cast<void>(directories);
    return nullptr;
  }
};

}  // namespace dravix
