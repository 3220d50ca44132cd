// The new record when the walk meets one path more than once, or as
// another kind of entry than before: what the walk saw last of a path is
// what the record holds, and an old entry the walk saw as it was is held
// once, with the size and time seen last.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/simulated_platform.h"
#include "upload/upload_record.h"

namespace dravix {
namespace {

// The header that table_of writes carries these same three values, so the record is accepted as
// belonging to this target.
const RecordTarget kTarget{"dos", "/www", ""};

RecordTable table_of(const std::vector<std::string>& lines) {
  std::string text = "dravix upload record 1\r\nform dos\r\nstart /www\r\ndirectory \r\n";
  for (const auto& l : lines) text += l + "\r\n";
  // The closing line gives the number of entry lines, so "F 1 1 a", "F 1 1 b" and "F 1 1 c" end
  // with "end 3".
  text += "end " + std::to_string(lines.size()) + "\r\n";
  SimulatedPlatform disk;
  disk.add_file("C:\\SITE.REC", text);
  RecordRead read = read_upload_record(disk, "C:\\SITE.REC", "SITE.REC", kTarget);
  EXPECT_EQ(read.outcome, RecordRead::Outcome::usable) << read.warning;
  // The move is needed because a member of a local object is not moved by a plain return; it would
  // be copied.
  return std::move(read.table);
}

// Writes entries in the form that table_of takes, so an old record and a new one can be compared
// line by line. A directory has no size or time to show.
std::vector<std::string> lines_of(const RecordEntries& entries) {
  std::vector<std::string> out;
  entries([&](const RecordEntry& e) {
    out.push_back(e.kind == RecordKind::directory
                      ? "D " + std::string(e.path)
                      : "F " + std::to_string(e.stamp.size) + " " + std::to_string(e.stamp.mtime) + " " +
                            std::string(e.path));
  });
  return out;
}

// One call on the plan. Only a file step uses size and mtime; no_status stands for a file whose
// size and time could not be had.
struct Step {
  enum Kind { enter, listed, file, no_status } kind;
  std::string path;
  std::uint64_t size = 0;
  std::int32_t mtime = 0;
};
Step enter(std::string p) { return {Step::enter, std::move(p)}; }
Step listed(std::string p) { return {Step::listed, std::move(p)}; }
Step file(std::string p, std::uint64_t size, std::int32_t mtime) { return {Step::file, std::move(p), size, mtime}; }
Step no_status(std::string p) { return {Step::no_status, std::move(p)}; }

TEST(RecordPlanOrder, WhatTheWalkSawLastOfAPathIsHeld) {
  const std::vector<std::string> abc = {"F 1 1 a", "F 1 1 b", "F 1 1 c"};
  // Starts each walk with the root listed and a, b and c seen unchanged, so a step that names one
  // of them again is a second meeting with that path.
  const auto with_abc = [&](std::vector<Step> steps) {
    std::vector<Step> all = {listed(""), file("a", 1, 1), file("b", 1, 1), file("c", 1, 1)};
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
  };
  const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<std::string> old;
    std::vector<Step> walk;
    std::vector<std::string> removals;  // as the walk and finish give them
    std::vector<std::string> record;
  };
  // In the second case b is seen as 7 7 and then without a status, and the record keeps 7 7, the
  // last values known. When file d replaces a directory, d/f is removed before d, since a
  // directory must be empty to go. The last case shows that new entries are merged in path order:
  // aa lands between a and b although it was met after c.
  const Case cases[] = {
      {"a file seen as it was, then as another size and time, then as it was again",
       abc, with_abc({file("a", 5, 5), file("a", 1, 1)}), {}, abc},
      {"a file seen with another size, then without a status", abc,
       with_abc({file("b", 7, 7), no_status("b")}), {}, {"F 1 1 a", "F 7 7 b", "F 1 1 c"}},
      {"a file seen twice with new sizes", abc, with_abc({file("c", 2, 2), file("c", 3, 3)}), {},
       {"F 1 1 a", "F 1 1 b", "F 3 3 c"}},
      {"a file, then a directory of its path", plus(abc, {"F 1 1 x"}),
       with_abc({file("x", 2, 2), enter("x"), listed("x")}), {"rm x"}, plus(abc, {"D x"})},
      {"a directory where a file was, then a file of its path", plus(abc, {"F 1 1 x"}),
       with_abc({enter("x"), listed("x"), file("x", 2, 2)}), {"rm x"}, plus(abc, {"F 2 2 x"})},
      {"a directory seen as it was, then a file of its path", plus(abc, {"D d", "F 1 1 d/f"}),
       with_abc({enter("d"), listed("d"), file("d/f", 1, 1), file("d", 9, 9)}), {"rm d/f", "rmdir d"},
       plus(abc, {"F 9 9 d", "F 1 1 d/f"})},
      {"new entries among old ones", plus(abc, {"D d", "F 1 1 d/f"}),
       with_abc({file("aa", 4, 4), enter("d"), listed("d"), file("d/e", 3, 3), file("d/f", 1, 2), enter("e"),
                 listed("e")}),
       {}, {"F 1 1 a", "F 4 4 aa", "F 1 1 b", "F 1 1 c", "D d", "F 3 3 d/e", "F 1 2 d/f", "D e"}},
  };
  for (const auto& c : cases) {
    const RecordTable old = table_of(c.old);
    // The plan is given the address of old, so old is declared first and outlives it.
    RecordPlan plan(&old, true, 1);
    std::vector<std::string> removals;
    const auto write = [&](const std::vector<Removal>& rs) {
      for (const auto& r : rs) removals.push_back((r.kind == RecordKind::file ? "rm " : "rmdir ") + std::string(r.path));
    };
    for (const Step& s : c.walk) {
      switch (s.kind) {
        case Step::enter: write(plan.enter_directory(s.path)); break;
        case Step::listed: plan.listed(s.path, true); break;
        case Step::file:
        case Step::no_status:
          // Whatever stands in the file's way is returned as make_room and noted at once, so
          // removals keep the order in which the walk asks for them.
          write(plan.file(s.path, s.kind == Step::file ? std::optional(FileStamp{s.size, s.mtime}) : std::nullopt)
                    .make_room);
          break;
      }
    }
    // Comes after the last step and before new_record is read. Its removals follow those of the
    // walk, and the expected lists rely on that order.
    write(plan.finish());
    EXPECT_EQ(removals, c.removals) << c.what;
    EXPECT_EQ(lines_of(plan.new_record()), c.record) << c.what;
  }
}

}  // namespace
}  // namespace dravix
