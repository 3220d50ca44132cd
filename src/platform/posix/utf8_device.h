#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text_stream.h"

namespace dravix {

// Output for a UTF-8 host: what the program writes in Shift_JIS reaches the
// wrapped device in UTF-8 (cp932::to_utf8). Conversion goes by whole lines,
// so that where writes happen to be cut changes nothing: the bytes after the
// last line end (any control byte) wait for the next write, a flush or a
// close. A line that grows past a few kilobytes is converted anyway, all but
// a lead byte at its end. Reads pass through.
class Utf8Device : public ByteDevice {
 public:
  explicit Utf8Device(std::unique_ptr<ByteDevice> device) : device_(std::move(device)) {}
  bool write(std::string_view bytes) override;
  std::size_t read(char* buffer, std::size_t size) override { return device_->read(buffer, size); }
  bool rewind() override { return write_held() && device_->rewind(); }
  bool flush() override;
  bool close() override;
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return device_->opened_size(); }
  bool truncate(std::uint64_t size) override {
    held_.clear();
    return device_->truncate(size);
  }

 private:
  bool write_held();

  std::unique_ptr<ByteDevice> device_;
  std::string held_;
};

}  // namespace dravix
