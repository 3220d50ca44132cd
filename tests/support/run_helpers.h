#pragma once

#include <string>
#include <vector>

#include "support/dos_text.h"
#include "support/simulated_platform.h"
#include "run/driver.h"

namespace dravix::testing {

// Runs the program with the arguments (the program path comes first).
inline int run_with(SimulatedPlatform& platform, std::vector<std::string> args) {
  args.insert(args.begin(), "C:\\DRAVIX.EXE");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return run(static_cast<int>(argv.size()), argv.data(), platform);
}

}  // namespace dravix::testing
