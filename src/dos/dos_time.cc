#include "dos/dos_time.h"

namespace dravix {

namespace {
// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
}
}  // namespace

DosStamp dos_stamp(std::int32_t seconds) {
  constexpr std::int64_t kDos1980 = 315532800;  // 1980-01-01 00:00:00 UTC
  std::int64_t s = seconds;
  if (s < kDos1980) s = kDos1980;
  const std::int64_t days = s / 86400;
  const std::int64_t rest = s % 86400;
  int y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  if (y > 2107) y = 2107;
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  stamp.time = static_cast<std::uint16_t>(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) |
                                          ((rest % 60) / 2));
  return stamp;
}

}  // namespace dravix
