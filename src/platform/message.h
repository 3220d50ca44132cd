#pragma once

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

}  // namespace dravix
