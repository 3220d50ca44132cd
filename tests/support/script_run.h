#pragma once

#include <functional>
#include <string>

#include "support/simulated_platform.h"
#include "run/driver.h"
#include "core/run_context.h"

namespace dravix::testing {

// The output part of a run with settings set directly: the defaults, then
// whatever `configure` changes.
struct ScriptRun {
  int status = 0;
  std::string script;  // standard output, bytes as stored
  std::string errors;  // standard error
};

inline ScriptRun write_script_with(SimulatedPlatform& platform,
                                   const std::function<void(RunContext&)>& configure = {}) {
  RunContext ctx(platform);
  set_defaults(ctx.settings);
  if (configure) configure(ctx);
  ScriptRun result;
  result.status = write_script(ctx);
  platform.standard_output().flush();
  platform.standard_error().flush();
  result.script = platform.stdout_bytes();
  result.errors = platform.stderr_bytes();
  return result;
}

}  // namespace dravix::testing
