#pragma once

#include <memory>

#include "upload/script_writer.h"

namespace dravix {

// Scripts whose uploads run at once, arranged in phases, each begun only
// when the one before it succeeded:
//
//   removals that make room (a file where a directory goes, or the reverse),
//   the directories, parents before their children,
//   the uploads, several at once,
//   the removals of what the site no longer holds.
//
// A directory that could not be made fails the uploads into it; a failed or
// missing file fails its upload, so the removals are never reached.
//
// The walk writes in its own order, into memory: each line these writers
// give is a mark standing for what was asked (the walk asks for some lines
// only to measure them), and arranged() makes the scripts of what was
// written, every line spelled by `lines`, the form's one-at-a-time writer.
// In cd mode (lftp's; sftp's parts are written from full paths alone) they
// follow the directories entered and write every path from the start
// directory, so no cd line is written.

// lftp with `parallel` uploads at once (2 or more), in one script. lftp runs
// one command at a time; what it runs at once is the files of one put of
// many pairs (xfer:parallel, status 1 when any fails) and queued commands
// (cmd:queue-parallel, which report no failure: only mkdir -f is queued,
// level by level, each level waited for). cmd:fail-exit ends lftp at the
// first failed command.
std::unique_ptr<ScriptWriter> parallel_lftp_writer(std::unique_ptr<ScriptWriter> lines, int parallel);

// sftp in `parts` + 2 scripts, each for a connection of its own: the first
// makes room and makes the new directories that more than two parts need
// (and empty ones); the next `parts` hold the uploads, a share each in the
// walk's order, to be run at once, each entering its directories with one
// cd line and making the new ones it goes into first; the last the
// removals.
std::unique_ptr<ScriptWriter> sftp_parts_writer(std::unique_ptr<ScriptWriter> lines, int parts);

}  // namespace dravix
