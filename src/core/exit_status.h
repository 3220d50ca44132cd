#pragma once

#include <optional>

namespace dravix {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitListingRefused = 1;
constexpr int kExitIncomplete = 2;
constexpr int kExitHelp = 200;
constexpr int kExitIllegal = 201;

// What a stage tells the driver: go on, or end the run with a status.
using RunEnd = std::optional<int>;
inline constexpr RunEnd kGoOn = std::nullopt;

}  // namespace dravix
