#pragma once

#include "platform/platform.h"

namespace dravix {

// One whole run of the program; returns its exit status.
int run(int argc, const char* const* argv, Platform& platform);

}  // namespace dravix
