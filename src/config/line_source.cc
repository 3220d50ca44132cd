/*
 * Feeds the configuration reader from a file, from literal bytes or from a kept copy, in pieces
 * that end at a line feed or at the limit. HostTextLineSource sits on top of another source and
 * decides once, when it is built, whether to convert.
 */
#include "config/line_source.h"

#include <algorithm>

#include "platform/string_device.h"

namespace dravix {

// The device points into bytes_, so bytes_ must be declared, and thereby initialised, before
// stream_.
BytesLineSource::BytesLineSource(std::string_view bytes)
    : bytes_(bytes), stream_(std::make_unique<TextStream>(std::make_unique<StringDevice>(&bytes_, 0))) {}

KeptLineSource::KeptLineSource(LineSource& source) {
  for (std::string piece; source.read_line(piece, 4096);) text_ += piece;
}

bool KeptLineSource::read_line(std::string& piece, std::size_t limit) {
  if (position_ >= text_.size()) return false;
  std::size_t n = std::min(limit, text_.size() - position_);
  if (const auto lf = text_.find('\n', position_); lf != std::string::npos && lf - position_ < n)
    n = lf - position_ + 1;
  piece.assign(text_, position_, n);
  position_ += n;
  return true;
}

HostTextLineSource::HostTextLineSource(LineSource& source, Platform& platform)
    : source_(source), host_(platform.host()) {
  // A host that writes the program's own text converts nothing.
  if (!source_.rewind() || host_ == nullptr) return;
  std::string line;
  bool any = false;
  while (read_whole_line(line)) {
    // One line that does not convert settles it for the whole file. The source is left partly
    // read, so a caller must rewind before reading.
    if (!host_->from_host_text(line)) return;
    any = true;
  }
  convert_ = any;
}

bool HostTextLineSource::rewind() {
  // Without this, the rest of a line from the former pass would come before the first line.
  pending_.clear();
  return source_.rewind();
}

bool HostTextLineSource::read_whole_line(std::string& line) {
  line.clear();
  std::string piece;
  while (source_.read_line(piece, 4096)) {
    line += piece;
    if (!line.empty() && line.back() == '\n') break;
  }
  return !line.empty();
}

bool HostTextLineSource::read_line(std::string& piece, std::size_t limit) {
  if (!convert_) return source_.read_line(piece, limit);
  if (pending_.empty()) {
    std::string line;
    if (!read_whole_line(line)) return false;
    auto converted = host_->from_host_text(line);
    pending_ = converted ? std::move(*converted) : std::move(line);
  }
  std::size_t n = std::min(limit, pending_.size());
  if (const auto lf = pending_.find('\n'); lf < n) n = lf + 1;
  piece.assign(pending_, 0, n);
  pending_.erase(0, n);
  return true;
}

}  // namespace dravix
