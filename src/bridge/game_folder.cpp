#include "bridge/game_folder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <pugixml.hpp>

#include "base/files.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/feature_hooks.h"
#include "bridge/game_watch.h"
#include "bridge/launch.h"
#include "bridge/registry.h"
#include "platform/platform.h"
#include "shell/open_url.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
using namespace std::chrono_literals;

constexpr const char* kUserFolderTail[] = {"My Games", "FarmingSimulator2025"};

ChangedMutex folderMu;  // the two caches and the write record; its changes count for the status reply
std::vector<std::string> candCache;
Steady::time_point candAt{};
std::optional<FolderPick> pickCache;
Steady::time_point pickAt{};
std::string pickFor;
std::function<FolderEnv()> envSource;
struct WriteRecord {
  std::string err, dir;
  Steady::time_point errAt{}, okAt{};
} writeRec;

std::string joinUserFolder(const std::string& base) {
  fs::path p(base);
  for (auto* t : kUserFolderTail) p /= t;
  return p.string();
}

Clock::time_point fileModTime(const fs::path& p, std::error_code& ec) {
  auto ft = fs::last_write_time(p, ec);
  if (ec) return {};
  return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(ft));
}

}  // namespace

nlohmann::json Beacon::toJSON() const {
  return {{"dir", Dir}, {"age", Age},       {"fresh", Fresh}, {"profile", Profile}, {"modVersion", ModVersion},
          {"gameVersion", GameVersion}, {"seq", Seq}};
}

std::string cleanPath(std::string_view p) {
  if (p.empty()) return {};
  std::string s = fs::path(std::string(p)).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string canonicalKey(std::string_view p) {
  if (p.empty()) return {};
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::path(std::string(p)), ec);
  return ec ? cleanPath(p) : cleanPath(c.string());
}

bool samePath(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty() || a == b) return a == b;
  return canonicalKey(a) == canonicalKey(b);
}

bool isDir(const fs::path& p) { return dirExists(p); }

std::vector<std::string> listMatches(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> knownDocuments() {
  std::vector<std::string> out;
  fs::path docs = platform::knownFolder(platform::Folder::Documents);
  if (!docs.empty()) out.push_back(docs.string());
  for (const char* key : {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
    std::string v = regRead(RegRoot::CurrentUser, key, "Personal");
    if (!v.empty()) out.push_back(cleanPath(v));
  }
  return out;
}

FolderEnv systemFolderEnv() {
  FolderEnv e;
  e.documents = knownDocuments();
  e.home = platform::knownFolder(platform::Folder::Home).string();
  e.env = processEnv();
  e.match = listMatches;
  // Under Proton the game's Documents is inside the prefix of its Steam app id.
  for (const auto& lib : allSteamLibraries())
    e.protonDocuments.push_back((fs::path(lib) / "steamapps" / "compatdata" / std::string(kSteamAppID) / "pfx" /
                                 "drive_c" / "users" / "steamuser" / "Documents")
                                    .string());
  return e;
}

std::vector<std::string> candidateDirs(const FolderEnv& env) {
  std::vector<std::string> out;
  auto add = [&](const std::string& base) {
    if (trimSpace(base).empty()) return;
    std::string c = cleanPath(joinUserFolder(base));
    for (const auto& o : out)
      if (samePath(o, c)) return;
    out.push_back(c);
  };
  auto match = [&](const std::string& dir, const std::string& prefix) {
    return env.match ? env.match(dir, prefix) : std::vector<std::string>{};
  };
  auto lookup = [&](const char* n) -> std::string {
    if (!env.env) return {};
    auto v = env.env(n);
    return v ? *v : std::string();
  };
  for (const auto& d : env.documents) add(d);
  for (const auto& d : env.protonDocuments) add(d);
  for (const char* n : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    std::string v = lookup(n);
    if (!v.empty()) add((fs::path(v) / "Documents").string());
  }
  for (const std::string& folder : {env.home, lookup("USERPROFILE")}) {
    if (folder.empty()) continue;
    add((fs::path(folder) / "Documents").string());
    for (const auto& m : match(folder, "OneDrive")) add((fs::path(m) / "Documents").string());
  }
  for (const auto& root : env.driveRoots) {
    add((fs::path(root) / "Documents").string());
    for (const auto& user : match((fs::path(root) / "Users").string(), "")) {
      std::string last = toLowerASCII(fs::path(user).filename().string());
      if (last == "public" || last == "default" || last == "default user" || last == "all users") continue;
      add((fs::path(user) / "Documents").string());
      for (const auto& m : match(user, "OneDrive")) add((fs::path(m) / "Documents").string());
    }
  }
  return out;
}

std::optional<Beacon> readBeacon(const std::string& folder, Clock::time_point now) {
  fs::path f = shell::vornFolder(folder) / "game.xml";
  std::error_code ec;
  auto st = fs::status(f, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return std::nullopt;
  Beacon b;
  b.Dir = folder;
  b.ModTime = fileModTime(f, ec);
  if (ec) return std::nullopt;
  double age = std::chrono::duration<double>(now - b.ModTime).count();
  b.Age = age < 0 ? 0 : age;
  b.Fresh = b.Age <= 45;
  auto size = fs::file_size(f, ec);
  if (ec || size >= 65536) return b;
  auto text = readFile(f);
  if (!text) return b;
  pugi::xml_document doc;
  if (!doc.load_buffer(text->data(), text->size())) return b;
  auto g = doc.document_element();
  if (std::string_view(g.name()) != "game") return b;
  b.Profile = clip(g.attribute("profile").value(), 300);
  b.ModVersion = clip(g.attribute("modVersion").value(), 40);
  b.GameVersion = clip(g.attribute("gameVersion").value(), 40);
  int64_t seq = 0;
  if (parseInt(g.attribute("seq").value(), seq)) b.Seq = seq;
  return b;
}

FolderPick pickGameFolder(const std::string& settingsFolder, const std::vector<std::string>& candidates,
                          Clock::time_point now) {
  FolderPick p;
  std::string custom = trimSpace(settingsFolder);
  std::vector<std::string> search;
  if (!custom.empty()) search.push_back(custom);
  search.insert(search.end(), candidates.begin(), candidates.end());
  std::set<std::string> visited;
  for (auto d = search.begin(); d != search.end(); ++d) {
    // One folder reached by two paths (the same text, a link, "..") counts once. The
    // canonical form costs a look at each part of the path: only a beacon's folder needs it.
    if (std::find(search.begin(), d, *d) != d) continue;
    auto b = readBeacon(*d, now);
    if (b && visited.insert(canonicalKey(*d)).second) p.Beacons.push_back(std::move(*b));
  }
  std::stable_sort(p.Beacons.begin(), p.Beacons.end(),
                   [](const Beacon& a, const Beacon& b) { return a.ModTime > b.ModTime; });
  if (!p.Beacons.empty() && p.Beacons[0].Fresh) {
    p.Dir = p.Beacons[0].Dir;
    p.OK = true;
    p.Why = "beacon";
    p.beacon = p.Beacons[0];
    p.CustomIgnored = !custom.empty() && !samePath(custom, p.Dir);
    return p;
  }
  if (!custom.empty()) {
    p.Dir = custom;
    p.OK = isDir(custom);
    p.Why = "custom";
    if (!p.Beacons.empty()) p.beacon = p.Beacons[0];
    return p;
  }
  for (const auto& b : p.Beacons) {
    if (now - b.ModTime > std::chrono::hours(24 * 60)) continue;
    p.Dir = b.Dir;
    p.OK = true;
    p.Why = "lastBeacon";
    p.beacon = b;
    return p;
  }
  for (const auto& c : candidates)
    if (isDir(shell::modDataFolder(c))) {
      p.Dir = c, p.OK = true, p.Why = "modData";
      return p;
    }
  for (const auto& c : candidates)
    if (isDir(fs::path(c) / "modSettings")) {
      p.Dir = c, p.OK = true, p.Why = "guess";
      return p;
    }
  for (const auto& c : candidates)
    if (isDir(c)) {
      p.Dir = c, p.OK = true, p.Why = "guess";
      return p;
    }
  p.OK = false;
  p.Why = "none";
  p.Dir = candidates.empty() ? "" : candidates[0];
  return p;
}

void setFolderEnvSource(std::function<FolderEnv()> src) {
  std::scoped_lock l(folderMu);
  envSource = std::move(src);
  candCache.clear();
  pickCache.reset();
}

void resetFolderCaches() {
  std::scoped_lock l(folderMu);
  candCache.clear();
  pickCache.reset();
}

std::vector<std::string> candidateList() {
  std::function<FolderEnv()> src;
  {
    std::scoped_lock l(folderMu);
    if (!candCache.empty() && Steady::now() - candAt < 60s) return candCache;
    src = envSource;
  }
  auto list = candidateDirs(src ? src() : systemFolderEnv());
  std::scoped_lock l(folderMu);
  candCache = list;
  candAt = Steady::now();
  return list;
}

FolderPick currentPick(const shell::Config& c) {
  {
    std::scoped_lock l(folderMu);
    if (pickCache && Steady::now() - pickAt < 2s && pickFor == c.GameFolder) return *pickCache;
  }
  auto p = pickGameFolder(c.GameFolder, candidateList(), Clock::now());
  std::scoped_lock l(folderMu);
  pickCache = p;
  pickAt = Steady::now();
  pickFor = c.GameFolder;
  return p;
}

std::pair<fs::path, bool> findGameFolder(const shell::Config& c) {
  auto p = currentPick(c);
  if (!p.OK && featureHooks().otherGameFolder && otherGameActive()) return {featureHooks().otherGameFolder(), true};
  return {fs::path(p.Dir), p.OK};
}

fs::path sgGame() {
  auto [dir, ok] = findGameFolder(shell::c0());
  return ok ? dir : fs::path();
}

fs::path coverShotDir() {
  auto [game, ok] = findGameFolder(shell::c0());
  if (!ok || game.empty()) return {};
  return game / "screenshots";
}

void noteWrite(const fs::path& folder, const std::optional<std::string>& err) {
  std::scoped_lock l(folderMu);
  if (err) {
    writeRec.err = *err;
    writeRec.errAt = Steady::now();
    writeRec.dir = folder.string();
  } else {
    writeRec.okAt = Steady::now();
    if (!writeRec.err.empty() && samePath(writeRec.dir, folder.string())) writeRec.err.clear();
  }
}

std::string writeHint(std::string_view errText) {
  if (errText.empty()) return {};
  std::string e = toLowerASCII(errText);
  auto has = [&](const char* s) { return e.find(s) != std::string::npos; };
  if (has("access is denied") || has("permission denied") || has("operation not permitted"))
    return "Windows blocked Ostrevane Vorn from writing there. If Windows Security > Virus & threat protection > "
           "Ransomware protection > Controlled folder access is on, choose \"Allow an app through Controlled folder "
           "access\" and add DaderururAriz.exe (your antivirus may have a similar list). Don't run Vorn from inside "
           "the zip file.";
  if (has("being used by another process"))
    return "Another program held the file for a moment (usually harmless; it retries).";
  if (!has("read-only")) return "Check that this folder exists and that you can create files in it.";
  return "The folder is read-only. Right-click it > Properties and untick Read-only.";
}

bool runningElevated() { return geteuid() == 0; }

nlohmann::json folderStatus(const shell::Config& c) {
  auto p = currentPick(c);
  auto [works, running] = gameWatcher().state();
  nlohmann::json j;
  j["dir"] = p.Dir;
  j["ok"] = p.OK;
  j["why"] = p.Why;
  if (p.Beacons.empty()) {
    j["beacons"] = nullptr;
  } else {
    j["beacons"] = nlohmann::json::array();
    for (const auto& b : p.Beacons) j["beacons"].push_back(b.toJSON());
  }
  j["customIgnored"] = p.CustomIgnored;
  j["gameRunning"] = works && running;
  j["processKnown"] = works;
  j["elevated"] = runningElevated();
  const char* user = std::getenv("USERNAME");
  if (!user) user = std::getenv("USER");
  j["user"] = user ? user : "";
  if (p.beacon) j["beacon"] = p.beacon->toJSON();
  {
    std::scoped_lock l(folderMu);
    bool stale = writeRec.okAt > writeRec.errAt && Steady::now() - writeRec.errAt > 120s;
    if (!writeRec.err.empty() && !stale) {
      j["writeError"] = writeRec.err;
      j["writeDir"] = writeRec.dir;
      j["writeHint"] = writeHint(writeRec.err);
    }
  }
  for (const auto& note : featureHooks().folderNotes) note(p.Dir, j);
  if (works && running && (!p.beacon || !p.beacon->Fresh))
    j["warning"] =
        "Farming Simulator 25 is running, but the Ostrevane mod hasn't been seen in any game folder. Load a save with "
        "the mod (the beacon starts once you're on the farm), check that \"Use Ostrevane Vorn\" is on in the mod's "
        "settings, or open the phone > Settings > Ostrevane Vorn: it shows the folder the game uses - paste it into "
        "Game folder below.";
  return j;
}

nlohmann::json cachedCandidates() {
  auto list = candidateList();
  if (list.empty()) return nullptr;
  return list;
}

bool folderWatchPass() {
  shell::Config cfg;
  std::string stGame;
  bool stOK;
  {
    auto& st = shell::state();
    ReadOnlyScope quiet;  // a copy changes nothing: the status and the bus's settings stay
    std::scoped_lock l(st.mu);
    cfg = st.cfg;
    stGame = st.game;
    stOK = st.gameOK;
  }
  auto p = currentPick(cfg);
  if (p.OK && (!stOK || !samePath(stGame, p.Dir))) {
    {
      auto& st = shell::state();
      std::scoped_lock l(st.mu);
      st.game = p.Dir;
      st.gameOK = true;
    }
    if (p.Why == "beacon") shell::logf("the game is using {} - connecting there", oneLine(p.Dir));
    else shell::logf("game folder: {}", oneLine(p.Dir));
    shell::state().refresh.notify();
    return true;
  }
  if (!p.OK && stOK && p.Why == "custom") {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.gameOK = false;
    return true;
  }
  return false;
}

void lookForGameFolder() {
  resetFolderCaches();
  folderWatchPass();
}

void registerOpenFolders() {
  // Asked at each open, so a game folder found later counts from then on.
  auto game = []() -> std::optional<fs::path> {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    if (!st.gameOK || st.game.empty()) return std::nullopt;
    return fs::path(st.game);
  };
  shell::addOpenFolders("game", [game] {
    auto g = game();
    return g ? std::vector<fs::path>{*g} : std::vector<fs::path>{};
  });
  shell::addOpenFolders("mods", [game] {
    auto g = game();
    return g ? std::vector<fs::path>{*g / "mods"} : std::vector<fs::path>{};
  });
  shell::addOpenFolders("downloads", [game] {
    auto g = game();
    return g ? std::vector<fs::path>{shell::vornFolder(*g) / "videos"} : std::vector<fs::path>{};
  });
}

namespace {
struct FirstFolderPass {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};
FirstFolderPass& firstFolderPass() {
  static FirstFolderPass f;
  return f;
}
}  // namespace

void folderWatchLoop() {
  // The first pass is made here, at once, so that the state knows the game's folder
  // before the bus answers its first request (see awaitFirstFolderPass); then the pass
  // only waits between runs: it shares the ticker's thread with the other watches.
  try {
    folderWatchPass();
  } catch (...) {
    // the ticker's passes go on: a failed first look only leaves the folder unknown for now
  }
  {
    auto& f = firstFolderPass();
    std::scoped_lock l(f.mu);
    f.done = true;
  }
  firstFolderPass().cv.notify_all();
  sharedTicker().every("folder watch", 4s, [] { folderWatchPass(); }, 4s);
}

void awaitFirstFolderPass(std::chrono::milliseconds limit) {
  auto& f = firstFolderPass();
  std::unique_lock l(f.mu);
  f.cv.wait_for(l, limit, [&] { return f.done; });
}
}  // namespace ov::bridge
