// The Windows host platform on real temporary trees (run under Wine on the
// build machine): names through code page 932, the file system's short
// names, drives, times, text files, the environment and the long-name driver.

#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "platform/host_spelling.h"
#include "run/driver.h"
#include "windows/script_paths.h"

namespace dravix {
namespace {

// "日本語.txt" as the file system and as the program spell it.
const std::wstring kJapaneseWide = L"\u65e5\u672c\u8a9e.txt";
const std::string kJapaneseSjis = "\x93\xfa\x96\x7b\x8c\xea.txt";  // 日本語.txt

std::string narrow(const std::wstring& wide) {
  std::string out;
  for (wchar_t c : wide) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

std::string read_bytes(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(h);
  return data;
}

void write_bytes(const std::wstring& path, std::string_view bytes) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << narrow(path);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// The 8.3 name the file system reports for an entry, as DOS shows it.
std::string system_short_name(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileExW(path.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  FindClose(h);
  std::wstring name = data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
  std::string out = narrow(name);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  return out;
}

void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

// The current directory, spelled with long names.
std::wstring cwd() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  wchar_t full[MAX_PATH];
  const DWORD m = GetLongPathNameW(std::wstring(buffer, n).c_str(), full, MAX_PATH);
  return m > 0 && m < MAX_PATH ? std::wstring(full, m) : std::wstring(buffer, n);
}

// The standard error handle pointed at a file for the life of the object.
class CapturedError {
 public:
  explicit CapturedError(std::wstring path) : path_(std::move(path)), saved_(GetStdHandle(STD_ERROR_HANDLE)) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, file_);
  }
  ~CapturedError() { restore(); }
  std::string text() {
    restore();
    return read_bytes(path_);
  }

 private:
  void restore() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  std::wstring path_;
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

class WindowsHost : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = cwd();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"dravix-test-" + std::to_wstring(GetCurrentProcessId());
    remove_tree(root_);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    tree_ = root_ + L"\\site";
    CreateDirectoryW(tree_.c_str(), nullptr);
    write_bytes(tree_ + L"\\index.htm", "i");
    write_bytes(tree_ + L"\\about-us.html", "a");
    write_bytes(tree_ + L"\\" + kJapaneseWide, "j");
    write_bytes(tree_ + L"\\caf\u00e9.txt", "c");  // code page 932 has no e-acute
    write_bytes(tree_ + L"\\secret.txt", "s");
    SetFileAttributesW((tree_ + L"\\secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    write_bytes(tree_ + L"\\locked.txt", "l");
    SetFileAttributesW((tree_ + L"\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW((tree_ + L"\\Long Directory Name").c_str(), nullptr);
    write_bytes(tree_ + L"\\Long Directory Name\\page.htm", "p");
    SetEnvironmentVariableW(L"DRAVIX_VFATBIOS", nullptr);
    SetEnvironmentVariableW(L"DRAVIX", nullptr);
    SetEnvironmentVariableW(L"DRAVIX_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"DRAVIX_SHORTNAMES", nullptr);
  }
  void TearDown() override {
    SetCurrentDirectoryW(saved_cwd_.c_str());
    remove_tree(root_);
  }

  std::string sjis(const std::wstring& wide) {
    char buffer[1024];
    const int n = WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()), buffer, sizeof buffer,
                                      nullptr, nullptr);
    return std::string(buffer, static_cast<std::size_t>(std::max(n, 0)));
  }

  struct Listed {
    std::string name;
    std::uint8_t attribute;
  };
  std::vector<Listed> list(Platform& platform, std::uint8_t mask) {
    std::vector<Listed> out;
    SearchState state;
    FoundEntry found;
    for (bool more = platform.find_first("*.*", mask, state, found); more; more = platform.find_next(state, found))
      out.push_back({found.name.str(), found.attribute});
    return out;
  }

  int run_program(Platform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "DRAVIX.EXE");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return run(static_cast<int>(argv.size()), argv.data(), platform);
  }

  std::wstring saved_cwd_;
  std::wstring root_;
  std::wstring tree_;
};

TEST_F(WindowsHost, SearchShowsTheFileSystemsShortNamesAndAttributes) {
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.c_str()));
  auto platform = make_host_platform();
  CapturedError err(root_ + L"\\err.txt");
  const auto entries = list(*platform, 0x31);
  platform->standard_error().flush();
  const std::string warnings = err.text();

  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : entries) got.emplace_back(e.name, e.attribute & 0x11);
  std::vector<std::pair<std::string, int>> want = {
      {".", 0x10},
      {"..", 0x10},
      {"INDEX.HTM", 0},
      {system_short_name(tree_ + L"\\about-us.html"), 0},
      {system_short_name(tree_ + L"\\" + kJapaneseWide), 0},
      {"LOCKED.TXT", 0x01},
      {system_short_name(tree_ + L"\\Long Directory Name"), 0x10},
  };
  // Listing order is the file system's: compare "." and ".." first, then as sets.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  std::sort(got.begin() + 2, got.end());
  std::sort(want.begin() + 2, want.end());
  EXPECT_EQ(got, want);
  // An 8.3 alias the system made stays clear of the names it stands for.
  EXPECT_NE(system_short_name(tree_ + L"\\about-us.html"), "ABOUT-US.HTML");

  EXPECT_NE(warnings.find("caf?.txt is a name code page 932 cannot hold; passed over.\r\n"), std::string::npos)
      << warnings;
  // A hidden entry shows only when the mask asks for it.
  bool hidden_seen = false;
  for (const auto& e : list(*platform, 0x37)) hidden_seen = hidden_seen || (e.name == "SECRET.TXT" && (e.attribute & 0x02));
  EXPECT_TRUE(hidden_seen);
}

TEST_F(WindowsHost, ShortNamesEnterAndOpenWhatTheyName) {
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.c_str()));
  auto platform = make_host_platform();
  const std::string dir = system_short_name(tree_ + L"\\Long Directory Name");
  EXPECT_EQ(platform->get_attributes(dir), 0x10);
  ASSERT_TRUE(platform->change_directory(dir));
  EXPECT_EQ(cwd(), tree_ + L"\\Long Directory Name");
  EXPECT_TRUE(platform->change_directory(".."));
  EXPECT_EQ(cwd(), tree_);
  // The Japanese name itself, as Shift_JIS bytes, opens the file.
  auto stream = platform->open_text(kJapaneseSjis, OpenMode::read);
  ASSERT_TRUE(stream);
  std::string line;
  EXPECT_TRUE(stream->read_line(line, 80));
  EXPECT_EQ(line, "j");
  EXPECT_FALSE(platform->open_text("Long Directory Name", OpenMode::read));
  EXPECT_FALSE(platform->change_directory("NO-SUCH"));
}

TEST_F(WindowsHost, TextFilesAreDosTextWithoutDoubledCarriageReturns) {
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  auto platform = make_host_platform();
  {
    auto out = platform->open_text("OUT.TXT", OpenMode::write);
    ASSERT_TRUE(out);
    out->write("one\ntwo\n");
    EXPECT_TRUE(out->close());
  }
  {
    auto out = platform->open_text("OUT.TXT", OpenMode::append);
    ASSERT_TRUE(out);
    out->write("\x93\xfa\n");  // 日
    EXPECT_TRUE(out->close());
  }
  EXPECT_EQ(read_bytes(root_ + L"\\OUT.TXT"), "one\r\ntwo\r\n\x93\xfa\r\n");
  {
    auto out = platform->open_text("OUT.TXT", OpenMode::write);
    ASSERT_TRUE(out);
    out->write("x\n");
  }
  EXPECT_EQ(read_bytes(root_ + L"\\OUT.TXT"), "x\r\n");
  auto in = platform->open_text("out.txt", OpenMode::read);
  ASSERT_TRUE(in);
  std::string line;
  EXPECT_TRUE(in->read_line(line, 80));
  EXPECT_EQ(line, "x\n");
  EXPECT_FALSE(platform->open_text("MISSING\\NEW.TXT", OpenMode::write));
}

TEST_F(WindowsHost, AFilesBytesAreReadWholeAsStored) {
  std::string big;
  for (std::size_t i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + "\r\n\x1a";
  write_bytes(tree_ + L"\\big.bin", big);
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.c_str()));
  auto platform = make_host_platform();
  struct Case {
    std::string path;
    std::optional<std::string> bytes;  // nothing: refused
  } cases[] = {
      {"BIG.BIN", big},  // CR LF and 0x1A as they are, in more than one part
      {"LOCKED.TXT", "l"},
      {"..\\SITE\\INDEX.HTM", "i"},
      {"..\\SITE", std::nullopt},  // a directory
      {"NONE.TXT", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string read;
    const bool whole = platform->read_file(c.path, [&](std::string_view part) { read += part; });
    EXPECT_EQ(whole, c.bytes.has_value()) << c.path;
    if (c.bytes) {
      EXPECT_EQ(read, *c.bytes) << c.path;
    }
  }
}

TEST_F(WindowsHost, ANewFileIsMadeAloneAndHeldWhileOpen) {
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  auto platform = make_host_platform();
  write_bytes(root_ + L"\\MINE.TXT", "mine\r\n");
  // A name that is taken is never opened.
  EXPECT_FALSE(platform->open_text("MINE.TXT", OpenMode::create));
  EXPECT_EQ(read_bytes(root_ + L"\\MINE.TXT"), "mine\r\n");
  const auto first_line = [](std::string_view wanted) {
    return [wanted](TextStream& in) {
      std::string line;
      return in.read_line(line, 80) && line == wanted;
    };
  };
  EXPECT_EQ(platform->remove_leftover("MINE.TXT", first_line("other\n")), Leftover::kept);
  EXPECT_EQ(platform->remove_leftover("NONE.TXT", first_line("mine\n")), Leftover::none);
  ASSERT_TRUE(CreateDirectoryW((root_ + L"\\SUB").c_str(), nullptr));
  EXPECT_EQ(platform->remove_leftover("SUB", first_line("mine\n")), Leftover::kept);
  {
    auto out = platform->open_text("NEW.TXT", OpenMode::create);
    ASSERT_TRUE(out);
    out->write("new\n");
    ASSERT_TRUE(out->flush());
    // Held while open: not a leftover, and renamed while open.
    EXPECT_EQ(platform->remove_leftover("NEW.TXT", first_line("new\n")), Leftover::held);
    EXPECT_TRUE(platform->rename_file("NEW.TXT", "MINE.TXT"));
    EXPECT_TRUE(out->close());
  }
  EXPECT_EQ(read_bytes(root_ + L"\\MINE.TXT"), "new\r\n");
  EXPECT_EQ(platform->remove_leftover("MINE.TXT", first_line("new\n")), Leftover::removed);
  EXPECT_EQ(read_bytes(root_ + L"\\MINE.TXT"), "<missing>");
}

TEST_F(WindowsHost, ModificationTimesRoundTrip) {
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.c_str()));
  auto platform = make_host_platform();
  for (const std::int32_t when : {1000000000, 86400 * 365, 2147483000}) {
    ASSERT_TRUE(platform->set_file_mtime("INDEX.HTM", when)) << when;
    EXPECT_EQ(platform->file_mtime("index.htm"), when);
  }
  const std::int32_t now = platform->current_time();
  EXPECT_GT(now, 1600000000);
  EXPECT_FALSE(platform->file_mtime("NO-SUCH.TXT"));
}

TEST_F(WindowsHost, EnvironmentAndProgramPathAreShiftJis) {
  auto platform = make_host_platform();
  SetEnvironmentVariableW(L"DRAVIX_TEST_VALUE", L"\u65e5\u672c");
  EXPECT_EQ(platform->environment("DRAVIX_TEST_VALUE"), "\x93\xfa\x96\x7b");  // 日本
  SetEnvironmentVariableW(L"DRAVIX_TEST_VALUE", L"caf\u00e9");
  EXPECT_FALSE(platform->environment("DRAVIX_TEST_VALUE"));
  SetEnvironmentVariableW(L"DRAVIX_TEST_VALUE", L"");
  EXPECT_EQ(platform->environment("DRAVIX_TEST_VALUE"), "");
  SetEnvironmentVariableW(L"DRAVIX_TEST_VALUE", nullptr);
  EXPECT_FALSE(platform->environment("DRAVIX_TEST_VALUE"));

  const std::string path = platform->program_path("ignored");
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path[1], ':');
  std::string tail = path.substr(path.rfind('\\') + 1);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  EXPECT_EQ(tail, "dravix_tests.exe");
}

TEST_F(WindowsHost, EachDriveKeepsItsCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.c_str()));
  const int home = (tree_[0] & ~0x20) - 'A';
  int other = -1;
  const DWORD drives = GetLogicalDrives();
  for (int d = 2; d < 26 && other < 0; ++d)
    if (d != home && (drives & (1u << d))) {
      const wchar_t root[] = {static_cast<wchar_t>(L'A' + d), L':', L'\\', 0};
      if (GetDriveTypeW(root) == DRIVE_FIXED) other = d;
    }
  if (other < 0) GTEST_SKIP() << "no second fixed drive";
  const std::string other_root = std::string(1, static_cast<char>('A' + other)) + ":\\";
  auto platform = make_host_platform();
  // Another drive's directory changes without leaving this drive.
  EXPECT_TRUE(platform->change_directory(other_root));
  EXPECT_EQ(cwd(), tree_);
  ASSERT_TRUE(platform->select_drive(other));
  EXPECT_EQ(narrow(cwd()), other_root);
  ASSERT_TRUE(platform->select_drive(home));
  EXPECT_EQ(cwd(), tree_);
  EXPECT_FALSE(platform->select_drive(26));
}

TEST_F(WindowsHost, WholeRunWithTheLongNameDriver) {
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  const std::string dir_alias = system_short_name(tree_ + L"\\Long Directory Name");
  const std::string about_alias = system_short_name(tree_ + L"\\about-us.html");
  const std::string japanese_alias = system_short_name(tree_ + L"\\" + kJapaneseWide);
  {
    auto platform = make_host_platform();
    // café.txt has no code page 932 form: passed over, so the script is incomplete.
    EXPECT_EQ(run_program(*platform, {"-R", "-F", "-O", "SCRIPT.TXT", "site"}), 2);
  }
  const std::string script = read_bytes(root_ + L"\\SCRIPT.TXT");
  const std::vector<std::string> lines = {
           "binary\r\n",
           "put site\\" + about_alias + " site/about-us.html\r\n",
           "put site\\INDEX.HTM site/index.htm\r\n",
           "put site\\" + japanese_alias + " site/" + kJapaneseSjis + "\r\n",
           "put site\\LOCKED.TXT site/locked.txt\r\n",
           "put site\\" + dir_alias + "\\PAGE.HTM site/" + dir_alias + "/page.htm\r\n",
       };
  for (const std::string& line : lines)
    EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
  EXPECT_EQ(script.find("secret"), std::string::npos);
  EXPECT_EQ(script.find("caf"), std::string::npos);
  EXPECT_TRUE(script.ends_with("bye\r\n"));

  // Without the driver the script has 8.3 names only.
  SetEnvironmentVariableW(L"DRAVIX_VFATBIOS", L"off");
  DeleteFileW((root_ + L"\\SCRIPT.TXT").c_str());
  // The walk left the current directory in the tree.
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  {
    auto platform = make_host_platform();
    EXPECT_EQ(run_program(*platform, {"-F", "-O", "SCRIPT.TXT", "site"}), 2);
  }
  const std::string short_script = read_bytes(root_ + L"\\SCRIPT.TXT");
  EXPECT_NE(short_script.find("put site\\" + about_alias + " site/" + about_alias + "\r\n"), std::string::npos)
      << short_script;
  SetEnvironmentVariableW(L"DRAVIX_VFATBIOS", nullptr);
}

// Windows writes the DOS form: "host" names it too, and the sftp and lftp
// forms, never tried against the Windows OpenSSH client, are refused, from
// the variable and from the configuration file alike.
TEST_F(WindowsHost, OnlyTheDosFormIsWritten) {
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  write_bytes(root_ + L"\\LFTP.CFG", "[dravix.generic]\r\nscript_form lftp\r\n");
  struct Case {
    const wchar_t* variable;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {L"sftp", {"-F", "-O", "SCRIPT.TXT", "site"}, 201},
      {L"lftp", {"-F", "-O", "SCRIPT.TXT", "site"}, 201},
      {nullptr, {"-F", "-C", "LFTP.CFG", "-O", "SCRIPT.TXT", "site"}, 201},
      {L"host", {"-F", "-O", "SCRIPT.TXT", "site"}, 2},  // café.txt is passed over
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"DRAVIX_SCRIPT", c.variable);
    {
      auto platform = make_host_platform();
      EXPECT_EQ(run_program(*platform, c.args), c.status);
    }
    const DWORD attributes = GetFileAttributesW((root_ + L"\\SCRIPT.TXT").c_str());
    if (c.status == 201) {
      EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
    } else {
      const std::string script = read_bytes(root_ + L"\\SCRIPT.TXT");
      EXPECT_NE(script.find("put site\\INDEX.HTM site/index.htm\r\n"), std::string::npos) << script;
      DeleteFileW((root_ + L"\\SCRIPT.TXT").c_str());
    }
  }
  SetEnvironmentVariableW(L"DRAVIX_SCRIPT", nullptr);
}

TEST_F(WindowsHost, ConfigurationBesideTheProgramIsFound) {
  auto platform = make_host_platform();
  std::string path = platform->program_path("");
  path = path.substr(0, path.rfind('.')) + ".CFG";
  wchar_t wide[MAX_PATH];
  const int n = MultiByteToWideChar(932, 0, path.c_str(), -1, wide, MAX_PATH);
  ASSERT_GT(n, 0);
  // Only the location is checked here: the file is made and removed at once.
  write_bytes(wide, "[dravix.generic]\r\n");
  const auto attribute = platform->get_attributes(path);
  DeleteFileW(wide);
  ASSERT_TRUE(attribute);
  EXPECT_EQ(*attribute & 0x10, 0);
}

// Every local path of a script opens as FTP.EXE opens it: by the file
// system's own short names, or where the platform made an 8.3 name (a
// volume that keeps none), by the long name, quoted when it holds a blank.
TEST_F(WindowsHost, EveryLocalPathOfAScriptOpens) {
  struct Case {
    const wchar_t* short_names;  // DRAVIX_SHORTNAMES
    std::vector<std::string> args;
    std::vector<std::string> lines;  // lines the script holds
  };
  const std::vector<Case> cases = {
      {nullptr, {"-R", "-F", "site"}, {}},
      {nullptr, {"-R", "-l", "-h", "site"}, {}},
      {L"off",
       {"-R", "-F", "site"},
       {"put site\\about-us.html site/about-us.html\r\n",
        "put site\\\x93\xfa\x96\x7b\x8c\xea.TXT site/" + kJapaneseSjis + "\r\n",  // 日本語.TXT, an 8.3 name
        "put site\\INDEX.HTM site/index.htm\r\n",
        "put \"site\\Long Directory Name\\PAGE.HTM\" site/LONGDI~1/page.htm\r\n"}},
      {L"off", {"-R", "-c", "site"}, {"STOR about-us.html site\\about-us.html\r\n"}},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"DRAVIX_SHORTNAMES", c.short_names);
    ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
    DeleteFileW((root_ + L"\\SCRIPT.TXT").c_str());
    std::vector<std::string> args = c.args;
    args.insert(args.end() - 1, {"-O", "SCRIPT.TXT"});
    {
      auto platform = make_host_platform();
      // café.txt is passed over: the script is incomplete.
      EXPECT_EQ(run_program(*platform, args), 2);
    }
    ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
    const std::string script = read_bytes(root_ + L"\\SCRIPT.TXT");
    const auto paths = script_paths::local_paths(script);
    EXPECT_EQ(paths.size(), 5u) << script;
    for (const auto& path : paths) EXPECT_TRUE(script_paths::opens(path)) << path << "\nin\n" << script;
    for (const auto& line : c.lines) EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
    // The file system's own short names open as they stand: nothing quoted.
    if (!c.short_names) {
      EXPECT_EQ(script.find('"'), std::string::npos) << script;
    }
  }
}

// A script's directory is spelled once, component by component, as the
// listings name it: an 8.3 name the platform made gives way to the long name.
// A lead byte before a '/' is no character either way it is read (taking the
// '/' along, as DOS reads a path, or standing alone before it), so such a
// path opens as nothing.
TEST_F(WindowsHost, OpenablePathsGoComponentByComponent) {
  SetEnvironmentVariableW(L"DRAVIX_SHORTNAMES", L"off");
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  auto platform = make_host_platform();
  OpenableLocalPaths* openable = platform->openable_paths();
  ASSERT_NE(openable, nullptr);
  const auto directory = openable->directory("site\\LONGDI~1\\");
  ASSERT_TRUE(directory);
  EXPECT_EQ(openable->path(*directory, "PAGE.HTM"), "site\\Long Directory Name\\PAGE.HTM");
  for (const char* unreadable : {"\x81/site\\", "site\\\x81/LONGDI~1\\"}) {
    const auto opened = openable->directory(unreadable);
    ASSERT_TRUE(opened);
    EXPECT_EQ(openable->path(*opened, "PAGE.HTM"), std::nullopt) << unreadable;
  }
}

// dravix.exe started with a UTF-16 command line: the arguments reach the
// program in Shift_JIS whatever the ANSI code page, and one that code page
// 932 cannot hold ends the run with a message naming it.
TEST_F(WindowsHost, ArgumentsComeFromTheUtf16CommandLine) {
  std::wstring binary;
  for (const char c : std::string_view(DRAVIX_BINARY)) binary += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  if (binary.starts_with(L"\\")) binary = L"Z:" + binary;  // a Unix path under Wine
  CreateDirectoryW((root_ + L"\\\u65e5\u672c").c_str(), nullptr);  // 日本
  write_bytes(root_ + L"\\\u65e5\u672c\\a.htm", "a");
  struct Case {
    std::wstring args;
    DWORD status;
    std::string error;   // standard error, whole
    std::string script;  // the -O file 出力.txt, whole
  };
  const std::vector<Case> cases = {
      {L"-F -O \u51fa\u529b.txt \u65e5\u672c", 0, "Searching directory [\x93\xfa\x96\x7b]...\r\n",
       "binary\r\nput \x93\xfa\x96\x7b\\A.HTM \x93\xfa\x96\x7b/a.htm\r\nbye\r\n"},
      {L"-O \u51fa\u529b.txt caf\u00e9", 201, "dravix: caf?: an argument code page 932 cannot hold.\r\n",
       "<missing>"},
      {L"\"-d\" \"caf\u00e9 \u65e5\"", 201, "dravix: caf? \x93\xfa: an argument code page 932 cannot hold.\r\n",
       "<missing>"},
  };
  for (const auto& c : cases) {
    DeleteFileW((root_ + L"\\\u51fa\u529b.txt").c_str());
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const std::wstring err_path = root_ + L"\\err.txt";
    const HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = err;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + binary + L"\" " + c.args;
    ASSERT_TRUE(CreateProcessW(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, root_.c_str(),
                               &si, &pi))
        << narrow(binary);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(err);
    EXPECT_EQ(status, c.status) << narrow(c.args);
    EXPECT_EQ(read_bytes(err_path), c.error) << narrow(c.args);
    EXPECT_EQ(read_bytes(root_ + L"\\\u51fa\u529b.txt"), c.script) << narrow(c.args);
  }
}

}  // namespace
}  // namespace dravix
