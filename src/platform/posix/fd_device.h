#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text_stream.h"

namespace dravix {

// A file or a standard stream by its descriptor; `owned` closes it at the end.
class FdDevice : public ByteDevice {
 public:
  FdDevice(int fd, bool owned);
  ~FdDevice() override { close(); }
  bool write(std::string_view bytes) override;
  std::size_t read(char* buffer, std::size_t size) override;
  bool rewind() override;
  bool flush() override { return true; }
  bool close() override;
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return opened_size_; }
  bool truncate(std::uint64_t size) override;

 private:
  int fd_;
  bool owned_;
  std::optional<std::uint64_t> opened_size_;  // a regular file's
};

}  // namespace dravix
