// Small helpers for the tile module's tests: a fresh temporary folder and
// running an outside tool.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/files.h"

namespace ov::tile::testutil {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ov-tile-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path operator/(std::string_view n) const { return path / n; }
};

inline void writeBytes(const std::filesystem::path& p, std::string_view b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), std::streamsize(b.size()));
}

// The whole file; empty for a missing file or a folder.
inline std::string readBytes(const std::filesystem::path& p) { return ov::readFile(p).value_or(""); }

struct CmdResult {
  int status = -1;
  std::string out;  // stdout and stderr together
};

// The command line is built by the tests from fixed words and temp paths only.
inline CmdResult runCmd(const std::string& cmd) {
  CmdResult r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline bool haveTool(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace ov::tile::testutil
