#include "platform/host_platform.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "dos/dos_time.h"
#include "platform/host/host_snapshot.h"
#include "platform/host/host_system.h"
#include "platform/host/name_prefetch.h"
#include "dos/host_names.h"
#include "text/sjis.h"
#include "dos/listing_driver.h"
#include "text/message.h"

namespace dravix {

namespace {

// A device another owns, read as a text stream for a while.
class BorrowedDevice final : public ByteDevice {
 public:
  explicit BorrowedDevice(ByteDevice& device) : device_(device) {}
  bool write(std::string_view bytes) override { return device_.write(bytes); }
  std::size_t read(char* buffer, std::size_t size) override { return device_.read(buffer, size); }
  bool rewind() override { return device_.rewind(); }
  bool flush() override { return device_.flush(); }
  bool close() override { return true; }  // the owner closes it

 private:
  ByteDevice& device_;
};

// The platform over the host's file system, the same on every system: the
// DOS search and the driver's listings over directory snapshots, and what a
// DOS path names through the system's own resolution.

constexpr std::uint8_t kShownByMask = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;

// Which names beginning with '.' are hidden, where the system leaves that to
// the platform. Decided when an entry is shown rather than when its directory
// is read, so that a snapshot read under an earlier rule never shows it.
struct DotNameRule {
  bool applies = false;
  std::function<bool(std::string_view name)> shown;

  [[nodiscard]] std::uint8_t attribute(std::string_view name, std::uint8_t attribute) const {
    if (!applies || !name.starts_with('.') || name == "." || name == "..") return attribute;
    attribute &= static_cast<std::uint8_t>(~attr::kHidden);
    return shown && shown(name) ? attribute : static_cast<std::uint8_t>(attribute | attr::kHidden);
  }
};

// What a snapshot holds beside DOS's fields of an entry it lists.
ListedBeside beside_of(const Snapshot& snapshot, const Snapshot::Entry& e, bool host_names) {
  ListedBeside beside;
  beside.status = FileStatus{e.mtime, e.size};
  if (host_names) beside.host = HostComponentView{snapshot.name(e), snapshot.host_name(e)};
  return beside;
}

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
  HostCursor(std::shared_ptr<const Snapshot> snapshot, const DotNameRule& dot_names, bool host_names)
      : reader_(std::move(snapshot)), dot_names_(dot_names), host_names_(host_names) {}
  bool next(ListerEntry& entry) override {
    const Snapshot::Entry* e = reader_.next();
    current_ = e;
    if (!e) return false;
    const std::string_view name = reader_.snapshot().name(*e);
    const std::uint8_t attribute = dot_names_.attribute(name, e->attribute);
    const FixedText<12>& short_name = reader_.snapshot().short_name(*e);
    entry.short_name = short_name.view();
    entry.attribute = attribute;
    // Files of one directory often share their time: saved or unpacked
    // together.
    if (!stamped_ || e->mtime != stamped_mtime_) {
      stamp_ = dos_stamp(e->mtime);
      stamped_mtime_ = e->mtime;
      stamped_ = true;
    }
    entry.time = stamp_.time;
    entry.date = stamp_.date;
    entry.skip = (attribute & kShownByMask & ~attr::kListingMask) != 0;
    entry.has_long_name = name != short_name.view();
    if (entry.has_long_name) entry.long_name = name;
    return true;
  }
  // The entry the record describes now.
  [[nodiscard]] ListedBeside beside() const {
    return current_ ? beside_of(reader_.snapshot(), *current_, host_names_) : ListedBeside();
  }

 private:
  bool stamped_ = false;
  std::int32_t stamped_mtime_ = 0;
  DosStamp stamp_;
  SnapshotReader reader_;
  const DotNameRule& dot_names_;
  bool host_names_;
  const Snapshot::Entry* current_ = nullptr;
};

class HostPlatform final : public Platform, public DirectoryLister, private HostDirectories {
 public:
  explicit HostPlatform(std::unique_ptr<HostSystem> system)
      : system_(std::move(system)),
        out_(system_->standard_stream(HostStream::output)),
        err_(system_->standard_stream(HostStream::error)),
        driver_(*this, vfatbios_setting()),
        cache_(*system_),
        prefetch_(*system_) {
    dot_names_.applies = system_->hides_dot_names();
    spelling_ = system_->make_spelling(*this);
    openable_ = system_->make_openable_paths(*this);
    host_names_ = spelling_ && spelling_->has_host_names();
  }

  bool find_first(std::string_view pattern, std::uint8_t attribute_mask, SearchState& state,
                  FoundEntry& found) override {
    auto snapshot = read_directory(system_->current_directory(), true);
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
    while (const Snapshot::Entry* e = search->reader.next()) {
      const std::uint8_t attribute = dot_names_.attribute(search->reader.snapshot().name(*e), e->attribute);
      if ((attribute & kShownByMask & ~search->mask) != 0) continue;
      const FixedText<12>& short_name = search->reader.snapshot().short_name(*e);
      if (!host_names::matches_pattern(search->pattern, short_name.view())) continue;
      found.name = short_name;
      found.beside = beside_of(search->reader.snapshot(), *e, host_names_);
      found.attribute = attribute;
      const auto stamp = dos_stamp(e->mtime);
      found.time = stamp.time;
      found.date = stamp.date;
      return true;
    }
    return false;
  }

  ListingTrouble listing_trouble() override { return std::exchange(trouble_, {}); }

  std::optional<std::uint16_t> get_attributes(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return std::nullopt;
    return target->status.attribute;
  }

  bool is_regular_file(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    return target && system_->is_regular_file(*target);
  }

  bool change_directory(std::string_view path) override {
    const auto target = system_->resolve_directory(path, *this);
    return target && target->directory() && system_->change_directory(*target);
  }

  bool select_drive(int drive) override { return system_->select_drive(drive); }

  std::optional<std::int32_t> file_mtime(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return std::nullopt;
    return target->status.mtime;
  }

  std::optional<FileStatus> file_status(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return std::nullopt;
    return FileStatus{target->status.mtime, target->status.size};
  }

  bool set_file_mtime(std::string_view path, std::int32_t mtime) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return false;
    forget(system_->parent_of(target->host));
    return system_->set_mtime(target->host, mtime);
  }

  std::int32_t current_time() override { return system_->current_time(); }

  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override {
    const auto target = system_->resolve(path, mode != OpenMode::read, *this);
    if (!target || target->directory() || (!target->exists && mode == OpenMode::read)) return nullptr;
    if (mode != OpenMode::read) forget(system_->parent_of(target->host));
    auto device = system_->open_file(target->host, mode);
    if (!device) return nullptr;
    return std::make_unique<TextStream>(std::move(device), line_end_);
  }

  bool read_file(std::string_view path, const std::function<void(std::string_view part)>& each) override {
    // The listing's status says a plain file; what the system opens is
    // checked again there (a FIFO put in its place), so no status call more.
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root ||
        (target->status.attribute & (attr::kDirectory | attr::kVolume)) != 0)
      return false;
    return system_->read_file(target->host, each);
  }

  bool remove_file(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root || target->directory()) return false;
    forget(system_->parent_of(target->host));
    return system_->remove_file(target->host);
  }

  bool rename_file(std::string_view from, std::string_view to) override {
    const auto source = system_->resolve(from, false, *this);
    if (!source || !source->exists || source->root || source->directory()) return false;
    const auto target = system_->resolve(to, true, *this);
    if (!target || target->root || target->directory()) return false;
    // Only within one directory, as DOS renames.
    const std::string directory = system_->parent_of(source->host);
    if (!system_->same_path(directory, system_->parent_of(target->host))) return false;
    forget(directory);
    return system_->rename_file(source->host, target->host);
  }

  Leftover remove_leftover(std::string_view path, const std::function<bool(TextStream&)>& is_leftover) override {
    const auto target = system_->resolve(path, true, *this);
    if (!target) return Leftover::none;
    if (target->root) return Leftover::kept;
    forget(system_->parent_of(target->host));
    return system_->remove_leftover(target->host, [&](ByteDevice& device) {
      TextStream text(std::make_unique<BorrowedDevice>(device), line_end_);
      return is_leftover(text);
    });
  }

  TextStream& standard_output() override { return out_; }
  TextStream& standard_error() override { return err_; }
  TextStream& script_output() override {
    if (!script_) {
      // What the run wrote to standard output so far goes before the script.
      static_cast<void>(out_.flush());
      script_ = std::make_unique<TextStream>(system_->standard_stream(HostStream::script), line_end_);
    }
    return *script_;
  }

  std::optional<std::string> environment(std::string_view name) override { return system_->environment(name); }
  std::string program_path(std::string_view argv0) override {
    std::string path = system_->program_path(argv0);
    // The settings beside the program are then not read: the user must know.
    if (const std::string shown = system_->unusable_program_path(); !shown.empty())
      err_.write(warning_line(shown +
                              ": the program's path has no code page 932 form, not even as a short path; no configuration file beside the program is read."));
    return path;
  }
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv) override {
    std::string refused;
    auto args = system_->command_line(argc, argv, refused);
    if (!args) err_.write(message_line(refused, "an argument code page 932 cannot hold."));
    return args;
  }
  void multiplex_interrupt(Registers& regs) override { driver_.interrupt_2f(regs, memory_); }
  ListedBeside listed_beside(std::uint16_t record_segment) override {
    // Every cursor of the driver is one this platform made.
    const auto* cursor = static_cast<const HostCursor*>(driver_.cursor(record_segment));
    return cursor ? cursor->beside() : ListedBeside();
  }
  RealMemory& real_memory() override { return memory_; }

  void start_run(const RunSetup& setup) override {
    line_end_ = setup.line_end;
    out_.set_line_end(line_end_);
    err_.set_line_end(line_end_);
    if (script_) script_->set_line_end(line_end_);
    dot_names_.shown = setup.shown_dot_names;
  }

  HostSpelling* host() override { return spelling_.get(); }
  OpenableLocalPaths* openable_paths() override { return openable_.get(); }

  // DirectoryLister: the driver's listings come from the same snapshots.
  std::unique_ptr<ListerCursor> open_listing(std::string_view path) override {
    std::shared_ptr<const Snapshot> snapshot;
    if (const auto target = system_->resolve(path, false, *this); target && target->directory())
      snapshot = read_directory(target->host, true);
    return std::make_unique<HostCursor>(std::move(snapshot), dot_names_, host_names_);
  }

 private:
  // HostDirectories.
  bool has_snapshot(const std::string& directory) override { return cache_.peek(directory) != nullptr; }

  std::optional<HostTarget> find_entry(const std::string& directory, std::string_view component,
                                       NameOrder order) override {
    auto snapshot = cache_.find(directory);
    bool names_only = false;
    if (!snapshot) {
      // One name needs the names alone: the 8.3 names come from them, and
      // only the entry found needs its status. A large directory beside the
      // program or the start directory is then not read in full for one
      // file that is not there.
      ListingBuffer listing;
      const HostRead read = system_->read_directory(directory, ReadPart::names, listing);
      if (read == HostRead::failed) return std::nullopt;
      const bool read_complete = read == HostRead::complete;
      names_only = listing.names_only;
      const bool held = names_only && read_complete;
      const bool may_name = may_name_an_entry(listing, component);
      if (may_name) {
        // The names held stay as they were read.
        ListingBuffer names;
        if (held) {
          names = listing;
        } else {
          names = std::move(listing);
        }
        snapshot = std::make_shared<const Snapshot>(directory, std::move(names), *system_, Snapshot::PassOver(),
                                                    scratch_);
      }
      if (held) prefetch_.hold(directory, std::move(listing));
      if (!may_name) return std::nullopt;
    }
    const Snapshot::Entry* entry = snapshot->find(component, order);
    if (!entry) return std::nullopt;
    HostTarget target;
    target.host = system_->join(directory, snapshot->host_name(*entry));
    if (names_only) {
      const auto status = entry_status(directory, snapshot->host_name(*entry));
      if (!status) return std::nullopt;
      target.status = *status;
    } else {
      target.status = entry->status();
      target.status.attribute = dot_names_.attribute(snapshot->name(*entry), target.status.attribute);
    }
    return target;
  }

  // False when no entry of the listing can be the one a component names,
  // told without making the 8.3 names: a name matches it ignoring case, or
  // the component is an alias (made ones hold '~') or one the file system
  // keeps.
  bool may_name_an_entry(const ListingBuffer& listing, std::string_view component) {
    if (component.find('~') != std::string_view::npos) return true;
    for (const auto& listed : listing.records()) {
      if (listed.short_size != 0) return true;
      const auto name = system_->to_program(listing.host_name(listed));
      if (name && equals_ignoring_case(*name, component)) return true;
    }
    return false;
  }

  std::optional<HostStatus> status(const std::string& path) override { return system_->status(path); }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    auto status = system_->entry_status(directory, name);
    if (status && name.starts_with('.'))
      status->attribute = dot_names_.attribute(system_->to_program(name).value_or(std::string(name)), status->attribute);
    return status;
  }

  VfatbiosSetting vfatbios_setting() {
    const auto value = system_->environment("DRAVIX_VFATBIOS");
    const auto setting = parse_vfatbios_setting(value ? std::optional<std::string_view>(*value) : std::nullopt);
    if (!setting.valid)
      err_.write(warning_line("DRAVIX_VFATBIOS=" + host_names::escaped(*value) +
                              " is neither off nor a version M.N; the long-name driver stays resident as 0.10."));
    return setting;
  }

  // Reads a directory once. Null when it cannot be read; a read that failed
  // part-way gives the entries read until then. A listing (`warn`) names
  // what it passes over and keeps what went wrong for listing_trouble.
  std::shared_ptr<const Snapshot> read_directory(const std::string& path, bool warn) {
    ListingBuffer& listing = listing_;
    listing.clear();
    const HostRead read = prefetch_.read(path, listing);
    if (warn) {
      trouble_.unreadable = trouble_.unreadable || read == HostRead::failed;
      trouble_.cut_short = trouble_.cut_short || read == HostRead::failed_part_way;
    }
    if (read == HostRead::failed) return nullptr;
    Snapshot::PassOver pass_over;
    if (warn)
      pass_over = [&](const std::string& host_name, std::string_view why) {
        err_.write(warning_line(system_->shown(path, host_name) + " " + std::string(why) + "; passed over."));
        trouble_.passed_over = true;
      };
    auto snapshot = std::make_shared<const Snapshot>(path, std::move(listing), *system_, pass_over, scratch_);
    // A large directory's records are not carried through the rest of the walk.
    if (listing.records().capacity() > 16 * 1024) listing = ListingBuffer();
    if (warn)
      trouble_.vanished.insert(trouble_.vanished.end(), snapshot->vanished().begin(), snapshot->vanished().end());
    cache_.remember(snapshot);
    return snapshot;
  }

  // A snapshot of the directory is out of date once the platform writes into it.
  void forget(const std::string& directory) {
    cache_.forget(directory);
    prefetch_.forget(directory);
  }

  std::unique_ptr<HostSystem> system_;
  std::unique_ptr<HostSpelling> spelling_;
  std::unique_ptr<OpenableLocalPaths> openable_;
  TextStream out_;
  TextStream err_;
  std::unique_ptr<TextStream> script_;
  RealMemory memory_;
  ListingDriver driver_;
  SnapshotCache cache_;
  NamePrefetch prefetch_;
  DotNameRule dot_names_;
  // Listed entries carry their host names (has_host_names).
  bool host_names_ = false;
  // Reused by every directory read: their room is allocated once a walk.
  ListingBuffer listing_;
  Snapshot::Scratch scratch_;
  LineEnd line_end_ = LineEnd::dos;
  ListingTrouble trouble_;
};

}  // namespace

std::unique_ptr<Platform> make_host_platform(std::unique_ptr<HostSystem> system) {
  return std::make_unique<HostPlatform>(std::move(system));
}

std::unique_ptr<Platform> make_host_platform() { return make_host_platform(make_host_system()); }

}  // namespace dravix
