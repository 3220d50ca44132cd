#pragma once

#include <string>
#include <string_view>

namespace dravix {

// A record of version 1 as the present format writes it: the same entries,
// each file's digest unknown ("-"). For tests that read a record written
// in the older form and hold what is written back to it.
inline std::string in_present_format(std::string_view old) {
  constexpr std::string_view kOld = "dravix upload record 1";
  std::string out = "dravix upload record 2";
  std::size_t at = old.starts_with(kOld) ? kOld.size() : 0;
  while (at < old.size()) {
    std::size_t end = old.find('\n', at);
    end = end == std::string_view::npos ? old.size() : end + 1;
    std::string line(old.substr(at, end - at));
    at = end;
    if (line.starts_with("F ")) {
      const std::size_t mtime_end = line.find(' ', line.find(' ', 2) + 1);
      if (mtime_end != std::string::npos) line.insert(mtime_end, " -");
    }
    out += line;
  }
  return out;
}

}  // namespace dravix
