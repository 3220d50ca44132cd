#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_stream.h"
#include "core/run_context.h"
#include "upload/exclusions.h"
#include "upload/name_clashes.h"
#include "upload/names.h"
#include "upload/remote_name.h"
#include "upload/remote_tree.h"
#include "upload/script_writer.h"
#include "upload/walk_observer.h"

namespace dravix {

// One walk over the site: the run, the script it writes, and what the walk
// keeps from one file to the next.
struct Walk {
  Walk(RunContext& run, TextStream& script, const ScriptWriter& script_writer)
      : ctx(run),
        out(script),
        writer(script_writer),
        host(script_writer.host_spelling() ? run.platform.host() : nullptr),
        names(run.settings, run.case_rules),
        tree(run, script, writer, host),
        exclusions(run.settings, script_writer.host_spelling() ? PathReading::host : PathReading::dos) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  RunContext& ctx;
  TextStream& out;
  const ScriptWriter& writer;
  // A host form: the host's spelling of the directory argument and of the
  // remote names (each listed entry comes with its host names).
  HostSpelling* host;
  RemoteNamer names;
  RemoteTree tree;
  NameExclusions exclusions;
  NameClashes clashes;
  // Told every entry the walk finds and what it decides: the plan of a run
  // with an upload record, which decides what is listed under -t and what
  // makes room on the server; without one, `unobserved`. Never null.
  Unobserved unobserved;
  WalkObserver* observer = &unobserved;
  // Full paths: the local path of the directory below which every line
  // would be longer than the client reads whole (empty: none), and whether
  // a warning named it.
  std::string long_lines_below;
  bool long_lines_reported = false;
  // cd mode, where the writer enters a directory only to write in it: how
  // the server's directory is to move before the next line, not written
  // yet: up so many levels, then down into these (cd names as spelled,
  // outermost first).
  std::size_t pending_up = 0;
  std::vector<std::string> pending_down;
};

// cd mode: before a line of the current directory, the cd lines that take
// the server there (none where it is there already).
void enter_pending(Walk& walk);
// The move enter_pending would write, as one path from where the server
// stands ("" for none).
std::string pending_move(const Walk& walk);

// Lines that remove from the server what the record holds and the site no
// longer does. In cd mode the server's directory is `current` (empty: the
// start directory); the paths are written from there.
void write_removals(Walk& walk, const std::vector<Removal>& removals, std::string_view current);

// Lists one directory into the script and, when recursive, its
// subdirectories. `directory` is how it is entered from the current
// directory, `path` how the script names it. `entered` tells whether it
// could be entered. A refused listing ends the run.
RunEnd walk_directory(Walk& walk, std::string_view directory, std::string_view path, bool& entered);

// Appends a backslash unless the text is empty or already ends in one (a
// single-byte one: a second byte 0x5C, as in 表, is no separator).
template <std::size_t N>
[[nodiscard]] bool add_trailing_backslash(FixedText<N>& text) {
  if (text.empty() || ends_in_backslash(text.view())) return true;
  return text.push_back('\\');
}

}  // namespace dravix
