#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace dravix {

// The 8086 register block handed to a software interrupt and back.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  std::uint16_t flags = 0;  // carry in bit 0
  std::uint16_t ds = 0, es = 0;

  [[nodiscard]] bool carry() const { return (flags & kCarry) != 0; }
  void set_carry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
  [[nodiscard]] std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  [[nodiscard]] std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }

  static constexpr std::uint16_t kCarry = 0x0001;
};

// Real-mode memory: one megabyte addressed as segment:offset, wrapping at the
// top as the 8086 does. Resident drivers and the program exchange paths and
// records through it. Every access is inside the megabyte by construction.
class RealMemory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;
  // Paragraphs the program owns for its transfer buffer; drivers keep clear.
  static constexpr std::uint16_t kTransferSegment = 0x0800;
  static constexpr std::uint16_t kTransferSize = 0x0400;

  // The megabyte is allocated on first write: most runs never touch it.
  RealMemory() = default;

  static std::uint32_t linear(std::uint16_t segment, std::uint32_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kSize - 1);
  }

  [[nodiscard]] std::uint8_t byte(std::uint16_t segment, std::uint32_t offset) const {
    return bytes_ ? bytes_[linear(segment, offset)] : 0;
  }
  void set_byte(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    allocate();
    bytes_[linear(segment, offset)] = value;
  }
  [[nodiscard]] std::uint16_t word(std::uint16_t segment, std::uint32_t offset) const {
    return static_cast<std::uint16_t>(byte(segment, offset) | (byte(segment, offset + 1) << 8));
  }
  void set_word(std::uint16_t segment, std::uint32_t offset, std::uint16_t value) {
    set_byte(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
    set_byte(segment, offset + 1, static_cast<std::uint8_t>(value >> 8));
  }
  // Stores the bytes and a terminating NUL.
  void store_string(std::uint16_t segment, std::uint32_t offset, std::string_view text) {
    const std::uint32_t start = linear(segment, offset);
    if (start + text.size() < kSize) {
      allocate();
      std::memcpy(bytes_.get() + start, text.data(), text.size());
      bytes_[start + text.size()] = 0;
      return;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
      set_byte(segment, offset + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
    set_byte(segment, offset + static_cast<std::uint32_t>(text.size()), 0);
  }
  // Reads a NUL-terminated string, at most `limit` bytes of it.
  [[nodiscard]] std::string load_string(std::uint16_t segment, std::uint32_t offset,
                                        std::size_t limit) const {
    const std::uint32_t start = linear(segment, offset);
    if (!bytes_) return {};
    if (start + limit <= kSize) {
      const auto* first = reinterpret_cast<const char*>(bytes_.get() + start);
      const void* nul = std::memchr(first, 0, limit);
      return std::string(first, nul ? static_cast<const char*>(nul) - first : limit);
    }
    std::string out;
    for (std::size_t i = 0; i < limit; ++i) {
      const auto b = byte(segment, offset + static_cast<std::uint32_t>(i));
      if (b == 0) break;
      out.push_back(static_cast<char>(b));
    }
    return out;
  }
  // The same as load_string, read in place where the bytes do not wrap
  // around the end of memory; `spill` holds them where they do.
  [[nodiscard]] std::string_view string_at(std::uint16_t segment, std::uint32_t offset, std::size_t limit,
                                           std::string& spill) const {
    const std::uint32_t start = linear(segment, offset);
    if (bytes_ && start + limit <= kSize) {
      const auto* first = reinterpret_cast<const char*>(bytes_.get() + start);
      const void* nul = std::memchr(first, 0, limit);
      return {first, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - first) : limit};
    }
    spill = load_string(segment, offset, limit);
    return spill;
  }
  void fill(std::uint16_t segment, std::uint32_t offset, std::size_t count, std::uint8_t value) {
    const std::uint32_t start = linear(segment, offset);
    if (start + count <= kSize) {
      allocate();
      std::memset(bytes_.get() + start, value, count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i)
      set_byte(segment, offset + static_cast<std::uint32_t>(i), value);
  }

 private:
  // calloc takes zero pages from the system as they are touched, so a run
  // that stores one path pays for one page, not for filling a megabyte.
  void allocate() {
    if (!bytes_) {
      bytes_.reset(static_cast<std::uint8_t*>(std::calloc(kSize, 1)));
      if (!bytes_) std::abort();
    }
  }
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

// A resident program reached through the multiplex interrupt 2Fh.
class MultiplexHandler {
 public:
  virtual ~MultiplexHandler() = default;
  // Returns true when the handler took the call; an untaken call leaves the
  // registers as they were, as an empty interrupt chain does.
  virtual bool interrupt_2f(Registers& regs, RealMemory& memory) = 0;
};

}  // namespace dravix
