// Remote paths in the host's characters, spelled from the walk's entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/remote_tree.h"

namespace dravix {
namespace {

// Respells a text only where it is its entry's name; converts any other text
// visibly, so a test sees which component met which entry.
class MarkingSpelling : public HostSpelling {
 public:
  [[nodiscard]] bool has_host_names() const override { return true; }
  std::optional<HostPath> spell_path(std::string_view) override { return std::nullopt; }
  std::optional<std::string> respelled(std::string_view text, HostComponentView entry) override {
    if (text != entry.name) return std::nullopt;
    return std::string(entry.host);
  }
  std::string host_text(std::string_view text) override { return "[" + std::string(text) + "]"; }
  std::optional<std::string> from_host_text(std::string_view) override { return std::nullopt; }
};

TEST(RespelledPath, ComponentsMeetTheEntriesCountedFromTheEnd) {
  MarkingSpelling host;
  const std::vector<HostComponent> entries = {{"SITE", "site"}, {"SUB", "sub"}, {"A.HTM", "a.htm"}};
  struct Case {
    std::string remote;
    std::vector<HostComponent> entries;
    std::string spelled;
  };
  const std::vector<Case> cases = {
      {"SITE/SUB/A.HTM", entries, "site/sub/a.htm"},
      // A "." of the directory argument has no entry; the rest still line up.
      {"./SITE/SUB/A.HTM", entries, "[.]/site/sub/a.htm"},
      {"SUB/A.HTM", entries, "sub/a.htm"},
      // A name the entry does not give (renamed by the case rules beyond
      // ASCII) is converted as text.
      {"SITE/SUB/B.HTM", entries, "site/sub/[B.HTM]"},
      {"SITE//A.HTM", {{"SITE", "site"}, {"A.HTM", "a.htm"}}, "[SITE]/[]/a.htm"},
      {"SITE/A.HTM", {}, "[SITE]/[A.HTM]"},
      {"", {}, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(respelled_path(host, c.remote, c.entries), c.spelled) << c.remote;
}

}  // namespace
}  // namespace dravix
