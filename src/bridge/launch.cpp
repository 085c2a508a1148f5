/*
 * Finds a way to start the game on this machine and carries it out. Registry values, environment
 * variables and home folders are gathered into a LaunchEnv first; planLaunch then decides from
 * that and the settings, testing and reading files through the env's two callbacks, so tests can
 * hand it a made-up machine. Only the Epic manifest folder is listed directly on disk. The
 * resulting LaunchPlan is an address or a program, which launchPlatform opens or runs. startGame
 * goes through the whole chain, while askRunningVornToLaunch passes the job to another copy over
 * HTTP.
 */
#include "bridge/launch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "platform/desktop_name.h"
#include "platform/process.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "bridge/registry.h"
#include "platform/platform.h"
#include "platform/tied_children.h"
#include "shell/open_url.h"
#include "shell/state.h"


namespace ov::bridge {

nlohmann::json LaunchPlan::toJSON() const {
  nlohmann::json j = {{"kind", Kind}, {"target", Target}, {"store", Store}, {"icon", Icon}};
  if (!Args.empty()) j["args"] = Args;
  return j;
}

// Ignores spaces and case and looks for a substring, so it serves titles and folder paths alike:
// "/epic/FarmingSimulator25" matches. Both spellings are needed, because "farmingsimulator2025"
// does not contain "farmingsimulator25".
bool isFS25Name(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += char(std::tolower((unsigned char)c));
  return s.find("farmingsimulator25") != std::string::npos || s.find("farmingsimulator2025") != std::string::npos;
}

std::vector<std::string> steamLibraries(const std::string& steamFolder,
                                        const std::function<std::optional<std::string>(const fs::path&)>& read) {
  std::vector<std::string> out{steamFolder};
  auto text = read ? read(fs::path(steamFolder) / "steamapps" / "libraryfolders.vdf") : std::nullopt;
  if (!text) return out;
  const std::string& t = *text;
  const std::string key = "\"path\"";
  // "path"\s+"([^"]+)"
  for (size_t pos = t.find(key); pos != std::string::npos; pos = t.find(key, pos + 1)) {
    size_t i = pos + key.size();
    size_t ws = i;
    while (i < t.size() && std::isspace((unsigned char)t[i])) ++i;
    // At least one whitespace character must stand between key and value, and the value must open
    // with a quote; otherwise this "path" is passed over and the search goes on.
    if (i == ws || i >= t.size() || t[i] != '"') continue;
    size_t end = t.find('"', i + 1);
    if (end == std::string::npos || end == i + 1) continue;
    std::string v = t.substr(i + 1, end - i - 1);
    std::string single;
    for (size_t k = 0; k < v.size(); ++k) {
      single += v[k];
      // Backslashes are doubled in the file, and one of each pair is kept: D:\\SteamLibrary
      // becomes D:\SteamLibrary.
      if (v[k] == '\\' && k + 1 < v.size() && v[k + 1] == '\\') ++k;
    }
    out.push_back(single);
  }
  return out;
}

namespace {
// One folder rule for every list: trimmed, unquoted, separators made ours, cleaned, once.
void addFolder(std::vector<std::string>& list, std::string_view raw) {
  // Whitespace goes before the quotes, so blanks inside the quotes stay. An empty value adds
  // nothing, which lets callers pass registry reads straight in without checking them.
  std::string s = trimSpace(raw);
  while (!s.empty() && s.front() == '"') s.erase(s.begin());
  while (!s.empty() && s.back() == '"') s.pop_back();
  if (s.empty()) return;
  std::replace(s.begin(), s.end(), '\\', '/');
  s = cleanPath(s);
  // The same folder reached through a link (~/.steam/steam) is a duplicate too.
  for (const auto& o : list)
    if (samePath(o, s)) return;
  list.push_back(s);
}

std::string envStr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::optional<std::string> readWhole(const fs::path& p) { return ov::readFile(p); }
}  // namespace

std::vector<std::string> steamFolders() {
  std::vector<std::string> out;
  // Folders named by the registry are listed without checking that they exist; the ones guessed
  // below, from the environment and the home folder, are checked first.
  addFolder(out, regRead(RegRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"));
  addFolder(out, regRead(RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"));
  addFolder(out, regRead(RegRoot::LocalMachine, "SOFTWARE\\Valve\\Steam", "InstallPath"));
  std::string pf86 = envStr("ProgramFiles(x86)");
  if (!pf86.empty() && dirExists(fs::path(pf86) / "Steam")) addFolder(out, (fs::path(pf86) / "Steam").string());
  fs::path home = platform::knownFolder(platform::Folder::Home);
  if (!home.empty()) {
    for (fs::path p : {home / ".steam" / "steam", home / ".local" / "share" / "Steam",
                       home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"}) {
      std::error_code ec;
      if (!dirExists(p)) continue;
      fs::path c = fs::canonical(p, ec);  // ~/.steam/steam is usually a link to one of the others
      // canonical returns an empty path when it fails, so the unresolved one is used then.
      addFolder(out, (ec ? p : c).string());
    }
  }
  return out;
}

std::vector<std::string> allSteamLibraries() {
  std::vector<std::string> out;
  // steamLibraries puts the Steam folder itself first and the file may name it again; addFolder
  // drops the repeat.
  for (const auto& s : steamFolders())
    for (const auto& lib : steamLibraries(s, readWhole)) addFolder(out, lib);
  return out;
}

// The order of installFolders matters: planLaunch takes the first one that holds the game's
// program, so registry values come before the guessed Program Files folders. No install folder is
// checked for existence here; planLaunch does that.
LaunchEnv systemLaunchEnv() {
  LaunchEnv e;
  e.steamFolders = steamFolders();
  std::string pd = envStr("ProgramData");
  if (!pd.empty()) e.epicManifests = (fs::path(pd) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests").string();
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    for (const char* key : {"SOFTWARE\\GIANTS Software\\FarmingSimulator2025",
                            "SOFTWARE\\WOW6432Node\\GIANTS Software\\FarmingSimulator2025"})
      for (const char* v : {"InstallDir", "InstallPath", "installdir", "Path"}) addFolder(e.installFolders, regRead(root, key, v));
    for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                            "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"})
      for (const auto& sub : regSubkeys(root, key)) {
        std::string k = std::string(key) + "\\" + sub;
        if (isFS25Name(regRead(root, k, "DisplayName"))) addFolder(e.installFolders, regRead(root, k, "InstallLocation"));
      }
  }
  std::string pf86 = envStr("ProgramFiles(x86)"), pf = envStr("ProgramFiles");
  if (!pf86.empty()) {
    addFolder(e.installFolders, pf86 + "/Farming Simulator 2025");
    addFolder(e.installFolders, pf86 + "/Farming Simulator 25");
  }
  if (!pf.empty()) {
    addFolder(e.installFolders, pf + "/Farming Simulator 2025");
    addFolder(e.installFolders, pf + "/Farming Simulator 25");
    addFolder(e.installFolders, pf + "/Epic Games/FarmingSimulator25");
  }
  e.fileTest = [](const fs::path& p) { return fileExists(p); };
  e.readFile = readWhole;
  return e;
}

std::vector<EpicItem> epicItems(const LaunchEnv& env) {
  std::vector<EpicItem> out;
  if (env.epicManifests.empty() || !env.readFile) return out;
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing or unreadable folder sets ec and gives no items instead of throwing; an error
  // part-way ends the listing with what was found so far.
  for (fs::directory_iterator it(env.epicManifests, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".item") files.push_back(it->path());
  // Directory order is unspecified and planLaunch takes the first usable manifest, so sorting
  // keeps its choice the same from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    auto text = env.readFile(f);
    if (!text) continue;
    json m = parseJSON(*text);
    if (!m.is_object()) continue;
    EpicItem e;
    readJSON(m, "DisplayName", e.DisplayName);
    readJSON(m, "InstallLocation", e.InstallLocation);
    readJSON(m, "LaunchExecutable", e.LaunchExecutable);
    readJSON(m, "AppName", e.AppName);
    readJSON(m, "CatalogNamespace", e.CatalogNamespace);
    readJSON(m, "CatalogItemId", e.CatalogItemId);
    out.push_back(std::move(e));
  }
  return out;
}

// The first source that fits wins: the configured program, a Steam library holding the game, an
// Epic manifest, an install folder, and last a Steam without the game. Moving a block changes
// which store starts the game on a PC with several.
LaunchPlan planLaunch(const shell::Config& c, const LaunchEnv& env) {
  auto test = [&](const fs::path& p) { return env.fileTest && env.fileTest(p); };
  std::string exe = trimSpace(c.GameExe);
  while (!exe.empty() && exe.front() == '"') exe.erase(exe.begin());
  while (!exe.empty() && exe.back() == '"') exe.pop_back();
  if (!exe.empty()) {
    // A configured path that is missing ends the search, so a wrong setting is reported rather
    // than hidden by a store's copy.
    if (!test(exe)) throw Error("the game path in Settings doesn't exist: " + exe);
    return {"exe", exe, "path", exe, {}, {}};
  }
  for (const auto& steam : env.steamFolders)
    for (const auto& lib : steamLibraries(steam, env.readFile)) {
      fs::path apps = fs::path(lib) / "steamapps";
      // The number is the one in kSteamAppID and kSteamURL and must stay the same as theirs. This
      // manifest alone decides; the program file below only supplies the icon.
      if (!test(apps / "appmanifest_2300320.acf")) continue;
      LaunchPlan p{"url", std::string(kSteamURL), "steam", "", {}, ""};
      fs::path icon = apps / "common" / "Farming Simulator 25" / "FarmingSimulator2025.exe";
      if (test(icon)) p.Icon = icon.string();
      fs::path se = fs::path(steam) / "steam.exe";
      if (test(se)) p.SteamExe = se.string();
      return p;
    }
  for (const auto& m : epicItems(env)) {
    if (!isFS25Name(m.DisplayName) && !isFS25Name(m.InstallLocation)) continue;
    const std::string& loc = m.InstallLocation;
    std::string prog = !loc.empty() && !m.LaunchExecutable.empty() ? (fs::path(loc) / m.LaunchExecutable).string() : "";
    // The ids are joined by encoded colons: "ns", "it" and "app1" give apps/ns%3Ait%3Aapp1. Here
    // prog is just the icon and is not tested; without all three ids it becomes the target and
    // must exist.
    if (!m.CatalogNamespace.empty() && !m.CatalogItemId.empty() && !m.AppName.empty())
      return {"url",
              "com.epicgames.launcher://apps/" + m.CatalogNamespace + "%3A" + m.CatalogItemId + "%3A" + m.AppName +
                  "?action=launch&silent=true",
              "epic", prog, {}, ""};
    if (!prog.empty() && test(prog)) return {"exe", prog, "epic", prog, {}, ""};
  }
  for (const auto& dir : env.installFolders) {
    fs::path p = fs::path(dir) / "FarmingSimulator2025.exe";
    if (test(p)) return {"exe", p.string(), "giants", p.string(), {}, ""};
  }
  for (const auto& steam : env.steamFolders) {
    // An empty folder would make the tests below look for steam.exe relative to the current
    // directory.
    if (steam.empty()) continue;
    if (test(fs::path(steam) / "steam.exe") || test(fs::path(steam) / "steamapps" / "libraryfolders.vdf"))
      return {"url", std::string(kSteamURL), "steam", "", {}, ""};
  }
  throw Error(platform::kDesktop == "windows"
                  ? "Farming Simulator 25 wasn't found - set the path to FarmingSimulator2025.exe in Ostrevane Vorn > Settings"
                  : "Farming Simulator 25 wasn't found - set the program that starts it (the game's .exe under Wine or "
                    "Proton, or a launcher script) in Ostrevane Vorn > Settings");
}

void launchPlatform(const LaunchPlan& p) {
  if (p.Kind == "url") {
    shell::openURLNative(p.Target);
    return;
  }
  // The game's output goes where ours does; it outlives the program.
  platform::Child child;
  child.argv = {p.Target};
  child.argv.insert(child.argv.end(), p.Args.begin(), p.Args.end());
  child.program = p.Target;
  child.in = child.out = child.err = platform::kOurFD;
  child.cwd = fs::path(p.Target).parent_path();
  child.group = platform::Child::Group::Ours;
  int err = 0;
  const pid_t pid = platform::startFree(child, err);
  if (pid < 0) throw Error("start " + p.Target + ": " + std::strerror(err));
  // Released like a detached process; a waiter reaps it so no zombie stays behind.
  platform::reapInBackground(pid);
}

void startGame(shell::Config c) {
  try {
    // Only the check for a running game is guarded; planning and starting stay outside the try, so
    // their errors reach the caller.
    if (gameInList(SysProcs().Processes())) {
      shell::logf("Farming Simulator 25 is already running");
      return;
    }
  } catch (const std::exception&) {
    // an unreadable process list does not stop the start
  }
  LaunchPlan p = planLaunch(c, systemLaunchEnv());
  shell::logf("starting Farming Simulator 25 ({})", p.Store);
  launchPlatform(p);
}

bool askRunningVornToLaunch(const std::string& base) {
  http::FetchOptions o;
  o.method = "POST";
  o.headers = {{"Content-Type", "application/json"}};
  o.body = "{}";
  o.timeout = std::chrono::milliseconds(15000);
  o.maxRedirects = 0;
  try {
    auto r = http::fetch(base + "api/game/launch", o);
    json j = parseJSON(r.body);
    bool ok = false;
    // The HTTP status is not looked at; only a JSON object with "ok" true counts. A failed
    // connection or a timeout also ends as false, so the caller cannot tell it from a refused
    // start.
    return j.is_object() && readJSON(j, "ok", ok) && ok;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace ov::bridge
