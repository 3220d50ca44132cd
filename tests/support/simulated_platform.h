#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dravix {

// An in-memory DOS for tests: drives with their own current directories,
// entries with exact 8.3 names, optional long names, attributes, times and
// contents, listed in the order they were added, and switches that make one
// service fail. Standard output and error are captured as stored bytes.
//
// With host names switched on it has a host's spelling (Platform::host), as a
// POSIX host would spell its entries: each entry's host name is its long name
// where it has one, else its 8.3 name.
class SimulatedPlatform : public Platform {
 public:
  struct Node {
    std::string name;       // 8.3 name exactly as stored
    std::string long_name;  // empty when the entry has none
    std::uint8_t attribute = attr::kArchive;
    std::int32_t mtime = 0;
    std::string contents;
    // A symbolic link, whose contents stand for what it leads to: every
    // service follows it but a create and remove_leftover, which never do.
    bool link = false;
    // Set while a create stream holds the file open.
    std::weak_ptr<void> holder;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;  // listing order

    [[nodiscard]] bool is_directory() const { return (attribute & attr::kDirectory) != 0; }
  };

  SimulatedPlatform();  // drive C:, empty, current
  ~SimulatedPlatform() override;

  // Building the disk. Paths are DOS paths; missing parents are created as
  // directories. An existing entry is returned as it is.
  Node& add_drive(char letter);
  Node& add_directory(std::string_view path, std::string_view long_name = {});
  Node& add_file(std::string_view path, std::string_view contents = {}, std::int32_t mtime = 0,
                 std::string_view long_name = {}, std::uint8_t attribute = attr::kArchive);
  void set_current(std::string_view absolute_directory);  // "C:\WEB" selects drive and directory
  void set_environment(std::string_view name, std::string_view value);
  void set_program(std::string_view path) { program_ = std::string(path); }
  void set_now(std::int32_t now) { now_ = now; }
  void set_host_names(bool on);
  void set_multiplex_handler(std::unique_ptr<MultiplexHandler> handler) { handler_ = std::move(handler); }
  [[nodiscard]] MultiplexHandler* multiplex_handler() const { return handler_.get(); }

  // Failure switches; paths are resolved when the service is called.
  void fail_change_directory(std::string_view path) { fail_cd_.insert(key(path)); }
  void fail_open(std::string_view path) { fail_open_.insert(key(path)); }
  // read_file of the path gives its first `bytes` bytes, then fails.
  void fail_read_after(std::string_view path, std::size_t bytes) { read_limits_[key(path)] = bytes; }
  void fail_get_attributes(std::string_view path) { fail_attr_.insert(key(path)); }
  void fail_file_status(std::string_view path) { fail_stat_.insert(key(path)); }
  void fail_set_file_time(std::string_view path) { fail_set_time_.insert(key(path)); }
  void fail_select_drive(int drive) { fail_drive_.insert(drive); }
  void fail_remove(std::string_view path) { fail_remove_.insert(key(path)); }
  // Renames of the file `from` fail, leaving both files as they were.
  void fail_rename(std::string_view from) { fail_rename_.insert(key(from)); }
  // Writes to the named file (empty: standard output) fail once `bytes`
  // bytes are stored.
  void fail_write_after(std::string_view path, std::size_t bytes);

  // Looking at the disk.
  [[nodiscard]] Node* find(std::string_view path);
  [[nodiscard]] std::optional<std::string> contents(std::string_view path);
  [[nodiscard]] std::string current_directory() const;  // "C:\WEB"
  [[nodiscard]] int current_drive() const { return current_drive_; }
  [[nodiscard]] const std::string& stdout_bytes() const { return stdout_; }
  [[nodiscard]] const std::string& stderr_bytes() const { return stderr_; }
  // What a listing of the disk holds of an entry beside DOS's fields: its
  // status as file_status gives it (nothing where that fails), and with host
  // names its host name.
  [[nodiscard]] ListedBeside listed_beside_of(const Node& node);
  // Absolute form of a path ("C:\WEB\X"), without resolving any entry.
  [[nodiscard]] std::optional<std::string> absolute(std::string_view path) const;

  // Platform.
  bool find_first(std::string_view pattern, std::uint8_t attribute_mask, SearchState& state,
                  FoundEntry& found) override;
  bool find_next(SearchState& state, FoundEntry& found) override;
  std::optional<std::uint16_t> get_attributes(std::string_view path) override;
  bool change_directory(std::string_view path) override;
  bool select_drive(int drive) override;
  std::optional<std::int32_t> file_mtime(std::string_view path) override;
  std::optional<FileStatus> file_status(std::string_view path) override;
  bool set_file_mtime(std::string_view path, std::int32_t mtime) override;
  std::int32_t current_time() override { return now_; }
  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override;
  bool read_file(std::string_view path, const std::function<void(std::string_view part)>& each) override;
  // How many times read_file was called, for tests of which files a run reads.
  [[nodiscard]] std::size_t files_read() const { return files_read_; }
  bool remove_file(std::string_view path) override;
  bool rename_file(std::string_view from, std::string_view to) override;
  Leftover remove_leftover(std::string_view path, const std::function<bool(TextStream&)>& is_leftover) override;
  TextStream& standard_output() override { return *out_; }
  TextStream& standard_error() override { return *err_; }
  std::optional<std::string> environment(std::string_view name) override;
  std::string program_path(std::string_view argv0) override;
  void multiplex_interrupt(Registers& regs) override;
  ListedBeside listed_beside(std::uint16_t record_segment) override;
  RealMemory& real_memory() override { return memory_; }
  void start_run(const RunSetup& setup) override;
  HostSpelling* host() override;
  // Every path opens as the program spells it.
  OpenableLocalPaths* openable_paths() override { return nullptr; }

 private:
  struct Drive {
    std::unique_ptr<Node> root;
    std::vector<std::string> current;  // components below the root
  };
  struct WriteLimit {
    std::size_t limit = 0;
  };

  std::string key(std::string_view path) const;
  Node* resolve(std::string_view path);
  Node* child(Node& directory, std::string_view name) const;
  std::optional<std::pair<int, std::vector<std::string>>> split_absolute(std::string_view path) const;

  std::map<int, Drive> drives_;
  int current_drive_ = 2;
  std::map<std::string, std::string> environment_;
  std::string program_ = "C:\\DRAVIX.EXE";
  std::int32_t now_ = 1000000000;
  std::unique_ptr<MultiplexHandler> handler_;
  RealMemory memory_;
  std::string stdout_;
  std::string stderr_;
  std::unique_ptr<TextStream> out_;
  std::unique_ptr<TextStream> err_;
  std::set<std::string> fail_cd_, fail_open_, fail_attr_, fail_stat_, fail_set_time_, fail_remove_, fail_rename_;
  std::set<int> fail_drive_;
  std::map<std::string, std::size_t> write_limits_;  // key "" is standard output
  std::map<std::string, std::size_t> read_limits_;
  std::size_t files_read_ = 0;
  std::optional<std::size_t> stdout_limit_;
  LineEnd line_end_ = LineEnd::dos;
  class Spelling;
  std::optional<HostPath> spell_path(std::string_view dos_path);
  std::unique_ptr<Spelling> spelling_;
};

}  // namespace dravix
