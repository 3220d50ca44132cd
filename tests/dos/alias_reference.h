#pragma once

#include <span>
#include <string_view>

#include "text/fixed_text.h"

namespace dravix::host_names::reference {

// The first, plainly quadratic way of giving aliases: a sorted vector of the
// names taken, and a search for each alias from 1 up (or from the number last
// given, when the basis and extension repeat). Kept as the yardstick the fast
// assignment must agree with byte for byte; `highest` is the last number
// tried (999999 in a real directory).
void assign_short_names(std::span<const std::string_view> host_names,
                        std::span<FixedText<12>> short_names, unsigned highest = 999999);

}  // namespace dravix::host_names::reference
