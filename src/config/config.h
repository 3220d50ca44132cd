#pragma once

#include <cstdint>
#include <string_view>

#include "config/line_source.h"
#include "config/token.h"
#include "text/fixed_text.h"
#include "core/run_context.h"

namespace dravix {

// The environment variable that may name the configuration file.
inline constexpr const char* kConfigEnvironmentVariable = "DRAVIX";
inline constexpr const char* kConfigExtension = ".CFG";
inline constexpr const char* kConfigDefaultName = "DRAVIX.CFG";
inline constexpr const char* kGenericSectionName = "dravix.generic";
inline constexpr const char* kCaseSectionName = "dravix.case";

// One line of the file: at most 255 bytes and the terminator.
using LineBuffer = char[kLineBufferSize];

// The configuration stage of a run: the run, and the number of the line
// being handled, which the messages quote.
struct ConfigReader {
  RunContext& ctx;
  std::uint32_t line_number = 0;
  // Keys whose defaults depend on the script form, once a line set them.
  bool long_dir_names_set = false;
  bool make_remote_dirs_set = false;
  // A line the run cannot go on with (an unknown script form) was reported.
  bool refused = false;
};

// --- Location ---------------------------------------------------------------

// Decides which configuration file is read and leaves its path in
// config_file; 1 when there is one. `program_path` is the path the program
// was started by (the first command-line argument).
int locate_config(RunContext& ctx, std::string_view program_path);

// 1 when the path names a file with at least one of the read-only, hidden,
// system and archive bits: directories and volume labels never count, nor
// FIFOs, sockets or devices of a host.
int config_file_exists(RunContext& ctx, std::string_view path);

// --- Lines and sections -----------------------------------------------------

// Reads the generic and then the case section of config_file. Ends the run
// (status 201) where the file names a script form that cannot be written.
RunEnd read_config(RunContext& ctx);

// Both sections from an open source, as read_config does with the file.
RunEnd read_config_lines(RunContext& ctx, LineSource& source);

// The next piece of at most size - 1 bytes, ended at its first CR, else at its
// first LF. False at the end of the input.
bool read_line(char* buffer, std::size_t size, LineSource& source);

// The first byte that is neither a space nor a tab.
char* skip_blanks(char* text);
const char* skip_blanks(const char* text);

// Ends the line at its first ';' that is a character of its own in Shift_JIS.
void cut_comment(char* line);

// Searches the header of the named section from the top of the source; 1 when
// found, the source standing at the line after it.
int find_section(ConfigReader& reader, LineSource& source, std::string_view name);

// Hand each line of their section to apply_generic_line / add_case_rule_line;
// 1 when the section was found.
int read_generic_section(ConfigReader& reader, LineSource& source);
int read_case_section(ConfigReader& reader, LineSource& source);

// --- Generic settings -------------------------------------------------------

void apply_generic_line(ConfigReader& reader, char* line);

// When key equals name, reads value as a number and keeps its low 16 bits in
// setting; returns whether the key matched.
bool set_number_key(std::string_view name, std::string_view key, std::int16_t& setting,
                    std::string_view value);

// When key equals name, copies value into destination if it holds at most
// `limit` bytes, else reports it; 1 when copied.
template <std::size_t N>
int set_text_key(ConfigReader& reader, std::string_view name, std::string_view key, FixedText<N>& destination,
                 std::string_view value, std::size_t limit);

// The number reading of the configuration file: leading white space, an
// optional sign, then digits of the base (0 chooses by the prefix: 0x hex,
// 0 octal, else decimal). A number outside the signed 32-bit range is held at
// its nearest end, as the 32-bit C library's strtol does.
std::int32_t read_config_number(std::string_view text, int base);

// --- Case rules -------------------------------------------------------------

void add_case_rule_line(ConfigReader& reader, char* line);

}  // namespace dravix
