// Whole configuration files through the reader: the bytes are stored as the
// file beside the program on a simulated disk, located and read as a run does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core/settings.h"
#include "support/simulated_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  dravix::SimulatedPlatform platform;
  platform.add_file("C:\\DRAVIX.CFG", bytes);
  dravix::RunContext ctx(platform);
  dravix::set_defaults(ctx.settings);
  dravix::locate_config(ctx, "C:\\DRAVIX.EXE");
  dravix::read_config(ctx);

  const auto& s = ctx.settings;
  if (ctx.case_rules.size() > dravix::kMaxCaseRules) __builtin_trap();
  for (const auto& rule : ctx.case_rules)
    if (rule.pattern.size() > dravix::kCaseRulePatternCapacity) __builtin_trap();
  if (s.start_remote_dir.size() > dravix::kStartRemoteDirCapacity) __builtin_trap();
  if (s.timefile_file.size() > dravix::kTimefileCapacity) __builtin_trap();
  return 0;
}
