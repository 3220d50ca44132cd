#include "config/line_source.h"

#include <algorithm>

namespace dravix {

namespace {

class ReadOnlyBytes : public ByteDevice {
 public:
  explicit ReadOnlyBytes(std::string_view bytes) : bytes_(bytes) {}
  bool write(std::string_view) override { return false; }
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - pos_);
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  bool rewind() override {
    pos_ = 0;
    return true;
  }
  bool flush() override { return true; }
  bool close() override { return true; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

BytesLineSource::BytesLineSource(std::string_view bytes)
    : stream_(std::make_unique<TextStream>(std::make_unique<ReadOnlyBytes>(bytes))) {}

}  // namespace dravix
