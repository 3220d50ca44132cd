#pragma once

#include <cstdint>

namespace dravix {

// How the resident long-name driver is called through interrupt 2Fh: the
// AX it answers under, the BX it gives back when present, and the function
// numbers in BX. The driver (listing_driver.h) and the program's binding to
// it (lfn/lfn.h) both take them from here.
constexpr std::uint16_t kLfnMultiplexId = 0xCF2E;
constexpr std::uint16_t kLfnResident = 0x1955;  // BX after function 0
namespace lfn_function {
constexpr std::uint16_t kInstallCheck = 0x00;
constexpr std::uint16_t kOpenListing = 0x0E;
constexpr std::uint16_t kCloseListing = 0x0F;
constexpr std::uint16_t kNextEntry = 0x10;
}  // namespace lfn_function

}  // namespace dravix
