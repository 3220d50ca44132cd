#include "text/sjis.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_path.h"
#include "text/sjis_path.h"

namespace dravix {
namespace {

struct WidthCase {
  std::string_view text;
  std::size_t takes_next;  // width at 0, a lead byte taking whatever follows
  std::size_t valid_pair;  // width at 0, a lead byte taking only a second byte
};

TEST(ShiftJis, TheTwoReadingsOfALeadByte) {
  const WidthCase cases[] = {
      {"a", 1, 1},
      {"\\", 1, 1},
      {"\x83\x5C", 2, 2},  // ソ: the second byte is '\'
      {"\x83\x41", 2, 2},  // ア: the second byte is 'A'
      {"\x81\x7E", 2, 2},  // ×
      {"\x81\x80", 2, 2},  // ÷
      {"\xFC\xFC", 2, 2},
      {"\x9F\x40", 2, 2},
      {"\xE0\x40", 2, 2},
      {"\xB1\x41", 1, 1},  // ｱ is half-width, a single byte
      {"\xA0\x41", 1, 1},
      {"\x80\x41", 1, 1},
      {"\xFD\x41", 1, 1},
      {"\x83", 1, 1},  // a lead byte at the end stands alone in both
      // A lead byte before a byte that cannot end a pair: where they differ.
      {"\x83\x3F", 2, 1},
      {"\x83/", 2, 1},
      {"\x83;", 2, 1},
      {"\x83.", 2, 1},
      {"\x83\x7F", 2, 1},
      {"\x83\xFD", 2, 1},
      {std::string_view("\x83\0", 2), 2, 1},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(sjis_width_lead_takes_next(c.text, 0), c.takes_next) << testing::PrintToString(c.text);
    EXPECT_EQ(sjis_width_valid_pair(c.text, 0), c.valid_pair) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(sjis_width_valid_pair("a\x83\x5C", 1), 2u);
  EXPECT_EQ(sjis_width_valid_pair("a\x83\x5C", 2), 1u);
}

struct FindCase {
  std::string_view text;
  std::string_view set;
  std::size_t first;
  std::size_t last;
};

TEST(ShiftJis, FindsOnlyBytesThatStandAlone) {
  constexpr auto npos = std::string_view::npos;
  const FindCase cases[] = {
      {"", "\\", npos, npos},
      {"a\\b\\c", "\\", 1, 3},
      {"\x83\x5C", "\\", npos, npos},          // the second byte of ソ
      {"\x83\x5C\\", "\\", 2, 2},
      {"a\\\x83\x5C", "\\", 1, 1},
      {"\x81;x;", ";", 3, 3},                 // a lead byte takes the ';' after it
      {"\x81/x", "\\/:", npos, npos},
      {"x\x81", "\x81", 1, 1},                // a lead byte at the end is a byte of its own
      {"a.b.\x83.", ".", 1, 3},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(sjis_find_first_of(c.text, c.set), c.first) << testing::PrintToString(c.text);
    EXPECT_EQ(sjis_find_last_of(c.text, c.set), c.last) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(sjis_find_first_of("\\a\\", "\\", 1), 2u);
  // Stepping starts at `from`: a lead byte before it takes nothing.
  EXPECT_EQ(sjis_find_first_of("\x83\x5C", "\\", 1), 1u);
}

struct ComponentsCase {
  std::string_view path;
  std::vector<std::string> components;
  std::vector<std::size_t> ends;
};

TEST(PathComponents, PiecesBetweenSeparators) {
  const ComponentsCase cases[] = {
      {"", {""}, {0}},
      {"A", {"A"}, {1}},
      {"\\", {"", ""}, {0, 1}},
      {"A\\B", {"A", "B"}, {1, 3}},
      {"A/B", {"A", "B"}, {1, 3}},
      {"\\A\\", {"", "A", ""}, {0, 2, 3}},
      {"A\\\\B", {"A", "", "B"}, {1, 2, 4}},
      {".\\..\\X", {".", "..", "X"}, {1, 4, 6}},
      {"\x83\x5C\\B", {"\x83\x5C", "B"}, {2, 4}},   // ソ\B: the second byte is no separator
      {"\x83\x5C\x83\x5C", {"\x83\x5C\x83\x5C"}, {4}},
      {"A\\\x83\x5C", {"A", "\x83\x5C"}, {1, 4}},
      {"\x81/B", {"\x81/B"}, {3}},                  // a lead byte takes the '/' after it, as DOS reads it
      {"B\\\x81", {"B", "\x81"}, {1, 3}},           // a lead byte at the end stands alone
      {"C:\\X", {"C:", "X"}, {2, 4}},               // a drive is the caller's
  };
  for (const ComponentsCase& c : cases) {
    std::vector<std::string> components;
    std::vector<std::size_t> ends;
    std::size_t lasts = 0;
    for (const PathComponent& component : PathComponents(c.path)) {
      components.emplace_back(component.text);
      ends.push_back(component.end);
      EXPECT_EQ(c.path.substr(component.begin, component.end - component.begin), component.text);
      if (component.last) ++lasts;
    }
    EXPECT_EQ(components, c.components) << testing::PrintToString(c.path);
    EXPECT_EQ(ends, c.ends) << testing::PrintToString(c.path);
    EXPECT_EQ(lasts, 1u) << testing::PrintToString(c.path);
  }
}

// A host path's '/' parts names also after a byte that reads as a lead
// byte; a '\\' after one is still its second byte, and so is any other.
TEST(PathComponents, AHostPathsSlashAlwaysSeparates) {
  const ComponentsCase cases[] = {
      {"\x81/B", {"\x81", "B"}, {1, 3}},
      {"Plz\xC5\x88/sub/\xE5\x83\x8F/", {"Plz\xC5\x88", "sub", "\xE5\x83\x8F", ""}, {5, 9, 13, 14}},
      {"\xFC//x", {"\xFC", "", "x"}, {1, 2, 4}},
      {"\x83\x5C/B", {"\x83\x5C", "B"}, {2, 4}},
      {"\x81\\B", {"\x81\\B"}, {3}},  // ソ-like: a second byte 0x5C
      {"\x81\x2F", {"\x81", ""}, {1, 2}},
  };
  for (const ComponentsCase& c : cases) {
    std::vector<std::string> components;
    std::vector<std::size_t> ends;
    for (const PathComponent& component : PathComponents(c.path, PathReading::host)) {
      components.emplace_back(component.text);
      ends.push_back(component.end);
    }
    EXPECT_EQ(components, c.components) << testing::PrintToString(c.path);
    EXPECT_EQ(ends, c.ends) << testing::PrintToString(c.path);
  }
}

TEST(PathComponents, TheLastComponentStartsAfterTheLastSeparator) {
  EXPECT_EQ(last_component_start(""), 0u);
  EXPECT_EQ(last_component_start("A.TXT"), 0u);
  EXPECT_EQ(last_component_start("\\A\\B.TXT"), 3u);
  EXPECT_EQ(last_component_start("A/B\\"), 4u);
  EXPECT_EQ(last_component_start("\x83\x5C.TXT"), 0u);
  EXPECT_EQ(last_component_start("C:X", 2), 2u);
}

struct SplitCase {
  std::string_view path;
  std::string_view drive, directory, base, extension;
};

// DOS's own splitting reads a lead byte as taking the byte after it, '/'
// and '.' included.
TEST(PathComponents, SplitPathReadsPathsAsDosDoes) {
  const SplitCase cases[] = {
      {"C:\\WEB\\INDEX.HTM", "C:", "\\WEB\\", "INDEX", ".HTM"},
      {"\x83\x5C.HTM", "", "", "\x83\x5C", ".HTM"},
      {"\x83\x5C\\A", "", "\x83\x5C\\", "A", ""},
      {"DIR\\\x81.X", "", "DIR\\", "\x81.X", ""},
      {"\x81/X", "", "", "\x81/X", ""},
      {"A.B.C", "", "", "A.B", ".C"},
  };
  for (const SplitCase& c : cases) {
    const PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.drive, c.drive) << testing::PrintToString(c.path);
    EXPECT_EQ(parts.directory, c.directory) << testing::PrintToString(c.path);
    EXPECT_EQ(parts.base, c.base) << testing::PrintToString(c.path);
    EXPECT_EQ(parts.extension, c.extension) << testing::PrintToString(c.path);
  }
}

}  // namespace
}  // namespace dravix
