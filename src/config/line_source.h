#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace dravix {

// Where the configuration reader gets its lines from. The reader searches
// each section from the top, so a source must be able to start over.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool rewind() = 0;
  // At most `limit` bytes, no further than through the first "\n" (kept).
  // False at the end of the input or on a read error.
  virtual bool read_line(std::string& piece, std::size_t limit) = 0;
};

// The configuration file itself.
class TextStreamLineSource : public LineSource {
 public:
  explicit TextStreamLineSource(TextStream& stream) : stream_(stream) {}
  bool rewind() override { return stream_.rewind(); }
  bool read_line(std::string& piece, std::size_t limit) override { return stream_.read_line(piece, limit); }

 private:
  TextStream& stream_;
};

// Literal file contents, read through the same DOS text mode as a file, so
// that CR LF, a lone CR and 0x1A arrive exactly as they would from the disk.
class BytesLineSource : public LineSource {
 public:
  explicit BytesLineSource(std::string_view bytes);
  // The stream reads the source's own copy of the bytes.
  BytesLineSource(const BytesLineSource&) = delete;
  BytesLineSource& operator=(const BytesLineSource&) = delete;
  bool rewind() override { return stream_->rewind(); }
  bool read_line(std::string& piece, std::size_t limit) override { return stream_->read_line(piece, limit); }

 private:
  std::string bytes_;
  std::unique_ptr<TextStream> stream_;
};

// A file that cannot start over (a pipe named with -C), read once and kept:
// the text as the DOS text mode gave it.
class KeptLineSource : public LineSource {
 public:
  explicit KeptLineSource(LineSource& source);
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool read_line(std::string& piece, std::size_t limit) override;

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// A configuration file as the host wrote it: where the host writes text in
// another encoding (HostSpelling::from_host_text) and every line of the file is
// in it, each line is read converted to Shift_JIS; any other file is
// Shift_JIS as it stands (one brought from DOS). A line is converted whole
// before it is cut at the limit, so the pieces are those of the same file in
// Shift_JIS.
class HostTextLineSource : public LineSource {
 public:
  HostTextLineSource(LineSource& source, Platform& platform);
  bool rewind() override;
  bool read_line(std::string& piece, std::size_t limit) override;

 private:
  bool read_whole_line(std::string& line);

  LineSource& source_;
  HostSpelling* host_;
  bool convert_ = false;
  std::string pending_;  // what is left of the converted line
};

}  // namespace dravix
