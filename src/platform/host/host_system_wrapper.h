/*
 * Passes arguments and results unchanged between the caller and one owned system. Methods that
 * have a default body in HostSystem are handed on as well, because an inherited default would hide
 * the wrapped system's answer: the default rename_file, for one, just fails. When the wrapped
 * system calls one of its own methods, an override in the wrapper is not asked. An override is
 * reached by calls made on the wrapper itself, including those the platform makes for path
 * resolution through HostDirectories.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_system.h"

namespace dravix {

// A system that forwards every call to another: a wrapper derives from it
// and overrides only the calls it changes, so that everything else takes
// the wrapped system's own paths.
class HostSystemWrapper : public HostSystem {
 public:
  // Takes sole ownership. The target must not be null, as the forwarding methods dereference it
  // without a test.
  explicit HostSystemWrapper(std::unique_ptr<HostSystem> target) : target_(std::move(target)) {}

  // Lets a derived wrapper make the original call around its own change. The reference lasts as
  // long as the wrapper, and even a const wrapper gives a target that can be changed.
  [[nodiscard]] HostSystem& target() const { return *target_; }

  HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) override {
    return target_->read_directory(path, part, listing);
  }
  std::optional<HostStatus> status(const std::string& path) override { return target_->status(path); }
  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override {
    return target_->entry_status(directory, name);
  }
  // The default judges by attribute bits alone, while a target with FIFOs or devices can tell
  // more.
  bool is_regular_file(const HostTarget& target) override { return target_->is_regular_file(target); }

  std::optional<HostTarget> resolve(std::string_view dos_path, bool allow_missing,
                                    HostDirectories& directories) override {
    return target_->resolve(dos_path, allow_missing, directories);
  }
  std::optional<HostTarget> resolve_directory(std::string_view dos_path, HostDirectories& directories) override {
    // Left to the default, this would go through resolve and lose a target's cheaper way of its
    // own. A wrapper that changes resolve must change this too if both are to agree.
    return target_->resolve_directory(dos_path, directories);
  }
  std::string current_directory() override { return target_->current_directory(); }
  std::string parent_of(const std::string& path) override { return target_->parent_of(path); }
  std::string join(const std::string& directory, std::string_view name) override {
    return target_->join(directory, name);
  }
  bool same_path(std::string_view a, std::string_view b) override { return target_->same_path(a, b); }
  std::string shown(const std::string& directory, std::string_view name) override {
    return target_->shown(directory, name);
  }

  std::optional<std::string> to_program(std::string_view host_name) override {
    return target_->to_program(host_name);
  }
  std::optional<std::string> to_host(std::string_view program_name) override {
    return target_->to_host(program_name);
  }
  // A wrapper that changes to_program says so here too.
  [[nodiscard]] bool ascii_names_unchanged() const override { return target_->ascii_names_unchanged(); }

  bool change_directory(const HostTarget& directory) override { return target_->change_directory(directory); }
  bool select_drive(int drive) override { return target_->select_drive(drive); }
  bool set_mtime(const std::string& path, std::int32_t mtime) override { return target_->set_mtime(path, mtime); }
  bool read_file(const std::string& path, const std::function<void(std::string_view part)>& each) override {
    // The target reads by its own means, so overriding open_file in a wrapper does not affect
    // whole-file reads; those need an override here.
    return target_->read_file(path, each);
  }
  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    return target_->open_file(path, mode);
  }
  bool remove_file(const std::string& path) override { return target_->remove_file(path); }
  bool rename_file(const std::string& from, const std::string& to) override {
    return target_->rename_file(from, to);
  }
  Leftover remove_leftover(const std::string& path, const std::function<bool(ByteDevice&)>& is_leftover) override {
    // The default would keep the file without ever calling is_leftover.
    return target_->remove_leftover(path, is_leftover);
  }

  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override { return target_->standard_stream(which); }
  std::int32_t current_time() override { return target_->current_time(); }
  std::optional<std::string> environment(std::string_view name) override { return target_->environment(name); }
  std::string program_path(std::string_view argv0) override { return target_->program_path(argv0); }
  std::string unusable_program_path() override { return target_->unusable_program_path(); }
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                       std::string& refused) override {
    return target_->command_line(argc, argv, refused);
  }
  [[nodiscard]] bool hides_dot_names() const override { return target_->hides_dot_names(); }
  std::unique_ptr<HostSpelling> make_spelling(HostDirectories& directories) override {
    // The default gives null, which would leave the platform without the target's spelling.
    return target_->make_spelling(directories);
  }
  std::unique_ptr<OpenableLocalPaths> make_openable_paths(HostDirectories& directories) override {
    return target_->make_openable_paths(directories);
  }

 private:
  std::unique_ptr<HostSystem> target_;
};

}  // namespace dravix
