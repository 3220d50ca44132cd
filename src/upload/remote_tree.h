#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/run_context.h"
#include "platform/text_stream.h"
#include "upload/path_spelling.h"
#include "upload/script_writer.h"

namespace dravix {

// The walk's directories as the server names them, and when to create them
// there (the writer spells the lines). One level per walked directory, the top one first; a level's
// directory text is built like a level path (components and a trailing
// backslash), from 8.3 names or, with long_dir_names, from long names, and is
// never cut: only the local path has the 81-byte limit.
class RemoteTree {
 public:
  RemoteTree(RunContext& ctx, TextStream& out, const ScriptWriter& writer, const PathSpelling& spelling)
      : ctx_(ctx), out_(out), writer_(writer), spelling_(spelling) {}

  // The walk's top directory, the directory argument as typed. `is_new`: the
  // server cannot hold it yet (no base-time file under the time filter).
  void enter_top(std::string_view path, bool is_new);
  // A subdirectory of the current level: its 8.3 name, its long name (the
  // 8.3 name where it has none) and, in cd mode, the name its cd line gives.
  void enter(std::string_view short_name, std::string_view long_name, std::string_view cd_name, bool is_new);
  void leave() { levels_.pop_back(); ends_.resize(levels_.empty() ? 0 : levels_.back().ends_after); }

  // What remote names of the current level are made from.
  [[nodiscard]] const std::string& remote_dir() const { return levels_.back().remote_dir; }
  // The current level's path with long names, whatever the names on the server.
  [[nodiscard]] const std::string& long_dir() const { return levels_.back().long_dir; }
  // A file's path on the server below the start directory.
  [[nodiscard]] std::string remote_path(std::string_view remote_name) const;

  // Full paths: before the first upload into the current level, creates its
  // directory and every new parent not yet created. `directory` is the
  // level's directory text as the file's remote name begins with it (case
  // rules applied, '\\' between components), so they are spelled as the
  // upload lines spell them; `local` is the file's local DOS path.
  void before_upload(std::string_view directory, std::string_view local = {});
  // cd mode: before the cd line that enters a subdirectory, creates it
  // (`local`: the subdirectory's local DOS path).
  void before_cd(std::string_view cd_name, bool is_new, std::string_view local = {});

  // The line that creates a subdirectory of the current level (named as
  // enter() takes it), as long as before_upload or before_cd would write it:
  // with full paths the case rules may change its letters, never its length.
  // Empty where no line creates it (cd mode without a cd name).
  [[nodiscard]] std::string directory_line(std::string_view short_name, std::string_view long_name,
                                           std::string_view cd_name, std::string_view local) const;

 private:
  // Where a directory's name ends in a level's directory text.
  struct End {
    std::size_t at;
    bool is_new;
  };
  struct Level {
    std::string remote_dir;
    std::string long_dir;
    std::string cd_path;  // cd mode: the cd names from the top, '/' between them
    std::size_t ends_after = 0;
    bool created = false;
  };

  void make(std::string_view directory, std::string key, std::string_view local);

  RunContext& ctx_;
  TextStream& out_;
  const ScriptWriter& writer_;
  const PathSpelling& spelling_;
  std::vector<Level> levels_;
  std::vector<End> ends_;
  std::unordered_set<std::string> created_;
};

}  // namespace dravix
