#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "text/sjis.h"

namespace dravix {

// The separators of a DOS path, and of a host path as the program spells it.
inline constexpr std::string_view kPathSeparators = "\\/";

constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// How a path's separators are found. DOS reads a lead byte as taking the
// byte after it, whatever that is. A host path (the POSIX system's) has no
// name that holds a '/', so there a '/' parts two names also after a byte
// that reads as a lead byte (host bytes that are no Shift_JIS); no Shift_JIS
// pair ends in 0x2F.
enum class PathReading { dos, host };

constexpr std::size_t find_path_separator(std::string_view s, std::size_t from, PathReading reading) {
  for (std::size_t i = from; i < s.size();) {
    if (is_path_separator(s[i])) return i;
    const bool slash_next = reading == PathReading::host && i + 1 < s.size() && s[i + 1] == '/';
    i += slash_next ? 1 : sjis_width_lead_takes_next(s, i);
  }
  return std::string_view::npos;
}
constexpr std::size_t find_last_path_separator(std::string_view s, std::size_t from, PathReading reading) {
  std::size_t found = std::string_view::npos;
  for (std::size_t at = find_path_separator(s, from, reading); at != std::string_view::npos;
       at = find_path_separator(s, at + 1, reading))
    found = at;
  return found;
}

// One component of a path: its text and where it lies in the path.
struct PathComponent {
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;  // the separator after it, or the path's size
  bool last = false;    // no separator follows
};

// The components of a DOS or host path in order: the pieces between the
// separators ('\' and '/'), read as DOS reads a path, so that a second byte
// 0x5C is never a separator (a host path's '/' always is: PathReading).
// Empty pieces are components too: "" has one,
// "\A\" three ("", "A", ""); what an empty or "." component means is the
// caller's, and so is a drive.
class PathComponents {
 public:
  explicit constexpr PathComponents(std::string_view path, PathReading reading = PathReading::dos)
      : path_(path), reading_(reading) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PathComponent;
    using difference_type = std::ptrdiff_t;
    using pointer = const PathComponent*;
    using reference = const PathComponent&;

    constexpr iterator() = default;
    constexpr explicit iterator(std::string_view path, PathReading reading)
        : path_(path), reading_(reading), done_(false) {
      settle(0);
    }
    constexpr reference operator*() const { return current_; }
    constexpr pointer operator->() const { return &current_; }
    constexpr iterator& operator++() {
      if (current_.last) {
        done_ = true;
      } else {
        settle(current_.end + 1);
      }
      return *this;
    }
    constexpr iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    constexpr bool operator==(const iterator& other) const {
      return done_ == other.done_ && (done_ || current_.begin == other.current_.begin);
    }

   private:
    constexpr void settle(std::size_t begin) {
      const std::size_t separator = find_path_separator(path_, begin, reading_);
      current_.begin = begin;
      current_.last = separator == std::string_view::npos;
      current_.end = current_.last ? path_.size() : separator;
      current_.text = path_.substr(begin, current_.end - begin);
    }
    std::string_view path_;
    PathReading reading_ = PathReading::dos;
    PathComponent current_;
    bool done_ = true;
  };

  [[nodiscard]] constexpr iterator begin() const { return iterator(path_, reading_); }
  [[nodiscard]] constexpr iterator end() const { return iterator(); }

 private:
  std::string_view path_;
  PathReading reading_;
};

// Where the last component of a path begins: just after its last separator
// at or after `from`, else `from`.
constexpr std::size_t last_component_start(std::string_view path, std::size_t from = 0,
                                           PathReading reading = PathReading::dos) {
  const std::size_t separator = find_last_path_separator(path, from, reading);
  return separator == std::string_view::npos ? from : separator + 1;
}

}  // namespace dravix
