// Registry access and the start-with-the-desktop entry. On this system the Windows
// keys are stood for by a JSON key store in the configuration folder, and the Run
// entry by an XDG autostart launcher with the same command line.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "bridge/services.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

enum class RegRoot { CurrentUser, LocalMachine };

// The key store: {"HKCU\\Software\\Valve\\Steam": {"SteamPath": "/home/u/.steam/steam"}, ...}.
// A value is a text (REG_SZ), {"expand": "text"} (REG_EXPAND_SZ) or a number (REG_DWORD).
// Key paths compare ignoring letter case, as Windows does. Default: configDir()/"registry.json".
void setRegistryFile(const fs::path& p);  // "" restores the default
fs::path registryFile();
// How often the store's file was read and parsed so far: once per change of the file
// (its identity, size or times), not once per lookup, and on every lookup while the
// file changed in the last two seconds. Only a plain file of at most a few MiB is read
// (no link followed, no pipe or device): anything else at the name is a store that
// can't be read, whose every key is absent, and is logged once.
uint64_t registryReads();
// The clock the two seconds are judged by (none: the system's).
void setRegistryClockForTests(std::function<std::chrono::system_clock::time_point()> now);

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup processEnv();

// %NAME% references replaced from env, restarting after each replacement; stops at
// the first reference that is not a variable. At most 64 replacements, so a value
// that names itself cannot loop.
std::string expandPercent(std::string_view text, const EnvLookup& env = processEnv());

struct RegText {
  std::string text;
  bool found = false;
};
// Throws ov::Error("not a text value") for a value of another type.
RegText regString(RegRoot root, std::string_view keyPath, std::string_view name);
// A 32-bit number value (REG_DWORD); nullopt when missing, of another type or unreadable.
std::optional<uint32_t> regDWord(RegRoot root, std::string_view keyPath, std::string_view name);
// "" when the key or value is missing, not text or unreadable.
std::string regRead(RegRoot root, std::string_view keyPath, std::string_view name);
// Direct subkey names (at most 5000), in store order.
std::vector<std::string> regSubkeys(RegRoot root, std::string_view keyPath);

// Where the Run entry lives.
class RunKeyStore {
 public:
  virtual ~RunKeyStore() = default;
  virtual RegText Get(const std::string& name) = 0;  // throws on a read error
  virtual void Set(const std::string& name, const std::string& text) = 0;
  virtual void Delete(const std::string& name) = 0;  // a missing entry is success
};

// The XDG autostart folder: <name>.desktop whose Exec line is the command text.
class XdgRunKey : public RunKeyStore {
 public:
  explicit XdgRunKey(fs::path dir = {});  // {} = the platform's Autostart folder
  RegText Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& text) override;
  void Delete(const std::string& name) override;
  fs::path fileFor(const std::string& name) const;

 private:
  fs::path dir_;
};

// The module-level store (an XdgRunKey); tests put their own in place (nullptr restores).
RunKeyStore& runKeyStore();
void setRunKeyStore(RunKeyStore* s);

// Exec-line quoting of one argument for .desktop files.
std::string desktopQuote(std::string_view arg);
// Reads back an Exec value (field codes and string escapes undone).
std::string desktopUnescape(std::string_view v);

// The program path of a run entry "<program> --background" (quoted as desktopQuote
// writes it); "" when the command has another form.
std::string runEntryProgram(std::string_view command);
// Makes the "DaderururAriz" entry match `on`; returns whether it changed anything.
bool applyRunKey(RunKeyStore& store, const std::string& programPath, bool on);
// Removes the old start-up scripts and applies the entry for this program.
void setAutoStart(bool on);
// At start: setAutoStart(autoStart || openWithGame); logs "start with Windows: %v".
void syncAutoStart(shell::Config c);
// The program's own executable (/proc/self/exe); throws ov::Error when unknown.
fs::path selfExe();
}  // namespace ov::bridge
