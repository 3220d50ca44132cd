#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravix {

// The program's name in messages: fixed, never taken from the command line.
inline constexpr std::string_view kProgramName = "dravix";

// Every message of the program that is not one of its Japanese texts is one
// line in one of these shapes.

// "dravix: <text>\n"
inline std::string message_line(std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

// "dravix: <subject>: <text>\n"; an empty subject is the current directory.
inline std::string message_line(std::string_view subject, std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += subject.empty() ? std::string_view(".") : subject;
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

// "dravix: warning: <text>\n"
inline std::string warning_line(std::string_view text) {
  std::string line(kProgramName);
  line += ": warning: ";
  line += text;
  line += '\n';
  return line;
}

// The messages the program keeps from DOS have shapes of their own, kept
// byte for byte: no program name, and some of the Japanese ones without a
// line end, as DOS wrote them.

// "<text>\n"
inline std::string dos_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  return line;
}

// "<file> (<line>): <text>\n": a line of the configuration file that is not
// used.
inline std::string config_line_message(std::string_view file, std::uint32_t line_number, std::string_view text) {
  std::string line(file);
  line += " (";
  line += std::to_string(line_number);
  line += "): ";
  line += text;
  line += '\n';
  return line;
}

// "<file>: <line><text>", no line end: a case rule that is not used; the
// text goes on from the line number.
inline std::string case_rule_message(std::string_view file, std::uint32_t line_number, std::string_view text) {
  std::string line(file);
  line += ": ";
  line += std::to_string(line_number);
  line += text;
  return line;
}

// "VFATBIOS <major>.<minor>: <text>", no line end: a long-name driver the
// program does not use.
inline std::string driver_version_message(unsigned major, unsigned minor, std::string_view text) {
  std::string line = "VFATBIOS ";
  line += std::to_string(major);
  line += '.';
  line += std::to_string(minor);
  line += ": ";
  line += text;
  return line;
}

}  // namespace dravix
