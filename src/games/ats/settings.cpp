/*
 * Loads and saves the settings record as JSON under one mutex, and works out where a truck game is
 * installed, where its documents lie and whether it is running. Loads and saves both go through
 * readSettings, which takes no lock itself, so its callers hold the mutex. The search functions
 * take their facts from an atsDiscovery argument; atsSystemEnv builds the one for this PC. The
 * folder atsDocsDir finds is the input of atsRenderer and atsProfiles, while both running checks
 * share procs.
 */
#include "games/ats/settings.h"
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/regex.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "bridge/launch.h"
#include "games/ats/typed_keys.h"
#include "platform/platform.h"
#include "shell/state.h"
namespace ov::ats {
namespace {
// Held over a whole read-change-write, not just the write. It is not recursive, so a change
// callback passed to atsSave must not call atsLoad or atsSave.
std::mutex atsSettingsMu;

// Steam app id of the truck game: its Proton prefix holds the Windows build's Documents.
constexpr const char* kATSAppID = "270880";

std::string lowerKey(const std::string& p) { return toLowerASCII(bridge::cleanPath(p)); }

bool isAsciiWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// "uset", blanks, "r_device", blanks, then a word, optionally in double quotes.
std::string rendererOfLine(std::string_view l) {
  size_t i = 0;
  auto blanks = [&] {
    size_t s = i;
    while (i < l.size() && isBlank(l[i])) ++i;
    // True only when at least one blank was passed, which is how "usetr_device" is refused. The
    // call for leading blanks ignores the result because indentation is optional.
    return i > s;
  };
  auto word = [&](std::string_view w) {
    // i never passes the end of the line, so substr cannot throw; a tail that is too short simply
    // compares unequal.
    if (l.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  blanks();
  // Each step moves i, so the order of the tests is the grammar. The last blanks() also turns away
  // longer names such as r_device_x.
  if (!word("uset") || !blanks() || !word("r_device") || !blanks()) return {};
  bool quoted = i < l.size() && l[i] == '"';
  if (quoted) ++i;
  size_t s = i;
  while (i < l.size() && isAsciiWord(l[i])) ++i;
  // Empty quotes count as no renderer, and atsRenderer goes on to the following lines.
  if (i == s) return {};
  // The closing quote is not required: the word after an opening quote is the name.
  return toLowerASCII(l.substr(s, i - s));
}
}  // namespace

std::function<atsDiscovery()> atsEnv;
std::function<std::vector<std::string>()> atsProcList;

bool hotkeyOK(std::string_view key) {
  // Case matters and the whole text must match: "Ctrl+Shift+Home" passes, while "p", "F13" and
  // three modifiers fail.
  static const RE2 re("((Ctrl|Alt|Shift)\\+){0,2}(F([1-9]|1[0-2])|[A-Z0-9]|Home|End|Insert|PageUp|PageDown|Pause)");
  return RE2::FullMatch(re2::StringPiece(key.data(), key.size()), re);
}

// Only this reading falls back to F7. toJSON writes the raw field, so a key without the right form
// survives a save.
std::string atsSettings::hotkey() const { return !Hotkey.empty() && hotkeyOK(Hotkey) ? Hotkey : "F7"; }
// The unset value 0 reads as 1, and so does NaN, since it fails both comparisons.
double atsSettings::scale() const { return Scale >= 0.5 && Scale <= 2 ? Scale : 1; }

nlohmann::ordered_json atsSettings::toJSON() const {
  // The ordered type keeps insertion order, so the calls below fix the order of the keys in the
  // file.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  auto text = [&](const char* k, const std::string& v) { if (!v.empty()) j[k] = v; };
  auto flag = [&](const char* k, bool v) { if (v) j[k] = true; };
  text("gameDir", GameDir);
  flag("off", Off);
  text("hotkey", Hotkey);
  if (Scale != 0) j["scale"] = Scale;
  flag("overlayOff", OverlayOff);
  flag("tmpAllow", TMPAllow);
  flag("drafts", Drafts);
  flag("shotsOff", ShotsOff);
  text("installed", Installed);
  text("installedSha", InstalledSHA);
  text("installedDir", InstalledDir);
  flag("madePluginsDir", MadePluginsDir);
  text("dismissedDx11", DismissedDX11Ver);
  return j;
}

// With exceptions turned off, broken JSON parses to a discarded value, which is not an object, and
// s stays untouched.
bool atsDecodeSettings(std::string_view text, atsSettings& s) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!j.is_object()) return false;
  // Holds a reference to j, so j must outlive it. The keys here must match those in toJSON: one
  // missing on either side is lost at the next save.
  TypedKeys f{j};
  f.text("gameDir", s.GameDir);
  f.flag("off", s.Off);
  f.text("hotkey", s.Hotkey);
  f.num("scale", s.Scale);
  f.flag("overlayOff", s.OverlayOff);
  f.flag("tmpAllow", s.TMPAllow);
  f.flag("drafts", s.Drafts);
  f.flag("shotsOff", s.ShotsOff);
  f.text("installed", s.Installed);
  f.text("installedSha", s.InstalledSHA);
  f.text("installedDir", s.InstalledDir);
  f.flag("madePluginsDir", s.MadePluginsDir);
  f.text("dismissedDx11", s.DismissedDX11Ver);
  return f.ok;
}

fs::path atsSettingsFile() { return shell::configDir() / "ats.json"; }

namespace {
// The caller holds atsSettingsMu. A missing or unreadable file gives the defaults.
atsSettings readSettings() {
  atsSettings s;
  // Caps what a damaged or foreign file can make us read; the real one is a few hundred bytes.
  if (auto r = readRegularFile(atsSettingsFile(), 1 << 20); r.outcome == ReadOutcome::ok)
    atsDecodeSettings(r.data, s);  // a damaged file gives what it held of use, as documented
  return s;
}
}  // namespace

atsSettings atsLoad() {
  std::scoped_lock l(atsSettingsMu);
  return readSettings();
}

atsSettings atsSave(const std::function<void(atsSettings&)>& change, std::string* err) {
  std::string why;
  atsSettings s;
  {
    std::scoped_lock l(atsSettingsMu);
    // Reads the file again under the lock, so a change made by another saver since this caller's
    // last load is kept.
    s = readSettings();
    // Runs outside the try block: an exception from the callback reaches the caller with nothing
    // written and the lock released.
    change(s);
    try {
      // dump throws on text that is not valid UTF-8. It runs before the disk is touched, so such a
      // failure leaves the old file alone.
      std::string text = s.toJSON().dump(2);
      fs::create_directories(atsSettingsFile().parent_path());
      writeFileAtomic(atsSettingsFile(), text, fs::perms(0600));
    } catch (const std::exception& e) {
      why = e.what();
    }
  }
  // Success also sets *err, to an empty string, so callers can test it without clearing it first.
  if (err) *err = why;
  else if (!why.empty()) shell::logf("ATS: settings not saved: {}", oneLine(why));
  return s;
}

// The first row is also the fallback of atsGameRow, so the order matters. Executable names are in
// lower case because namesHave compares them exactly.
const std::vector<atsGame>& atsGames() {
  static const std::vector<atsGame> rows = {
      {"ats", "American Truck Simulator", "American Truck Simulator", "American Truck Simulator", {"amtrucks.exe"}, true,
       "$", true},
      {"ets2", "Euro Truck Simulator 2", "Euro Truck Simulator 2", "Euro Truck Simulator 2", {"eurotrucks2.exe"}, false,
       "\u20ac", false},
  };
  return rows;
}

const atsGame& atsGameRow(std::string_view id) {
  for (const auto& g : atsGames())
    if (g.id == id) return g;
  return atsGames().front();
}

const std::vector<std::string> atsTMPNames = {"truckersmp-launcher.exe", "truckersmp launcher.exe", "truckersmp.exe",
                                              "truckersmp-cli.exe"};

// The order of documents is a ranking, because atsDocsDir takes the first match: known folders,
// then Proton prefixes, then the XDG data folder.
atsDiscovery atsSystemEnv() {
  atsDiscovery e;
  e.steamRoots = bridge::steamFolders();
  e.documents = bridge::knownDocuments();
  e.readFile = [](const fs::path& p) { return readRegularPrefix(p, 4 << 20); };
  // The Windows build under Proton keeps its Documents in the prefix of its app id, in
  // every library; the native build keeps its folder in the XDG data folder.
  for (const auto& root : e.steamRoots)
    for (const auto& lib : bridge::steamLibraries(root, e.readFile))
      e.documents.push_back((fs::path(lib) / "steamapps" / "compatdata" / kATSAppID / "pfx" / "drive_c" / "users" /
                             "steamuser" / "Documents")
                                .string());
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is treated like an unset one and falls through to the home folder.
  if (xdg && *xdg == '/') e.documents.push_back(xdg);
  else if (fs::path home = platform::knownFolder(platform::Folder::Home); !home.empty())
    e.documents.push_back((home / ".local" / "share").string());
  return e;
}

bool atsLooksInstalled(const std::string& folder) {
  if (folder.empty()) return false;
  for (const auto& g : atsGames())
    for (const auto& exe : g.exes) {
      std::error_code ec;
      // symlink_status does not follow links, so a link in place of the executable does not count.
      // With ec given, a missing path is a plain false.
      if (fs::is_regular_file(fs::symlink_status(fs::path(folder) / "bin" / "win_x64" / exe, ec))) return true;
    }
  return false;
}

std::vector<std::string> atsInstallDirs(const atsDiscovery& env, const std::string& gameDir, const atsGame& game) {
  std::vector<std::string> out, keys;
  auto offer = [&](const std::string& dir) {
    if (dir.empty()) return;
    std::string c = bridge::cleanPath(dir);
    std::string k = lowerKey(c);
    // Compares cleaned, lower-cased paths, so one folder reached through two roots is listed once,
    // in its first spelling.
    for (const auto& t : keys)
      if (t == k) return;
    if (!atsLooksInstalled(c)) return;
    keys.push_back(k);
    out.push_back(c);
  };
  offer(gameDir);
  for (const auto& root : env.steamRoots)
    for (const auto& lib : bridge::steamLibraries(root, env.readFile))
      offer((fs::path(lib) / "steamapps" / "common" / game.steamDir).string());
  return out;
}

std::string atsDocsDir(const atsDiscovery& env, const atsGame& game) {
  for (const auto& d : env.documents) {
    if (d.empty()) continue;
    fs::path p = fs::path(d) / game.docsDir;
    if (bridge::isDir(p)) return p.string();
  }
  return {};
}

std::string atsRenderer(const std::string& docs) {
  if (docs.empty()) return {};
  auto text = readRegularPrefix(fs::path(docs) / "config.cfg", 4 << 20);
  if (!text) return {};
  std::string_view t = *text;
  while (!t.empty()) {
    size_t nl = t.find('\n');
    std::string_view line = t.substr(0, nl);
    if (auto r = rendererOfLine(line); !r.empty()) return r;
    // Must come before remove_prefix: npos + 1 wraps to 0, and a last line without a newline would
    // be read forever.
    if (nl == std::string_view::npos) break;
    t.remove_prefix(nl + 1);
  }
  return {};
}

int atsProfiles(const std::string& docs) {
  if (docs.empty()) return 0;
  int n = 0;
  std::error_code ec;
  // A missing profiles folder sets ec and gives 0; an error midway ends the loop with the count so
  // far. ec2 keeps one unreadable entry from stopping it.
  for (fs::directory_iterator it(fs::path(docs) / "profiles", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2)) ++n;
  }
  return n;
}

bool namesHave(const std::vector<std::string>& processes, const std::vector<std::string>& names) {
  for (const auto& p : processes) {
    std::string b = bridge::baseName(p);
    for (const auto& n : names)
      if (b == n) return true;
  }
  return false;
}

namespace {
// nullopt means the list could not be read, which differs from an empty list.
std::optional<std::vector<std::string>> procs() {
  try {
    if (atsProcList) return atsProcList();
    return bridge::SysProcs().Processes();
  } catch (const std::exception&) {
    return std::nullopt;  // the callers report an unread list in their own way
  }
}
}  // namespace

std::pair<bool, bool> atsRunning(const atsGame& game) {
  auto p = procs();
  if (!p) return {false, false};
  return {true, namesHave(*p, game.exes)};
}

// An unread list counts as not running here; atsRunning reports that case separately.
bool atsTMPRunning() {
  auto p = procs();
  return p && namesHave(*p, atsTMPNames);
}
}  // namespace ov::ats
