#pragma once

// Runs the built program as a user would: in a directory, with arguments and
// environment, capturing standard output, standard error and the status.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dravix::testing {

struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string read_all(int fd) {
  std::string data;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
  return data;
}

// How the program is started, beyond its directory, arguments and
// environment.
struct BinaryOptions {
  // Shell commands run first, in the process that becomes the program: limits
  // such as "ulimit -f 4", signals to ignore ("trap '' XFSZ").
  std::string setup;
  // A program still running after this many seconds is killed and the run's
  // status is -1: a hang fails its test instead of stopping the suite.
  int timeout_seconds = 120;
  std::string program = DRAVIX_BINARY;
};

// `env` adds or replaces variables; a value of nullptr... is not offered:
// use `unset` to remove one.
inline BinaryRun run_binary(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {},
                            const std::vector<std::string>& unset = {"DRAVIX", "DRAVIX_VFATBIOS", "DRAVIX_SCRIPT"},
                            const BinaryOptions& options = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = env.count(name) > 0;
    for (const auto& u : unset) drop = drop || u == name;
    if (!drop) env_strings.push_back(entry);
  }
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{options.program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  const std::string dir = cwd.string();
  // The child changes into the directory before it runs the program.
  std::string script = "cd \"$0\" && exec \"$@\"";
  if (!options.setup.empty()) script = options.setup + "\n" + script;
  std::vector<std::string> shell{"/bin/sh", "-c", script, dir};
  shell.insert(shell.end(), argv_strings.begin(), argv_strings.end());
  std::vector<char*> shell_argv;
  for (auto& s : shell) shell_argv.push_back(s.data());
  shell_argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, shell_argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  BinaryRun result;
  if (spawned != 0) return result;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(options.timeout_seconds), [&] { return done; })) {
      killed = true;
      ::kill(pid, SIGKILL);
    }
  });
  std::thread err_reader([&] { result.err = read_all(err_pipe[0]); });
  result.out = read_all(out_pipe[0]);
  err_reader.join();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) && !killed ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// A fresh directory under the system's temporary directory, removed at the end.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravix-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  std::filesystem::path file(const std::string& rel, const std::string& contents = "x") const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::filesystem::path dir(const std::string& rel) const {
    std::filesystem::create_directories(root_ / rel);
    return root_ / rel;
  }
  [[nodiscard]] std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

}  // namespace dravix::testing
