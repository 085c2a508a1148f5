/*
 * Decides which folder holds the mods by trying sources in a fixed order, where the first usable
 * one wins and supplies the reason shown beside the path. The two XML files are scanned as text by
 * a small attribute matcher, and the paths they give go through the Proton mapping and must exist
 * before they are returned. The same mods folder then serves to find the installed copy and to
 * place the work folder. The shared shell state is read under its lock, while the picked folder
 * comes from the saved configuration.
 */
#include "updates/mods_folder.h"

#include <sys/stat.h>

#include <chrono>

#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/proton_path.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "updates/download.h"

namespace ov::updates {
namespace {
constexpr size_t kReportCap = 8192;

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Matches `lead`, at least one blank, then name="value" at `at`; the value, or nullopt.
std::optional<std::string> quotedAfter(std::string_view s, size_t& at, std::string_view name) {
  // Works on a copy of the position and moves `at` past the closing quote only on success. Calls
  // can therefore be chained for attributes that follow one another, and a failed call leaves `at`
  // where it was.
  size_t i = at;
  if (i >= s.size() || !isSpaceByte(s[i])) return std::nullopt;
  while (i < s.size() && isSpaceByte(s[i])) i++;
  if (s.substr(i, name.size()) != name) return std::nullopt;
  i += name.size();
  if (i >= s.size() || s[i] != '=' || i + 1 >= s.size() || s[i + 1] != '"') return std::nullopt;
  i += 2;
  size_t end = s.find('"', i);
  if (end == std::string_view::npos) return std::nullopt;
  at = end + 1;
  return std::string(s.substr(i, end - i));
}

// Character references: the XML five, a few common HTML names, and numeric forms.
std::string unescapeRefs(std::string_view s) {
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xc2\xa0"}};
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    // A reference is short: with the semicolon more than 12 bytes away, the ampersand is plain
    // text. For "&#x26;" the distance is 5.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    std::string_view ref = s.substr(i + 1, semi - i - 1);
    bool done = false;
    if (ref.starts_with("#")) {
      uint32_t cp = 0;
      bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
      std::string_view digits = ref.substr(hex ? 2 : 1);
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0' : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
        // Testing cp before the multiplication keeps long digit runs from overflowing: at most
        // 0x10FFFF * 16 + 15 is computed, which fits 32 bits.
        if (d < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + uint32_t(d);
      }
      // Zero and the surrogate range have no valid UTF-8 form, so such references stay in the text
      // as written.
      if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        appendUTF8(out, cp);
        done = true;
      }
    } else {
      for (const auto& [name, text] : kNamed)
        if (ref == name) {
          out += text;
          done = true;
        }
    }
    // Skipping to the semicolon means decoded text is not scanned again: "&amp;lt;" becomes
    // "&lt;", not "<".
    if (done) i = semi;
    else out += '&';
  }
  return out;
}

std::optional<fs::file_time_type> mtime(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}
}  // namespace

std::string modsFolderFromGame(const std::string& game) {
  if (game.empty()) return "";
  const fs::path report = shell::vornFolder(game) / "modsdir.xml";
  struct stat st{};
  // An oversized report is refused as a whole, since a prefix of it could end in the middle of the
  // path.
  if (::stat(report.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(kReportCap)) return "";
  auto reportTime = mtime(report);
  auto settingsTime = mtime(fs::path(game) / "gameSettings.xml");
  // Up to two seconds of difference still counts as current. If either time cannot be read, the
  // report is used.
  if (reportTime && settingsTime && *settingsTime - *reportTime > std::chrono::seconds(2)) return "";  // stale
  auto text = readRegularPrefix(report, kReportCap);
  if (!text) return "";
  std::string_view s = *text;
  for (size_t pos = s.find("<modsdir"); pos != std::string_view::npos; pos = s.find("<modsdir", pos + 1)) {
    // 8 is the length of "<modsdir". A longer tag name starting the same way fails in quotedAfter,
    // which wants a blank next, and the search goes on.
    size_t at = pos + 8;
    auto path = quotedAfter(s, at, "path");
    if (!path) continue;
    std::string p = trimSpace(unescapeRefs(*path));
    // The first tag with a readable path decides: an empty, unmappable or absent folder ends the
    // search with "", and modsFolderWhy turns to the settings.
    if (p.empty()) return "";
    std::string mapped = bridge::protonPath(p, game);
    return !mapped.empty() && dirExists(mapped) ? mapped : "";
  }
  return "";
}

std::string modsFolderFromSettings(const std::string& game) {
  const std::string def = (fs::path(game) / "mods").string();
  auto text = readRegularPrefix(fs::path(game) / "gameSettings.xml", 16 << 20);
  if (!text) return def;
  std::string_view s = *text;
  for (size_t pos = s.find("<modsDirectoryOverride"); pos != std::string_view::npos;
       pos = s.find("<modsDirectoryOverride", pos + 1)) {
    // 22 is the length of "<modsDirectoryOverride"; the two calls below need active first and
    // directory right after it.
    size_t at = pos + 22;
    auto active = quotedAfter(s, at, "active");
    if (!active || (*active != "true" && *active != "false")) continue;
    auto dir = quotedAfter(s, at, "directory");
    if (!dir) continue;
    if (*active != "true") return def;
    std::string d = trimSpace(*dir);
    if (d.empty()) return def;
    std::string mapped = bridge::protonPath(d, game);
    return !mapped.empty() && dirExists(mapped) ? mapped : def;
  }
  return def;
}

std::pair<std::string, std::string> modsFolderWhy(const std::string& game) {
  std::string picked = trimSpace(shell::loadConfig().ModsFolder);
  // Tested before the empty game folder, so a picked folder works even when no game was found.
  if (!picked.empty() && dirExists(picked)) return {picked, "picked"};
  if (game.empty()) return {"", ""};
  if (std::string g = modsFolderFromGame(game); !g.empty()) return {g, "game"};
  std::string s = modsFolderFromSettings(game);
  // The reason comes from comparing paths, so an override that names the game's own "mods" is
  // reported as "default".
  return {s, s == (fs::path(game) / "mods").string() ? "default" : "settings"};
}

std::string modsFolder(const std::string& game) { return modsFolderWhy(game).first; }

fs::path updateFolder(const fs::path& mods) {
  // Without the cleaning, a trailing slash would make parent_path return the mods folder itself,
  // and the work folder would land inside it.
  return fs::path(bridge::cleanPath(mods.string())).parent_path() / "OVOstrevaneUpdate";
}

Installed findInstalled(const fs::path& mods) {
  const fs::path folder = mods / kModName;
  if (dirExists(folder)) {
    Installed in{"folder", folder.string(), ""};
    if (auto desc = readRegularPrefix(folder / "modDesc.xml", kModDescCap)) {
      try {
        in.version = modDescVersionOf(*desc);
      } catch (const Error&) {
        // an unreadable modDesc.xml leaves the version empty
      }
    }
    return in;
  }
  const fs::path zip = mods / (std::string(kModName) + ".zip");
  if (!fileExists(zip)) return {"none", "", ""};
  Installed in{"zip", zip.string(), ""};
  try {
    in.version = zipVersion(zip);
  } catch (const Error&) {
    // a damaged zip leaves the version empty
  }
  return in;
}

Env currentEnv() {
  Env e;
  {
    // The lock covers just the copying; the folder search below runs after its release.
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    e.settings = st.cfg;
    e.game = st.game;
    e.ok = st.gameOK;
  }
  if (!e.ok) {
    auto [folder, ok] = bridge::findGameFolder(e.settings);
    e.game = folder.string();
    e.ok = ok;
  }
  return e;
}

bool gameRunning() {
  std::vector<platform::Process> list;
  try {
    list = platform::processImages();
  } catch (const std::exception&) {
    return true;  // unknown: an updater keeps waiting rather than swap under the game
  }
  for (const auto& p : list)
    if (toLowerASCII(p.image).starts_with("farmingsimulator2025")) return true;
  return false;
}
}  // namespace ov::updates
