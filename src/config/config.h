#pragma once

#include <string_view>

#include "run/run_context.h"

namespace dravix {

// Decides which configuration file is read and leaves its path in
// config_file; 1 when there is one.
int locate_config(RunContext& ctx, std::string_view program_path);

// Reads the generic and the case section of config_file.
void read_config(RunContext& ctx);

}  // namespace dravix
