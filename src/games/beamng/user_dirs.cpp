/*
 * Works out which BeamNG user folders exist on this machine. beamDirs takes the local data roots,
 * has beamUserDirs list candidates for each from the settings, the ini files and the default
 * places, and lets userDirIn turn each candidate into the folder really in use. Earlier candidates
 * come first in the result and later duplicates are dropped, so order is priority. The list is
 * cached in the shared BeamState under its mutex.
 */
#include "games/beamng/user_dirs.h"

#include <cstdlib>
#include <regex>
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/launch.h"
#include "bridge/proton_path.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/services.h"
#include "updates/download.h"
namespace ov::beamng {
namespace {
constexpr auto kDirsCacheFor = std::chrono::seconds(20);
constexpr std::string_view kProtonLocal = "steamapps/compatdata/284160/pfx/drive_c/users/steamuser/AppData/Local";

// The whole name must match: "0.32" passes, "0.32.1" and "v0.32" do not.
bool isVersionName(const std::string& s) {
  static const std::regex re(R"(^\d+\.\d+$)");
  return std::regex_match(s, re);
}

bool isDirNoThrow(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

// Built on first use and shared by the whole process; hold mu while touching the cached folders.
BeamState& beamState() {
  static BeamState s;
  return s;
}

// The first matching line in the file wins, whatever the order of keys, and letter case is
// ignored. For example, UserPath = "D:\Beam" gives D:\Beam without the quotes. A matching key with
// an empty value ends the search with "".
std::string iniValue(std::string_view text, std::initializer_list<std::string_view> keys) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || line[0] == ';' || line[0] == '#') continue;
    std::string key = toLowerASCII(trimSpace(std::string_view(line).substr(0, eq)));
    for (auto k : keys) {
      if (key != toLowerASCII(k)) continue;
      std::string v = trimSpace(std::string_view(line).substr(eq + 1));
      size_t a = v.find_first_not_of('"');
      if (a == std::string::npos) return "";
      size_t b = v.find_last_not_of('"');
      return v.substr(a, b - a + 1);
    }
  }
  return "";
}

// Tries "current", then the highest version folder, then the folder itself if it holds settings or
// mods. An empty path means none of these fits.
fs::path userDirIn(const fs::path& folder) {
  if (folder.empty() || !isDirNoThrow(folder)) return {};
  if (isDirNoThrow(folder / "current")) return folder / "current";
  std::string best;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!isVersionName(name) || !isDirNoThrow(it->path())) continue;
    // Compared as versions, since as text "0.9" would beat "0.32".
    if (best.empty() || updates::compareVersions(name, best) > 0) best = name;
  }
  if (!best.empty()) return folder / best;
  if (isDirNoThrow(folder / "settings") || isDirNoThrow(folder / "mods")) return folder;
  return {};
}

// An empty L leaves only the configured folder C to try. Files are read through read, so the
// caller decides how, and a file it cannot supply is skipped.
std::vector<fs::path> beamUserDirs(const fs::path& L, const fs::path& C, const FileReader& read) {
  std::vector<fs::path> candidates;
  if (!C.empty()) candidates.push_back(C);
  if (!L.empty()) {
    // Values in BeamNG's ini files are Windows paths when BeamNG runs under Proton.
    auto local = [&](const std::string& v) { return fs::path(bridge::protonPath(v, L.string())); };
    for (const char* sub : {"BeamNG", "BeamNG.drive"}) {
      auto ini = read(L / sub / "BeamNG.drive.ini");
      if (!ini) continue;
      std::string user = iniValue(*ini, {"userFolder", "userPath", "UserPath"});
      if (!user.empty()) candidates.push_back(local(user));
      std::string install = iniValue(*ini, {"installPath"});
      if (install.empty()) continue;
      fs::path installDir = local(install);
      if (installDir.empty()) continue;
      if (auto startup = read(installDir / "startup.ini")) {
        std::string u = iniValue(*startup, {"UserPath", "userFolder"});
        if (!u.empty()) candidates.push_back(local(u));
      }
    }
    candidates.push_back(L / "BeamNG" / "BeamNG.drive");
    candidates.push_back(L / "BeamNG.drive");
  }
  std::vector<fs::path> out;
  for (const auto& c : candidates) {
    if (c.empty()) continue;
    fs::path dir = userDirIn(c.lexically_normal());
    if (dir.empty()) continue;
    dir = dir.lexically_normal();
    bool seen = false;
    for (const auto& o : out) seen = seen || bridge::samePath(o.string(), dir.string());
    if (!seen) out.push_back(dir);
  }
  return out;
}

// LOCALAPPDATA, when set, is the only root. Otherwise the user's data folder comes first, followed
// by the Proton prefix of each Steam library that has one.
std::vector<fs::path> beamLocalRoots() {
  std::string lad = envText("LOCALAPPDATA");
  if (!lad.empty()) return {fs::path(lad)};
  std::vector<fs::path> roots;
  std::string data = envText("XDG_DATA_HOME");
  if (data.empty() && !envText("HOME").empty()) data = envText("HOME") + "/.local/share";
  if (!data.empty()) roots.emplace_back(data);
  for (const auto& lib : bridge::allSteamLibraries()) {
    fs::path p = fs::path(lib) / kProtonLocal;
    if (isDirNoThrow(p)) roots.push_back(p);
  }
  return roots;
}

void resetBeamDirsCache() {
  std::scoped_lock l(beamState().mu);
  beamState().dirs.reset();
}

// The cache is not keyed by the settings: after BeamFolder changes, the old list is returned until
// resetBeamDirsCache runs or 20 seconds pass.
std::vector<fs::path> beamDirs(const shell::Config& c) {
  auto& st = beamState();
  auto now = std::chrono::steady_clock::now();
  {
    // Held only for the lookup, not during the disk scan. Two callers may therefore scan at once,
    // and the later result is stored.
    std::scoped_lock l(st.mu);
    if (st.dirs && now - st.dirsAt < kDirsCacheFor) return *st.dirs;
  }
  FileReader read = [](const fs::path& p) { return readRegularPrefix(p, 1 << 20); };
  fs::path configured = trimSpace(c.BeamFolder);
  std::vector<fs::path> found;
  auto roots = beamLocalRoots();
  // One empty root keeps the loop running once, so the configured folder is still tried.
  if (roots.empty()) roots.emplace_back();
  for (const auto& root : roots) {
    for (auto& d : beamUserDirs(root, configured, read)) {
      // The configured folder is a candidate under every root, so duplicates must be dropped here
      // as well.
      bool seen = false;
      for (const auto& o : found) seen = seen || bridge::samePath(o.string(), d.string());
      if (!seen) found.push_back(std::move(d));
    }
  }
  std::scoped_lock l(st.mu);
  st.dirs = found;
  // Timed after the scan, so a slow one does not shorten the cache's life.
  st.dirsAt = std::chrono::steady_clock::now();
  return found;
}
}  // namespace ov::beamng
