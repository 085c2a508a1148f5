#include "app/startup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>
#include <nlohmann/json.hpp>
#include "app/routes.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/memory.h"
#include "base/sync.h"
#include "base/zip.h"
#include "bridge/game_watch.h"
#include "bridge/services.h"
#include "services/services.h"
#include "games/ats/services.h"
#include "games/beamng/api.h"
#include "games/beamng/services.h"
#include "content/custom_wear.h"
#include "hub/services.h"
#include "livetv/wardrobe_tv.h"
#include "mods/look.h"
#include "mods/services.h"
#include "pad/services.h"
#include "phone/services.h"
#include "platform/platform.h"
#include "platform/tied_children.h"
#include "saves/services.h"
#include "services/vorn_icon.h"
#include "shell/cache_dir.h"
#include "shell/config.h"
#include "shell/idle.h"
#include "shell/open_url.h"
#include "shell/state.h"
#include "shell/tables.h"
#include "shell/version.h"
#include "updates/services.h"
#include "world/maps/aerial_pictures.h"
#include "world/services.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/set_prewarm.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/driver/tile_cache.h"
namespace ov::app {
using namespace ov::shell;
namespace {
std::string replaced;  // written once before any task starts
// The argument that makes this program the shared set's painting apart.
constexpr std::string_view kPaintSharedSet = "--paint-shared-set";

std::string_view trimBlank(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find('.');
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return parts;
}

// A whole decimal number; anything else (or one too large to compare) counts 0.
uint64_t partValue(std::string_view p) {
  if (p.empty() || p.size() > 18) return 0;
  uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

// Each start task runs on its own; a failure is logged instead of ending the process.
void spawn(const char* name, std::function<void()> fn) {
  std::thread([name, fn = std::move(fn)] {
    nameThread(name);
    guarded(name, fn);
  }).detach();
}

void openBase(const std::string& base) {
  try {
    openURLNative(base);
  } catch (const std::exception& e) {
    logf("open the page: {}", e.what());
  }
}

// The features that keep the program in use, in the order the idle watch asks them.
void registerIdleProbes() {
  setIdleInUseTests({
      // Both games from one process list: the game watch's, listed on the same beat.
      [] {
        const auto names = bridge::recentProcesses(std::chrono::seconds(5));
        return bridge::gameInList(names) || beamng::beamInList(names);
      },
      [] { return beamng::beamActive() || ats::atsActive(); },
      [] { return phone::voiceCallActive(); },
      [] { return bridge::downloadsBusy(); },
      [] { return updates::modUpdaterBusy(); },
      [] { return updates::selfUpdateBusy(); },
      [] {
        auto st = beamng::beamUpdateState();
        return st.is_object() && st.value("state", "") == "downloading";
      },
      [] { return saves::mapExportBusy(); },
  });
}

// The background loops, in this order; each start task on a thread of its own.
void startTasks(const StartMode& mode, const std::string& base) {
  spawn("autostart", [c = c0()] { bridge::syncAutoStart(c); });
  spawn("program icon", [look = c0().Look] { bridge::applyVornIcon(look, true); });
  spawn("game watch", bridge::gameWatchLoop);
  spawn("beamng", beamng::beamServe);
  spawn("truck game", ats::atsStart);
  spawn("folder watch", bridge::folderWatchLoop);
  spawn("map export", saves::mapExportLoop);
  spawn("pad", pad::padMain);
  spawn("farm control", hub::appCtlLoop);
  if (mode.launch) {
    std::thread([c = c0(), base] {
      try {
        bridge::startGame(c);
      } catch (const std::exception& e) {
        logf("start game: {}", e.what());
        openBase(base);
      }
    }).detach();
  }
  spawn("feed", bridge::feedLoop);
  spawn("bus", bridge::busLoop);
  spawn("hub", hub::hubLoop);
  spawn("wardrobe tv", livetv::tvLoop);
  content::cwLoop();     // on the shared ticker, as the updaters below
  world::serverLoop();
  spawn("servers file", world::serversFileLoop);
  spawn("import", bridge::importLoop);
  updates::startUpdater();
  phone::startGiftInstaller();
  updates::startSelfUpdater();
  startIdleWatch();
}

// Hands the user's wish to the copy that keeps the address.
void passWish(const StartMode& m, const std::string& base) {
  try {
    if (m.launch) {
      if (!bridge::askRunningVornToLaunch(base)) openURLNative(base);
    } else if (m.world) {
      world::openWorldWindow(base);
    } else if (!m.background) {
      openURLNative(base);
    }
  } catch (const std::exception&) {
    // Ignored: this copy ends either way and has no log of its own.
  }
}
}  // namespace

StartMode parseStartMode(const std::vector<std::string>& args) {
  StartMode m;
  for (auto& a : args) {
    if (a == "--background" || a == "-b") {
      m.background = true;
    } else if (a == "--world") {
      m.world = m.background = true;
    } else if (a == "--launch-game") {
      m.launch = m.background = true;
    }
  }
  return m;
}

bool newerVersion(std::string_view a, std::string_view b) {
  auto pa = splitDots(trimBlank(a)), pb = splitDots(trimBlank(b));
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; i++) {
    uint64_t x = i < pa.size() ? partValue(pa[i]) : 0;
    uint64_t y = i < pb.size() ? partValue(pb[i]) : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string runningVornVersion(const std::string& base) {
  try {
    http::FetchOptions opt;
    opt.timeout = std::chrono::seconds(4);
    opt.maxRedirects = 0;
    opt.maxBody = 4 * 1024 * 1024;
    // No kept-alive connection: the older copy's socket on our port must not linger.
    opt.headers = {{"Connection", "close"}};
    auto r = http::fetch(base + "api/status", opt);
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (!j.is_object()) return "";
    auto app = j.find("app"), ver = j.find("version");
    if (app == j.end() || !app->is_string() || *app != kAppName) return "";
    if (ver == j.end() || !ver->is_string()) return "";
    return ver->get<std::string>();
  } catch (const std::exception&) {
    return "";  // nothing answered in time: not ours
  }
}

std::unique_ptr<http::Server> listenHere() {
  auto srv = newServer();
  if (!srv->bind(listenAddr())) return nullptr;
  return srv;
}

std::unique_ptr<http::Server> takeOverOlderVorn(const std::string& base) {
  std::string ver = runningVornVersion(base);
  if (ver.empty() || !newerVersion(kVersion, ver)) return nullptr;
  try {
    http::FetchOptions opt;
    opt.method = "POST";
    opt.body = "{}";
    opt.headers = {{"Content-Type", "application/json"}, {"Connection", "close"}};
    opt.timeout = std::chrono::seconds(4);
    opt.maxRedirects = 0;
    http::fetch(base + "api/stop", opt);
  } catch (const std::exception&) {
    // Ignored: the older copy may already be on its way out; the retries tell.
  }
  for (int i = 0; i < 25; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (auto srv = listenHere()) {
      replaced = ver;
      return srv;
    }
  }
  return nullptr;
}

const std::string& replacedVersion() { return replaced; }

std::filesystem::path startupFile() {
  std::string appdata = envOr("APPDATA", "");
  if (appdata.empty()) return {};
  return std::filesystem::path(appdata) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" /
         "DaderururAriz.cmd";
}

std::string baseAddress() { return "http://" + listenAddr() + "/"; }

int vornMain(int argc, char** argv) {
  settleAllocator();
  // The phone server, the UI server and the loops hold many descriptors at once: the
  // usual soft limit of 1,024 is far below what the system allows.
  platform::raiseFileLimit();
  zip::readLocalZoneOnce();
  buildTables();
  // The shared set's painting apart (tile::wl3PaintApartWith, started below): this
  // program as a child in a session of its own, which paints the set into the folder
  // given and ends, without the rest of the program.
  if (argc == 3 && std::string_view(argv[1]) == kPaintSharedSet) {
    ::_exit(tile::wl3PaintApartMain(argv[2]));
  }
  StartMode mode = parseStartMode(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  std::error_code ec;
  std::filesystem::create_directories(configDir(), ec);  // a failure shows up at the first save
  const std::string base = baseAddress();

  auto srv = listenHere();
  if (!srv) srv = takeOverOlderVorn(base);
  if (!srv) {
    passWish(mode, base);
    return 0;
  }

  openLogFile(configDir() / "daderururariz.log");
  // The log opens with the start line (and the older copy this run took over from), before
  // anything the start cleans up or warns of.
  logf("{} {} started", kAppName, kVersion);
  if (!replacedVersion().empty()) logf("replaced the older Ostrevane Vorn {} that was still running", replacedVersion());
  // The features' kinds and hooks, before any loop starts.
  wireFeatures();
  // Sealed settings are opened with the key kept beside them.
  platform::setSecretFolder(configDir());
  // The game's key table for shapes files is supplied by the user beside the settings.
  tile::setShapesKeyFile(configDir() / "shapes.key");
  tile::setShapesLog([](std::string_view line) { logf("{}", line); });
  // Painted sheets are kept in the cache folder, so a start after the first paints none;
  // what a killed write or painting of them left goes first, and what this run's painting
  // has under way goes on its way out.
  if (const fs::path cache = cacheDir(); !cache.empty()) {
    tile::wtSheetMemoUse(cache / "sheets");
    tile::wl3SweepSetPaintings(cache / "sheets");
    removeOrphanAtomicTemps(cache / "sheets");
    // A program the tests start with their shared memo of painted sheets keeps no set of
    // its own in its (throw-away) home; the end-to-end run of the set's life starts its
    // program without that memo, as a player's (tests/e2e/set_life_test.cpp).
    if (!tile::wtSheetMemoOfTests()) {
      tile::wl3SharedCacheIn(cache / "sheets");
      // The prewarm paints the set apart, below every session's threads (the game's).
      tile::wl3PaintApartWith([](const fs::path& dir) {
        return std::vector<std::string>{"/proc/self/exe", std::string(kPaintSharedSet), dir.string()};
      });
    }
    addQuitStep([] { tile::wl3SetPaintingQuit(); });
  }
  // The folders the program may open on the desktop; each feature names its own.
  addOpenFolders("configuration", [] { return std::vector<fs::path>{configDir()}; });
  bridge::registerOpenFolders();
  addOpenFolders("tiles", [] {
    auto [g, ok] = [] {
      std::scoped_lock l(state().mu);
      return std::pair{state().game, state().gameOK};
    }();
    return ok && !g.empty() ? std::vector<fs::path>{tile::worldTilesRoot(g)} : std::vector<fs::path>{};
  });
  // What an earlier run's killed settings saves left behind, however young (the bus
  // sweeps the exchange folder and, every few minutes, this one again).
  removeOrphanAtomicTemps(configDir());
  // Failed passes of the background loops go to the program's log.
  setPassLog([](std::string_view line) { logLine(line); });
  std::vector<std::string> warnings;
  {
    Config c = loadConfig(&warnings);
    std::scoped_lock l(state().mu);
    state().cfg = std::move(c);
  }
  for (auto& w : warnings) logLine(w);
  // The mod checker's uploads that a killed run left in the temporary folder (each may
  // hold gigabytes).
  if (const int n = mods::ccRemoveDeadSpools(); n > 0) logf("removed {} upload folders of the mod checker that an earlier run left", n);

  // What the first answers and the loops need is in place before either starts.
  // The program icon follows the look: written at start, again after each look change.
  mods::applyVornIcon = [](const std::string& look) { bridge::applyVornIcon(look, false); };
  phone::installCallHooks();  // before the first poll writes calls.xml
  tile::installGroundPhotoSource();  // before the first detail-3 tile fetches its photo
  registerIdleProbes();
  updates::removeOldCopy();

  if (!mode.background) {
    std::thread([base] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      openBase(base);
    }).detach();
  }
  if (mode.world) {
    std::thread([base] {
      world::waitForVorn(base, std::chrono::seconds(8));
      try {
        world::openWorldWindow(base);
      } catch (const std::exception& e) {
        logf("open the World window: {}", e.what());
      }
    }).detach();
  }
  // The background loops start from a thread of their own once the route table is built
  // and the server is about to accept: a first request then wakes a thread waiting for it,
  // instead of a main thread still building the table among some twenty new threads.
  serve(*srv, [mode, base] { std::thread([mode, base] { startTasks(mode, base); }).detach(); });
  return 0;
}
}  // namespace ov::app
