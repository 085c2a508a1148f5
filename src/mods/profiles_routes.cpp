// The profiles section of the Mods page: its state, and switch, create, undo and open.
// A copy into a new profile runs as the one background copy job of the process; the
// page follows it through the state's "job".
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "mods/log_helpers.h"
#include "mods/profiles.h"
#include "mods/services.h"
#include "platform/platform.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
namespace ov::mods {
namespace {
using ojson = nlohmann::ordered_json;
constexpr size_t kProfilesBodyLimit = 262144;

struct MpJob {
  bool running = false;
  std::string name;
  int64_t done = 0, total = 0;
  std::string file, error, result;
  // Empty texts are left out, so the page can tell a job with no error or result yet by the
  // missing key; running, done and total are sent each time.
  ojson toJSON() const {
    ojson j = {{"running", running}};
    if (!name.empty()) j["name"] = name;
    j["done"] = done;
    j["total"] = total;
    if (!file.empty()) j["file"] = file;
    if (!error.empty()) j["error"] = error;
    if (!result.empty()) j["result"] = result;
    return j;
  }
};
// Guards job, which the copy thread writes while requests read it.
std::mutex jobMu;
// Stays filled after a copy ends, so the page can still read its result or error until the next
// copy replaces it.
MpJob job;

bool copyJobRunning() {
  std::scoped_lock l(jobMu);
  return job.running;
}

void profilesReply(http::Response& res, const ojson& j) {
  res.setHeader("Content-Type", "application/json");
  // File names on Linux need not be valid UTF-8, and a plain dump would throw on one; the replace
  // handler puts a substitute character there instead.
  res.body = j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

nlohmann::json profilesBody(const http::Request& req) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  // Parsing is told not to throw, so a broken body becomes an empty object and each text read from
  // it is empty.
  return j.is_object() ? j : nlohmann::json::object();
}

std::string profilesText(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One POST route: the operation's value as the result, its error as the error.
template <class Op>
http::Handler profilesPost(Op op) {
  return [op](const http::Request& req, http::Response& res) {
    ojson out;
    try {
      // The game folder is looked up anew for each request. An exception from the operation
      // becomes an ordinary reply with ok false, and no status is set here.
      out = {{"ok", true}, {"result", op(modDoctorGame(), req)}};
    } catch (const std::exception& e) {
      out = {{"ok", false}, {"error", upperFirst(e.what())}};  // shown as a sentence of its own
    }
    profilesReply(res, out);
  };
}

ojson stateRoute() {
  const std::string game = modDoctorGame();
  if (game.empty()) return {{"ok", false}, {"error", shell::kNoGameFolderHelp}};
  const MpState s = mpLoadState();
  const MpList list = mpProfiles(game, s, true);
  ojson profiles = ojson::array();
  // Same rule as the source in mpPrepare, the first active row or else the game's mods folder, so
  // the mods shown are those a new profile would take from.
  std::string current = (fs::path(game) / "mods").string();
  bool found = false;
  for (const auto& p : list.rows) {
    profiles.push_back(p.toJSON());
    if (p.active && !found) {
      current = p.dir;
      found = true;
    }
  }
  // Begins as null and turns into an array with the first mod, so a folder without mods is sent as
  // null, not as an empty array.
  ojson mods = nullptr;
  for (const auto& m : mpListMods(current, true)) mods.push_back(m.toJSON());
  ojson out = {{"ok", true}, {"profiles", profiles}, {"active", list.current}, {"running", mpGameRunning()}};
  {
    std::scoped_lock l(jobMu);
    out["job"] = job.toJSON();
  }
  out["current"] = current;
  out["mods"] = mods;
  out["prev"] = s.prev;
  out["canUndoMove"] = s.lastMove && !s.lastMove->mods.empty();
  out["backups"] = (fs::path(game) / "ostrevane_backups").string();
  if (const std::string picked = trimSpace(shell::loadConfig().ModsFolder); !picked.empty()) out["picked"] = picked;
  if (s.lastMove) out["lastMove"] = mpMoveJSON(*s.lastMove);
  return out;
}

ojson createRoute(const std::string& game, const http::Request& req) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (!j.is_object()) throw Error("bad request");
  std::vector<std::string> mods;
  // A missing or null field is accepted and later read as empty text; any other type that isn't
  // text is refused.
  for (const char* k : {"name", "how", "dir"})
    if (auto it = j.find(k); it != j.end() && !it->is_string() && !it->is_null()) throw Error("bad request");
  if (auto it = j.find("mods"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) throw Error("bad request");
    for (const auto& m : *it) {
      if (!m.is_string()) throw Error("bad request");
      mods.push_back(m.get<std::string>());
    }
  }
  const std::string name = profilesText(j, "name"), how = profilesText(j, "how"), dir = profilesText(j, "dir");
  if (copyJobRunning()) throw Error("a copy is already running");
  // Called for its errors alone: a bad name or a taken folder is answered in this request instead
  // of turning up later in the job.
  mpPrepare(game, name, how, mods, dir);
  // Making an empty profile and moving mods finish within the request; only a copy goes to the
  // background.
  if (how != "copy") return mpCreate(game, nullptr, name, how, mods, dir);
  {
    std::scoped_lock l(jobMu);
    // Asked again under the lock that also sets the job, because two requests can both pass the
    // first check while mpPrepare is reading the disk.
    if (job.running) throw Error("a copy is already running");
    // A fresh value also clears the counts, error and result of the job before.
    job = MpJob{true, trimSpace(name)};
  }
  // The thread is detached and outlives the request, so it captures copies. Errors have to be
  // caught inside, since an exception that leaves a thread ends the program.
  std::thread([game, name, how, mods, dir] {
    std::string result, error;
    try {
      result = mpCreate(
          game,
          [](int64_t done, int64_t total, const std::string& file) {
            std::scoped_lock l(jobMu);
            job.done = done;
            job.total = total;
            job.file = file;
          },
          name, how, mods, dir);
    } catch (const std::exception& e) {
      error = upperFirst(e.what());
    }
    // The end mark and the outcome are set under one lock, so a reader never sees a stopped job
    // without its result or error.
    std::scoped_lock l(jobMu);
    job.running = false;
    job.file.clear();
    if (!error.empty()) job.error = error;
    else {
      job.result = result;
      // mpCreate adds the size of a skipped mod without calling progress, so if the last mod was
      // already there the count would stop short of the total.
      job.done = job.total;
    }
  }).detach();
  return "started";
}
}  // namespace

void modProfilesRoutes(http::Mux& mux) {
  const auto rule = shell::postRule(kProfilesBodyLimit);
  mux.handle("/api/modprofiles", [](const http::Request&, http::Response& res) {
    res.setHeader("Cache-Control", "no-store");
    profilesReply(res, stateRoute());
  });
  mux.handle("/api/modprofiles/switch", profilesPost([](const std::string& game, const http::Request& req) -> ojson {
               if (copyJobRunning()) throw Error("wait for the copy to finish");
               const std::string backup = mpSwitch(game, trimSpace(profilesText(profilesBody(req), "name")));
               return {{"backup", fs::path(backup).filename().string()}};
             }),
             rule);
  mux.handle("/api/modprofiles/create", profilesPost(createRoute), rule);
  mux.handle("/api/modprofiles/undo", profilesPost([](const std::string& game, const http::Request& req) -> ojson {
               // Any other value, or none, means undoing the last switch.
               if (profilesText(profilesBody(req), "what") == "move") return mpUndoMove();
               const std::string prev = mpLoadState().prev;
               if (prev.empty()) throw Error("there's no switch to undo");
               mpSwitch(game, prev);
               return "Switched back to " + prev + ".";
             }),
             rule);
  mux.handle("/api/modprofiles/remove", profilesPost([](const std::string& game, const http::Request& req) -> ojson {
               // A profile still being copied carries the incomplete mark too, so without this
               // check its folder could be taken away under the running copy.
               if (copyJobRunning()) throw Error("wait for the copy to finish");
               return mpRemoveIncomplete(game, profilesText(profilesBody(req), "name"));
             }),
             rule);
  mux.handle("/api/modprofiles/open", profilesPost([](const std::string& game, const http::Request& req) -> ojson {
               const std::string name = profilesText(profilesBody(req), "name");
               if (game.empty()) throw Error("that folder isn't there");
               for (const auto& p : mpProfiles(game, mpLoadState(), false).rows)
                 if (mpSameName(p.name, name)) {
                   // A profile can be listed while its folder is gone; it ends in the same error
                   // as an unknown name.
                   if (!p.exists) break;
                   platform::openURL(p.dir);  // a folder the list built itself
                   return nullptr;
                 }
               throw Error("that folder isn't there");
             }),
             rule);
}
}  // namespace ov::mods
