#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "text/fixed_text.h"
#include "dos/listing_driver_calls.h"
#include "dos/listing_record.h"
#include "dos/real_memory.h"

namespace dravix {

// One entry of a directory as the long-name driver hands it out. The names
// are the cursor's own, valid until its next call: nothing is copied on the
// way to the record.
struct ListerEntry {
  std::string_view short_name;  // at most 12 bytes are stored
  std::string_view long_name;   // meaningful only with has_long_name; at most 256 bytes are stored
  bool has_long_name = false;
  std::uint16_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  // The DOS search with the program's mask (attr::kListingMask) would not
  // show this entry.
  bool skip = false;
};

// The entries of one directory, read one at a time.
class ListerCursor {
 public:
  virtual ~ListerCursor() = default;
  // False at the end.
  virtual bool next(ListerEntry& entry) = 0;
};

// Where the driver's listings come from: the platform that carries it.
class DirectoryLister {
 public:
  virtual ~DirectoryLister() = default;
  // `path` is a DOS path, relative to the current directory or absolute; empty
  // is the current directory. A directory that is missing or unreadable gives
  // a cursor with no entries, never null.
  virtual std::unique_ptr<ListerCursor> open_listing(std::string_view path) = 0;
};

// How the resident driver presents itself, from DRAVIX_VFATBIOS.
struct VfatbiosSetting {
  bool resident = true;
  std::uint8_t major = 0;
  std::uint8_t minor = 10;
  bool valid = true;  // false: the value was not understood; defaults apply
};

// Absent: resident as 0.10. "off": not resident. "M.N" (decimal, each
// 0-255): resident as version M.N. Anything else: the defaults, not valid.
VfatbiosSetting parse_vfatbios_setting(std::optional<std::string_view> value);

// The resident long-name driver behind interrupt 2Fh, AX = 0xCF2E
// (listing_driver_calls.h):
//   BX = 0   presence: BX = 0x1955, AL = major, AH = minor
//   BX = 14  open the listing of the path at DS:SI: carry clear and AX = the
//            segment of its record, or carry set when refused
//   BX = 16  CX = record segment: the record describes the next entry (carry
//            clear) or the listing is at its end (carry set)
//   BX = 15  CX = record segment: the listing is released
// Any other call is not taken and leaves the registers as they were.
//
// Records live in fixed slots of real memory above the program's transfer
// buffer, one per open listing, so that each directory level of a walk keeps
// its own; a record is laid out as dos/listing_record.h describes.
class ListingDriver : public MultiplexHandler {
 public:
  // The walk keeps one listing open per directory level, up to 41 levels
  // within its 81-byte paths ("A\B\C..."); the slots serve more than that.
  static constexpr std::size_t kSlots = 48;
  static constexpr std::uint16_t kFirstSegment = 0x1000;
  static constexpr std::uint16_t kSlotParagraphs = 0x40;  // 1 KiB a record
  static constexpr std::uint32_t kRecordBytes = kSlotParagraphs * 16u;
  // The longest path function 14 takes, without its NUL.
  static constexpr std::size_t kPathCapacity = 260;

  ListingDriver(DirectoryLister& lister, VfatbiosSetting setting);

  bool interrupt_2f(Registers& regs, RealMemory& memory) override;

  [[nodiscard]] std::size_t open_count() const;
  // The cursor of the listing whose record is at `segment`, which gave the
  // entry the record describes; null when none is open there.
  [[nodiscard]] ListerCursor* cursor(std::uint16_t segment) const;

 private:
  static_assert(kRecordBytes >= listing_record::kLongNameText + listing_record::kLongNameUsed + 1, "a record holds its long name and NUL");
  static_assert(kFirstSegment >= RealMemory::kTransferSegment + RealMemory::kTransferSize,
                "records stay clear of the transfer buffer");
  static_assert(kFirstSegment + kSlots * kSlotParagraphs <= 0xA000,
                "records stay in conventional memory");
  static_assert(kSlots >= 41, "a slot for every level the walk can open");

  void open(Registers& regs, RealMemory& memory);
  void next(Registers& regs, RealMemory& memory);
  void close(Registers& regs, RealMemory& memory);
  // The slot whose record is at `segment`, if it is open.
  std::optional<std::size_t> slot_of(std::uint16_t segment) const;

  // The bytes of the names the last entry of a slot stored, each with its
  // NUL: what the next entry must clear beyond its own, so that a record is
  // cleared whole only when its listing opens.
  struct Stored {
    std::uint16_t short_bytes = 0;
    std::uint16_t long_bytes = 0;
  };

  DirectoryLister& lister_;
  VfatbiosSetting setting_;
  std::array<std::unique_ptr<ListerCursor>, kSlots> slots_;
  std::array<Stored, kSlots> stored_{};
  ListerEntry entry_;
};

}  // namespace dravix
