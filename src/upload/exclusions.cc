/*
 * Decides which names a directory walk leaves out of the script. The constructor splits the output
 * path and derives the record's companion names once; output_lies_in then answers for a whole
 * directory, and its result is what excluded takes as `output_here` for the names in it. The
 * settings are held by reference and read again on each check of the base-time file, so they must
 * outlive this object.
 */
#include "upload/exclusions.h"

#include <vector>

#include "dos/dos_path.h"
#include "text/sjis.h"
#include "text/sjis_path.h"
#include "upload/names.h"
#include "upload/upload_record.h"

namespace dravix {

namespace {

// A path's components for comparison: a drive and a leading separator are
// components of their own; empty and "." components are dropped.
std::vector<std::string_view> components(std::string_view path, PathReading reading) {
  std::vector<std::string_view> out;
  if (has_drive_prefix(path)) {
    out.push_back(path.substr(0, 2));
    path.remove_prefix(2);
  }
  // Keeps "\A" apart from "A", since the empty piece before a leading separator is dropped below.
  // "C:/A/./B" becomes "C:", "\", "A", "B", the same list as "C:\A\B".
  if (!path.empty() && is_path_separator(path[0])) out.push_back("\\");
  for (const PathComponent& component : PathComponents(path, reading))
    if (!component.text.empty() && component.text != ".") out.push_back(component.text);
  return out;
}

// Compares text only: ".." stays a component like any other, so "A\..\B" does not equal "B".
bool same_directory(std::string_view a, std::string_view b, PathReading reading) {
  const auto x = components(a, reading);
  const auto y = components(b, reading);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!equals_ignoring_case(x[i], y[i])) return false;
  return true;
}

}  // namespace

NameExclusions::NameExclusions(const Settings& settings, PathReading reading)
    : settings_(settings), reading_(reading) {
  const PathParts parts = split_path(settings.output_file.view(), reading);
  output_name_ = parts.base + parts.extension;
  output_directory_ = parts.drive + parts.directory;
  record_name_ = settings.upload_record.str();
  // Without a record the derived names stay empty, and excluded tests record_name_ before it
  // compares any of the three.
  if (!record_name_.empty()) {
    record_temporary_ = record_temporary_path(record_name_);
    record_pending_ = record_pending_path(record_name_);
  }
}

bool NameExclusions::output_lies_in(std::string_view short_path, std::string_view long_path) const {
  if (output_name_.empty()) return false;
  if (output_directory_.empty()) return true;
  return same_directory(output_directory_, short_path, reading_) ||
         same_directory(output_directory_, long_path, reading_);
}

bool NameExclusions::excluded(std::string_view name, bool output_here, bool top) const {
  if (top && !record_name_.empty() &&
      (equals_ignoring_case(name, record_name_) || equals_ignoring_case(name, record_temporary_) ||
       equals_ignoring_case(name, record_pending_)))
    return true;
  return (output_here && equals_ignoring_case(name, output_name_)) ||
         equals_ignoring_case(name, settings_.timefile_file.view()) || equals_ignoring_case(name, "__RMTD__");
}

}  // namespace dravix
