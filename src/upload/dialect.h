#pragma once

#include <string_view>

#include "platform/text_stream.h"
#include "core/run_context.h"

namespace dravix {

void write_script_header(RunContext& ctx, TextStream& out);
// With a name: the line that enters that server subdirectory (nothing for an
// empty name or "."); without one: the line that leaves it. `local`, the
// subdirectory's local DOS path, gives the host form its host spelling.
void write_cd_line(RunContext& ctx, TextStream& out, const std::string_view* name, std::string_view local = {});
// The line that creates a directory on the server; a server that holds it
// already refuses it, and the client goes on. `local`: as for a cd line.
void write_mkdir_line(RunContext& ctx, TextStream& out, std::string_view directory, std::string_view local = {});
void write_file_line(RunContext& ctx, TextStream& out, std::string_view remote_name,
                     std::string_view local_directory, std::string_view local_name);
void write_script_footer(RunContext& ctx, TextStream& out);

}  // namespace dravix
