// open_local_paths SCRIPT: opens the local file of every upload line of the
// script from the current directory, as FTP.EXE would; names each one that
// does not open and fails then. scripts/check-windows.sh runs it on what
// dravix.exe wrote.

#include <cstdio>

#include "windows/script_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: open_local_paths SCRIPT\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 2;
  }
  std::string script;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) script.append(buffer, n);
  std::fclose(file);
  const auto paths = dravix::script_paths::local_paths(script);
  int failed = 0;
  for (const auto& path : paths)
    if (!dravix::script_paths::opens(path)) {
      std::fprintf(stderr, "does not open: %s\n", path.c_str());
      ++failed;
    }
  if (paths.empty()) {
    std::fputs("no upload lines\n", stderr);
    return 1;
  }
  std::printf("%zu local paths open\n", paths.size());
  return failed == 0 ? 0 : 1;
}
