#include "upload/remote_tree.h"

#include "dos/dos_path.h"
#include "text/sjis_path.h"
#include "upload/host_arguments.h"
#include "upload/names.h"
#include "upload/remote_name.h"

namespace dravix {

namespace {

std::string joined(std::string_view parent, std::string_view name) {
  std::string out(parent);
  if (!out.empty()) out += '/';
  out += name;
  return out;
}

std::string with_separator(std::string_view path) {
  std::string out(path);
  if (!out.empty() && !ends_in_backslash(out)) out += '\\';
  return out;
}

// A host path with one more name: no separator doubled, none after nothing.
std::string host_joined(std::string_view path, std::string_view name) {
  std::string out(path);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// A name respelled against its entry, appended to `out`; converted as text
// where they do not line up.
void append_respelled_name(HostSpelling& host, std::string& out, std::string_view name, HostComponentView entry) {
  if (!host.append_respelled(out, name, entry)) out += host.host_text(name);
}

std::string respelled_name(HostSpelling& host, std::string_view name, HostComponentView entry) {
  std::string out;
  append_respelled_name(host, out, name, entry);
  return out;
}

// The directory argument without the separators after its last component
// (the shell's completion ends a directory with '/'), where that leaves a
// directory: "site/" and "site//" name "site", "/" and "C:\\" stay.
std::string_view without_trailing_separators(std::string_view path) {
  const std::size_t keep = has_drive_prefix(path) ? 3 : 1;
  while (path.size() > keep && (path.back() == '/' || ends_in_backslash(path))) path.remove_suffix(1);
  return path;
}

// A host form's directory argument as remote paths begin with it: its
// components with one separator after each (the one typed, '\\' after the
// last), a run of separators taken as one; `separators` says where they
// stand. "/" and "C:\\" stay.
std::string collapsed_directory(std::string_view path, std::vector<std::size_t>& separators) {
  std::string out;
  separators.clear();
  if (path.empty()) return out;
  bool first = true;
  for (const PathComponent& component : PathComponents(path, PathReading::host)) {
    if (!first && component.text.empty()) continue;
    first = false;
    out += component.text;
    separators.push_back(out.size());
    out += component.last ? '\\' : path[component.end];
  }
  return out;
}

}  // namespace

std::string respelled_path(HostSpelling& host, std::string_view remote, const std::vector<HostComponent>& entries) {
  // Every '/' of a remote path is one the walk put between two names (no
  // name holds one), even after a name that ends in a lone lead byte: it is
  // split at each, not read as a DOS path.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = remote.find('/', start);
    parts.push_back(remote.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    const std::size_t from_end = parts.size() - i;
    if (from_end <= entries.size()) {
      append_respelled_name(host, out, parts[i], entries[entries.size() - from_end].view());
    } else {
      out += host.host_text(parts[i]);
    }
  }
  return out;
}

std::vector<RemoteTree::End> RemoteTree::top_ends(std::string_view path, bool is_new) const {
  // A relative directory argument names directories below the server's start
  // directory too; an absolute one, or one on a drive, names none there.
  // "." and ".." are never created, but stay part of the paths after them.
  const bool rooted = (!path.empty() && is_path_separator(path[0])) || has_drive_prefix(path);
  std::vector<End> ends;
  if (rooted) return ends;
  const PathReading reading = writer_.host_spelling() ? PathReading::host : PathReading::dos;
  for (const PathComponent& component : PathComponents(path, reading)) {
    const std::string_view text = component.text;
    if (!text.empty() && text != "." && text != "..") ends.push_back({component.end, is_new, kTop, ends.size()});
  }
  return ends;
}

void RemoteTree::spell_top(std::string_view path, std::string_view local) {
  top_ = Top();
  if (host_ == nullptr) return;
  // The whole argument is spelled without the separator the walk added
  // after it: read again, it could be taken as a lead byte's second byte.
  const bool added = !path.empty() && !ends_in_backslash(path) && local.size() > path.size();
  top_.path = host_->spell_path(added ? local.substr(0, local.size() - 1) : local);
  // A component of the argument is created under its own spelling: the
  // path up to it, spelled alone.
  if (ctx_.settings.make_remote_dirs == 0 || ctx_.settings.use_cd_cdup != 0) return;
  for (const End& end : top_ends(path, false)) {
    auto spelled = end.at <= local.size() ? host_->spell_path(local.substr(0, end.at)) : std::nullopt;
    top_.ends.push_back(spelled ? std::optional(std::move(spelled->components)) : std::nullopt);
  }
}

void RemoteTree::enter_top(Level& top, std::string_view path, bool is_new) {
  // In a host form a trailing separator adds nothing to the remote paths,
  // and a run of them is one, as in the local paths; the DOS form keeps the
  // argument as typed.
  std::string collapsed;
  if (writer_.host_spelling()) {
    path = without_trailing_separators(path);
    // The long names' path is read as a host path: '/' after each name.
    top.long_dir = path;
    if (!path.empty() && !is_path_separator(path.back())) top.long_dir += '/';
    collapsed = collapsed_directory(path, top.separators);
    top.remote_dir = collapsed;
    // Without the separator after its last component, as typed.
    if (!collapsed.empty() && !path.empty()) collapsed.pop_back();
    path = collapsed;
  } else {
    top.remote_dir = with_separator(path);
    top.long_dir = top.remote_dir;
  }
  ends_ = top_ends(path, is_new);
  top.ends_after = ends_.size();
  if (host_ != nullptr && top_.path) {
    top.entries = top_.path->components;
    top.host_dir = top_.path->path;
  }
  levels_.clear();
  levels_.push_back(&top);
}

void RemoteTree::enter(Level& level, std::string_view short_name, std::string_view long_name,
                       std::string_view cd_name, bool is_new, std::optional<HostComponentView> entry) {
  const Level& parent = *levels_.back();
  const std::string_view name = ctx_.settings.long_dir_names != 0 ? long_name : short_name;
  level.remote_dir = parent.remote_dir;
  level.remote_dir += name;
  ends_.push_back({level.remote_dir.size(), is_new, levels_.size(), 0});
  level.separators = parent.separators;
  level.separators.push_back(level.remote_dir.size());
  level.remote_dir += '\\';
  level.long_dir = parent.long_dir;
  level.long_dir += long_name;
  level.long_dir += writer_.host_spelling() ? '/' : '\\';
  if (ctx_.settings.use_cd_cdup != 0) level.cd_path = joined(parent.cd_path, cd_name);
  level.ends_after = ends_.size();
  if (host_ != nullptr && parent.entries && entry) {
    level.entries = parent.entries;
    level.entries->push_back(entry->owned());
    level.host_dir = host_joined(parent.host_dir, entry->host);
  }
  levels_.push_back(&level);
}

std::string_view RemoteTree::remote_path(std::string_view remote_name) {
  if (ctx_.settings.use_cd_cdup == 0) return remote_name;
  remote_.assign(levels_.back()->cd_path);
  if (!remote_.empty()) remote_ += '/';
  remote_ += remote_name;
  return remote_;
}

const std::string& RemoteTree::spelled_directory(Level& level, std::string_view text) {
  // Every file of a level has the same directory text: it is spelled once.
  if (level.memo_valid && level.memo_text == text) return level.memo_spelled;
  level.memo_text.assign(text);
  level.memo_valid = true;
  level.memo_spelled.clear();
  if (!text.empty()) {
    level.memo_spelled = respelled_path(*host_, text.substr(0, text.size() - 1), *level.entries);
    level.memo_spelled += '/';
  }
  return level.memo_spelled;
}

std::string_view RemoteTree::spelled(std::string_view path, std::optional<HostComponentView> entry) {
  if (host_ == nullptr) {
    spelled_.assign(path);
    return spelled_;
  }
  Level& level = *levels_.back();
  if (!level.entries || !entry) {
    spelled_ = respelled_path(*host_, path, {});
    return spelled_;
  }
  // The files of a level share its directory text, spelled last time: a
  // path that begins with it and holds no '/' after it has its name there.
  std::size_t name_start = level.memo_text.size();
  if (level.memo_valid && path.starts_with(level.memo_text) &&
      path.find('/', name_start) == std::string_view::npos) {
    spelled_.assign(level.memo_spelled);
  } else {
    const std::size_t slash = path.rfind('/');
    name_start = slash == std::string_view::npos ? 0 : slash + 1;
    spelled_.assign(spelled_directory(level, path.substr(0, name_start)));
  }
  append_respelled_name(*host_, spelled_, path.substr(name_start), *entry);
  return spelled_;
}

std::optional<std::string_view> RemoteTree::local_file(std::string_view local_dir, std::string_view name,
                                                       std::optional<HostComponentView> entry) {
  Level& level = *levels_.back();
  if (host_ == nullptr) {
    OpenableLocalPaths* system = ctx_.platform.openable_paths();
    if (system == nullptr) return std::nullopt;
    if (!level.openable_asked) {
      level.openable = system->directory(local_dir);
      level.openable_asked = true;
    }
    if (!level.openable) return std::nullopt;
    auto openable = system->path(*level.openable, name);
    if (!openable) return std::nullopt;
    local_ = std::move(*openable);
    return local_;
  }
  // A path the host cannot spell still goes out in the host's text.
  if (!level.entries || !entry) {
    std::string local(local_dir);
    local += name;
    local_ = host_->host_text(slashed(local));
    return local_;
  }
  // The level's host path and the entry's name, joined as host_joined joins them.
  local_.assign(level.host_dir);
  if (!local_.empty() && local_.back() != '/') local_ += '/';
  local_ += entry->host;
  return local_;
}

void RemoteTree::slash(std::string& text, const Level& level, std::optional<std::size_t> extra) const {
  // The case rules change letters, never lengths: the separators stand
  // where the walk put them.
  if (!writer_.host_spelling()) {
    backslashes_to_slashes(text);
    return;
  }
  separators_to_slashes(text, level.separators);
  if (extra && *extra < text.size()) text[*extra] = '/';
}

std::string RemoteTree::record_spelling(std::string_view path,
                                        const std::optional<std::vector<HostComponent>>& entries) const {
  std::string text(path);
  if (text.ends_with('/')) text.pop_back();
  if (host_ == nullptr || text.empty()) return text;
  return respelled_path(*host_, text, entries ? *entries : std::vector<HostComponent>());
}

std::string RemoteTree::record_directory() const {
  const Level& level = *levels_.back();
  if (ctx_.settings.use_cd_cdup != 0) return record_spelling(level.cd_path, level.entries);
  // Every file of a level meets the case rules with the same directory text.
  std::string text = apply_case_rules(ctx_.settings, ctx_.case_rules, level.remote_dir);
  slash(text, level);
  return record_spelling(text, level.entries);
}

std::string RemoteTree::record_subdirectory(std::string_view short_name, std::string_view long_name,
                                            std::string_view cd_name,
                                            std::optional<HostComponentView> entry) const {
  const Level& parent = *levels_.back();
  std::optional<std::vector<HostComponent>> entries;
  if (host_ != nullptr && parent.entries && entry) {
    entries = parent.entries;
    entries->push_back(entry->owned());
  }
  if (ctx_.settings.use_cd_cdup != 0) return record_spelling(joined(parent.cd_path, cd_name), entries);
  std::string text = parent.remote_dir;
  text += ctx_.settings.long_dir_names != 0 ? long_name : short_name;
  const std::size_t separator = text.size();
  text += '\\';
  text = apply_case_rules(ctx_.settings, ctx_.case_rules, text);
  slash(text, parent, separator);
  return record_spelling(text, entries);
}

void RemoteTree::make(std::string_view argument, std::string spelled_key) {
  // Host names that share one Shift_JIS spelling are different directories
  // on a server that gets the host's spelling.
  const auto [at, created] = created_.insert(std::move(spelled_key));
  if (!created) return;
  out_.write(writer_.make_directory(argument));
}

void RemoteTree::before_upload(std::string_view directory_text) {
  Level& level = *levels_.back();
  if (ctx_.settings.use_cd_cdup != 0 || level.created) return;
  level.created = true;
  // Every file of a level meets the case rules with the same directory text,
  // so the first file's spells the directories for all of them.
  std::string remote_dir(directory_text);
  slash(remote_dir, level);
  if (ctx_.settings.make_remote_dirs == 0) return;
  for (const End& end : ends_) {
    if (!end.is_new || end.at > remote_dir.size()) continue;
    const std::string_view directory = std::string_view(remote_dir).substr(0, end.at);
    std::string key(directory);
    if (host_ != nullptr) {
      const std::optional<std::vector<HostComponent>>& entries =
          end.level == kTop ? top_.ends[end.top] : levels_[end.level]->entries;
      key = respelled_path(*host_, directory, entries ? *entries : std::vector<HostComponent>());
    }
    const std::string argument = key;
    make(argument, std::move(key));
  }
}

std::pair<std::string, std::string> RemoteTree::spelled_cd(std::string_view cd_name,
                                                           std::optional<HostComponentView> entry) {
  Level& parent = *levels_.back();
  std::string key = joined(parent.cd_path, cd_name);
  if (host_ == nullptr) return {std::string(cd_name), std::move(key)};
  if (!parent.entries || !entry) return {host_->host_text(cd_name), respelled_path(*host_, key, {})};
  std::string name = respelled_name(*host_, cd_name, *entry);
  std::string spelled_key = spelled_directory(parent, parent.cd_path.empty() ? std::string() : parent.cd_path + '/');
  spelled_key += name;
  return {std::move(name), std::move(spelled_key)};
}

namespace {

std::string from_via(std::string_view via, std::string_view name) {
  if (via.empty()) return std::string(name);
  std::string path(via);
  path += '/';
  path += name;
  return path;
}

}  // namespace

void RemoteTree::before_cd(std::string_view cd_name, bool is_new, std::optional<HostComponentView> entry,
                           std::string_view via) {
  if (cd_name.empty() || cd_name == ".") return;
  const bool make_it = ctx_.settings.make_remote_dirs != 0 && is_new;
  if (!make_it) return;
  auto [name, key] = spelled_cd(cd_name, entry);
  make(from_via(via, name), key);
}

std::string RemoteTree::directory_line(std::string_view short_name, std::string_view long_name,
                                       std::string_view cd_name, std::optional<HostComponentView> entry,
                                       std::string_view via) {
  if (ctx_.settings.use_cd_cdup != 0) {
    if (cd_name.empty() || cd_name == ".") return {};
    return writer_.make_directory(from_via(via, spelled_cd(cd_name, entry).first));
  }
  return writer_.make_directory(record_subdirectory(short_name, long_name, cd_name, entry));
}

}  // namespace dravix
