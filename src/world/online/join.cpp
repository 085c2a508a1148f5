/*
 * Carries out a click on Join and reports how it goes. A join writes world_enter.xml with a fresh
 * id into the exchange folder, notes that id and the start time in one mutex-guarded record, and
 * starts the game unless it already runs. The progress call compares the ack in world_state.xml
 * with the recorded id; without a match it judges by the record, the clock and the process list.
 * worldJoinServer decides which save or map a join uses, and the routes at the end hand the
 * replies out as JSON.
 */
#include "world/online/join.h"
#include <atomic>
#include <mutex>
#include <system_error>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pugixml.hpp>
#include "base/files.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "hub/hub_request.h"
#include "shell/config.h"
#include "shell/no_game_folder.h"
#include "shell/state.h"
#include "updates/mods_folder.h"
#include "world/launcher/hooks.h"
#include "world/launcher/launch.h"
#include "world/launcher/routes.h"
#include "base/http.h"
#include "world/online/save_slots.h"
namespace ov::world {
using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

namespace {
constexpr const char* kNoFolder = shell::kNoGameFolderHelp;
constexpr const char* kNotRunning = "The game isn't running. Start it again with Join.";
constexpr const char* kNeedsSite = "Online World needs the latest website";
// The same title is spelled out again in wjWorldSteps and in the messages of worldJoinServer, so a
// change here needs one there too.
constexpr const char* kMapTitle = "Ostrevane World (online)";
// Limit in bytes for reading world_state.xml; a read that doesn't end in ok counts as no answer.
constexpr size_t kStateCap = 65536;

// Describes the latest join only: a new one overwrites it, so an answer to an earlier id no longer
// matches. An empty id means there is no join and gives the idle stage. Take mu for any access,
// and copy values out before file or process work.
struct JoinRecord {
  std::mutex mu;
  std::string id;
  // Steady-clock time, so the limits of 180 and 360 seconds don't shift when the wall clock is
  // set.
  Clock::time_point started{};
  int64_t save = 0;
  // True when this join started the game itself. Only then may the process be absent for up to 180
  // seconds before progress calls the game closed.
  bool launched = false;
  // Set when the game was started without a savegame, so the player still has to make one and
  // progress keeps looking for it.
  bool firstTime = false;
  // Map id of the awaited online save. Empty during a first-time join means the World save is
  // awaited instead.
  std::string onlineMap;
  std::string playTitle;
};
JoinRecord& record() {
  static JoinRecord r;
  return r;
}

int64_t unixNow() { return std::chrono::duration_cast<seconds>(wsNow().time_since_epoch()).count(); }

fs::path exchangeFolder(const fs::path& game) { return shell::vornFolder(game); }

// Makes the exchange folder and drops the answer of an earlier join.
void prepareExchange(const fs::path& ex) {
  // Failures stay silent here. A folder that can't be made shows up as a write error in
  // writeRequest, which has a reply for it.
  std::error_code ec;
  fs::create_directories(ex, ec);
  fs::permissions(ex, fs::perms(0755), ec);
  // Has to happen before the new request is written, or it could delete the mod's answer to that
  // very request.
  fs::remove(ex / "world_state.xml", ec);
}

void removeRequest(const fs::path& ex) {
  std::error_code ec;
  // A file that is already gone is no error for fs::remove, so repeated polls may call this again
  // and again.
  fs::remove(ex / "world_enter.xml", ec);
}

// world_enter.xml; the error reply when it can't be written, else nullopt.
std::optional<ordered_json> writeRequest(const fs::path& ex, const std::string& id, int64_t save, bool play,
                                         const std::string& fresh) {
  XmlElem e("worldEnter");
  // A save of 0 names no savegame. play appears only for a play-map join, and new only with a list
  // of empty slots such as "3,12".
  e.attr("id", id).attr("at", unixNow()).attr("save", save);
  if (play) e.attr("play", 1);
  e.attrOpt("new", fresh);
  try {
    bridge::writeXMLFile(ex / "world_enter.xml", e);
  } catch (const std::exception& err) {
    return ordered_json{{"ok", false},
                        {"error", "Couldn't write to the game's settings folder: " + clip(err.what(), 100)}};
  }
  return std::nullopt;
}

// A missing attribute reads as empty text in pugixml, so it ends up as 0 just like one that isn't
// a number.
int64_t attrInt(const pugi::xml_node& n, const char* name) {
  int64_t v = 0;
  if (!parseInt(trimSpace(n.attribute(name).value()), v)) return 0;
  return v;
}
std::optional<wjState> readState(const fs::path& ex) {
  auto r = readRegularFile(ex / "world_state.xml", kStateCap);
  if (r.outcome != ReadOutcome::ok) return std::nullopt;
  return parseJoinState(r.data);
}

ordered_json stepsJSON(const std::vector<std::string>& steps) {
  ordered_json a = ordered_json::array();
  for (const auto& s : steps) a.push_back(s);
  return a;
}

// Only hay is lowered, so needle must be lower case already: "not found" is found in "Route Not
// Found", but "Not Found" as needle would never match.
bool containsFold(std::string_view hay, std::string_view needle) {
  return toLowerASCII(hay).find(needle) != std::string::npos;
}

// The reply of a Hub request as an object in its own key order; throws the request's error.
ordered_json hubObject(const char* path) {
  const std::string raw = hub::hubDoRaw(shell::c0(), "GET", path);
  // Parsing without exceptions gives a discarded value for bad text, which becomes an Error with a
  // readable message. An array or a number is valid JSON and passes, so callers test is_object
  // themselves.
  ordered_json v = ordered_json::parse(raw, nullptr, false);
  if (v.is_discarded()) throw Error("the website's answer isn't JSON");
  return v;
}

// A mod name from the Hub is only ever a plain name inside the mods folder.
bool plainName(std::string_view n) {
  // With separators, the colon, the two dot names and NUL refused, mods / n names one entry
  // directly in the mods folder. "FS25_Riverbend" passes, "a/b" doesn't.
  return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\:") == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}
}  // namespace

// Checks no more than the root's name. Absent text attributes come out empty, so the caller has to
// compare ack with its own id before acting on the state.
std::optional<wjState> parseJoinState(std::string_view xml) {
  pugi::xml_document d;
  if (!d.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
  const pugi::xml_node root = d.document_element();
  if (std::string_view(root.name()) != "worldState") return std::nullopt;
  wjState s;
  s.state = root.attribute("state").value();
  s.message = root.attribute("message").value();
  s.ack = root.attribute("ack").value();
  s.queue = attrInt(root, "queue");
  s.online = attrInt(root, "online");
  s.cap = attrInt(root, "cap");
  return s;
}

std::vector<std::string> wjWorldSteps() {
  return {"In Farming Simulator 25 choose New Game.",
          "Pick the map \"Ostrevane World (online)\" and start (any settings are fine).",
          "You go into Ostrevane World by yourself once it has loaded. Save once (pause menu > Save).",
          "Next time, Join starts straight into it."};
}
std::vector<std::string> wjPlaySteps(const std::string& title) {
  return {"In Farming Simulator 25 choose New Game.",
          "Pick the map \"" + title + "\" and start it in an empty save slot (not one of your farms).",
          "You go online by yourself once it has loaded. Autosave stays off while you're online.",
          "Save once (pause menu > Save). Next time, Join starts straight into this online save."};
}

std::pair<fs::path, bool> wjGameFolder() {
  auto [g, ok] = bridge::findGameFolder(shell::c0());
  // True promises a path that isn't empty, so callers test only the flag.
  return {g, ok && !g.empty()};
}

bool wjGameRunning() {
  auto list = launcherHooks().processes();
  // Without a process list the game counts as not running, so a join would go on to start it.
  return list && bridge::gameInList(*list);
}

void wjLaunch(int64_t savegame) {
  auto& h = launcherHooks();
  bridge::LaunchPlan plan = h.plan(shell::c0());
  // Only a savegame above 0 adds the autoload arguments; with 0 the plan runs as it is and the
  // game opens without loading a save.
  if (savegame > 0) plan = withAutoload(savegame, std::move(plan)).first;
  h.launch(plan);
}

std::string wjNewID() {
  static std::atomic<uint64_t> last{0};
  uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
  uint64_t prev = last.load();
  while (true) {
    // Two calls can read the same time, or the clock can step back; the id then moves one past the
    // last. With last at 1000 and ns at 1000 or 990, next is 1001.
    const uint64_t next = ns > prev ? ns : prev + 1;
    // A failed exchange loads the current value into prev, so the next round computes from what
    // the other thread stored.
    if (last.compare_exchange_weak(prev, next)) {
      ns = next;
      break;
    }
  }
  std::string out;
  // Digits come out lowest first, hence the insert at the front: 1296 gives 0, 0, 1 and reads
  // "100". The do loop makes even 0 yield one digit.
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[ns % 36]);
    ns /= 36;
  } while (ns);
  return out;
}

void wjReset() {
  auto& r = record();
  std::scoped_lock l(r.mu);
  r.id.clear();
  r.started = {};
  r.save = 0;
  r.launched = r.firstTime = false;
  r.onlineMap.clear();
  r.playTitle.clear();
}

// Joins from savegame n. A running game only gets the request, and n may then be 0; a closed game
// needs n above 0, because there must be a save to load. The checks come before prepareExchange,
// so a refusal leaves the exchange folder untouched.
ordered_json worldJoin(int64_t n) {
  auto [game, ok] = wjGameFolder();
  if (!ok) return {{"ok", false}, {"error", kNoFolder}};
  const bool running = wjGameRunning();
  if (!running && n <= 0) return {{"ok", false}, {"error", "Pick the career to play from, then Join."}};
  const std::string id = wjNewID();
  const fs::path ex = exchangeFolder(game);
  prepareExchange(ex);
  if (auto err = writeRequest(ex, id, n, false, "")) return *err;
  {
    // Recorded after the request is on disk, so a failed write leaves the previous record alone,
    // and before the launch, so the time the launch takes counts towards the age.
    auto& r = record();
    std::scoped_lock l(r.mu);
    r.id = id;
    r.started = launcherHooks().now();
    r.save = n;
    r.launched = !running;
    r.firstTime = false;
    r.onlineMap.clear();
  }
  if (!running) {
    try {
      wjLaunch(n);
    } catch (const std::exception& e) {
      // Taken back so that a game opened later doesn't find the request of a join that was
      // reported as failed.
      removeRequest(ex);
      return {{"ok", false}, {"error", e.what()}};
    }
    shell::logf("Ostrevane World Online: starting the game (savegame {}) to join", n);
  }
  return {{"ok", true}, {"started", !running}};
}

// The play-map counterpart of worldJoin. s is the online save to load, or 0 when the player has
// yet to make it, in which case empties lists the slots it may go into.
ordered_json olStart(const fs::path& game, int64_t s, const std::vector<int>& empties, const std::string& title) {
  const bool running = wjGameRunning();
  const std::string id = wjNewID();
  const fs::path ex = exchangeFolder(game);
  prepareExchange(ex);
  if (auto err = writeRequest(ex, id, s, true, olSlotsText(empties))) return *err;
  const bool firstTime = s == 0 && !running;
  std::string onlineMap;
  if (firstTime) {
    // Reads back what worldJoinPlayMap stored just before, so olStore has to come before this
    // call. An at of 0 is taken as nothing pending.
    const olPending p = olLoad();
    if (p.at != 0) onlineMap = p.map;
  }
  {
    auto& r = record();
    std::scoped_lock l(r.mu);
    r.id = id;
    r.started = launcherHooks().now();
    r.save = s;
    r.launched = !running;
    r.firstTime = firstTime;
    r.onlineMap = onlineMap;
    r.playTitle = title;
  }
  if (!running) {
    try {
      wjLaunch(s);
    } catch (const std::exception& e) {
      removeRequest(ex);
      return {{"ok", false}, {"error", e.what()}};
    }
    shell::logf("Ostrevane World: starting the game (online save {} on {})", s, oneLine(title));
  }
  return {{"ok", true}, {"started", !running}, {"mode", "playMap"}, {"slot", s}, {"map", title}};
}

// Opens the game without a savegame so that the player can make the World save. The call ends with
// the steps to show; the new save is picked up later by wsAdopt in worldJoinProgress.
ordered_json worldJoinFirstTime(const fs::path& game) {
  const std::vector<int> empties = wsBegin(game);
  const std::string id = wjNewID();
  auto& r = record();
  {
    std::scoped_lock l(r.mu);
    r.id = id;
    r.started = launcherHooks().now();
    r.save = 0;
    r.launched = true;
    r.firstTime = true;
    r.onlineMap.clear();
  }
  auto clearID = [&] {
    std::scoped_lock l(r.mu);
    // Clears only its own id. If another join has replaced the record meanwhile, that one stays.
    if (r.id == id) r.id.clear();
  };
  const fs::path ex = exchangeFolder(game);
  prepareExchange(ex);
  if (auto err = writeRequest(ex, id, 0, false, "")) {
    clearID();
    return *err;
  }
  try {
    wjLaunch(0);
  } catch (const std::exception& e) {
    removeRequest(ex);
    clearID();
    return {{"ok", false}, {"error", e.what()}};
  }
  shell::logf("Ostrevane World: first Join, the game opens for the World save (empty slots: [{}])",
              fmt::join(empties, " "));
  return {{"ok", true}, {"started", true}, {"mode", "firstTime"}, {"steps", stepsJSON(wjWorldSteps())}};
}

// Answers one poll, in a fixed order: the mod's answer to this id, then a first-time save, then
// the process list and the age of the join. It isn't read-only: it deletes an accepted request and
// may adopt a new save.
ordered_json worldJoinProgress() {
  auto& r = record();
  std::string id;
  Clock::time_point started;
  bool launched = false;
  {
    // Copied under the lock and released at once, so that reading files and listing processes
    // doesn't block a new join.
    std::scoped_lock l(r.mu);
    id = r.id;
    started = r.started;
    launched = r.launched;
  }
  if (id.empty()) return {{"ok", true}, {"stage", "idle"}};
  auto [game, ok] = wjGameFolder();
  if (!ok) return {{"ok", false}, {"stage", "error"}, {"error", kNoFolder}};
  const fs::path ex = exchangeFolder(game);
  // The ack must equal the current id; an answer left from another join is passed over and the
  // record decides.
  if (auto s = readState(ex); s && s->ack == id) {
    removeRequest(ex);  // the mod has taken the request
    if (s->state == "in") return {{"ok", true}, {"stage", "in"}, {"label", "In World"}, {"online", s->online}, {"cap", s->cap}};
    if (s->state == "out") {
      std::string msg = s->message.empty() ? "Couldn't join Ostrevane World" : s->message;
      // Either text replaces the mod's message with the hint about the website: "server said 404"
      // and "Route Not Found" both do.
      if (containsFold(msg, "not found") || msg.find("404") != std::string::npos) msg = kNeedsSite;
      return {{"ok", false}, {"stage", "error"}, {"error", msg}};
    }
    if (s->state == "queued") {
      // a place in line below 0 is no place the mod could mean
      const int64_t q = s->queue < 0 ? 0 : s->queue;
      return {{"ok", true}, {"stage", "queued"}, {"label", fmt::format("World is full, you're #{} in line", q)}, {"queue", q}};
    }
    // Reached by any other state, compared case-sensitively, so "IN" counts as still joining.
    return {{"ok", true}, {"stage", "joining"}, {"label", "Joining World..."}};
  }
  bool firstTime = false;
  std::string onlineMap, playTitle;
  {
    std::scoped_lock l(r.mu);
    firstTime = r.firstTime;
    onlineMap = r.onlineMap;
    playTitle = r.playTitle;
  }
  const auto age = launcherHooks().now() - started;
  const bool running = wjGameRunning();
  if (firstTime) {
    const bool play = !onlineMap.empty();
    // Returns the slot once a matching save exists; 0 means keep waiting. From then on the stage
    // is loading, even if the game has closed.
    const int n = play ? olAdopt(game, onlineMap) : wsAdopt(game);
    if (n > 0)
      return {{"ok", true}, {"stage", "loading"},
              {"label", std::string(play ? "Online save made (savegame " : "World save made (savegame ") +
                            std::to_string(n) + ")..."},
              {"slot", n}};
    // While the game runs there is no time limit, since the player works through the menus. The
    // 180 seconds only cover the time before the process shows up.
    if (running || age < seconds(180)) {
      if (play)
        return {{"ok", true}, {"stage", "firstTime"}, {"label", "In the game: New Game > " + playTitle},
                {"steps", stepsJSON(wjPlaySteps(playTitle))}};
      return {{"ok", true}, {"stage", "firstTime"}, {"label", std::string("In the game: New Game > ") + kMapTitle},
              {"steps", stepsJSON(wjWorldSteps())}};
    }
    return {{"ok", false}, {"stage", "error"}, {"error", kNotRunning}};
  }
  if (running) {
    // Exactly 360 seconds still counts as loading; the error starts after that.
    if (age > seconds(360))
      return {{"ok", false}, {"stage", "error"}, {"code", "update"},
              {"error", "The game didn't pick up the Join. Make sure OV Ostrevane is on in this career and up to date."}};
    return {{"ok", true}, {"stage", "loading"}, {"label", "Loading save..."}};
  }
  if (launched && age < seconds(180)) return {{"ok", true}, {"stage", "starting"}, {"label", "Starting game..."}};
  return {{"ok", false}, {"stage", "error"}, {"error", kNotRunning}};
}

namespace {
// The Hub answered, but not with Online World: which Hub, and what it said.
ordered_json wjNoOnlineWorld(const std::string& what) {
  return {{"ok", false}, {"needsSite", true},
          {"error", "The Hub at " + hub::hubURL(shell::c0()) + " doesn't run Online World yet: " + what + "."}};
}
}  // namespace

ordered_json worldOnlineStatus() {
  ordered_json live;
  try {
    live = hubObject("/api/world/live");
  } catch (const std::exception& e) {
    // A Hub that gave no usable answer is said as every page says it, with what the
    // connection said in plain words below (its own words are for the log).
    if (auto* away = dynamic_cast<const AwayErr*>(&e)) {
      // The only reply with hubAway; detail is added just when there is text for it.
      ordered_json out{{"ok", false}, {"error", away->headline()}, {"hubAway", true}};
      if (!away->detail().empty()) out["detail"] = away->detail();
      return out;
    }
    const std::string msg = e.what();
    // the Hub's refusal carries its own message alone, so its status counts too
    auto* refused = dynamic_cast<const hub::HubResponseError*>(&e);
    const bool missing = refused && refused->status == 404;
    // Two ways to recognise a Hub without Online World: the status 404, or a message that says so.
    // A 410 with "world not found" takes the second way, a 500 with neither is reported as
    // unreachable.
    if (!missing && !containsFold(msg, "404") && !containsFold(msg, "not found"))
      return {{"ok", false}, {"error", "Can't reach the Ostrevane server: " + clip(msg, 120)}};
    return wjNoOnlineWorld(missing ? "it answered 404 (not found) when asked for it"
                                   : "asked for it, it said \"" + clip(msg, 120) + "\"");
  }
  // is_object has to come first, because indexing an array or a number by key would throw.
  if (!live.is_object() || !live.contains("version") || live["version"].is_null())
    return wjNoOnlineWorld("its answer has no Online World version");
  // Added to the Hub's own object, so its other fields pass through in their order with ok at the
  // end, unless it already had an ok.
  live["ok"] = true;
  return live;
}

std::tuple<std::string, std::string, std::string> wjPlayMap() {
  try {
    const ordered_json live = hubObject("/api/world/live");
    if (!live.is_object()) return {};
    auto text = [&](const char* k) -> std::optional<std::string> {
      auto it = live.find(k);
      // A missing key is empty text, but a value of another type is nullopt and voids the whole
      // result. Without a title, the map id stands in for it.
      if (it == live.end()) return std::string();
      if (!it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    auto map = text("playMap"), title = text("playMapTitle"), url = text("playMapUrl");
    if (!map || !title || !url) return {};
    return {*map, title->empty() ? *map : *title, *url};
  } catch (const std::exception&) {
    return {};
  }
}

// Empty text means that the World map isn't installed, which is how worldJoinServer reads it.
std::string wjWorldMapMod(const fs::path& game) { return wsMapInstalled(updates::modsFolder(game.string())); }

// Any server other than "play" means the World. The order decides: a running game is only asked,
// then comes an existing World save, then a free slot for a new one, then the farm n, and last an
// error with a code.
ordered_json worldJoinServer(int64_t n, const std::string& server) {
  auto [game, ok] = wjGameFolder();
  if (!ok) return {{"ok", false}, {"error", kNoFolder}};
  if (server == "play") {
    auto [map, title, url] = wjPlayMap();
    if (map.empty()) return {{"ok", false}, {"error", "The second server isn't running right now."}};
    return worldJoinPlayMap(game, map, title, url);
  }
  if (wjGameRunning()) {
    // n is dropped on purpose of the rule above: the game already has its own save loaded or none,
    // so the request carries save 0.
    auto out = worldJoin(0);
    out["mode"] = "running";
    return out;
  }
  if (!wjWorldMapMod(game).empty()) {
    if (const int slot = wsAdopt(game); slot > 0) {
      auto out = worldJoin(slot);
      out["mode"] = "worldSave";
      out["slot"] = slot;
      return out;
    }
    if (!wsEmptySlots(game).empty()) return worldJoinFirstTime(game);
    if (n > 0) {
      auto out = worldJoin(n);
      out["mode"] = "farm";
      out["hint"] = "No free save slot for the Ostrevane World save, so Join used your farm. Free up a save slot for faster joining.";
      return out;
    }
    return {{"ok", false}, {"code", "noSlot"},
            {"error", "Free up a save slot to play World. (Or load one of your farms and join from the ONLINE tab.)"}};
  }
  if (n > 0) {
    auto out = worldJoin(n);
    out["mode"] = "farm";
    out["hint"] = "Get the World base map (\"Ostrevane World (online)\") for faster joining.";
    return out;
  }
  return {{"ok", false}, {"code", "needMap"},
          {"error", "The \"Ostrevane World (online)\" map isn't in your mods folder yet. Get it from the Ostrevane "
                    "website, or pick one of your farms to join from."}};
}

ordered_json worldJoinPlayMap(const fs::path& game, const std::string& p, const std::string& t, const std::string& u) {
  // Cuts a map id at its first dot: "FS25_Riverbend.Riverbend" gives "FS25_Riverbend", while
  // "../../etc" gives empty text, which plainName refuses.
  const std::string modName = p.substr(0, p.find('.'));
  const fs::path mods = updates::modsFolder(game.string());
  bool present = false;
  if (plainName(modName)) {
    std::error_code ec;
    // A mod may be a folder or a zip. symlink_status doesn't follow links, so a link counts as
    // present even when its target is gone.
    present = fs::exists(fs::symlink_status(mods / modName, ec)) ||
              fs::exists(fs::symlink_status(mods / (modName + ".zip"), ec));
  }
  if (!present) {
    std::string err = t + " isn't in your mods folder.";
    err += u.empty() ? " Get it, put it in your mods folder, then Join again."
                     : " Get it from " + u + ", put it in your mods folder, then Join again.";
    return {{"ok", false}, {"code", "needPlayMap"}, {"error", err}, {"url", u}, {"map", t}};
  }
  const bool running = wjGameRunning();
  const int s = olAdopt(game, p);
  std::vector<int> empties;
  ordered_json out;
  if (s > 0 && !running) return olStart(game, s, {}, t);
  if (s == 0) {
    empties = wsEmptySlots(game);
    if (empties.empty())
      return {{"ok", false}, {"code", "noSlot"},
              {"error", "Free up a save slot to go online on " + t +
                            ". Going online uses its own new save, so your farms stay yours."}};
    // Stored before olStart, which reads the map back for the record. The earlier slots are handed
    // over again so that they aren't lost.
    olStore(unixNow(), p, empties, olLoad().slots);
  }
  // Also reached with an online save while the game runs; the request then has save 0 and no
  // empties, and the hint tells the player what to do.
  out = olStart(game, 0, empties, t);
  if (out.value("ok", false) && s == 0 && !running) {
    out["mode"] = "playMapNew";
    out["steps"] = stepsJSON(wjPlaySteps(t));
  }
  if (running) {
    out["mode"] = "running";
    out["hint"] = s > 0 ? "Only your online save goes online: if a farm is loaded, quit it and press Join again."
                        : "If one of your own farms is loaded it stays offline: quit to the menu and make a New Game on " +
                              t + " in an empty slot.";
  }
  return out;
}
}  // namespace ov::world

namespace ov::world {
void worldJoinRoutes(http::Mux& mux) {
  mux.handle("/api/world/online", [](const http::Request&, http::Response& res) { launcherJSON(res, worldOnlineStatus()); });
  mux.handle("/api/world/online/save", [](const http::Request&, http::Response& res) {
    auto [game, ok] = wjGameFolder();
    if (!ok) return launcherJSON(res, {{"ok", false}, {"error", kNoFolder}});
    auto out = wsStatus(game, updates::modsFolder(game.string()));
    out["ok"] = true;
    launcherJSON(res, out);
  });
  mux.handle("/api/world/online/progress", [](const http::Request&, http::Response& res) { launcherJSON(res, worldJoinProgress()); });
  mux.handle("/api/world/online/join", postOp([](const http::Request& req) {
               const json b = launcherBody(req);
               const int64_t n = launcherInt(b, "savegame");
               auto s = b.find("server");
               // Wrong types count as absent: a server that isn't text becomes empty, and world
               // must be a real true. With neither, the request is a plain join from savegame n.
               const std::string server = s != b.end() && s->is_string() ? s->get<std::string>() : "";
               auto w = b.find("world");
               const bool world = w != b.end() && w->is_boolean() && w->get<bool>();
               if (server == "play") return worldJoinServer(n, "play");
               if (world) return worldJoinServer(n, "world");
               return worldJoin(n);
             }), launcherPostRule());
}
}  // namespace ov::world
