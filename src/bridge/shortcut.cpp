/*
 * Writes a launcher onto the Desktop through the platform layer and falls back to a PowerShell
 * script when that throws. writeShortcut catches only the first way's error, so a failure of the
 * script goes on to the caller. psQuote serves code that builds such scripts.
 */
#include "bridge/shortcut.h"
#include "base/error.h"
#include "base/text.h"
#include "bridge/ps_helper.h"
#include "platform/platform.h"
#include "platform/shortcut.h"
#include "shell/state.h"
namespace ov::bridge {

fs::path viDesktop() { return platform::knownFolder(platform::Folder::Desktop); }

fs::path makeShortcutNative(const std::string& fileName, const std::string& target, const std::string& args,
                            const std::string& dir, const std::string& icon, const std::string& description) {
  fs::path desk = viDesktop();
  if (desk.empty()) throw Error(platform::kNoShortcutObject);
  std::error_code ec;
  // The result isn't looked at; the launcher is written next either way.
  fs::create_directories(desk, ec);
  fs::path p = desk / fileName;
  platform::lnkCreate(p, target, args, dir, icon, description);
  return p;
}

fs::path writeShortcut(const std::string& fallbackScript, const std::string& fileName, const std::string& target,
                       const std::string& args, const std::string& dir, const std::string& icon,
                       const std::string& description) {
  try {
    return makeShortcutNative(fileName, target, args, dir, icon, description);
  } catch (const std::exception& e) {
    shell::logf("shortcut: the Windows Shell way didn't work ({}), trying PowerShell", oneLine(e.what()));
  }
  return fs::path(createShortcutPlatform(fallbackScript));
}

std::string psQuote(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    // PowerShell reads two single quotes inside a quoted string as one, so o'neil becomes
    // 'o''neil'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}
}  // namespace ov::bridge
