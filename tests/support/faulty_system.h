#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_system_wrapper.h"

namespace dravix::testing {

// A host system that forwards every call to another (the real system, on
// its own read paths) and makes the ones a test picks fail, as a system call
// shim would: a directory read that fails
// outright or part-way, an entry gone between the read and its status, a
// status call that fails. Over the real system and a real temporary tree it
// shows how whole runs meet faults that a test cannot cause on the disk
// (a read error mid-listing) or cannot cause as root (an unreadable
// directory). It can also set environment variables and capture the
// standard streams, so a run needs nothing of the test process's own.
class FaultySystem : public HostSystemWrapper {
 public:
  explicit FaultySystem(std::unique_ptr<HostSystem> inner) : HostSystemWrapper(std::move(inner)) {}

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
  // Every read of the names alone of `directory` (ReadPart::names) fails.
  void fail_names(std::string directory) { failed_names_.push_back(std::move(directory)); }
  // Every read of the statuses of `directory` whose names were read alone
  // (ReadPart::statuses) fails.
  void fail_statuses(std::string directory) { failed_statuses_.push_back(std::move(directory)); }
  // Every resolution of a DOS path, as a directory to enter, to the host
  // directory `directory` finds nothing, as if it went meanwhile.
  void fail_directory(std::string directory) { failed_directories_.push_back(std::move(directory)); }
  // An environment variable as the program sees it; nothing unsets it.
  void set_environment(std::string name, std::optional<std::string> value);
  // Standard output and error go to these strings instead.
  void capture_streams(std::string* out, std::string* err) {
    out_ = out;
    err_ = err;
  }
  [[nodiscard]] int reads() const { return reads_; }
  // Every rename from now fails, as one across devices or onto a busy file.
  void fail_renames() { fail_renames_ = true; }

  HostRead read_directory(const std::string& path, ReadPart part, ListingBuffer& listing) override;
  std::optional<HostStatus> status(const std::string& path) override;
  std::optional<HostStatus> entry_status(const std::string& directory, std::string_view name) override;
  std::optional<HostTarget> resolve_directory(std::string_view dos_path, HostDirectories& directories) override;
  bool rename_file(const std::string& from, const std::string& to) override {
    if (fail_renames_) return false;
    return HostSystemWrapper::rename_file(from, to);
  }
  std::unique_ptr<ByteDevice> standard_stream(HostStream which) override;
  std::optional<std::string> environment(std::string_view name) override;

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
  // The faults of reads of `path` put into what the system read.
  HostRead apply_read_faults(const std::string& path, HostRead result, ListingBuffer& listing);

  std::vector<ReadFault> read_faults_;
  std::vector<std::string> failed_names_;
  std::vector<std::string> failed_statuses_;
  std::vector<std::string> failed_directories_;
  std::map<std::string, std::vector<std::string>> vanished_;
  int status_countdown_ = 0;
  std::map<std::string, std::optional<std::string>, std::less<>> environment_;
  std::string* out_ = nullptr;
  std::string* err_ = nullptr;
  int reads_ = 0;
  bool fail_renames_ = false;
};

}  // namespace dravix::testing
