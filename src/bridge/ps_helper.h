// The program's own PowerShell helper scripts: written once per script version into
// the configuration folder and run with PowerShell ("pwsh" on this system), or
// passed inline where a policy forbids script files.
#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/process.h"
namespace ov::bridge {
namespace fs = std::filesystem;

inline constexpr const char* kNoPowerShell = "PowerShell isn't installed on this PC";

// A helper run that has not been started. Runs of one helper name are kept apart: the
// name's lock is held from writing the file until the process has started, and the
// file is spared by other versions' clean-up for as long as this command lives (so
// until its run ended). The run must happen on the thread that made the command.
struct HelperCmd {
  fs::path program;  // "" when PowerShell is not installed
  std::vector<std::string> args;
  std::shared_ptr<std::unique_lock<std::mutex>> nameLock;
  // Keeps the helper file from removal by other versions' runs while this command lives.
  std::shared_ptr<void> fileInUse;
  // Starts it and waits at most `limit`; the name lock is let go once the process
  // exists. Throws ov::Error kNoPowerShell when there is no PowerShell.
  platform::RunResult run(std::chrono::milliseconds limit, platform::RunOptions opt = {});
};

// The file name "<name>-<first 12 hex digits of SHA-256 of the script>.ps1" and content
// (UTF-8 byte-order mark, a header line, then the script).
std::string psHelperName(std::string_view name, std::string_view script);
std::string psHelperContent(std::string_view name, std::string_view script);
// Writes the helper file into dir (default: configDir()/"helpers") unless it already
// holds exactly that content, then removes older versions of the same helper name.
// Returns its full path; throws ov::Error. Call under the name's lock (psHelperCmd does).
fs::path psHelperFile(std::string_view name, std::string_view script, const fs::path& dir = {});
// A policy that stops unsigned script files: EnableScripts 0, or 1 with ExecutionPolicy
// "AllSigned", under the machine key first and then the user key.
bool psPolicyBlocksFiles();
// "pwsh" found on PATH, or "" when it is not installed.
fs::path psExe();
// "-NoProfile", "-NonInteractive", extra..., "-ExecutionPolicy", "Bypass", then "-File"
// and the helper file, or "-EncodedCommand" and the script when the file cannot be
// written or a policy forbids files.
HelperCmd psHelperCmd(std::string_view name, std::string_view script, const std::vector<std::string>& extra = {});

// Runs a script as the "shortcut" helper and waits for it; the answer is its output
// (standard output and errors together) trimmed. Throws ov::Error with the trimmed
// output, or the run's own error when there is none, made one line and cut to 200
// characters.
std::string createShortcutPlatform(std::string_view script);
}  // namespace ov::bridge
