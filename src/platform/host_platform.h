#pragma once

#include <memory>

#include "platform/platform.h"

namespace dravix {

class HostSystem;

// The platform of the running system. On a POSIX host: the host file system
// as drive C: (the working directory is its current directory), 8.3 names
// for every host entry, and the resident long-name driver, which the
// environment variable DRAVIX_VFATBIOS unloads ("off") or makes report
// another version ("M.N").
std::unique_ptr<Platform> make_host_platform();

// The same platform over a given system (platform/host/host_system.h), such
// as the real one wrapped by a test.
std::unique_ptr<Platform> make_host_platform(std::unique_ptr<HostSystem> system);

// The running system itself.
std::unique_ptr<HostSystem> make_host_system();

}  // namespace dravix
