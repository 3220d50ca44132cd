#pragma once

#include <string_view>

#include "platform/text_stream.h"
#include "run/run_context.h"

namespace dravix {

// Lists one directory into the script and, when recursive, its
// subdirectories. `entered` tells whether the directory could be entered.
// A refused listing ends the run.
RunEnd walk_directory(RunContext& ctx, TextStream& out, std::string_view directory,
                      std::string_view path, bool& entered);

}  // namespace dravix
