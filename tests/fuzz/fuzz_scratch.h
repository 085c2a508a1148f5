// Scratch paths of a fuzz run: each target's own place in the temporary folder, removed
// when the run ends (the replay runner ends with _exit, past every exit handler, so it
// removes them itself first).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ov::fuzz {

inline std::vector<std::filesystem::path>& scratchMade() {
  static auto* made = new std::vector<std::filesystem::path>;  // never freed: read at exit
  return *made;
}

inline void removeScratch() {
  std::error_code ec;
  for (const auto& p : scratchMade()) std::filesystem::remove_all(p, ec);
}

// A path of this run's own in the temporary folder (prefix, process id, suffix).
inline std::filesystem::path scratchPath(const std::string& prefix, const std::string& suffix = "") {
  static const bool registered = std::atexit(removeScratch) == 0;
  (void)registered;
  std::filesystem::path p = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + suffix);
  scratchMade().push_back(p);
  return p;
}

}  // namespace ov::fuzz
