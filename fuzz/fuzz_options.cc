// Runs the whole program on an argument vector taken from the input: the
// arguments are separated by NUL bytes, and the program path comes first, as
// the system hands it over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/simulated_platform.h"
#include "run/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"C:\\DRAVIX.EXE"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(current);

  dravix::SimulatedPlatform platform;
  platform.add_file("C:\\INDEX.HTM", "<html></html>");
  platform.add_file("C:\\WEB\\ABOUT.HTM", "about");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const int status = dravix::run(static_cast<int>(argv.size()), argv.data(), platform);
  // Every end the program knows; anything else is a finding.
  if (status != 0 && status != 1 && status != 2 && status != 200 && status != 201) __builtin_trap();
  return 0;
}
