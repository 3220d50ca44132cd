#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace dravix {

// A byte string with a fixed capacity, as the DOS program kept its names and
// paths in fixed buffers. The capacity is the number of bytes without the
// terminator. Writers cannot overrun it: an assignment or append that does not
// fit is refused and leaves the text as it was.
template <std::size_t Capacity>
class FixedText {
 public:
  static constexpr std::size_t capacity = Capacity;

  FixedText() { bytes_[0] = '\0'; }
  explicit FixedText(std::string_view text) : FixedText() { static_cast<void>(assign(text)); }

  [[nodiscard]] bool assign(std::string_view text) {
    if (text.size() > Capacity) return false;
    text.copy(bytes_.data(), text.size());
    size_ = static_cast<Size>(text.size());
    bytes_[size_] = '\0';
    return true;
  }

  // Takes at most `limit` bytes of `text` (and never more than fits), stopping
  // early at a NUL, as a bounded C string copy does.
  void assign_truncated(std::string_view text, std::size_t limit = Capacity) {
    if (limit > Capacity) limit = Capacity;
    text = text.substr(0, limit);
    static_cast<void>(assign(text.substr(0, text.find('\0'))));
  }

  [[nodiscard]] bool append(std::string_view text) {
    if (text.size() > Capacity - size_) return false;
    text.copy(bytes_.data() + size_, text.size());
    size_ = static_cast<Size>(size_ + text.size());
    bytes_[size_] = '\0';
    return true;
  }

  [[nodiscard]] bool push_back(char c) { return append(std::string_view(&c, 1)); }

  void clear() {
    size_ = 0;
    bytes_[0] = '\0';
  }

  [[nodiscard]] std::string_view view() const { return {bytes_.data(), size_}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] const char* c_str() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] char operator[](std::size_t i) const { return bytes_[i]; }
  // In-place byte edits (lowering, separator changes) keep the length.
  [[nodiscard]] char* data() { return bytes_.data(); }

  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  // A short text keeps its length in a byte: directory snapshots hold one
  // 8.3 name an entry.
  using Size = std::conditional_t<(Capacity < 256), std::uint8_t, std::size_t>;
  std::array<char, Capacity + 1> bytes_{};
  Size size_ = 0;
};

}  // namespace dravix
