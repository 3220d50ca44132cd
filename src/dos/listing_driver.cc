#include "dos/listing_driver.h"

#include <string>

#include "dos/listing_record.h"

namespace dravix {

namespace {

namespace f = listing_record;

std::optional<std::uint8_t> parse_byte(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::uint16_t slot_segment(std::size_t slot) {
  return static_cast<std::uint16_t>(ListingDriver::kFirstSegment +
                                    slot * ListingDriver::kSlotParagraphs);
}

}  // namespace

VfatbiosSetting parse_vfatbios_setting(std::optional<std::string_view> value) {
  VfatbiosSetting setting;
  if (!value) return setting;
  if (*value == "off") {
    setting.resident = false;
    return setting;
  }
  const auto dot = value->find('.');
  if (dot != std::string_view::npos) {
    const auto major = parse_byte(value->substr(0, dot));
    const auto minor = parse_byte(value->substr(dot + 1));
    if (major && minor) {
      setting.major = *major;
      setting.minor = *minor;
      return setting;
    }
  }
  setting.valid = false;
  return setting;
}

ListingDriver::ListingDriver(DirectoryLister& lister, VfatbiosSetting setting)
    : lister_(lister), setting_(setting) {}

bool ListingDriver::interrupt_2f(Registers& regs, RealMemory& memory) {
  if (regs.ax != kLfnMultiplexId || !setting_.resident) return false;
  switch (regs.bx) {
    case lfn_function::kInstallCheck:
      regs.bx = kLfnResident;
      regs.ax = static_cast<std::uint16_t>(setting_.major | (setting_.minor << 8));
      return true;
    case lfn_function::kOpenListing:
      open(regs, memory);
      return true;
    case lfn_function::kNextEntry:
      next(regs, memory);
      return true;
    case lfn_function::kCloseListing:
      close(regs, memory);
      return true;
    default:
      return false;
  }
}

std::size_t ListingDriver::open_count() const {
  std::size_t n = 0;
  for (const auto& slot : slots_) n += slot ? 1 : 0;
  return n;
}

std::optional<std::size_t> ListingDriver::slot_of(std::uint16_t segment) const {
  if (segment < kFirstSegment) return std::nullopt;
  const std::size_t distance = segment - kFirstSegment;
  if (distance % kSlotParagraphs != 0) return std::nullopt;
  const std::size_t slot = distance / kSlotParagraphs;
  if (slot >= kSlots || !slots_[slot]) return std::nullopt;
  return slot;
}

void ListingDriver::open(Registers& regs, RealMemory& memory) {
  std::size_t slot = 0;
  while (slot < kSlots && slots_[slot]) ++slot;
  // One byte more than the buffer holds tells a path that does not fit.
  const std::string path = memory.load_string(regs.ds, regs.si, kPathCapacity + 1);
  if (slot == kSlots || path.size() > kPathCapacity) {
    regs.set_carry(true);
    return;
  }
  slots_[slot] = lister_.open_listing(path);
  if (!slots_[slot]) {
    regs.set_carry(true);
    return;
  }
  const std::uint16_t segment = slot_segment(slot);
  memory.fill(segment, 0, kRecordBytes, 0);
  stored_[slot] = {};
  regs.ax = segment;
  regs.set_carry(false);
}

ListerCursor* ListingDriver::cursor(std::uint16_t segment) const {
  const auto slot = slot_of(segment);
  return slot ? slots_[*slot].get() : nullptr;
}

void ListingDriver::next(Registers& regs, RealMemory& memory) {
  const auto slot = slot_of(regs.cx);
  if (!slot) {
    regs.set_carry(true);
    return;
  }
  ListerEntry& entry = entry_;
  entry = ListerEntry();
  if (!slots_[*slot]->next(entry)) {
    regs.set_carry(true);
    return;
  }
  const std::uint16_t segment = regs.cx;
  Stored& stored = stored_[*slot];
  // Each name with its NUL, and zeros over what the entry before left
  // beyond it.
  const auto put = [&](std::uint16_t offset, std::string_view text, std::uint16_t& bytes) {
    if (text.empty()) {
      memory.fill(segment, offset, bytes, 0);
      bytes = 0;
      return;
    }
    const auto size = static_cast<std::uint16_t>(text.size() + 1);
    memory.store_string(segment, offset, text);
    if (bytes > size) memory.fill(segment, offset + size, bytes - size, 0);
    bytes = size;
  };
  memory.set_word(segment, f::kAttributeWord, entry.attribute);
  memory.set_word(segment, f::kSkipWord, entry.skip ? 1 : 0);
  memory.set_word(segment, f::kTimeWord, entry.time);
  memory.set_word(segment, f::kDateWord, entry.date);
  put(f::kShortNameText, entry.short_name.substr(0, 12), stored.short_bytes);
  memory.set_word(segment, f::kLongNameFlag, entry.has_long_name ? 1 : 0);
  put(f::kLongNameText, entry.has_long_name ? entry.long_name.substr(0, f::kLongNameUsed) : std::string_view(),
      stored.long_bytes);
  regs.set_carry(false);
}

void ListingDriver::close(Registers& regs, RealMemory& memory) {
  const auto slot = slot_of(regs.cx);
  if (!slot) {
    regs.set_carry(true);
    return;
  }
  slots_[*slot].reset();
  memory.fill(regs.cx, 0, kRecordBytes, 0);
  regs.set_carry(false);
}

}  // namespace dravix
