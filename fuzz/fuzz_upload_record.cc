// Upload records through the reader: the bytes are stored as the record on a
// simulated disk. A record that is used must write back and read again as
// the same entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/simulated_platform.h"
#include "upload/upload_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const dravix::RecordTarget target{"dos", "/www", ""};
  dravix::SimulatedPlatform platform;
  platform.add_file("C:\\SITE.REC", bytes);
  const dravix::RecordRead read = dravix::read_upload_record(platform, "C:\\SITE.REC", "SITE.REC", target);
  if (read.outcome != dravix::RecordRead::Outcome::usable) {
    if (read.warning.empty() || read.table.size() != 0) __builtin_trap();
    return 0;
  }
  std::string problem;
  if (!dravix::write_upload_record(platform, "C:\\SITE.REC", target, dravix::entries_of(read.table), problem))
    __builtin_trap();
  const dravix::RecordRead again = dravix::read_upload_record(platform, "C:\\SITE.REC", "SITE.REC", target);
  if (again.outcome != dravix::RecordRead::Outcome::usable || again.table.size() != read.table.size())
    __builtin_trap();
  for (std::size_t i = 0; i < read.table.size(); ++i) {
    const auto a = read.table.entry(i);
    const auto b = again.table.entry(i);
    if (a.kind != b.kind || a.path != b.path || !(a.stamp == b.stamp)) __builtin_trap();
  }
  return 0;
}
