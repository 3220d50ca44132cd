#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace dravix {

// Bytes kept in memory, in a string the caller owns. Writes append to it and
// fail once `limit` bytes are stored (a limit of 0 makes it read-only);
// reads go from the start.
class StringDevice : public ByteDevice {
 public:
  StringDevice(std::string* target, std::optional<std::size_t> limit)
      : target_(target), limit_(limit), opened_size_(target->size()) {}
  bool write(std::string_view bytes) override {
    if (limit_) {
      const std::size_t room = *limit_ > target_->size() ? *limit_ - target_->size() : 0;
      if (bytes.size() > room) {
        target_->append(bytes.substr(0, room));
        return false;
      }
    }
    target_->append(bytes);
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = pos_ < target_->size() ? std::min(size, target_->size() - pos_) : 0;
    target_->copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  bool rewind() override {
    pos_ = 0;
    return true;
  }
  bool flush() override { return true; }
  bool close() override { return true; }
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return opened_size_; }
  bool truncate(std::uint64_t size) override {
    if (size < target_->size()) target_->resize(static_cast<std::size_t>(size));
    return true;
  }

 private:
  std::string* target_;
  std::optional<std::size_t> limit_;
  std::size_t opened_size_;
  std::size_t pos_ = 0;
};

}  // namespace dravix
