#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/config.h"
#include "core/settings.h"
#include "support/simulated_platform.h"
#include "support/run_helpers.h"

namespace dravix::testing {

// A run context over a simulated disk, with the settings at their initial
// values and a configuration file name for the messages.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    set_defaults(ctx.settings);
    static_cast<void>(ctx.settings.config_file.assign("C:\\DRAVIX.CFG"));
  }

  // Reads both sections from literal file contents.
  void read(std::string_view bytes) {
    BytesLineSource source(bytes);
    read_config_lines(ctx, source);
  }

  // What was written to standard error so far, as stored bytes.
  std::string err() {
    platform.standard_error().flush();
    return platform.stderr_bytes();
  }

  SimulatedPlatform platform;
  RunContext ctx{platform};
};

// A line of the generic section applied on its own (the line is copied, since
// the scanner writes into it).
inline void apply_line(RunContext& ctx, std::string_view text) {
  LineBuffer line{};
  text.copy(line, std::min(text.size(), sizeof line - 1));
  ConfigReader reader{ctx};
  apply_generic_line(reader, line);
}

inline void add_rule_line(RunContext& ctx, std::string_view text) {
  LineBuffer line{};
  text.copy(line, std::min(text.size(), sizeof line - 1));
  ConfigReader reader{ctx};
  add_case_rule_line(reader, line);
}

}  // namespace dravix::testing
