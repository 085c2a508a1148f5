// The backend for this machine: xdg-open, XDG folders, /proc, and AES-256-GCM
// sealing with a per-user key file. platform::backend() uses one of these unless a
// test swaps it; tests may also build their own with a fake /proc or key folder.
#pragma once
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
namespace ov::platform {

class LinuxBackend : public Backend {
 public:
  // procRoot stands for /proc; secretFolder "" means knownFolder(Config)/DaderururAriz.
  explicit LinuxBackend(fs::path procRoot = "/proc", fs::path secretFolder = {});
  ~LinuxBackend() override;

  void openURL(const std::string& target) override;
  fs::path knownFolder(Folder f) override;
  std::vector<Process> processList() override;
  std::vector<Process> processImages() override;
  std::string protect(std::string_view plain) override;
  std::string unprotect(std::string_view sealed) override;
  // zenity when it is on PATH and a display is set; blocks until the box is closed.
  bool askYesNo(const std::string& title, const std::string& text) override;
  void inform(const std::string& title, const std::string& text) override;

  // Forgets a loaded key; the next seal reads (or creates) the key in the new folder.
  void setSecretFolder(const fs::path& dir);
  fs::path secretFolder();

 private:
  using Key = std::array<unsigned char, 32>;
  // Loads the key once; create=false leaves a missing key missing (nullopt).
  std::optional<Key> key(bool create);
  std::vector<Process> scanProcesses(bool withExe);

  fs::path procRoot_;
  // What the last scans read of each listed process, by pid. A scan reads a command
  // line again only when the executable changed (a new program under the pid, or an
  // ending) or cannot be read, when the program is Wine's (whose loader rewrites the
  // command line), and every few scans, when everything is read again. Kernel threads
  // have no command line and never turn into programs: once two scans found none, a
  // scan reads nothing of them. A program has none either for a moment while it starts.
  struct KeptName {
    std::string image;
    std::string exe;  // the executable it was read with
    unsigned scan;    // the last scan that listed its pid
    bool noCommandLine;
    bool sure;  // a kernel thread: seen without a command line by two scans
  };
  std::mutex scanMu_;
  std::unordered_map<int, KeptName> kept_;
  unsigned scans_ = 0;
  std::mutex mu_;  // guards secretDir_ and key_
  fs::path secretDir_;
  fs::path keyDir_;  // the folder key_ came from
  std::optional<Key> key_;
};

// The value of one XDG_*_DIR entry of a user-dirs.dirs text ("$HOME/..." or an
// absolute path), or nullopt when the entry is absent or unusable.
std::optional<fs::path> userDirFromText(std::string_view text, std::string_view name,
                                        const fs::path& home);
}  // namespace ov::platform
