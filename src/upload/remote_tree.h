#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/run_context.h"
#include "platform/host_spelling.h"
#include "platform/text_stream.h"
#include "upload/level.h"
#include "upload/script_writer.h"

namespace dravix {

// The walk's directories as the server names them, and when to create them
// there (the writer spells the lines). The walk pushes its Level of each
// directory it enters, the top one first, and the tree fills its remote half
// (level.h).
//
// In a host form each level also keeps its directory's host names, as the
// walk listed them: remote paths are spelled in the host's characters from
// those (HostSpelling::respelled), and local paths are the host names joined.
// No path is resolved again.
class RemoteTree {
 public:
  // `host`: the host's spelling, in a host form; null in the DOS form.
  RemoteTree(RunContext& ctx, TextStream& out, const ScriptWriter& writer, HostSpelling* host)
      : ctx_(ctx), out_(out), writer_(writer), host_(host) {}

  // A host form, before the walk enters its top directory: spells the
  // directory argument `path` from the current directory; `local` is the
  // same as the local paths begin with it (case rules applied).
  void spell_top(std::string_view path, std::string_view local);
  // The walk's top directory, the directory argument as typed, whose level
  // the walk holds until it leaves. `is_new`: the server cannot hold it yet
  // (no base-time file under the time filter).
  void enter_top(Level& level, std::string_view path, bool is_new);
  // A subdirectory of the current level: its 8.3 name, its long name (the
  // 8.3 name where it has none) and, in cd mode, the name its cd line gives;
  // `entry`, in a host form, its entry as the parent's listing gave it.
  void enter(Level& level, std::string_view short_name, std::string_view long_name, std::string_view cd_name,
             bool is_new, std::optional<HostComponentView> entry = std::nullopt);
  void leave() {
    levels_.pop_back();
    ends_.resize(levels_.empty() ? 0 : levels_.back()->ends_after);
  }

  // What remote names of the current level are made from: its directory
  // text, and in a host form where the walk put its separators (null in the
  // DOS form, whose text is read as DOS reads it).
  [[nodiscard]] const std::string& remote_dir() const { return levels_.back()->remote_dir; }
  [[nodiscard]] const std::vector<std::size_t>* remote_separators() const {
    return writer_.host_spelling() ? &levels_.back()->separators : nullptr;
  }
  // The current level's path with long names, whatever the names on the
  // server ('/' after each name in a host form, where it is read as a host
  // path).
  [[nodiscard]] const std::string& long_dir() const { return levels_.back()->long_dir; }
  // A file's path on the server below the start directory: the remote
  // name itself with full paths; in cd mode held by the tree until its next
  // path.
  [[nodiscard]] std::string_view remote_path(std::string_view remote_name);

  // A remote path of the current level ('/' between components; a file's
  // path, or in cd mode a subdirectory's) as the script writes it: in a host
  // form in the host's characters, its last component spelled from `entry`,
  // the entry it names (none: converted as text). As it stands in the DOS form.
  // Held by the tree until the next path it spells: one a file.
  [[nodiscard]] std::string_view spelled(std::string_view path, std::optional<HostComponentView> entry);
  // A file's local path as the client opens it where that is not its DOS
  // path, `local_dir` (the current level's, as the local paths begin) and
  // `name`: in a host form the host names joined (`entry`: the file's listed
  // entry), the DOS path in the host's text where there are none; in the DOS
  // form the system's own spelling where the system opens the DOS path as
  // another entry or not at all. Held by the tree until its next local path.
  [[nodiscard]] std::optional<std::string_view> local_file(std::string_view local_dir, std::string_view name,
                                                           std::optional<HostComponentView> entry);

  // Full paths: before the first upload into the current level, creates its
  // directory and every new parent not yet created. `directory` is the
  // level's directory text as the file's remote name begins with it (case
  // rules applied, '\' between components), so they are spelled as the
  // upload lines spell them.
  void before_upload(std::string_view directory);
  // cd mode: before the cd line that enters a subdirectory, creates it
  // where `is_new` and make_remote_dirs say so (`entry`: the subdirectory's
  // listed entry, in a host form). `via`: the path from the server's
  // current directory to the one the subdirectory is in, where the script
  // has not moved there yet ("" where it stands there).
  void before_cd(std::string_view cd_name, bool is_new, std::optional<HostComponentView> entry = std::nullopt,
                 std::string_view via = {});

  // The current level's directory as the paths of its files below the start
  // directory begin with it, spelled as the script spells them, without a
  // trailing '/' ("" for none: cd mode's top level); what a record of the
  // upload names the directory by.
  [[nodiscard]] std::string record_directory() const;
  // The same for a subdirectory of the current level about to be entered
  // (the names as enter takes them).
  [[nodiscard]] std::string record_subdirectory(std::string_view short_name, std::string_view long_name,
                                                std::string_view cd_name,
                                                std::optional<HostComponentView> entry) const;

  // The line that creates a subdirectory of the current level (named as
  // enter() takes it), as long as before_upload or before_cd would write it:
  // with full paths the case rules may change its letters, never its length.
  // Empty where no line creates it (cd mode without a cd name). `via` as
  // before_cd takes it.
  [[nodiscard]] std::string directory_line(std::string_view short_name, std::string_view long_name,
                                           std::string_view cd_name, std::optional<HostComponentView> entry,
                                           std::string_view via = {});

 private:
  // Where a directory's name ends in a level's directory text, and the
  // level it is the directory of (kTop: a component of the directory
  // argument, `top` its index there).
  static constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  struct End {
    std::size_t at;
    bool is_new;
    std::size_t level = kTop;
    std::size_t top = 0;
  };
  // The directory argument as spell_top spelled it.
  struct Top {
    std::optional<HostPath> path;
    std::vector<std::optional<std::vector<HostComponent>>> ends;  // per component that is created
  };

  // A directory text of `level` (or of the subdirectory about to be entered,
  // with one more separator at `extra`) with '/' between its components.
  void slash(std::string& text, const Level& level, std::optional<std::size_t> extra = std::nullopt) const;
  [[nodiscard]] std::string record_spelling(std::string_view path,
                                            const std::optional<std::vector<HostComponent>>& entries) const;
  [[nodiscard]] std::vector<End> top_ends(std::string_view path, bool is_new) const;
  [[nodiscard]] const std::string& spelled_directory(Level& level, std::string_view text);
  void make(std::string_view directory, std::string spelled_key);
  // A subdirectory's cd name and its path from the top, as the script spells them.
  [[nodiscard]] std::pair<std::string, std::string> spelled_cd(std::string_view cd_name,
                                                               std::optional<HostComponentView> entry);

  RunContext& ctx_;
  TextStream& out_;
  const ScriptWriter& writer_;
  HostSpelling* host_;
  Top top_;
  std::vector<Level*> levels_;  // the walk's, the top one first
  std::vector<End> ends_;
  std::unordered_set<std::string> created_;
  // The paths handed out a file, each in storage of its own kept for the walk.
  std::string remote_;
  std::string spelled_;
  std::string local_;
};

// A remote path ('/' between components) in the host's characters: counted
// from the end, each component respelled against the entry at the same place
// of `entries` (HostSpelling::respelled), any other converted as text.
std::string respelled_path(HostSpelling& host, std::string_view remote, const std::vector<HostComponent>& entries);

}  // namespace dravix
