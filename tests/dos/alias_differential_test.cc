// The linear alias assignment against the plain quadratic one it replaced,
// on random directories built to make aliases compete: shared prefixes, bases
// that differ only past the cut, real names shaped like aliases, upper-case
// twins, families that run past ~9 and ~99, and (with a low last number)
// families that run out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/alias_reference.h"
#include "dos/host_names.h"

namespace dravix::host_names {
namespace {

class NameMaker {
 public:
  explicit NameMaker(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return rng_() % n; }

  std::string pick(const std::vector<std::string>& from) { return from[below(from.size())]; }

  // A head most names share, so that their bases meet after the cut.
  std::string head() {
    static const std::vector<std::string> kHeads = {
        "abcdefgh", "ABCDEF", "abcde", "longname", "a", "", "DSC_0", "page", "photo-0",
        "\x93\xfa\x96\x7b\x8c\xea",   // 日本語
        "a\x93\xfa\x96\x7b",          // a日本
        "ab\x93\xfa\x96\x7b\x8c\xea",  // ab日本語: a pair straddles every cut
        "x.y", ".hidden", "..", "a b c", "a+b", "~", "ab~1"};
    return pick(kHeads);
  }

  std::string tail() {
    static const std::vector<std::string> kBits = {
        "0", "1", "9", "x", "X", " ", ".", "+", "~", "_", "\x82\xa0" /* あ */, "\x81" /* lone lead */};
    std::string out;
    const std::size_t n = below(6);
    for (std::size_t i = 0; i < n; ++i) out += pick(kBits);
    return out;
  }

  std::string extension() {
    static const std::vector<std::string> kExtensions = {
        "", "", ".txt", ".TXT", ".htm", ".html", ".jpeg", ".a b", ".\x93\xfa\x96\x7b", ".", ".t+"};
    return pick(kExtensions);
  }

  // A real name in the shape of an alias, in either case, which the
  // assignment must step around.
  std::string alias_like() {
    static const std::vector<std::string> kBases = {"ABCDEF", "ABCDE", "ABCD", "LONGNA", "LONGN", "_",
                                                    "abcdef", "DSC_00", "\x93\xfa\x96\x7b"};
    static const std::vector<std::string> kExtensions = {"", ".TXT", ".txt", ".HTM", ".JPE"};
    const std::size_t n = 1 + below(below(2) ? 12 : 130);
    return pick(kBases) + "~" + std::to_string(n) + pick(kExtensions);
  }

  std::string name() {
    switch (below(8)) {
      case 0:
        return alias_like();
      case 1: {
        // An 8.3 name, often an upper-case twin of another.
        static const std::vector<std::string> kShort = {"index.htm", "INDEX.HTM", "Index.Htm", "readme",
                                                        "README", "a.txt", "A.TXT", "abcdefgh.txt"};
        return pick(kShort);
      }
      default:
        return head() + tail() + extension();
    }
  }

 private:
  std::mt19937 rng_;
};

struct Directory {
  std::vector<std::string> hosts;
  std::vector<std::string_view> views;
};

Directory random_directory(std::uint32_t seed, std::size_t count) {
  NameMaker maker(seed);
  std::set<std::string> seen;  // a directory holds each host name once
  Directory dir;
  while (dir.hosts.size() < count) {
    std::string name = maker.name();
    if (!name.empty() && seen.insert(name).second) dir.hosts.push_back(std::move(name));
  }
  dir.views.assign(dir.hosts.begin(), dir.hosts.end());
  return dir;
}

std::vector<std::string> assigned(const Directory& dir, unsigned highest, bool fast) {
  std::vector<FixedText<12>> names(dir.views.size(), FixedText<12>("stale"));
  if (fast) {
    assign_short_names(dir.views, names, highest);
  } else {
    reference::assign_short_names(dir.views, names, highest);
  }
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(n.str());
  return out;
}

void expect_distinct(const Directory& dir, const std::vector<std::string>& names) {
  std::set<std::string> given;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    ASSERT_TRUE(given.insert(names[i]).second) << names[i] << " given twice, again to " << escaped(dir.hosts[i]);
  }
}

void expect_same(const Directory& dir, unsigned highest) {
  const auto fast = assigned(dir, highest, true);
  const auto plain = assigned(dir, highest, false);
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i], plain[i]) << "host name " << i << ": " << escaped(dir.hosts[i]);
  }
  expect_distinct(dir, fast);
}

TEST(AliasAssignment, AgreesWithThePlainSearch) {
  struct Shape {
    std::size_t count;  // host names per directory
    std::uint32_t seeds;
  };
  // Small directories vary most; large ones run families past ~9 and ~99.
  const Shape shapes[] = {{8, 300}, {40, 200}, {300, 40}, {1500, 6}};
  for (const Shape& shape : shapes) {
    for (std::uint32_t seed = 1; seed <= shape.seeds; ++seed) {
      SCOPED_TRACE("count " + std::to_string(shape.count) + " seed " + std::to_string(seed));
      expect_same(random_directory(seed, shape.count), 999999);
    }
  }
}

TEST(AliasAssignment, AgreesWhenNumbersRunOut) {
  // A low last number makes families run out, in one digit and past it.
  for (unsigned highest : {1u, 3u, 9u, 12u, 105u}) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE("highest " + std::to_string(highest) + " seed " + std::to_string(seed));
      expect_same(random_directory(seed * 7919, 300), highest);
    }
  }
}

TEST(AliasAssignment, AgreesOnOneLongFamily) {
  // Numbered names of one basis, with some aliases already taken by real
  // names, and the sidecar files of a camera taking turns with the photos.
  Directory dir;
  for (int i = 1; i <= 1200; ++i) {
    dir.hosts.push_back("longname " + std::to_string(i) + ".txt");
    if (i % 2) dir.hosts.push_back("photo-" + std::to_string(i) + ".xmp");
    if (i % 97 == 0) dir.hosts.push_back("LONGN~" + std::to_string(i / 9) + ".TXT");
    if (i % 101 == 0) dir.hosts.push_back("LONG~" + std::to_string(i / 10) + ".TXT");
  }
  dir.views.assign(dir.hosts.begin(), dir.hosts.end());
  expect_same(dir, 999999);
  expect_same(dir, 150);
}

TEST(AliasAssignment, TwinThatFindsNoNumberTakesNoName) {
  // Upper-case twins (A0.TXT, a0.txt, ...) whose one alias is a real name
  // already, and enough of them that sorting moves equal names about. A twin
  // that gets no alias must leave every other name as it was: once, wiping
  // its entry early broke the record of names taken, and a1.txt was given
  // A1~1.TXT, the name of another file.
  Directory dir;
  const struct {
    char first;
    const char* form;
  } forms[] = {{'A', "%c%d.TXT"}, {'a', "%c%d.txt"}, {'A', "%c%d~1.TXT"}};
  for (const auto& f : forms) {
    for (int n = 0; n < 27; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, f.form, f.first + n % 26, n / 26);
      dir.hosts.push_back(name);
    }
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    for (const char* tail : {"longnaX.txt", "longnaY.txt"}) dir.hosts.push_back(c + std::string(tail));
  }
  dir.views.assign(dir.hosts.begin(), dir.hosts.end());
  const auto names = assigned(dir, 1, true);
  expect_distinct(dir, names);
  EXPECT_EQ(dir.hosts[27 + 26], "a1.txt");
  EXPECT_EQ(names[27 + 26], "");
  EXPECT_EQ(names[2 * 27 + 26], "A1~1.TXT");
  expect_same(dir, 1);
}

}  // namespace
}  // namespace dravix::host_names
