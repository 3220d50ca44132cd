#pragma once

#include <string_view>
#include <vector>

#include "core/run_context.h"

namespace dravix {

using Arguments = std::vector<std::string_view>;

// Reads the command line into the settings; the first argument is the
// program's path. Help, version and an illegal option end the run.
RunEnd parse_options(RunContext& ctx, const Arguments& args);

// Writes the usage text (detailed help or short hint) and ends the run.
RunEnd print_usage(RunContext& ctx, int status, bool detailed);

}  // namespace dravix
