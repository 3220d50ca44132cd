#pragma once

#include <cstdint>
#include <string_view>

#include "core/case_rules.h"
#include "core/exit_status.h"
#include "core/settings.h"
#include "text/message.h"
#include "platform/platform.h"

namespace dravix {

// The run's single instances, passed by reference to every stage. What only
// one stage needs stays in that stage.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p) {}

  Platform& platform;
  Settings settings;
  CaseRuleList case_rules;
  std::int16_t long_names_active = 0;
  ScriptForm script_form = ScriptForm::dos;
  // Set by any stage that leaves the script incomplete or built without the
  // configuration the user asked for; the run then ends with status 2.
  bool incomplete = false;

  void error(std::string_view text) { platform.standard_error().write(text); }
};

}  // namespace dravix
