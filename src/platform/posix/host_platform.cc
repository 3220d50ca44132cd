#include "platform/host_platform.h"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dravix {

namespace {

class FdDevice : public ByteDevice {
 public:
  explicit FdDevice(int fd, bool owned) : fd_(fd), owned_(owned) {}
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    const ssize_t n = ::read(fd_, buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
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

class HostPlatform : public Platform {
 public:
  HostPlatform()
      : out_(std::make_unique<FdDevice>(1, false)), err_(std::make_unique<FdDevice>(2, false)) {
    std::signal(SIGPIPE, SIG_IGN);
  }
  bool find_first(std::string_view, std::uint8_t, SearchState&, FoundEntry&) override { return false; }
  bool find_next(SearchState&, FoundEntry&) override { return false; }
  std::optional<std::uint16_t> get_attributes(std::string_view) override { return std::nullopt; }
  bool change_directory(std::string_view path) override { return ::chdir(std::string(path).c_str()) == 0; }
  bool select_drive(int drive) override { return drive == 2; }
  std::optional<std::int32_t> file_mtime(std::string_view) override { return std::nullopt; }
  bool set_file_mtime(std::string_view, std::int32_t) override { return false; }
  std::int32_t current_time() override { return 0; }
  std::unique_ptr<TextStream> open_text(std::string_view path, OpenMode mode) override {
    const int flags = mode == OpenMode::read     ? O_RDONLY
                      : mode == OpenMode::append ? (O_WRONLY | O_CREAT | O_APPEND)
                                                 : (O_WRONLY | O_CREAT | O_TRUNC);
    const int fd = ::open(std::string(path).c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<TextStream>(std::make_unique<FdDevice>(fd, true));
  }
  TextStream& standard_output() override { return out_; }
  TextStream& standard_error() override { return err_; }
  std::optional<std::string> environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }
  std::string program_path(std::string_view argv0) override { return std::string(argv0); }
  void multiplex_interrupt(Registers&) override {}
  RealMemory& real_memory() override { return memory_; }

 private:
  TextStream out_;
  TextStream err_;
  RealMemory memory_;
};

}  // namespace

std::unique_ptr<Platform> make_host_platform() { return std::make_unique<HostPlatform>(); }

}  // namespace dravix
