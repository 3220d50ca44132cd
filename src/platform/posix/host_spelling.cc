/*
 * Turns a DOS path into host spelling by walking its components from the start directory or the
 * root, asking the caller's lookup for the entry each one names. The state after every directory
 * component is kept between calls, so the next path resumes at the deepest level it shares.
 */
#include "platform/posix/host_spelling.h"

#include "platform/sjis.h"

namespace dravix {

std::string posix_parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a"; "/a" gives "/", since cutting at the slash would leave an empty path.
  if (slash == 0 || slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash));
}

void HostSpeller::start(std::string start_dir) {
  start_dir_ = std::move(start_dir);
  // Kept levels of relative paths hold host paths under the old start directory.
  memo_.clear();
  memo_text_.clear();
}

std::optional<std::string> HostSpeller::spell(std::string_view path, const Lookup& lookup,
                                              std::vector<std::string>* names) {
  if (path.size() >= 2 && path[1] == ':') {
    if ((path[0] & ~0x20) != 'C') return std::nullopt;
    path.remove_prefix(2);
  }
  // Where each component ends, separators being no second bytes.
  std::vector<std::size_t>& ends = component_ends_;
  ends.clear();
  for (std::size_t i = 0; i < path.size();) {
    if (path[i] == '\\' || path[i] == '/') ends.push_back(i);
    i += (is_sjis_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ? 2 : 1;
  }
  const std::size_t name_start = ends.empty() ? 0 : ends.back() + 1;
  const std::string_view directory = path.substr(0, name_start);

  std::size_t common = 0;
  while (common < directory.size() && common < memo_text_.size() && directory[common] == memo_text_[common])
    ++common;
  // A level counts only if its closing separator matched too: after "A\B\", the path "A\C\X"
  // shares 2 bytes and keeps just "A\".
  std::size_t level = 0;
  while (level < memo_.size() && memo_[level].end <= common) ++level;
  memo_.resize(level);
  memo_text_.assign(directory);
  Spelling at;
  std::size_t start = 0;
  if (level > 0) {
    at = memo_.back().at;
    start = memo_.back().end;
  } else {
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    at.host = absolute ? std::string("/") : start_dir_;
    at.spelled = absolute ? "/" : "";
  }
  for (const std::size_t end : ends) {
    if (end < start) continue;
    if (!spell_component(path.substr(start, end - start), at, lookup)) {
      // Cut to the levels that did resolve, so the text and the memo stay in step.
      memo_text_.resize(start);
      return std::nullopt;
    }
    start = end + 1;
    memo_.push_back({start, at});
  }
  // The last name is looked up on every call and never kept.
  if (!spell_component(path.substr(name_start), at, lookup)) return std::nullopt;
  if (names) *names = std::move(at.names);
  return std::move(at.spelled);
}

bool HostSpeller::spell_component(std::string_view component, Spelling& at, const Lookup& lookup) {
  if (component.empty() || component == ".") return true;
  if (!at.directory) return false;
  if (component == "..") {
    if (at.host == "/") return false;
    at.host = posix_parent_of(at.host);
    const auto slash = at.spelled.rfind('/');
    const std::string_view last = std::string_view(at.spelled).substr(slash == std::string::npos ? 0 : slash + 1);
    // Nothing left to take off: "" becomes ".." and ".." becomes "../..", while "A/B" shrinks to
    // "A" and "/A" to "/".
    if (last.empty() || last == "..") {
      if (!at.spelled.empty() && at.spelled.back() != '/') at.spelled += '/';
      at.spelled += "..";
      at.names.emplace_back("..");
    } else {
      at.spelled.resize(slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
      if (!at.names.empty()) at.names.pop_back();
    }
    return true;
  }
  auto next = lookup(at.host, component);
  if (!next) return false;
  // A view into next->host, so it must be copied before the move below.
  const std::string_view name = std::string_view(next->host).substr(next->host.rfind('/') + 1);
  if (!at.spelled.empty() && at.spelled.back() != '/') at.spelled += '/';
  at.spelled += name;
  at.names.emplace_back(name);
  at.host = std::move(next->host);
  at.directory = next->directory();
  return true;
}

}  // namespace dravix
