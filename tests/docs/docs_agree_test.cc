// The manual page, the user guide, the bash completion and the README's
// client table against what the program itself takes: its options, the keys
// of [dravix.generic], the script forms, its environment variables and its
// exit statuses. Each document must name every one of them, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/run_helpers.h"

namespace dravix {
namespace {

using Names = std::set<std::string>;

std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(DRAVIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Names matches(const std::string& text, const std::regex& pattern, int group = 1) {
  Names found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[group]);
  return found;
}

std::string joined(const Names& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

// What the code has against what a document names: both ways.
void expect_same(const Names& code, const Names& document, const std::string& what) {
  Names missing;
  Names unknown;
  for (const auto& name : code) {
    if (!document.count(name)) missing.insert(name);
  }
  for (const auto& name : document) {
    if (!code.count(name)) unknown.insert(name);
  }
  EXPECT_TRUE(missing.empty()) << what << " lacks: " << joined(missing);
  EXPECT_TRUE(unknown.empty()) << what << " names what the program does not have: " << joined(unknown);
}

// --- What the program has ---------------------------------------------------

// Every letter the option parser takes: the others are reported as illegal.
Names program_options() {
  Names letters;
  for (char c = '!'; c <= '~'; ++c) {
    if (c == '-') continue;
    SimulatedPlatform platform;
    testing::run_with(platform, {std::string("-") + c});
    if (platform.stderr_bytes().find(std::string("Illegal option: -") + c) == std::string::npos) {
      letters.insert(std::string("-") + c);
    }
  }
  return letters;
}

// The keys the generic section's lines are matched against.
Names program_keys() {
  const std::string source = read_source("src/config/config.cc");
  const auto body = source.find("void apply_generic_line(");
  EXPECT_NE(body, std::string::npos);
  Names keys = matches(source.substr(body, source.find("\n}\n", body) - body),
                       std::regex(R"re(set_[a-z_]+\((?:reader, )?"([^"]+)")re"));
  // Keys with a handler of their own name themselves in it.
  const Names own = matches(source, std::regex(R"re(constexpr std::string_view kKey = "([^"]+)")re"));
  keys.insert(own.begin(), own.end());
  return keys;
}

// The forms: the names the program takes, each of them one the parser knows
// and the name of the form it stands for.
Names program_forms() {
  Names forms;
  for (const auto name : kScriptFormNames) {
    const auto form = script_form_named(name);
    EXPECT_TRUE(form.has_value()) << name;
    if (form) {
      EXPECT_EQ(script_form_name(*form), name);
    }
    forms.insert(std::string(name));
  }
  EXPECT_EQ(forms.size(), kScriptFormNames.size()) << "a name twice: " << joined(forms);
  return forms;
}

// The program's own variables: every DRAVIX... name the sources read.
Names program_variables() {
  Names names;
  const std::regex literal(R"re(L?"(DRAVIX(?:_[A-Z0-9]+)*)")re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(DRAVIX_SOURCE_DIR) + "/src")) {
    if (!entry.is_regular_file()) continue;
    const auto relative = std::filesystem::relative(entry.path(), DRAVIX_SOURCE_DIR).string();
    const Names found = matches(read_source(relative), literal);
    names.insert(found.begin(), found.end());
  }
  return names;
}

Names program_statuses() {
  return matches(read_source("src/core/exit_status.h"), std::regex(R"re(constexpr int kExit\w+ = (\d+);)re"));
}

// --- What the documents name ------------------------------------------------

// The first cells of the first table after the heading, without the header
// row and the rule below it.
std::vector<std::string> first_cells(const std::string& text, const std::string& heading, int column = 0) {
  const auto lines = lines_of(text);
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != heading) ++i;
  EXPECT_LT(i, lines.size()) << "no heading " << heading;
  while (i < lines.size() && lines[i].rfind("|", 0) != 0) ++i;
  for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
    std::string row = lines[i];
    // An escaped bar is part of a cell.
    row = std::regex_replace(row, std::regex(R"(\\\|)"), "");
    std::vector<std::string> parts;
    std::stringstream split(row.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) parts.push_back(cell);
    if (static_cast<int>(parts.size()) > column) cells.push_back(parts[column]);
  }
  return cells;
}

Names code_spans(const std::vector<std::string>& cells, const std::regex& pattern) {
  Names names;
  for (const auto& cell : cells) {
    for (const auto& span : matches(cell, std::regex("`([^`]+)`"))) {
      const Names found = matches(span, pattern, 0);
      names.insert(found.begin(), found.end());
    }
  }
  return names;
}

// The line after each .TP of one section of the manual page.
std::vector<std::string> man_tags(const std::string& page, const std::string& section) {
  const auto lines = lines_of(page);
  std::vector<std::string> tags;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH ", 0) == 0) inside = lines[i] == ".SH " + section;
    if (inside && lines[i] == ".TP" && i + 1 < lines.size()) tags.push_back(lines[i + 1]);
  }
  EXPECT_FALSE(tags.empty()) << "no entries in the manual page's " << section;
  return tags;
}

Names man_names(const std::vector<std::string>& tags, const std::regex& pattern) {
  Names names;
  for (auto tag : tags) {
    tag = std::regex_replace(tag, std::regex(R"(\\-)"), "-");
    tag = std::regex_replace(tag, std::regex(R"(^\.B[IR]? )"), "");
    tag = std::regex_replace(tag, std::regex(R"(\\&)"), "");
    const Names found = matches(tag, pattern, 0);
    names.insert(found.begin(), found.end());
  }
  return names;
}

const std::regex kOption("-[^ \t`\"]");
const std::regex kKey("^[a-z_.]+$");
const std::regex kWord("^[a-z]+$");
const std::regex kVariable("DRAVIX[A-Z0-9_]*");
const std::regex kStatus("^[0-9]+$");

class DocsAgree : public ::testing::Test {
 protected:
  const std::string guide_ = read_source("docs/GUIDE.md");
  const std::string page_ = read_source("dravix.1");
};

TEST_F(DocsAgree, Options) {
  const Names code = program_options();
  EXPECT_TRUE(code.count("-R") && code.count("-?")) << joined(code);
  expect_same(code, code_spans(first_cells(guide_, "### Usage and options"), std::regex("^-.")),
              "the guide's options table");
  expect_same(code, man_names(man_tags(page_, "OPTIONS"), kOption), "the manual page's OPTIONS");
  const std::string completion = read_source("completion/dravix");
  std::smatch words;
  ASSERT_TRUE(std::regex_search(completion, words, std::regex(R"(compgen -W '(-[^']*)')")));
  expect_same(code, matches(words[1].str(), std::regex(R"(-\S)"), 0), "the completion's options");
}

TEST_F(DocsAgree, ConfigurationKeys) {
  const Names code = program_keys();
  EXPECT_TRUE(code.count("htm_to_html") && code.count("script_form")) << joined(code);
  expect_same(code, code_spans(first_cells(guide_, "### Configuration keys"), kKey), "the guide's keys table");
  expect_same(code, man_names(man_tags(page_, "CONFIGURATION"), kKey), "the manual page's CONFIGURATION");
}

// A key's value in a run's settings, as the guide's table writes it.
std::optional<std::string> setting_text(const Settings& s, const std::string& key) {
  const auto text = [](std::string_view value) { return value.empty() ? std::string("empty") : std::string(value); };
  const std::vector<std::pair<std::string, std::string>> values = {
      {"htm_to_html", std::to_string(s.htm_to_html)},
      {"index.htm_to_index.html", std::to_string(s.index_htm_to_index_html)},
      {"all_upper_to_lower", std::to_string(s.all_upper_to_lower)},
      {"use_cd_cdup", std::to_string(s.use_cd_cdup)},
      {"timefile.use", std::to_string(s.timefile_use)},
      {"timefile.update", std::to_string(s.timefile_update)},
      {"timefile.file", text(s.timefile_file.view())},
      {"use_vfat", std::to_string(s.use_vfat)},
      {"long_dir_names", std::to_string(s.long_dir_names)},
      {"make_remote_dirs", std::to_string(s.make_remote_dirs)},
      {"startremotedir", text(s.start_remote_dir)},
      {"dot_names", text(s.dot_names.view())},
      {"upload_record", text(s.upload_record.view())},
      {"delete_removed", std::to_string(s.delete_removed)},
      {"parallel", std::to_string(s.parallel)},
      {"sftp_parts", std::to_string(s.sftp_parts)},
      {"file.transmap", text(s.file_transmap.view())},
      {"use.dravix.case", std::to_string(s.use_case_section)},
  };
  for (const auto& [name, value] : values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string cell_value(std::string cell) {
  cell = std::regex_replace(cell, std::regex(R"(\\\|)"), "|");
  cell = std::regex_replace(cell, std::regex("^ +| +$"), "");
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
  return cell;
}

// The defaults the keys table gives, in the DOS form and in the host forms,
// are those a run starts with.
TEST_F(DocsAgree, KeyDefaults) {
  Settings dos{};
  set_defaults(dos, ScriptForm::dos);
  Settings host{};
  set_defaults(host, ScriptForm::host);
  const auto lines = lines_of(guide_);
  auto row = std::find(lines.begin(), lines.end(), "### Configuration keys");
  ASSERT_NE(row, lines.end());
  row = std::find_if(row, lines.end(), [](const std::string& line) { return line.rfind("|", 0) == 0; });
  for (row += 2; row != lines.end() && row->rfind("|", 0) == 0; ++row) {
    // Cells split at bars that are not escaped.
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row->size(); ++i) {
      if ((*row)[i] == '|' && (*row)[i - 1] != '\\') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += (*row)[i];
      }
    }
    ASSERT_GE(cells.size(), 3u) << *row;
    const std::string key = cell_value(cells[0]);
    if (key == "script_form") {
      // Not a setting: the form the run is written in, the DOS form unless named.
      EXPECT_EQ(cell_value(cells[1]), "dos");
      continue;
    }
    const auto want_dos = setting_text(dos, key);
    ASSERT_TRUE(want_dos.has_value()) << "a key the test does not know: " << key;
    EXPECT_EQ(cell_value(cells[1]), *want_dos) << key << " in the DOS form";
    const std::string host_cell = cell_value(cells[2]);
    EXPECT_EQ(host_cell == "the same" ? cell_value(cells[1]) : host_cell, *setting_text(host, key))
        << key << " in the host forms";
  }
}

TEST_F(DocsAgree, ScriptForms) {
  const Names code = program_forms();
  expect_same(code, code_spans(first_cells(guide_, "### Script forms"), kWord), "the guide's forms table");
  expect_same(code, man_names(man_tags(page_, "SCRIPT FORMS"), kWord), "the manual page's SCRIPT FORMS");
  // The values the variable takes, in its row of the environment table.
  std::vector<std::string> values;
  const auto variables = first_cells(guide_, "### Environment variables");
  const auto cells = first_cells(guide_, "### Environment variables", 1);
  for (std::size_t i = 0; i < variables.size() && i < cells.size(); ++i) {
    if (variables[i].find("`DRAVIX_SCRIPT`") != std::string::npos) values.push_back(cells[i]);
  }
  expect_same(code, code_spans(values, kWord), "the guide's row of DRAVIX_SCRIPT");
  expect_same(code, code_spans(first_cells(read_source("README.md"), "## Choose your client", 1), kWord),
              "the README's client table");
  const std::string completion = read_source("completion/dravix");
  std::smatch words;
  ASSERT_TRUE(std::regex_search(completion, words, std::regex(R"(-W '([a-z][a-z ]*)')")));
  expect_same(code, matches(words[1].str(), std::regex("[a-z]+"), 0), "the completion's forms");
}

TEST_F(DocsAgree, EnvironmentVariables) {
  const Names code = program_variables();
  EXPECT_TRUE(code.count("DRAVIX_SCRIPT")) << joined(code);
  expect_same(code, code_spans(first_cells(guide_, "### Environment variables"), kVariable),
              "the guide's environment table");
  expect_same(code, man_names(man_tags(page_, "ENVIRONMENT"), kVariable), "the manual page's ENVIRONMENT");
}

TEST_F(DocsAgree, ExitStatuses) {
  const Names code = program_statuses();
  EXPECT_TRUE(code.count("0") && code.count("201")) << joined(code);
  Names guide;
  for (auto cell : first_cells(guide_, "### Exit status")) {
    cell = std::regex_replace(cell, std::regex(" "), "");
    guide.insert(cell);
  }
  expect_same(code, guide, "the guide's exit status table");
  expect_same(code, man_names(man_tags(page_, "EXIT STATUS"), std::regex("[0-9]+")), "the manual page's EXIT STATUS");
}

}  // namespace
}  // namespace dravix
