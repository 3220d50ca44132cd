#pragma once

#include <cstdint>

namespace dravix {

struct DosStamp {
  std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};

// Packs seconds since 1970 (UTC) the way a DOS directory entry holds them;
// moments outside 1980 to 2107 are clamped to those years.
DosStamp dos_stamp(std::int32_t seconds);

}  // namespace dravix
