/*
 * Serves the launcher's page and connects its API routes to the code behind them. worldAPI fills
 * the route table; POST handlers are wrapped by postOp or controlsPost, which check the method and
 * origin before any work is done. Bodies pass through launcherBody and the field readers, which
 * turn bad input into zero values, and most answers leave through launcherJSON, or controlsJSON
 * for the controls. Page files come from the embedded data, with index.html altered on the way
 * out.
 */
#include "world/launcher/routes.h"
#include <map>
#include <set>
#include "base/embedded.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "bridge/game_watch.h"
#include "hub/hub_request.h"
#include "mods/mod_files.h"
#include "mods/set_aside.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "shell/tables.h"
#include "shell/version.h"
#include "updates/mods_folder.h"
#include "world/launcher/careers.h"
#include "world/launcher/controls.h"
#include "world/launcher/cover.h"
#include "world/launcher/garage.h"
#include "world/launcher/hooks.h"
#include "world/launcher/launch.h"
#include "world/launcher/servers_file.h"
#include "world/launcher/slides.h"
#include "world/launcher/window.h"
#include "world/tile/driver/bus_handlers.h"
#include "world/services.h"
namespace ov::world {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
constexpr size_t kLauncherBody = 4096;
using shell::kNoGameFolder;

std::string worldType(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension and gets no type.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  const std::string ext = name.substr(dot);
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".ogg") return "audio/ogg";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  return http::contentTypeForExt(name);
}

// The replies of the controls routes: keys sorted, one line.
void controlsJSON(http::Response& res, const json& v) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  std::string body;
  try {
    body = v.dump() + "\n";
  } catch (const std::exception&) {
    // dump throws on text that isn't valid UTF-8, which can come from a file on disk.
    return res.text(500, "json");
  }
  res.send("application/json", std::move(body));
}

// A missing field and one of another type both read as empty, so handlers needn't check types.
std::string textField(const json& b, const char* key) {
  auto it = b.find(key);
  return it != b.end() && it->is_string() ? it->get<std::string>() : std::string();
}
int64_t intField(const json& b, const char* key) { return launcherInt(b, key); }
// Only a JSON true counts; 1 or "true" reads as false.
bool boolField(const json& b, const char* key) {
  auto it = b.find(key);
  return it != b.end() && it->is_boolean() && it->get<bool>();
}

// An empty folder counts as not found, so callers can test the flag alone.
std::pair<fs::path, bool> gameFolderNow() {
  auto [g, ok] = bridge::findGameFolder(shell::c0());
  return {g, ok && !g.empty()};
}

ordered_json modsReply(const std::vector<mods::listedMod>& list) {
  ordered_json a = ordered_json::array();
  for (const auto& m : list) a.push_back(m.toJSON());
  return a;
}

// Joins three sources: the mods folder, the servers known to the Hub and the mods set aside. Only
// a missing or unreadable mods folder fails the reply; without the Hub the list still comes, just
// with no servers or needs.
void modsListAPI(const http::Request&, http::Response& res) {
  const shell::Config c = shell::c0();
  auto [game, ok] = bridge::findGameFolder(c);
  if (!ok || game.empty())
    return launcherJSON(res, {{"ok", false}, {"error", kNoGameFolder}, {"mods", ordered_json::array()}});
  const std::string modsDir = updates::modsFolder(game.string());
  std::shared_ptr<const mods::ModListing> listing;
  try {
    listing = mods::listModsFolder(modsDir);
  } catch (const std::exception&) {
    return launcherJSON(res, {{"ok", false}, {"error", "your mods folder couldn't be read"}, {"mods", ordered_json::array()}});
  }
  std::vector<pubServer> servers;
  try {
    json reply;
    hub::hubDo(c, "GET", "/api/world/servers", hub::NoBody{}, &reply);
    servers = decodeServers(reply);
  } catch (const std::exception&) {
    // no Hub, or one that didn't answer: no servers
  }
  // Names are compared with their case folded, here and in usedBy, so FS25_Big and fs25_big are
  // the same mod.
  std::set<std::string> installed;
  for (const auto& m : listing->mods) installed.insert(mods::foldCase(m.Name));
  std::map<std::string, std::vector<std::string>> usedBy;
  ordered_json need = ordered_json::array();
  for (const auto& s : servers) {
    const std::string shown = s.name.empty() ? s.label : s.name;
    for (const auto& m : s.mods) {
      const std::string key = mods::foldCase(m.name);
      usedBy[key].push_back(shown);
      // Mods that are already installed, nameless or start with pdlc_ are not asked for. A mod
      // missing for two servers gives two entries, each with its own server.
      if (!m.name.empty() && !installed.count(key) && !key.starts_with("pdlc_"))
        need.push_back({{"name", m.name}, {"title", m.title}, {"version", m.version}, {"server", shown}});
    }
  }
  // The listing is shared and const, so the server names go into a copy.
  std::vector<mods::listedMod> copies = listing->mods;
  for (auto& m : copies)
    if (auto it = usedBy.find(mods::foldCase(m.Name)); it != usedBy.end()) m.Servers = it->second;
  ordered_json out{{"ok", true}, {"folder", modsDir}, {"mods", modsReply(copies)}};
  // the zips and folders the game doesn't load, with why, so that none goes unseen
  out["notLoaded"] = modsReply(listing->notLoaded);
  // An empty need goes out as null, not as [], unlike mods.
  out["need"] = need.empty() ? ordered_json(nullptr) : need;
  // set aside, the ones that don't load too, so each can go back
  mods::ModListing aside = mods::modsRemovedListing(game);
  aside.mods.insert(aside.mods.end(), aside.notLoaded.begin(), aside.notLoaded.end());
  out["removed"] = modsReply(aside.mods);
  out["running"] = launcherHooks().gameRunning();
  launcherJSON(res, out);
}

// Removing and restoring are the same move with the two folders swapped. The mod is set aside, not
// deleted, and a failed move answers with the text of its exception.
ordered_json moveRoute(const http::Request& req, bool restore) {
  auto [game, ok] = gameFolderNow();
  if (!ok) return {{"ok", false}, {"error", kNoGameFolder}};
  const json body = launcherBody(req);
  const std::string name = textField(body, "name"), file = textField(body, "file");
  const fs::path modsDir = updates::modsFolder(game.string());
  try {
    if (restore)
      mods::moveMod(mods::removedDir(game), modsDir, name, file);
    else
      mods::moveMod(modsDir, mods::removedDir(game), name, file);
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
  return {{"ok", true}};
}

void controlsOp(http::Response& res, const std::function<void()>& op) {
  try {
    // The ok reply is written only after op returns, so whatever op throws becomes an error reply
    // in the same form.
    op();
    controlsJSON(res, {{"ok", true}});
  } catch (const std::exception& e) {
    controlsJSON(res, {{"error", e.what()}, {"ok", false}});
  }
}

// The controls routes answer with their own sorted writer; the POST rule is the same.
http::Handler controlsPost(std::function<void(const http::Request&)> op) {
  return [op = std::move(op)](const http::Request& req, http::Response& res) {
    // Checked before op runs: a request from another origin must not change the controls.
    if (req.method != "POST" || !shell::sameOrigin(req)) return res.text(403, "no");
    controlsOp(res, [&] { op(req); });
  };
}
}  // namespace

// Keys keep the order they were written in, unlike the controls replies. no-store matters because
// the page asks for the same addresses again while the state changes.
void launcherJSON(http::Response& res, const ordered_json& v) {
  res.setHeader("Cache-Control", "no-store");
  std::string body;
  try {
    body = v.dump();
  } catch (const std::exception&) {
    // not reported: the reply goes out empty
  }
  res.send("application/json", std::move(body));
}

http::RouteRule launcherPostRule() {
  // bodies past the read limit are cut there, which leaves the fields at zero;
  // the rule itself refuses only bodies far beyond any launcher request
  return shell::postRule(64 * 1024);
}

// Wraps an operation that returns its reply as JSON. The operation runs only for a POST from the
// same origin; anything else gets 403 and has no effect. What op throws is not caught here, so
// operations that can fail turn their errors into a reply themselves.
http::Handler postOp(LauncherOp op) {
  return [op = std::move(op)](const http::Request& req, http::Response& res) {
    if (req.method != "POST" || !shell::sameOrigin(req)) return res.text(403, "no");
    launcherJSON(res, op(req));
  };
}

// Reads a whole number leniently: 3 and 3.0 give 3, 2.9 gives 2, and a missing field, null or the
// string "3" gives 0, which the launch route takes as "no career".
int64_t launcherInt(const json& b, const char* key) {
  auto it = b.find(key);
  if (it == b.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    // The range is tested before the cast, because casting a double that int64_t can't hold is
    // undefined behaviour.
    const double d = it->get<double>();
    // beyond the whole numbers of a field: a slot no career has
    return d > -1e15 && d < 1e15 ? static_cast<int64_t>(d) : 0;
  }
  return 0;
}

json launcherBody(const http::Request& req) {
  // With exceptions off, bad JSON gives a discarded value that is no object and so becomes {}. An
  // object of 5000 bytes loses its end at 4096 and also reads as empty, not as its first fields.
  json b = json::parse(req.body.substr(0, kLauncherBody), nullptr, false);
  return b.is_object() ? b : json::object();
}

// Both additions are optional about their place: a page without </head> gets no icons, and one
// without </body> gets the script at its end.
std::string injectBridge(std::string page) {
  if (auto head = page.find("</head>"); head != std::string::npos && page.find("rel=\"icon\"") == std::string::npos)
    page.insert(head,
                "<link rel=\"icon\" type=\"image/png\" sizes=\"256x256\" href=\"/world/icon_256.png\">"
                "<link rel=\"icon\" href=\"/world/ostrevane_world.ico\">"
                "<link rel=\"apple-touch-icon\" href=\"/world/icon_256.png\">");
  const std::string script = "<script src=\"/world/bridge.js\"></script>\n";
  // Searched after the icons went in, since they shift the text. The last </body> is taken, so the
  // same text earlier in the page, say in a script, isn't hit.
  if (auto body = page.rfind("</body>"); body != std::string::npos)
    page.insert(body, script);
  else
    page += script;
  return page;
}

// Maps a path to an embedded file. "/world/../x" loses its prefix, is cleaned as "/../x" to "/x"
// and looked up as "world/x"; "/world/" alone becomes index.html.
void serveWorld(const http::Request& req, http::Response& res) {
  if (req.method != "GET" && req.method != "HEAD") return res.text(405, "no");
  std::string rest = req.path;
  if (rest.starts_with("/world/")) rest = rest.substr(7);
  // cleaned with "/" in front, so ".." cannot climb out of the folder
  std::string name = (fs::path("/") / rest).lexically_normal().generic_string();
  while (name.starts_with("/")) name.erase(0, 1);
  if (name.empty() || name == ".") name = "index.html";
  // A backslash isn't a separator to the cleaning on every platform, so such names are refused
  // outright, as are names with a zero byte.
  if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
    return res.text(404, "404 page not found");
  // The page's fonts and their licence texts are the site fonts the other pages use too.
  const bool font = name.starts_with("fonts/") && name.find('/', 6) == std::string::npos &&
                    (name.ends_with(".woff") || (name.starts_with("fonts/OFL_") && name.ends_with(".txt")));
  // "fonts/a.woff" is read from "sitefonts/a.woff"; 6 is the length of "fonts/". Fonts in a
  // subfolder and .woff2 files don't match and are looked up under world/.
  auto data = font ? embeddedFile("sitefonts/" + name.substr(6)) : embeddedFile("world/" + name);
  if (!data) return res.text(404, "404 page not found");
  std::string bytes(*data);
  // Done on a copy at every request; the embedded page itself stays unchanged.
  if (name == "index.html") bytes = injectBridge(std::move(bytes));
  const std::string type = worldType(name);
  // The browser may keep the file but must ask again before using it, so a new program version
  // doesn't run with old scripts.
  res.setHeader("Cache-Control", "no-cache");
  if (!type.empty()) res.setHeader("Content-Type", type);
  res.body = std::move(bytes);
}

ordered_json worldStatus() {
  const shell::Config c = shell::c0();
  ordered_json game;
  try {
    // Planning doubles as the test for an installed game: nothing is started, and an exception
    // means "not found", with its text as the reason.
    auto plan = launcherHooks().plan(c);
    game = {{"found", true}, {"store", plan.Store}, {"kind", plan.Kind}};
  } catch (const std::exception& e) {
    game = {{"found", false}, {"error", e.what()}};
  }
  // Taken from the watcher's state, where the mods and controls routes ask the gameRunning hook.
  // Set after the try, so both forms of game carry it.
  game["running"] = bridge::gameWatcher().state().second;
  auto [folder, ok] = bridge::findGameFolder(c);
  const bool found = ok && !folder.empty();
  // A token counts only for the Hub it was issued for; after a change of Hub address the user
  // shows as signed out, with an empty name.
  const bool signedIn = !c.HubToken.empty() && hub::sameHub(c.HubFor, c.HubURL);
  ordered_json mods = ordered_json::array();
  // Without a game folder an empty path goes in, so the mods part of the reply is filled either
  // way.
  for (const auto& m : worldMods(found ? folder : fs::path())) mods.push_back(m.toJSON());
  return {{"vorn", shell::kVersion}, {"signedIn", signedIn}, {"name", signedIn ? c.HubName : ""},
          {"code", c.HubCode},       {"game", game},         {"gameFolder", found},
          {"mods", mods},            {"online", false},      {"tiles", tile::worldTileNews()}};
}

void worldAPI(http::Mux& mux) {
  // One rule shared by the POST routes here. It comes on top of the check in postOp and
  // controlsPost, which also turns away other methods.
  const auto post = launcherPostRule();
  mux.handle("/world/", serveWorld);
  worldJoinRoutes(mux);
  mux.handle("/api/world/status", [](const http::Request&, http::Response& res) {
    // Only the status route marks the page as seen, so the page has to keep asking for it to count
    // as open.
    bridge::markUISeen();
    launcherJSON(res, worldStatus());
  });
  mux.handle("/api/world/saves", [](const http::Request&, http::Response& res) {
    auto [game, ok] = gameFolderNow();
    ordered_json saves = ordered_json::array();
    // No game folder gives an empty list and no error; the page learns the reason from gameFolder
    // in the status.
    if (ok)
      for (const auto& s : worldSaves(game)) saves.push_back(s.toJSON());
    launcherJSON(res, {{"saves", saves}});
  });
  mux.handle("/api/world/launch", postOp([](const http::Request& req) {
               auto b = launcherBody(req);
               return worldLaunch(intField(b, "savegame"), boolField(b, "anyway"));
             }), post);
  mux.handle("/api/world/cover", [](const http::Request&, http::Response& res) { launcherJSON(res, coverSnapshot()); });
  mux.handle("/api/world/cover/start", postOp([](const http::Request&) {
               // A cover that doesn't start is a normal answer with the phase "skipped", not an
               // error.
               if (startCover()) return coverSnapshot();
               return ordered_json{{"active", false}, {"phase", "skipped"}};
             }), post);
  mux.handle("/api/world/slides", [](const http::Request&, http::Response& res) { launcherJSON(res, worldSlides()); });
  mux.handle("/api/world/shots", [](const http::Request&, http::Response& res) {
    launcherJSON(res, {{"shots", coverShots(12)}});
  });
  mux.handle("/api/world/shot", serveCoverShot);
  mux.handle("/api/world/controls", [](const http::Request&, http::Response& res) {
    // Read before the try, so the error reply can tell whether the game is running as well.
    const bool running = launcherHooks().gameRunning();
    try {
      json v = controlsList();
      v["running"] = running;
      controlsJSON(res, v);
    } catch (const std::exception& e) {
      controlsJSON(res, {{"error", e.what()}, {"ok", false}, {"running", running}});
    }
  });
  mux.handle("/api/world/controls/set", controlsPost([](const http::Request& req) {
               auto b = launcherBody(req);
               // A missing "i" arrives as 0 and missing texts as empty, so controlsSet has to
               // judge the values; what it throws becomes the error reply.
               controlsSet(intField(b, "i"), textField(b, "kind"), textField(b, "input"));
             }), post);
  mux.handle("/api/world/controls/restore", controlsPost([](const http::Request&) { controlsRestore(); }), post);
  mux.handle("/api/world/garage", garageAPI);
  // Gets the reply writer and the POST wrapper handed in, so the server routes answer and check
  // origins just like these.
  serverAPI(mux, launcherJSON, postOp);
  mux.handle("/api/world/modslist", modsListAPI);
  mux.handle("/api/world/mods/remove", postOp([](const http::Request& req) { return moveRoute(req, false); }), post);
  mux.handle("/api/world/mods/restore", postOp([](const http::Request& req) { return moveRoute(req, true); }), post);
  mux.handle("/api/world/garage/img", serveGarageImg);
  mux.handle("/api/world/cover/stop", postOp([](const http::Request&) {
               // Replies with the snapshot taken after the stop, so the page needs no second
               // request.
               stopCover("stopped");
               return coverSnapshot();
             }), post);
  mux.handle("/api/world/open", postOp([](const http::Request&) {
               openWorldWindow("http://" + shell::listenAddr() + "/");
               return ordered_json{{"ok", true}};
             }), post);
  mux.handle("/api/world/shortcut", postOp([](const http::Request&) {
               try {
                 auto p = makeWorldShortcut();
                 // oneLine keeps a path or error text with line breaks from spreading over several
                 // log lines.
                 shell::logf("Ostrevane World shortcut made: {}", oneLine(p.string()));
                 return ordered_json{{"ok", true}, {"path", p.string()}};
               } catch (const std::exception& e) {
                 shell::logf("Ostrevane World shortcut: {}", oneLine(e.what()));
                 return ordered_json{{"ok", false}, {"error", e.what()}};
               }
             }), post);
  mux.handle("/api/world/signin", postOp([](const http::Request&) {
               try {
                 shell::openURLNative("http://" + shell::listenAddr() + "/");
               } catch (const std::exception&) {
                 // answered ok whatever the opening did
               }
               return ordered_json{{"ok", true}};
             }), post);
}
}  // namespace ov::world
