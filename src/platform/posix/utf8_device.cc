#include "platform/posix/utf8_device.h"

#include "platform/posix/cp932.h"
#include "text/sjis.h"
#include "text/utf8_char.h"

namespace dravix {

namespace {

constexpr std::size_t kLongestHeldLine = 4096;

// Where the held bytes may be cut: after the last control byte (never part
// of a character in either encoding), or, for a very long line, before a
// lead byte that still waits for its second byte.
std::size_t convertible_prefix(std::string_view bytes) {
  for (std::size_t i = bytes.size(); i > 0; --i)
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x20) return i;
  if (bytes.size() <= kLongestHeldLine) return 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t n = sjis_width_valid_pair(bytes, pos);
    if (pos + n == bytes.size()) return n == 1 && is_sjis_lead(static_cast<unsigned char>(bytes[pos])) ? pos : bytes.size();
    pos += n;
  }
  return pos;
}

}  // namespace

bool Utf8Device::write(std::string_view bytes) {
  held_.append(bytes);
  const std::size_t n = convertible_prefix(held_);
  if (n == 0) return true;
  const std::string out = cp932::to_utf8(std::string_view(held_).substr(0, n));
  held_.erase(0, n);
  return device_->write(out);
}

bool Utf8Device::write_held() {
  if (held_.empty()) return true;
  const std::string out = cp932::to_utf8(held_);
  held_.clear();
  return device_->write(out);
}

bool Utf8Device::flush() {
  const bool written = write_held();
  return device_->flush() && written;
}

bool Utf8Device::close() {
  const bool written = write_held();
  return device_->close() && written;
}

}  // namespace dravix
