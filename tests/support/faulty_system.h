#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_system.h"

namespace dravix::testing {

// A host system that forwards every call to another and makes the ones a
// test picks fail, as a system call shim would: a directory read that fails
// outright or part-way, an entry gone between the read and its status, a
// status call that fails. Over the real system and a real temporary tree it
// shows how whole runs meet faults that a test cannot cause on the disk
// (a read error mid-listing) or cannot cause as root (an unreadable
// directory). It can also set environment variables and capture the
// standard streams, so a run needs nothing of the test process's own.
class FaultySystem : public HostSystem {
 public:
  explicit FaultySystem(std::unique_ptr<HostSystem> inner) : inner_(std::move(inner)) {}

  // Reads of the directory at host path `directory`, or of any directory
  // when it is empty, give `result`: `failed` reads nothing,
  // `failed_part_way` only "." and ".." and the first `kept` entries in byte
  // order. Every such read from now, or only the nth (1: the next).
  void fail_read(std::string directory, HostRead result, std::size_t kept = 0, int nth = 0);
  // Every read of `directory` lists `name` without a status, as if it went
  // meanwhile; a status of it asked for later fails too.
  void vanish(std::string directory, std::string name);
  // The nth call from now (1: the next) of status or entry_status fails.
  void fail_status(int nth);
  // An environment variable as the program sees it; nothing unsets it.
  void set_environment(std::string name, std::optional<std::string> value);
  // Standard output and error go to these strings instead.
  void capture_streams(std::string* out, std::string* err) {
    out_ = out;
    err_ = err;
  }
  [[nodiscard]] int reads() const { return reads_; }

  HostRead read_directory(const std::string& path, HostListing& listing) override;
  std::optional<HostStatus> status(const std::string& path) override;
  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override;
  bool is_regular_file(const HostTarget& target) override { return inner_->is_regular_file(target); }
  std::optional<HostTarget> resolve(std::string_view dos_path, bool allow_missing,
                                    HostDirectories& directories) override {
    return inner_->resolve(dos_path, allow_missing, directories);
  }
  std::string current_directory() override { return inner_->current_directory(); }
  std::string parent_of(const std::string& path) override { return inner_->parent_of(path); }
  std::string join(const std::string& directory, std::string_view name) override {
    return inner_->join(directory, name);
  }
  bool same_path(std::string_view a, std::string_view b) override { return inner_->same_path(a, b); }
  std::string shown(const std::string& directory, std::string_view name) override {
    return inner_->shown(directory, name);
  }
  std::optional<std::string> to_program(std::string_view host_name) override { return inner_->to_program(host_name); }
  std::optional<std::string> to_host(std::string_view program_name) override { return inner_->to_host(program_name); }
  bool change_directory(const HostTarget& directory) override { return inner_->change_directory(directory); }
  bool select_drive(int drive) override { return inner_->select_drive(drive); }
  bool set_mtime(const std::string& path, std::int32_t mtime) override { return inner_->set_mtime(path, mtime); }
  std::unique_ptr<ByteDevice> open_file(const std::string& path, OpenMode mode) override {
    return inner_->open_file(path, mode);
  }
  bool remove_file(const std::string& path) override { return inner_->remove_file(path); }
  bool rename_file(const std::string& from, const std::string& to) override {
    if (fail_renames_) return false;
    return inner_->rename_file(from, to);
  }
  // Every rename from now fails, as one across devices or onto a busy file.
  void fail_renames() { fail_renames_ = true; }
  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override;
  std::int32_t current_time() override { return inner_->current_time(); }
  std::optional<std::string> environment(std::string_view name) override;
  std::string program_path(std::string_view argv0) override { return inner_->program_path(argv0); }
  [[nodiscard]] bool has_host_names() const override { return inner_->has_host_names(); }
  void start_host_spelling(HostDirectories& directories) override { inner_->start_host_spelling(directories); }
  std::optional<std::string> host_spelling(std::string_view dos_path, HostDirectories& directories) override {
    return inner_->host_spelling(dos_path, directories);
  }
  std::vector<HostComponent> host_components(std::string_view dos_path, HostDirectories& directories) override {
    return inner_->host_components(dos_path, directories);
  }
  std::optional<std::string> respelled(std::string_view text, const HostComponent& entry) override {
    return inner_->respelled(text, entry);
  }
  [[nodiscard]] bool hides_dot_names() const override { return inner_->hides_dot_names(); }
  std::string host_text(std::string_view text) override { return inner_->host_text(text); }
  std::optional<std::string> from_host_text(std::string_view text) override { return inner_->from_host_text(text); }
  std::optional<std::vector<std::string>> command_line(int argc, const char* const* argv,
                                                       std::string& refused) override {
    return inner_->command_line(argc, argv, refused);
  }
  std::string unusable_program_path() override { return inner_->unusable_program_path(); }
  std::optional<std::string> openable_path(std::string_view dos_path, HostDirectories& directories) override {
    return inner_->openable_path(dos_path, directories);
  }

 private:
  struct ReadFault {
    std::string directory;
    HostRead result;
    std::size_t kept;
    int countdown;  // 0: every read
    bool done = false;
  };
  bool vanished(const std::string& directory, std::string_view name) const;
  bool status_fails();

  std::unique_ptr<HostSystem> inner_;
  std::vector<ReadFault> read_faults_;
  std::map<std::string, std::vector<std::string>> vanished_;
  int status_countdown_ = 0;
  std::map<std::string, std::optional<std::string>, std::less<>> environment_;
  std::string* out_ = nullptr;
  std::string* err_ = nullptr;
  int reads_ = 0;
  bool fail_renames_ = false;
};

}  // namespace dravix::testing
