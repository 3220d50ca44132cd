/*
 * Carries raw bytes between the text layer and the system's handles. The file device owns one
 * handle for its whole life, while the standard one looks its handle up at each write and never
 * closes it. Bytes bound for a file or pipe go unchanged through one shared write loop. Bytes
 * bound for a console become UTF-16 first, and a character split between two writes is carried
 * over in the device.
 */
#include "platform/windows/windows_devices.h"

#include <algorithm>
#include <climits>
#include <string>

#include "text/sjis.h"
#include "platform/windows/wide_text.h"

namespace dravix::win {

namespace {

// Loops because WriteFile may take fewer bytes than offered; a write that takes none counts as
// failure, or the loop would never end. Chunks of at most 1 MiB keep the length within a DWORD:
// 2.5 MiB goes out as 1, 1 and 0.5.
bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

class HandleDevice : public ByteDevice {
 public:
  explicit HandleDevice(HANDLE handle) : handle_(handle) {
    LARGE_INTEGER size{};
    // A pipe or console leaves the size unset, and truncate then refuses it.
    if (GetFileType(handle_) == FILE_TYPE_DISK && GetFileSizeEx(handle_, &size))
      opened_size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  ~HandleDevice() override { close(); }
  bool write(std::string_view bytes) override { return write_all(handle_, bytes); }
  std::size_t read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    // A failed read returns 0, just as the end of the file does.
    if (!ReadFile(handle_, buffer, want, &got, nullptr)) return 0;
    return got;
  }
  bool rewind() override {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) != 0;
  }
  bool flush() override { return true; }
  bool close() override {
    // The handle is reset after closing, so the destructor may follow an explicit close without
    // closing it twice.
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  [[nodiscard]] std::optional<std::uint64_t> opened_size() const override { return opened_size_; }
  // An append handle may not move the end of its file: a second handle to the
  // same file with write access does.
  bool truncate(std::uint64_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE || !opened_size_) return false;
    // Sharing must include writing, since the first handle may still be open with write access.
    const HANDLE writer = ReOpenFile(handle_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (writer == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool ok = SetFilePointerEx(writer, end, nullptr, FILE_BEGIN) && SetEndOfFile(writer);
    CloseHandle(writer);
    return ok;
  }

 private:
  HANDLE handle_;
  std::optional<std::uint64_t> opened_size_;  // a disk file's
};

class StandardDevice : public ByteDevice {
 public:
  explicit StandardDevice(DWORD which) : which_(which) {}
  bool write(std::string_view bytes) override {
    const HANDLE handle = GetStdHandle(which_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which then gets the bytes unconverted.
    if (!GetConsoleMode(handle, &mode)) return write_all(handle, bytes);
    std::string text = pending_ + std::string(bytes);
    pending_.clear();
    // A lead byte at the very end waits for its second byte.
    for (std::size_t i = 0; i < text.size(); i += sjis_width_lead_takes_next(text, i)) {
      // With 0x83 last, that byte is held back; if the next write starts with 0x41, the two are
      // converted together as one character.
      if (i + 1 == text.size() && is_sjis_lead(static_cast<unsigned char>(text[i]))) {
        pending_ = text.substr(i);
        text.resize(i);
        break;
      }
    }
    // Only a held lead byte came in, so there is nothing to show yet.
    if (text.empty()) return true;
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 2));
    const int n = MultiByteToWideChar(kShiftJis, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(kShiftJis, 0, text.data(), size, wide.data(), n);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return false;
      rest.remove_prefix(written);
    }
    return true;
  }
  std::size_t read(char*, std::size_t) override { return 0; }
  bool rewind() override { return false; }
  bool flush() override { return true; }
  bool close() override { return true; }

 private:
  DWORD which_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<ByteDevice> file_device(HANDLE handle) { return std::make_unique<HandleDevice>(handle); }

std::unique_ptr<ByteDevice> standard_device(DWORD which) { return std::make_unique<StandardDevice>(which); }

}  // namespace dravix::win
