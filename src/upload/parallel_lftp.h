#pragma once

#include <memory>

#include "upload/script_writer.h"

namespace dravix {

// The lftp form with `parallel` uploads at once (2 or more). lftp runs one
// command at a time; what it runs in parallel is the files of one put with
// many pairs (xfer:parallel) and queued commands (cmd:queue-parallel), and
// only the first fails loudly. So the script is arranged in phases, each
// begun when the one before it succeeded (cmd:fail-exit ends lftp with
// status 1 at the first failed command):
//
//   removals that make room (a file where a directory goes, or the reverse),
//   the directories, level by level: queued, then `wait all`,
//   the uploads: puts of many pairs under xfer:parallel,
//   the removals of what the site no longer holds.
//
// A directory that could not be made fails the puts into it; a failed or
// missing file fails its put, so lftp stops before the removals.
//
// The walk writes the script in its own order, into memory: each line this
// writer gives is a mark standing for what was asked (the walk asks for some
// lines only to measure them), and arranged() makes the script of what was
// written, every line spelled by `lines`, the one-at-a-time lftp writer. In
// cd mode it follows the directories entered and writes every path from the
// start directory, so no cd line is written.
std::unique_ptr<ScriptWriter> parallel_lftp_writer(std::unique_ptr<ScriptWriter> lines, int parallel);

}  // namespace dravix
