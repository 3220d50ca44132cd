#pragma once

#include "platform/platform.h"
#include "core/run_context.h"

namespace dravix {

// One whole run of the program; returns its exit status.
int run(int argc, const char* const* argv, Platform& platform);

// The output part of a run, once the settings are final: opens the output,
// selects the drive, writes the header, walks, writes the footer.
int write_script(RunContext& ctx);
// -U: the upload of the script `confirm_script` names succeeded. The pending
// upload record made with that script becomes the record; the site is not
// walked again. Status 2, and the record as it was, when it cannot be
// confirmed (confirm_pending_record).
int confirm_upload(RunContext& ctx);

}  // namespace dravix
