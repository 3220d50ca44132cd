/*
 * Builds the remote path of a file from its directory and name. The case rules judge the two parts
 * separately, each as it came in; then an .htm extension may be lengthened, and last the
 * directory's separators become slashes. RemoteNamer does this for a whole walk, reusing its
 * storage and its last decision on a directory, while the free functions offer single steps or one
 * name on its own.
 */
#include "upload/remote_name.h"

#include "regex/regex.h"
#include "upload/names.h"

namespace dravix {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  lower_ascii_bytes(out);
  return out;
}

// The name is converted once and meets each rule in turn until one matches.
bool rules_lower(const CaseRuleList& rules, std::string_view name, Subject& subject) {
  // The first rule that matches settles the matter: one with a nonzero `keep` leaves the text as
  // it is, even if a later rule would lower it. A result of zero or less counts as no match. A
  // rule not compiled beforehand has its pattern compiled again at each call.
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

std::string apply_case_rules(const Settings& settings, const CaseRuleList& rules, std::string_view text) {
  Subject subject;
  if (settings.all_upper_to_lower != 0 || rules_lower(rules, text, subject)) return lowered(text);
  return std::string(text);
}

namespace {

// Appends the name to `out` as convert_html_extension gives it.
void append_html_converted(const Settings& settings, std::string_view name, std::string& out) {
  // Only a last extension of exactly ".htm" qualifies, so "a.html" is left alone. The letter after
  // the dot picks the case of the new one: "A.Htm" becomes "A.HTML", "A.hTM" becomes "A.html".
  const std::size_t dot = name.rfind('.');
  const bool convert = dot != std::string_view::npos &&
                       ((settings.htm_to_html != 0 && equals_ignoring_case(name.substr(dot), ".htm")) ||
                        (settings.index_htm_to_index_html != 0 && equals_ignoring_case(name, "index.htm")));
  if (!convert) {
    out += name;
    return;
  }
  out += name.substr(0, dot);
  const char after = dot + 1 < name.size() ? name[dot + 1] : '\0';
  out += (after >= 'A' && after <= 'Z') ? ".HTML" : ".html";
}

}  // namespace

std::string convert_html_extension(const Settings& settings, std::string_view name) {
  std::string out;
  append_html_converted(settings, name, out);
  return out;
}

bool RemoteNamer::directory_lowered(std::string_view directory) {
  if (settings_.all_upper_to_lower != 0) return true;
  if (rules_.empty()) return false;
  // The rule count is part of what is compared, so a list that has grown is asked again.
  if (!last_valid_ || last_rule_count_ != rules_.size() || last_text_ != directory) {
    last_text_.assign(directory);
    last_rule_count_ = rules_.size();
    last_lower_ = rules_lower(rules_, directory, subject_);
    last_valid_ = true;
  }
  return last_lower_;
}

// With all_upper_to_lower and htm_to_html on and cd mode off, "DOCS\" and "INDEX.HTM" give
// directory "docs\", name "index.htm" and remote "docs/index.html". Lowering comes before the
// extension, whose case follows the lowered name.
const RemoteName& RemoteNamer::make_remote_name(std::string_view directory, std::string_view name,
                                                const std::vector<std::size_t>* separators) {
  // Each part is rebuilt in the storage of the last name.
  RemoteName& out = made_;
  out.directory.assign(directory);
  if (directory_lowered(directory)) lower_ascii_bytes(out.directory);
  const bool lower = settings_.all_upper_to_lower != 0 || rules_lower(rules_, name, subject_);
  out.name.assign(name);
  if (lower) lower_ascii_bytes(out.name);
  out.remote.clear();
  if (settings_.use_cd_cdup == 0) append_html_converted(settings_, out.directory, out.remote);
  append_html_converted(settings_, out.name, out.remote);
  // The directory keeps its length (it ends in a separator, so its
  // extension is never renamed): its separators stand where they stood.
  if (settings_.use_cd_cdup == 0) {
    if (separators != nullptr) {
      separators_to_slashes(out.remote, *separators);
    } else {
      backslashes_to_slashes(out.remote);
    }
  }
  return out;
}

RemoteName make_remote_name(const Settings& settings, const CaseRuleList& rules, std::string_view directory,
                            std::string_view name, const std::vector<std::size_t>* separators) {
  // The result is copied out before the temporary namer that holds it is gone.
  return RemoteNamer(settings, rules).make_remote_name(directory, name, separators);
}

}  // namespace dravix
