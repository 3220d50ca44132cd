// Remote names from arbitrary names, paths and case rules.
// Input: one settings byte, then NUL-separated fields: directory, name, and
// pairs of rule pattern and keep digit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "upload/remote_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  dravix::Settings settings;
  dravix::CaseRuleList rules;
  dravix::set_defaults(settings);
  const std::uint8_t flags = data[0];
  settings.htm_to_html = flags & 1;
  settings.index_htm_to_index_html = (flags >> 1) & 1;
  settings.all_upper_to_lower = (flags >> 2) & 1;
  settings.use_cd_cdup = (flags >> 3) & 1;

  std::vector<std::string> fields(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(static_cast<char>(data[i]));
    }
  }
  // The program never hands over more than these.
  std::string directory = fields[0].substr(0, 81);
  std::string name = fields.size() > 1 ? fields[1].substr(0, 256) : std::string();
  for (std::size_t i = 2; i + 1 < fields.size() && rules.size() < dravix::kMaxCaseRules; i += 2)
    rules.push_back({fields[i].substr(0, 80), static_cast<std::int16_t>(fields[i + 1] == "0" ? 0 : 1), std::nullopt});

  const dravix::RemoteName made = dravix::make_remote_name(settings, rules, directory, name);
  // Lowering changes no byte count: the local path built from the lowered
  // parts names the same entries.
  if (made.directory.size() != directory.size() || made.name.size() != name.size()) __builtin_trap();
  return 0;
}
