#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "run/settings.h"
#include "upload/case_rules.h"
#include "upload/script_form.h"

namespace dravix {

// The program's name in messages: fixed, never taken from the command line.
inline constexpr const char* kProgramName = "dravix";

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitListingRefused = 1;
constexpr int kExitIncomplete = 2;
constexpr int kExitHelp = 200;
constexpr int kExitIllegal = 201;

// What a stage tells the driver: go on, or end the run with a status.
using RunEnd = std::optional<int>;
inline constexpr RunEnd kGoOn = std::nullopt;

// The run's single instances, passed by reference to every stage.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p) {}

  Platform& platform;
  Settings settings;
  CaseRuleList case_rules;
  std::int16_t long_names_active = 0;
  ScriptForm script_form = ScriptForm::dos;
  std::uint32_t config_line_number = 0;
  // The case rules' decision for the last directory path they were asked
  // about: every file of a directory meets the rules with the same path, and
  // the decision depends on the text and the rules alone.
  struct CaseDecision {
    std::string text;
    std::size_t rule_count = 0;
    bool lower = false;
    bool valid = false;
  };
  mutable CaseDecision last_directory_decision;
  // Set by any stage that leaves the script incomplete or built without the
  // configuration the user asked for; the run then ends with status 2.
  bool incomplete = false;

  void error(std::string_view text) { platform.standard_error().write(text); }
};

}  // namespace dravix
