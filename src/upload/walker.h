#pragma once

#include <string_view>

#include "platform/text_stream.h"
#include "run/run_context.h"

namespace dravix {

// Capacity of a level path: an 80-byte directory argument and its separator.
constexpr std::size_t kLevelPathCapacity = 81;

// Lists one directory into the script and, when recursive, its
// subdirectories. `directory` is how it is entered from the current
// directory, `path` how the script names it. `entered` tells whether it
// could be entered. A refused listing ends the run.
RunEnd walk_directory(RunContext& ctx, TextStream& out, std::string_view directory,
                      std::string_view path, bool& entered);

// Appends a backslash unless the text is empty or already ends in one.
template <std::size_t N>
[[nodiscard]] bool add_trailing_backslash(FixedText<N>& text) {
  if (text.empty() || text[text.size() - 1] == '\\') return true;
  return text.push_back('\\');
}

}  // namespace dravix
