#include "upload/remote_tree.h"

#include "platform/sjis.h"
#include "upload/names.h"
#include "upload/script_form.h"

namespace dravix {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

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

// The directory argument without the separators after its last component
// (the shell's completion ends a directory with '/'), where that leaves a
// directory: "site/" and "site//" name "site", "/" and "C:\\" stay.
std::string_view without_trailing_separators(std::string_view path) {
  const std::size_t keep = path.size() >= 2 && path[1] == ':' ? 3 : 1;
  while (path.size() > keep && (path.back() == '/' || ends_in_backslash(path))) path.remove_suffix(1);
  return path;
}

}  // namespace

void RemoteTree::enter_top(std::string_view path, bool is_new) {
  // In a host form a trailing separator adds nothing to the remote paths;
  // the DOS form keeps the argument as typed.
  if (writer_.host_spelling()) path = without_trailing_separators(path);
  Level top;
  top.remote_dir = with_separator(path);
  top.long_dir = top.remote_dir;
  // A relative directory argument names directories below the server's start
  // directory too; an absolute one, or one on a drive, names none there.
  // "." and ".." are never created, but stay part of the paths after them.
  const bool rooted = (!path.empty() && is_separator(path[0])) || (path.size() >= 2 && path[1] == ':');
  ends_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; !rooted && i <= path.size(); ++i) {
    if (i < path.size() && !is_separator(path[i])) {
      if (is_sjis_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
      continue;
    }
    const std::string_view component = path.substr(start, i - start);
    if (!component.empty() && component != "." && component != "..") ends_.push_back({i, is_new});
    start = i + 1;
  }
  top.ends_after = ends_.size();
  levels_.assign(1, std::move(top));
}

void RemoteTree::enter(std::string_view short_name, std::string_view long_name, std::string_view cd_name,
                       bool is_new) {
  const Level& parent = levels_.back();
  Level level;
  const std::string_view name = ctx_.settings.long_dir_names != 0 ? long_name : short_name;
  level.remote_dir = parent.remote_dir;
  level.remote_dir += name;
  ends_.push_back({level.remote_dir.size(), is_new});
  level.remote_dir += '\\';
  level.long_dir = parent.long_dir;
  level.long_dir += long_name;
  level.long_dir += '\\';
  if (ctx_.settings.use_cd_cdup != 0) level.cd_path = joined(parent.cd_path, cd_name);
  level.ends_after = ends_.size();
  levels_.push_back(std::move(level));
}

std::string RemoteTree::remote_path(std::string_view remote_name) const {
  if (ctx_.settings.use_cd_cdup == 0) return std::string(remote_name);
  return joined(levels_.back().cd_path, remote_name);
}

void RemoteTree::make(std::string_view directory, std::string key, std::string_view local) {
  // Host names that share one Shift_JIS spelling are different directories
  // on a server that gets the host's spelling.
  std::string spelled_key = spelling_.remote(key, local);
  if (!created_.insert(spelled_key).second) return;
  // With full paths the directory is the key; in cd mode it is the key's
  // last component, spelled alike.
  const std::string spelled = directory.size() == key.size() ? std::move(spelled_key) : spelling_.remote(directory, local);
  out_.write(writer_.make_directory(spelled));
}

void RemoteTree::before_upload(std::string_view directory_text, std::string_view local) {
  Level& level = levels_.back();
  if (ctx_.settings.make_remote_dirs == 0 || ctx_.settings.use_cd_cdup != 0 || level.created) return;
  level.created = true;
  // Every file of a level meets the case rules with the same directory text,
  // so the first file's spells the directories for all of them.
  std::string remote_dir(directory_text);
  backslashes_to_slashes(remote_dir);
  for (const End& end : ends_) {
    if (!end.is_new || end.at > remote_dir.size()) continue;
    const std::string_view directory = std::string_view(remote_dir).substr(0, end.at);
    // The directory's own local path: the file's, less as many components
    // as the remote path has below the directory.
    std::size_t after = 0;
    for (std::size_t i = end.at; i < remote_dir.size(); ++i) after += remote_dir[i] == '/' ? 1 : 0;
    make(directory, std::string(directory), without_last_components(local, after));
  }
}

std::string RemoteTree::directory_line(std::string_view short_name, std::string_view long_name,
                                       std::string_view cd_name, std::string_view local) const {
  if (ctx_.settings.use_cd_cdup != 0) {
    if (cd_name.empty() || cd_name == ".") return {};
    return writer_.make_directory(spelling_.remote(cd_name, local));
  }
  std::string directory = levels_.back().remote_dir;
  directory += ctx_.settings.long_dir_names != 0 ? long_name : short_name;
  backslashes_to_slashes(directory);
  return writer_.make_directory(spelling_.remote(directory, local));
}

void RemoteTree::before_cd(std::string_view cd_name, bool is_new, std::string_view local) {
  if (ctx_.settings.make_remote_dirs == 0 || !is_new || cd_name.empty() || cd_name == ".") return;
  make(cd_name, joined(levels_.back().cd_path, cd_name), local);
}

}  // namespace dravix
