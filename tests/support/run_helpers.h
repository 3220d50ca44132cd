#pragma once

#include <string>
#include <vector>

#include "support/simulated_platform.h"
#include "run/driver.h"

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

// Runs the program with the arguments (the program path comes first).
inline int run_with(SimulatedPlatform& platform, std::vector<std::string> args) {
  args.insert(args.begin(), "C:\\DRAVIX.EXE");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return run(static_cast<int>(argv.size()), argv.data(), platform);
}

}  // namespace dravix::testing
