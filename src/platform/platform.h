// The desktop-facing layer. Feature code reaches the operating system's desktop
// facilities only through these calls. Each call goes to the current Backend,
// which tests replace with a fixed double (platform/fake_platform.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
namespace ov::platform {
namespace fs = std::filesystem;

enum class Folder {
  Config,     // per-user settings root ($XDG_CONFIG_HOME or ~/.config); APPDATA's role
  Data,       // $XDG_DATA_HOME or ~/.local/share
  Home,
  Documents,  // xdg-user-dir DOCUMENTS
  Desktop,
  Pictures,
  Videos,
  Music,
  Downloads,  // xdg-user-dir DOWNLOAD
  Autostart,  // $XDG_CONFIG_HOME/autostart
};

struct Process {
  int pid = 0;
  std::string image;  // base name of argv[0] after both '/' and '\' ("FarmingSimulator2025.exe")
  std::string exe;    // resolved /proc/PID/exe when readable
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens an address or a file with the desktop's default handler, detached, no shell.
  // Which addresses are allowed is the caller's decision; this only refuses targets
  // that could act as options (see checkOpenTarget).
  virtual void openURL(const std::string& target) = 0;
  // "" when the folder cannot be found.
  virtual fs::path knownFolder(Folder f) = 0;
  // Throws ov::Error when the process list cannot be read.
  virtual std::vector<Process> processList() = 0;
  // The same list with `exe` left empty: what the watches need, without the extra
  // look-up per process that resolving each executable costs.
  virtual std::vector<Process> processImages() { return processList(); }
  // Seals a secret for the current user as a short text ("ovs1:..." on this machine);
  // unprotect reverses it and throws ov::Error "can't unseal the secret" on a bad,
  // forged or foreign seal.
  virtual std::string protect(std::string_view plain) = 0;
  virtual std::string unprotect(std::string_view sealed) = 0;
  // The same, bound to a context text (an "entropy"): a seal made for one context
  // does not open with another. By default the context travels inside the seal.
  virtual std::string protectFor(std::string_view context, std::string_view plain);
  virtual std::string unprotectFor(std::string_view context, std::string_view sealed);
  // A yes/no question (No is the default button) and an information box on the desktop.
  // Without a way to show one (no dialog tool, no display) the question answers No and
  // the information is dropped: the program's page carries the same offer.
  virtual bool askYesNo(const std::string& title, const std::string& text);
  virtual void inform(const std::string& title, const std::string& text);
  // Bytes the user may still write where path lives; throws ov::Error with the
  // system's reason (the path must exist).
  virtual uint64_t diskFree(const fs::path& path);
  // Moves the paths to the desktop's trash, trying every one; throws ov::Error when
  // any stayed. Never deletes.
  virtual void recycle(const std::vector<fs::path>& paths);
  // Shows one short desktop note; false when none could be shown.
  virtual bool trayNote(const std::string& title, const std::string& text);
};

// The real backend is platform::LinuxBackend (platform/linux_backend.h).
Backend& backend();
// Replaces the backend (tests); nullptr restores the real one.
void setBackend(Backend* b);

inline void openURL(const std::string& target) { backend().openURL(target); }
inline fs::path knownFolder(Folder f) { return backend().knownFolder(f); }
inline std::vector<Process> processList() { return backend().processList(); }
inline std::vector<Process> processImages() { return backend().processImages(); }
inline std::string protect(std::string_view plain) { return backend().protect(plain); }
inline std::string unprotect(std::string_view sealed) { return backend().unprotect(sealed); }
inline std::string protectFor(std::string_view context, std::string_view plain) {
  return backend().protectFor(context, plain);
}
inline uint64_t diskFree(const fs::path& path) { return backend().diskFree(path); }
inline void recycle(const std::vector<fs::path>& paths) { backend().recycle(paths); }
inline bool trayNote(const std::string& title, const std::string& text) { return backend().trayNote(title, text); }
inline std::string unprotectFor(std::string_view context, std::string_view sealed) {
  return backend().unprotectFor(context, sealed);
}

inline bool askYesNo(const std::string& title, const std::string& text) { return backend().askYesNo(title, text); }
inline void inform(const std::string& title, const std::string& text) { backend().inform(title, text); }

// The user's login name ($USER, else the password database); "" when unknown.
std::string loginName();

// Folder of the per-user key file used by protect/unprotect (mode 0600 file in a
// 0700 folder). Start-up points it at the configuration folder.
void setSecretFolder(const fs::path& dir);

// The base name after the last '/' or '\'.
std::string imageBaseName(std::string_view path);

// Throws ov::Error "refusing to open ..." for a target the opener could take as an
// option or that cannot travel as one argument (empty, leading '-', NUL or line breaks).
// Every backend applies it, so a fake behaves like the real one here.
void checkOpenTarget(const std::string& target);
}  // namespace ov::platform
