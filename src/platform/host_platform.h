#pragma once

#include <memory>

#include "platform/platform.h"

namespace dravix {

// The platform of the running system.
std::unique_ptr<Platform> make_host_platform();

}  // namespace dravix
