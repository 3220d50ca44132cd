/*
 * Buffers text between its callers and a ByteDevice, changing line ends on the way. Output gathers
 * in out_ until a chunk is full or a flush comes, then goes to the tap and the device; a failure
 * sets failed_, and later writes are dropped. Input is read in chunks into in_, which read_line
 * and next_byte consume through in_pos_ with one byte of pushback. read_raw empties both before it
 * reads the device directly.
 */
#include "platform/text_stream.h"

#include <algorithm>
#include <cstring>

namespace dravix {

namespace {
constexpr std::size_t kOutputChunk = 16 * 1024;
constexpr std::size_t kInputChunk = 16 * 1024;
constexpr char kDosEof = 0x1A;
}  // namespace

TextStream::TextStream(std::unique_ptr<ByteDevice> device, LineEnd line_end)
    : device_(std::move(device)), line_end_(line_end) {}

TextStream::~TextStream() { close(); }

void TextStream::write(std::string_view text) {
  if (closed_ || failed_) return;
  if (line_end_ == LineEnd::host) {
    out_.append(text);
  } else {
    while (!text.empty()) {
      const std::size_t nl = text.find('\n');
      if (nl == std::string_view::npos) {
        out_.append(text);
        break;
      }
      out_.append(text.substr(0, nl));
      out_.append("\r\n");
      text.remove_prefix(nl + 1);
    }
  }
  if (out_.size() >= kOutputChunk) flush();
}

void TextStream::write_stored(std::string_view bytes) {
  if (closed_ || failed_) return;
  out_.append(bytes);
  if (out_.size() >= kOutputChunk) flush();
}

bool TextStream::flush() {
  if (closed_) return !failed_;
  if (!out_.empty()) {
    // The tap runs before the write, so it also hears a chunk that the device then refuses.
    if (!failed_ && tap_) tap_(out_);
    if (!failed_ && !device_->write(out_)) failed_ = true;
    // Emptied after a failure too: the chunk is not tried again.
    out_.clear();
  }
  if (!failed_ && !device_->flush()) failed_ = true;
  return !failed_;
}

int TextStream::next_byte() {
  if (pushed_ >= 0) {
    const int b = pushed_;
    pushed_ = -1;
    return b;
  }
  if (at_eof_) return -1;
  if (in_pos_ == in_.size()) {
    in_.resize(kInputChunk);
    const std::size_t n = device_->read(in_.data(), in_.size());
    in_.resize(n);
    in_pos_ = 0;
    if (n == 0) {
      at_eof_ = true;
      return -1;
    }
  }
  const char c = in_[in_pos_++];
  // Bytes behind the 0x1A may still be in in_; at_eof_ keeps them from being read until a rewind.
  if (c == kDosEof) {
    at_eof_ = true;
    return -1;
  }
  // Unsigned, so that a byte of 0xFF is not taken for the -1 of the end.
  return static_cast<unsigned char>(c);
}

void TextStream::unread_byte(int b) { pushed_ = b; }

bool TextStream::read_line(std::string& line, std::size_t limit) {
  line.clear();
  if (closed_) return false;
  while (line.size() < limit) {
    // The bytes up to the next CR, LF or 0x1A of what is read in go at once.
    if (pushed_ < 0 && !at_eof_ && in_pos_ < in_.size()) {
      const char* begin = in_.data() + in_pos_;
      std::size_t n = std::min(in_.size() - in_pos_, limit - line.size());
      // Each hit shortens n, leaving the nearest stop: for "ab\rc\n" n goes 5, 4, 2.
      for (const char stop : {'\n', '\r', kDosEof}) {
        if (const void* at = std::memchr(begin, stop, n)) n = static_cast<std::size_t>(static_cast<const char*>(at) - begin);
      }
      if (n > 0) {
        line.append(begin, n);
        in_pos_ += n;
        continue;
      }
    }
    int b = next_byte();
    if (b < 0) break;
    if (b == '\r') {
      // next_byte refills when needed, so a CR LF split between two chunks still becomes one "\n";
      // a lone CR stays.
      const int after = next_byte();
      if (after == '\n') {
        b = '\n';
      } else if (after >= 0) {
        unread_byte(after);
      }
    }
    line.push_back(static_cast<char>(b));
    if (b == '\n') break;
  }
  return !line.empty();
}

std::size_t TextStream::read_raw(std::string& text, std::size_t limit) {
  if (closed_ || limit == 0) return 0;
  const std::size_t start = text.size();
  if (pushed_ >= 0) {
    text.push_back(static_cast<char>(pushed_));
    pushed_ = -1;
  }
  // What read_line left read in goes first, then the device straight into
  // the text.
  if (!at_eof_ && in_pos_ < in_.size() && text.size() - start < limit) {
    const std::size_t n = std::min(in_.size() - in_pos_, limit - (text.size() - start));
    text.append(in_, in_pos_, n);
    in_pos_ += n;
  }
  while (!at_eof_ && text.size() - start < limit) {
    const std::size_t before = text.size();
    // With a limit of 100 and 30 bytes appended, the text grows by 70; a read of 20 then shrinks
    // it to 50 in all.
    text.resize(before + (limit - (before - start)));
    const std::size_t n = device_->read(text.data() + before, text.size() - before);
    text.resize(before + n);
    if (n == 0) at_eof_ = true;
  }
  if (const void* stop = std::memchr(text.data() + start, kDosEof, text.size() - start)) {
    text.resize(static_cast<std::size_t>(static_cast<const char*>(stop) - text.data()));
    at_eof_ = true;
  }
  return text.size() - start;
}

bool TextStream::rewind() {
  if (closed_) return false;
  flush();
  in_.clear();
  in_pos_ = 0;
  pushed_ = -1;
  at_eof_ = false;
  return device_->rewind();
}

bool TextStream::cut_back() {
  // Cleared first, or a later flush would write the dropped text after the cut.
  out_.clear();
  if (closed_) return false;
  const auto size = device_->opened_size();
  return size && device_->truncate(*size);
}

bool TextStream::close() {
  if (closed_) return !failed_;
  // Must precede closed_, which makes flush return without writing.
  flush();
  if (!device_->close()) failed_ = true;
  closed_ = true;
  return !failed_;
}

}  // namespace dravix
