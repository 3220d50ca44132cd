#pragma once

#include <span>
#include <string>
#include <string_view>

#include "run/run_context.h"

namespace dravix {

// Compiles every rule's pattern once, before the walk names any file.
void compile_case_rules(CaseRuleList& rules);

// Lowers the name in place when all_upper_to_lower is on, or when the first
// case rule whose pattern occurs in it says so.
void apply_case_rules(const RunContext& ctx, std::span<char> name);

// The name with ".htm" (or the whole name "index.htm") renamed as the
// settings ask; otherwise an unchanged copy.
std::string convert_html_extension(const RunContext& ctx, std::string_view name);

// The remote name of a file listed under `directory` (empty, or ending in a
// backslash). Both buffers are lowered in place where the case rules say so,
// because the local path is built from them afterwards.
std::string make_remote_name(const RunContext& ctx, std::span<char> directory, std::span<char> name);

}  // namespace dravix
