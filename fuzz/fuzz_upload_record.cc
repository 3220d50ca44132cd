// Upload records through the reader: the bytes are stored as the record on a
// simulated disk. A record that is used must write back and read again as
// the same entries, and a plan over it, with a walk that sees some of its
// entries, may remove nothing but plain paths below the walk's top that
// the walk did not see.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/simulated_platform.h"
#include "upload/upload_record.h"

namespace {

// Every removal is a plain path below the top; what the walk saw stays,
// but for the room an upload needs at its own path.
void check_plan(const dravix::RecordTable& table, std::string_view bytes) {
  // Full paths below "site", or cd mode, as the length says.
  const bool full_paths = bytes.size() % 2 != 0;
  const std::string_view top = full_paths ? "site" : "";
  dravix::RecordPlan plan(&table, true, 2);
  if (full_paths) plan.set_paths_after_separator();
  plan.listed(top, true);
  std::set<std::string, std::less<>> seen;
  std::vector<dravix::Removal> room;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const dravix::RecordEntry e = table.entry(i);
    // Which entries the walk sees comes from the bytes too.
    const auto pick = static_cast<unsigned char>(bytes[(i * 7919) % bytes.size()]);
    if ((pick & 3) == 0) continue;
    const bool as_directory = (e.kind == dravix::RecordKind::directory) != ((pick & 4) != 0 && (pick & 8) != 0);
    seen.emplace(e.path);
    if (as_directory) {
      for (const auto& r : plan.enter_directory(e.path)) room.push_back(r);
      plan.listed(e.path, true);
    } else {
      const auto verdict = plan.file(e.path, dravix::FileStamp{e.stamp.size + ((pick & 16) != 0 ? 1 : 0), e.stamp.mtime});
      for (const auto& r : verdict.make_room) room.push_back(r);
    }
  }
  const std::vector<dravix::Removal> removals = plan.finish();
  if (plan.damaged() && (!removals.empty() || !room.empty())) __builtin_trap();
  for (const auto& r : removals) {
    if (dravix::record_path_fault(r.path, top, full_paths)) __builtin_trap();
    if (seen.count(r.path) != 0) __builtin_trap();
  }
  for (const auto& r : room) {
    if (dravix::record_path_fault(r.path, top, full_paths)) __builtin_trap();
  }
}

}  // namespace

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
  if (!dravix::write_upload_record(platform, "C:\\SITE.REC", target, dravix::entries_of(read.table), problem,
                                   nullptr, {}, read.table.made()))
    __builtin_trap();
  const dravix::RecordRead again = dravix::read_upload_record(platform, "C:\\SITE.REC", "SITE.REC", target);
  if (again.outcome != dravix::RecordRead::Outcome::usable || again.table.size() != read.table.size() ||
      again.table.made() != read.table.made())
    __builtin_trap();
  for (std::size_t i = 0; i < read.table.size(); ++i) {
    const auto a = read.table.entry(i);
    const auto b = again.table.entry(i);
    if (a.kind != b.kind || a.path != b.path || !(a.stamp == b.stamp) || a.digest != b.digest) __builtin_trap();
  }
  check_plan(read.table, bytes);
  return 0;
}
