// Making Desktop shortcuts: the desktop's own way first (a launcher file on the
// Desktop), the caller's PowerShell script as the second way.
#pragma once
#include <filesystem>
#include <string>
namespace ov::bridge {
namespace fs = std::filesystem;

// The Desktop folder, or "" when it cannot be found.
fs::path viDesktop();
// Desktop folder + file name, written by the desktop's launcher writer; throws
// ov::Error kNoShortcutObject when the Desktop folder is unknown.
fs::path makeShortcutNative(const std::string& fileName, const std::string& target, const std::string& args,
                            const std::string& dir, const std::string& icon, const std::string& description);
// makeShortcutNative, or, when it fails, logs "shortcut: the Windows Shell way didn't
// work (...), trying PowerShell" and runs fallbackScript as the "shortcut" helper;
// its trimmed output is the path. Throws ov::Error.
fs::path writeShortcut(const std::string& fallbackScript, const std::string& fileName, const std::string& target,
                       const std::string& args, const std::string& dir, const std::string& icon,
                       const std::string& description);
// A value between single quotes with inner single quotes doubled, for scripts.
std::string psQuote(std::string_view v);
}  // namespace ov::bridge
