#include "platform/host_platform.h"

#include "platform/dos_time.h"
#include "platform/host/host_snapshot.h"
#include "platform/host/host_system.h"
#include "platform/host_names.h"
#include "platform/listing_driver.h"
#include "platform/message.h"

namespace dravix {

namespace {

// The platform over the host's file system, the same on every system: the
// DOS search and the driver's listings over directory snapshots, and what a
// DOS path names through the system's own resolution.

constexpr std::uint8_t kShownByMask = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;
// The mask of the program's listings; the driver's skip word follows it.
constexpr std::uint8_t kListingMask = attr::kReadOnly | attr::kDirectory | attr::kArchive;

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
    const Snapshot::Entry* e = reader_.next();
    if (!e) return false;
    entry.short_name = e->short_name;
    entry.attribute = e->status.attribute;
    const auto stamp = dos_stamp(e->status.mtime);
    entry.time = stamp.time;
    entry.date = stamp.date;
    entry.skip = (e->status.attribute & kShownByMask & ~kListingMask) != 0;
    const std::string_view name = reader_.snapshot().name(*e);
    entry.has_long_name = name != e->short_name.view();
    if (entry.has_long_name) entry.long_name.assign_truncated(name);
    return true;
  }

 private:
  SnapshotReader reader_;
};

class HostPlatform final : public Platform, public DirectoryLister, private HostDirectories {
 public:
  explicit HostPlatform(std::unique_ptr<HostSystem> system)
      : system_(std::move(system)),
        out_(system_->standard_stream(HostStream::output)),
        err_(system_->standard_stream(HostStream::error)),
        driver_(*this, vfatbios_setting()),
        cache_(*system_) {}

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
      if ((e->status.attribute & kShownByMask & ~search->mask) != 0) continue;
      if (!host_names::matches_pattern(search->pattern, e->short_name.view())) continue;
      found.name = e->short_name;
      found.attribute = e->status.attribute;
      const auto stamp = dos_stamp(e->status.mtime);
      found.time = stamp.time;
      found.date = stamp.date;
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> get_attributes(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return std::nullopt;
    return target->status.attribute;
  }

  bool change_directory(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    return target && target->directory() && system_->change_directory(*target);
  }

  bool select_drive(int drive) override { return system_->select_drive(drive); }

  std::optional<std::int32_t> file_mtime(std::string_view path) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return std::nullopt;
    return target->status.mtime;
  }

  bool set_file_mtime(std::string_view path, std::int32_t mtime) override {
    const auto target = system_->resolve(path, false, *this);
    if (!target || !target->exists || target->root) return false;
    cache_.forget(system_->parent_of(target->host));
    return system_->set_mtime(target->host, mtime);
  }

  std::int32_t current_time() override { return system_->current_time(); }

  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override {
    const auto target = system_->resolve(path, mode != OpenMode::read, *this);
    if (!target || target->directory() || (!target->exists && mode == OpenMode::read)) return nullptr;
    if (mode != OpenMode::read) cache_.forget(system_->parent_of(target->host));
    auto device = system_->open_file(target->host, mode);
    if (!device) return nullptr;
    return std::make_unique<TextStream>(std::move(device), line_end_);
  }

  TextStream& standard_output() override { return out_; }
  TextStream& standard_error() override { return err_; }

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
  std::optional<std::string> openable_path(std::string_view dos_path) override {
    return system_->openable_path(dos_path, *this);
  }

  void multiplex_interrupt(Registers& regs) override { driver_.interrupt_2f(regs, memory_); }
  RealMemory& real_memory() override { return memory_; }

  void set_line_end(LineEnd line_end) override {
    line_end_ = line_end;
    out_.set_line_end(line_end_);
    err_.set_line_end(line_end_);
  }

  [[nodiscard]] bool has_host_names() const override { return system_->has_host_names(); }
  void start_host_spelling() override { system_->start_host_spelling(*this); }
  std::optional<std::string> host_spelling(std::string_view dos_path) override {
    return system_->host_spelling(dos_path, *this);
  }

  // DirectoryLister: the driver's listings come from the same snapshots.
  std::unique_ptr<ListerCursor> open_listing(std::string_view path) override {
    std::shared_ptr<const Snapshot> snapshot;
    if (const auto target = system_->resolve(path, false, *this); target && target->directory())
      snapshot = read_directory(target->host, true);
    return std::make_unique<HostCursor>(std::move(snapshot));
  }

 private:
  // HostDirectories.
  bool has_snapshot(const std::string& directory) override { return cache_.find(directory) != nullptr; }

  std::optional<HostTarget> find_entry(const std::string& directory, std::string_view component,
                                       NameOrder order) override {
    auto snapshot = cache_.find(directory);
    if (!snapshot) snapshot = read_directory(directory, false);
    if (!snapshot) return std::nullopt;
    const Snapshot::Entry* entry = snapshot->find(component, order);
    if (!entry) return std::nullopt;
    HostTarget target;
    target.host = system_->join(directory, snapshot->host_name(*entry));
    target.status = entry->status;
    return target;
  }

  std::optional<HostStatus> status(const std::string& path) override { return system_->status(path); }

  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    return system_->entry_status(directory, name);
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
  // part-way gives the entries read until then.
  std::shared_ptr<const Snapshot> read_directory(const std::string& path, bool warn) {
    HostListing listing;
    if (system_->read_directory(path, listing) == HostRead::failed) return nullptr;
    Snapshot::PassOver pass_over;
    if (warn)
      pass_over = [&](const std::string& host_name, std::string_view why) {
        err_.write(warning_line(system_->shown(path, host_name) + " " + std::string(why) + "; passed over."));
      };
    auto snapshot = std::make_shared<const Snapshot>(path, listing, *system_, pass_over);
    cache_.remember(snapshot);
    return snapshot;
  }

  std::unique_ptr<HostSystem> system_;
  TextStream out_;
  TextStream err_;
  RealMemory memory_;
  ListingDriver driver_;
  SnapshotCache cache_;
  LineEnd line_end_ = LineEnd::dos;
};

}  // namespace

std::unique_ptr<Platform> make_host_platform(std::unique_ptr<HostSystem> system) {
  return std::make_unique<HostPlatform>(std::move(system));
}

std::unique_ptr<Platform> make_host_platform() { return make_host_platform(make_host_system()); }

}  // namespace dravix
