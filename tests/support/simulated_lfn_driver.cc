/*
 * Answers interrupt 2Fh requests out of the directories of a simulated disk. A request is counted
 * and saved, then dispatched on BX: opening copies the directory's entries into a free slot and
 * returns that slot's record segment in AX, and the program passes this segment back in CX to step
 * or close. Each step writes one entry over the slot's record in real memory. Entries are fixed at
 * opening, so later changes to the disk do not show in an open listing, but they keep pointers to
 * the disk's nodes, which must still exist when beside() is asked.
 */
#include "support/simulated_lfn_driver.h"

#include <memory>

#include "lfn/lfn.h"
#include "dos/dos_time.h"

namespace dravix::testing {

namespace {

constexpr std::uint8_t kNotListed = attr::kHidden | attr::kSystem | attr::kVolume;
// The bytes of a record the program must not rely on.
constexpr std::uint8_t kRecordFiller = 0xEE;
constexpr std::size_t kRecordBytes = SimulatedLfnDriver::kRecordParagraphs * 16u;
// The driver reads no further than its own path buffer.
constexpr std::size_t kPathLimit = 1024;

// Segments count 16-byte paragraphs, so slot 0 is at 0x9000, slot 1 at 0x9050 and slot 7 at
// 0x9230, and no two records overlap.
std::uint16_t record_segment(std::size_t slot) {
  return static_cast<std::uint16_t>(SimulatedLfnDriver::kFirstRecordSegment +
                                    slot * SimulatedLfnDriver::kRecordParagraphs);
}

}  // namespace

// Relative and absolute spellings of one directory give the same key. A path that does not resolve
// stays as given, with its case.
std::string SimulatedLfnDriver::key(std::string_view path) const {
  const auto abs = disk_.absolute(path);
  return abs ? *abs : std::string(path);
}

void SimulatedLfnDriver::refuse_listing(std::string_view directory) { refused_.insert(key(directory)); }

// The node is remembered, not the path, so the entry must be on the disk before this call;
// otherwise nothing is recorded.
void SimulatedLfnDriver::skip_entry(std::string_view path) {
  if (const auto* node = disk_.find(path)) skipped_.insert(node);
}

int SimulatedLfnDriver::calls(std::uint16_t function) const {
  const auto it = calls_.find(function);
  return it == calls_.end() ? 0 : it->second;
}

int SimulatedLfnDriver::total_calls() const { return total_; }

Registers SimulatedLfnDriver::last_request(std::uint16_t function) const {
  const auto it = last_.find(function);
  return it == last_.end() ? Registers{} : it->second;
}

std::size_t SimulatedLfnDriver::open_listings() const {
  std::size_t n = 0;
  for (const auto& l : listings_) n += l.open ? 1 : 0;
  return n;
}

std::vector<SimulatedLfnDriver::Served> SimulatedLfnDriver::entries_of(SimulatedPlatform::Node& directory) {
  std::vector<Served> out;
  // Only a root has no parent, and a root lists no dot entries.
  if (directory.parent != nullptr) {
    for (const char* dots : {".", ".."})
      out.push_back(Served{dots, {}, attr::kDirectory, directory.mtime, false});
  }
  for (const auto& child : directory.children) {
    const bool skip = (child->attribute & kNotListed) != 0 || skipped_.count(child.get()) != 0;
    out.push_back(Served{child->name, child->long_name, child->attribute, child->mtime, skip, child.get()});
  }
  return out;
}

SimulatedLfnDriver::Listing* SimulatedLfnDriver::listing_at(std::uint16_t segment) {
  for (std::size_t slot = 0; slot < kMaxListings; ++slot)
    if (record_segment(slot) == segment && listings_[slot].open) return &listings_[slot];
  return nullptr;
}

void SimulatedLfnDriver::open_listing(Registers& regs, const RealMemory& memory) {
  last_path_ = memory.load_string(regs.ds, regs.si, kPathLimit);
  // Carry is set first so that each early return reports failure; only a listing that was really
  // opened clears it.
  regs.set_carry(true);
  if (refused_.count(key(last_path_))) return;
  std::size_t slot = 0;
  while (slot < kMaxListings && listings_[slot].open) ++slot;
  if (slot == kMaxListings) return;

  Listing& listing = listings_[slot];
  listing = Listing{};
  listing.open = true;
  // A directory that is not there lists empty: entering it is where the
  // program finds out.
  auto* directory = disk_.find(last_path_);
  if (directory != nullptr && directory->is_directory()) listing.entries = entries_of(*directory);
  regs.ax = record_segment(slot);
  regs.set_carry(false);
}

void SimulatedLfnDriver::next_entry(Registers& regs, RealMemory& memory) {
  namespace f = listing_record;
  // Running off the end sets carry but leaves the slot taken until function 15 closes it.
  Listing* listing = listing_at(regs.cx);
  if (listing == nullptr || listing->next >= listing->entries.size()) {
    regs.set_carry(true);
    return;
  }
  const Served& e = listing->entries[listing->next++];
  const std::uint16_t seg = regs.cx;
  // The whole record is overwritten first, so nothing of the entry before can show through in
  // bytes not set below.
  memory.fill(seg, 0, kRecordBytes, kRecordFiller);
  memory.set_word(seg, f::kAttributeWord, e.attribute);
  memory.set_word(seg, f::kSkipWord, e.skip ? 1 : 0);
  const DosStamp stamp = dos_stamp(e.mtime);
  memory.set_word(seg, f::kTimeWord, stamp.time);
  memory.set_word(seg, f::kDateWord, stamp.date);
  memory.store_string(seg, f::kShortNameText, std::string_view(e.name).substr(0, f::kShortNameRoom - 1));
  memory.set_word(seg, f::kLongNameFlag, e.long_name.empty() ? 0 : 1);
  if (!e.long_name.empty())
    memory.store_string(seg, f::kLongNameText, std::string_view(e.long_name).substr(0, kLongNameRoom));
  regs.set_carry(false);
}

ListedBeside SimulatedLfnDriver::beside(std::uint16_t segment) {
  const Listing* listing = listing_at(segment);
  // The step has already moved next on, so the entry now in the record is next - 1; at 0 nothing
  // has been served yet.
  if (listing == nullptr || listing->next == 0 || listing->next > listing->entries.size()) return {};
  const Served& e = listing->entries[listing->next - 1];
  return e.node != nullptr ? disk_.listed_beside_of(*e.node) : ListedBeside();
}

bool SimulatedLfnDriver::interrupt_2f(Registers& regs, RealMemory& memory) {
  ++total_;
  if (regs.ax != kLfnMultiplexId) return false;
  ++calls_[regs.bx];
  // Saved before the answer changes the registers, and before the absent check, so an absent
  // driver still records what was asked.
  last_[regs.bx] = regs;
  if (absent_) return false;

  switch (regs.bx) {
    case lfn_function::kInstallCheck:
      regs.bx = kLfnResident;
      // Major goes in the low byte and minor in the high one: the default 0 and 10 give 0x0A00.
      regs.ax = static_cast<std::uint16_t>(major_ | (minor_ << 8));
      break;
    case lfn_function::kOpenListing:
      open_listing(regs, memory);
      break;
    case lfn_function::kNextEntry:
      next_entry(regs, memory);
      break;
    case lfn_function::kCloseListing:
      // Resetting the slot frees it for the next opening. A segment with no open listing is
      // ignored, and carry stays as it came in.
      if (Listing* listing = listing_at(regs.cx)) *listing = Listing{};
      break;
    default:
      regs.set_carry(true);
      break;
  }
  return true;
}

SimulatedLfnDriver& install_lfn_driver(SimulatedPlatform& disk) {
  auto driver = std::make_unique<SimulatedLfnDriver>(disk);
  SimulatedLfnDriver& ref = *driver;
  disk.set_multiplex_handler(std::move(driver));
  return ref;
}

}  // namespace dravix::testing
