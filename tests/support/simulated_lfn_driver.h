#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/real_memory.h"
#include "support/simulated_platform.h"

namespace dravix::testing {

// A scriptable VFATBIOS for tests, serving listings of a SimulatedPlatform's
// directories through interrupt 2Fh (AX = 0xCF2E, function in BX): 0 install
// check, 14 open (path in DS:SI), 16 next entry and 15 close (record segment
// in CX). Each listing's record sits at offset 0 of its own segment, above
// the program's transfer buffer. Entries are served in the disk's order,
// "." and ".." first below the root; an entry whose long_name is set carries
// it. Entries the DOS search would not show (hidden, system, volume label)
// are served with skip_word set, so both listing sources agree.
class SimulatedLfnDriver : public MultiplexHandler {
 public:
  static constexpr std::uint16_t kFirstRecordSegment = 0x9000;
  static constexpr std::uint16_t kRecordParagraphs = 0x50;  // 1280 bytes
  static constexpr std::size_t kMaxListings = 8;
  static constexpr std::size_t kLongNameRoom = 511;  // longer names are cut

  explicit SimulatedLfnDriver(SimulatedPlatform& disk) : disk_(disk) {}

  // Not resident: no call is answered (they are still counted).
  void set_absent(bool absent) { absent_ = absent; }
  void set_version(std::uint8_t major, std::uint8_t minor) {
    major_ = major;
    minor_ = minor;
  }
  // Function 14 is refused for this directory (resolved against the disk's
  // current directory now).
  void refuse_listing(std::string_view directory);
  // This entry is served with skip_word set, whatever its attributes.
  void skip_entry(std::string_view path);

  // Calls received with AX = 0xCF2E, by function.
  [[nodiscard]] int calls(std::uint16_t function) const;
  [[nodiscard]] int total_calls() const;
  // The registers of the last call of a function as they came in.
  [[nodiscard]] Registers last_request(std::uint16_t function) const;
  // The path read for the last function 14.
  [[nodiscard]] const std::string& last_path() const { return last_path_; }
  [[nodiscard]] std::size_t open_listings() const;
  // What the disk holds beside the record at `segment` of the entry it
  // describes now (SimulatedPlatform::listed_beside_of); nothing for "."
  // and "..", or where no listing is open there.
  [[nodiscard]] ListedBeside beside(std::uint16_t segment);

  bool interrupt_2f(Registers& regs, RealMemory& memory) override;

 private:
  // What one entry looked like when its listing was opened.
  struct Served {
    std::string name;
    std::string long_name;
    std::uint8_t attribute = 0;
    std::int32_t mtime = 0;
    bool skip = false;
    const SimulatedPlatform::Node* node = nullptr;  // null for "." and ".."
  };
  struct Listing {
    bool open = false;
    std::vector<Served> entries;
    std::size_t next = 0;
  };

  std::string key(std::string_view path) const;
  std::vector<Served> entries_of(SimulatedPlatform::Node& directory);
  void open_listing(Registers& regs, const RealMemory& memory);
  void next_entry(Registers& regs, RealMemory& memory);
  Listing* listing_at(std::uint16_t segment);

  SimulatedPlatform& disk_;
  bool absent_ = false;
  std::uint8_t major_ = 0, minor_ = 10;
  std::set<std::string> refused_;
  std::set<const SimulatedPlatform::Node*> skipped_;
  std::map<std::uint16_t, int> calls_;
  std::map<std::uint16_t, Registers> last_;
  int total_ = 0;
  std::string last_path_;
  Listing listings_[kMaxListings];
};

// Installs a driver on the disk and hands it back; the disk owns it.
SimulatedLfnDriver& install_lfn_driver(SimulatedPlatform& disk);

}  // namespace dravix::testing
