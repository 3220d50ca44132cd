#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravix {

// Raw bytes of one open file or standard stream.
class ByteDevice {
 public:
  virtual ~ByteDevice() = default;
  // Writes all bytes or reports failure.
  virtual bool write(std::string_view bytes) = 0;
  // Reads up to `size` bytes; returns the count, 0 at the end or on error.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  virtual bool rewind() = 0;
  virtual bool flush() = 0;
  virtual bool close() = 0;
  // The size of the file when it was opened; nothing for what has no size
  // (a pipe, a terminal, a device).
  [[nodiscard]] virtual std::optional<std::uint64_t> opened_size() const { return std::nullopt; }
  // Cuts the file to `size` bytes; false where it cannot be cut.
  virtual bool truncate(std::uint64_t size) {
    static_cast<void>(size);
    return false;
  }
};

enum class LineEnd { dos, host };

// A stream in DOS text mode: "\n" written is stored as CR LF, CR LF read comes
// back as "\n", and a 0x1A byte read ends the input. The host line end keeps
// "\n" as it is on output, for scripts meant for the host's own tools.
class TextStream {
 public:
  TextStream(std::unique_ptr<ByteDevice> device, LineEnd line_end = LineEnd::dos);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream();

  // Output is buffered; an error is sticky and shows in error() after flush().
  void write(std::string_view text);
  // Output as it is to be stored, its line ends made already as line_end()
  // says: for a writer of many lines that makes them in one buffer.
  void write_stored(std::string_view bytes);
  // Reads at most `limit` bytes, no further than through the first "\n" (kept),
  // into `line`. False when nothing could be read: the end, 0x1A, or an error.
  bool read_line(std::string& line, std::size_t limit);
  // Appends up to `limit` bytes to `text` as they are stored, CR LF kept, for
  // a reader that splits its own lines from one large read; a 0x1A byte ends
  // the input as it does for read_line. The count appended: 0 at the end, at
  // 0x1A, or on an error.
  std::size_t read_raw(std::string& text, std::size_t limit);
  bool rewind();
  bool flush();
  // Drops what was written since the stream was opened: what is buffered,
  // and the file back to its size then. False where that cannot be done.
  bool cut_back();
  // Flushes and releases the device; false when anything failed.
  bool close();
  [[nodiscard]] bool error() const { return failed_; }
  void set_line_end(LineEnd line_end) { line_end_ = line_end; }
  // Hears every byte as it goes to the device, from now on; an empty one
  // hears nothing.
  void set_tap(std::function<void(std::string_view)> tap) { tap_ = std::move(tap); }
  [[nodiscard]] LineEnd line_end() const { return line_end_; }

 private:
  int next_byte();  // -1 at the end
  void unread_byte(int b);

  std::unique_ptr<ByteDevice> device_;
  LineEnd line_end_;
  std::function<void(std::string_view)> tap_;
  std::string out_;
  std::string in_;
  std::size_t in_pos_ = 0;
  int pushed_ = -1;
  bool at_eof_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace dravix
