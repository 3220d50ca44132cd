#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/case_rules.h"
#include "core/settings.h"
#include "regex/regex.h"

namespace dravix {

// Compiles every rule's pattern once, before the walk names any file.
void compile_case_rules(CaseRuleList& rules);

// Lowers the name in place when all_upper_to_lower is on, or when the first
// case rule whose pattern occurs in it says so.
void apply_case_rules(const Settings& settings, const CaseRuleList& rules, std::span<char> name);

// The name with ".htm" (or the whole name "index.htm") renamed as the
// settings ask; otherwise an unchanged copy.
std::string convert_html_extension(const Settings& settings, std::string_view name);

// The remote names of one walk. Every file of a directory meets the case
// rules with the same directory path, and their decision depends on the text
// and the rules alone, so the decision for the last path is remembered.
class RemoteNamer {
 public:
  RemoteNamer(const Settings& settings, const CaseRuleList& rules) : settings_(settings), rules_(rules) {}

  // The remote name of a file listed under `directory` (empty, or ending in
  // a backslash). Both buffers are lowered in place where the case rules say
  // so, because the local path is built from them afterwards.
  std::string make_remote_name(std::span<char> directory, std::span<char> name);

 private:
  void apply_case_rules_to_directory(std::span<char> directory);

  const Settings& settings_;
  const CaseRuleList& rules_;
  std::string last_text_;
  std::size_t last_rule_count_ = 0;
  bool last_lower_ = false;
  bool last_valid_ = false;
  Subject subject_;  // each name's converted form, in storage kept for the walk
};

// One remote name on its own, as RemoteNamer makes it.
std::string make_remote_name(const Settings& settings, const CaseRuleList& rules, std::span<char> directory,
                             std::span<char> name);

}  // namespace dravix
