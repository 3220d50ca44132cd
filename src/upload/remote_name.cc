#include "upload/remote_name.h"

#include "regex/regex.h"
#include "upload/names.h"

namespace dravix {

namespace {

std::string_view view_of(std::span<const char> text) { return {text.data(), text.size()}; }

// The name is converted once and meets each rule in turn until one matches.
bool rules_lower(const CaseRuleList& rules, std::string_view name, Subject& subject) {
  if (rules.empty()) return false;
  convert_subject(name, subject);
  for (const CaseRule& rule : rules) {
    MatchResult result;
    const std::int16_t found = rule.compiled ? search_compiled(result, *rule.compiled, subject)
                                             : search_compiled(result, compile_pattern(rule.pattern), subject);
    if (found > 0) return rule.keep == 0;
  }
  return false;
}

}  // namespace

void compile_case_rules(CaseRuleList& rules) {
  for (CaseRule& rule : rules)
    if (!rule.compiled) rule.compiled = compile_pattern(rule.pattern);
}

void apply_case_rules(const Settings& settings, const CaseRuleList& rules, std::span<char> name) {
  Subject subject;
  if (settings.all_upper_to_lower != 0 || rules_lower(rules, view_of(name), subject)) lower_ascii_bytes(name);
}

std::string convert_html_extension(const Settings& settings, std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const bool convert = (settings.htm_to_html != 0 && equals_ignoring_case(name.substr(dot), ".htm")) ||
                       (settings.index_htm_to_index_html != 0 && equals_ignoring_case(name, "index.htm"));
  if (!convert) return std::string(name);
  std::string out(name.substr(0, dot));
  const char after = dot + 1 < name.size() ? name[dot + 1] : '\0';
  out += (after >= 'A' && after <= 'Z') ? ".HTML" : ".html";
  return out;
}

void RemoteNamer::apply_case_rules_to_directory(std::span<char> directory) {
  if (settings_.all_upper_to_lower != 0 || rules_.empty()) {
    apply_case_rules(settings_, rules_, directory);
    return;
  }
  const std::string_view text = view_of(directory);
  if (!last_valid_ || last_rule_count_ != rules_.size() || last_text_ != text) {
    last_text_.assign(text);
    last_rule_count_ = rules_.size();
    last_lower_ = rules_lower(rules_, text, subject_);
    last_valid_ = true;
  }
  if (last_lower_) lower_ascii_bytes(directory);
}

std::string RemoteNamer::make_remote_name(std::span<char> directory, std::span<char> name) {
  apply_case_rules_to_directory(directory);
  if (settings_.all_upper_to_lower != 0 || rules_lower(rules_, view_of(name), subject_)) lower_ascii_bytes(name);
  std::string dir = convert_html_extension(settings_, view_of(directory));
  std::string file = convert_html_extension(settings_, view_of(name));
  if (settings_.use_cd_cdup != 0) return file;
  std::string remote = std::move(dir);
  remote += file;
  backslashes_to_slashes(remote);
  return remote;
}

std::string make_remote_name(const Settings& settings, const CaseRuleList& rules, std::span<char> directory,
                             std::span<char> name) {
  return RemoteNamer(settings, rules).make_remote_name(directory, name);
}

}  // namespace dravix
