#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/case_rules.h"
#include "core/settings.h"
#include "regex/regex.h"

namespace dravix {

// Compiles every rule's pattern once, before the walk names any file.
void compile_case_rules(CaseRuleList& rules);

// The text lowered when all_upper_to_lower is on, or when the first case
// rule whose pattern occurs in it says so; otherwise unchanged.
std::string apply_case_rules(const Settings& settings, const CaseRuleList& rules, std::string_view text);

// The name with ".htm" (or the whole name "index.htm") renamed as the
// settings ask; otherwise an unchanged copy.
std::string convert_html_extension(const Settings& settings, std::string_view name);

// A file's remote name, and what the case rules made of the parts it was
// made from.
struct RemoteName {
  // The path below the start directory ('/' between components), or the
  // name alone in cd mode.
  std::string remote;
  // The directory text the path begins with, case rules applied ('\\'
  // between components, as it came in).
  std::string directory;
  // The name as the case rules left it, before any extension is renamed: a
  // local path that names the file by this name spells it so (`-l` lowers
  // an 8.3 name in the local paths too).
  std::string name;
};

// The remote names of one walk. Every file of a directory meets the case
// rules with the same directory path, and their decision depends on the text
// and the rules alone, so the decision for the last path is remembered.
class RemoteNamer {
 public:
  RemoteNamer(const Settings& settings, const CaseRuleList& rules) : settings_(settings), rules_(rules) {}

  // The remote name of a file listed under `directory` (empty, or ending in
  // a backslash), held by the namer until its next name: a walk makes one a
  // file, into the same storage. `separators`: where the directory's
  // separators stand, as the walk put them (a host form); null: the
  // directory is DOS text, read as DOS reads it.
  const RemoteName& make_remote_name(std::string_view directory, std::string_view name,
                                     const std::vector<std::size_t>* separators = nullptr);

 private:
  bool directory_lowered(std::string_view directory);

  RemoteName made_;

  const Settings& settings_;
  const CaseRuleList& rules_;
  std::string last_text_;
  std::size_t last_rule_count_ = 0;
  bool last_lower_ = false;
  bool last_valid_ = false;
  Subject subject_;  // each name's converted form, in storage kept for the walk
};

// One remote name on its own, as RemoteNamer makes it.
RemoteName make_remote_name(const Settings& settings, const CaseRuleList& rules, std::string_view directory,
                            std::string_view name, const std::vector<std::size_t>* separators = nullptr);

}  // namespace dravix
