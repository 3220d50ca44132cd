#include "upload/remote_name.h"

#include "regex/regex.h"
#include "upload/names.h"

namespace dravix {

namespace {

std::string_view view_of(std::span<const char> text) { return {text.data(), text.size()}; }

// The name is converted once and meets each rule in turn until one matches.
bool rules_lower(const RunContext& ctx, std::string_view name) {
  if (ctx.case_rules.empty()) return false;
  const Subject subject = convert_subject(name);
  for (const CaseRule& rule : ctx.case_rules) {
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

void apply_case_rules(const RunContext& ctx, std::span<char> name) {
  if (ctx.settings.all_upper_to_lower != 0 || rules_lower(ctx, view_of(name))) lower_ascii_bytes(name);
}

std::string convert_html_extension(const RunContext& ctx, std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const bool convert = (ctx.settings.htm_to_html != 0 && equals_ignoring_case(name.substr(dot), ".htm")) ||
                       (ctx.settings.index_htm_to_index_html != 0 && equals_ignoring_case(name, "index.htm"));
  if (!convert) return std::string(name);
  std::string out(name.substr(0, dot));
  const char after = dot + 1 < name.size() ? name[dot + 1] : '\0';
  out += (after >= 'A' && after <= 'Z') ? ".HTML" : ".html";
  return out;
}

namespace {

// The directory path through the rules, remembering the last decision.
void apply_case_rules_to_directory(const RunContext& ctx, std::span<char> directory) {
  if (ctx.settings.all_upper_to_lower == 0 && !ctx.case_rules.empty()) {
    auto& memo = ctx.last_directory_decision;
    const std::string_view text = view_of(directory);
    if (!memo.valid || memo.rule_count != ctx.case_rules.size() || memo.text != text) {
      memo.text.assign(text);
      memo.rule_count = ctx.case_rules.size();
      memo.lower = rules_lower(ctx, text);
      memo.valid = true;
    }
    if (memo.lower) lower_ascii_bytes(directory);
    return;
  }
  apply_case_rules(ctx, directory);
}

}  // namespace

std::string make_remote_name(const RunContext& ctx, std::span<char> directory, std::span<char> name) {
  apply_case_rules_to_directory(ctx, directory);
  apply_case_rules(ctx, name);
  std::string dir = convert_html_extension(ctx, view_of(directory));
  std::string file = convert_html_extension(ctx, view_of(name));
  if (ctx.settings.use_cd_cdup != 0) return file;
  std::string remote = std::move(dir);
  remote += file;
  for (char& c : remote)
    if (c == '\\') c = '/';
  return remote;
}

}  // namespace dravix
