#pragma once

#include <string>
#include <string_view>

namespace dravix::testing {

// Turns "\n" into CR LF, so expected script text reads naturally in tests.
inline std::string dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace dravix::testing
