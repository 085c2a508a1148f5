// The Savegames page's routes: they read the request, call the slot operations and
// shape the replies; the file and Hub work happens in those operations.
#include "saves/savegame_routes.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "hub/hub_request.h"
#include "saves/save_ops.h"
#include "saves/save_pictures.h"
#include "saves/services.h"
#include "saves/sg_post.h"
#include "saves/share.h"
#include "saves/slots.h"
#include "shell/desktop_pages.h"
#include "shell/no_game_folder.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "updates/mods_folder.h"
namespace ov::saves {
using nlohmann::json;
namespace {
// Twelve lowercase hex digits and nothing else, so "0123456789AB" and "BAD" both fail. It decides
// which shared saves get a link and which ids go to the Hub for deletion.
OV_RE(shareIDRule, R"(^[0-9a-f]{12}$)")

json body(const http::Request& req) {
  json b = json::object();
  shell::sgBody(req, b);  // a body that does not decode leaves zero values
  return b;
}

// Slot numbers start at 1, so 0 stands for a missing or non-numeric value such as "abc" and the
// callers' range checks refuse it.
int64_t querySlot(const http::Request& req) {
  int64_t slot = 0;
  return parseInt(req.queryValue("slot"), slot) ? slot : 0;
}

json listReply(const fs::path& game) {
  if (game.empty())
    return {{"ok", false}, {"error", shell::kNoGameFolderHelp}};
  json saves = json::array(), removed = json::array();
  sgSlotList slots = sgListSlots(game);
  std::vector<sgSave>& list = slots.saves;
  // A save that needs a mod the mods folder lacks is marked on its card (names only: the
  // versions are read when the user opens the save's mods).
  std::optional<std::set<std::string>> installed;
  // Taken by reference because Missing must be set in the list itself before toJSON runs below.
  for (auto& s : list) {
    if (s.ModList.empty()) continue;
    // The mods folder is read at most once per reply, and not at all when no save lists a mod.
    if (!installed) installed = sgInstalled(game);
    // Content packs are left out of the count. The routes test lists FS25_Gone twice and
    // FS25_Other once and expects 2, so a repeated name must come back as one row.
    for (const auto& r : sgModRows(s.ModList, *installed, ""))
      if (!r.Have && !r.DLC) s.Missing++;
  }
  for (const auto& s : list) saves.push_back(json(s.toJSON()));
  for (const auto& r : sgRemovedList(game)) removed.push_back(json(r.toJSON()));
  // One copy of the settings serves both signedIn and hub, so the two agree even if the settings
  // change meanwhile.
  const shell::Config c = shell::c0();
  return {{"ok", true},
          {"saves", std::move(saves)},
          {"removed", std::move(removed)},
          {"unreadable", slots.unreadable},
          {"free", sgFreeSlot(game, 0)},
          {"running", sgGameRunning()},
          {"signedIn", !hub::hubToken(c).empty()},
          {"hub", hub::hubURL(c)}};
}
}  // namespace

// gameOf is asked again on each request and copied into the handlers that need it, so a folder
// chosen later takes effect without registering the routes again.
void savegameRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf) {
  mux.handle("/api/saves", [gameOf](const http::Request&, http::Response& res) {
    sgJSONHeaders(res);
    shell::writeJSON(res, listReply(gameOf()));
  });
  mux.handle("/api/saves/pic", [gameOf](const http::Request& req, http::Response& res) {
    const int64_t slot = querySlot(req);
    const fs::path game = gameOf();
    // The range is checked on the 64-bit value before it is narrowed to int; otherwise a number
    // like 4294967297 could turn into slot 1.
    if (!game.empty() && slot >= 1 && slot <= kSlots)
      if (auto png = sgPicture(game, int(slot))) {
        // The browser may keep the picture but has to ask again before using it, so a newly saved
        // preview shows up.
        res.setHeader("Cache-Control", "no-cache");
        return res.send("image/png", std::move(*png));
      }
    // No game folder, a slot out of range and a slot without a picture all end in this same 404.
    res.text(404, "404 page not found");
  });
  mux.handle("/api/saves/mods", [gameOf](const http::Request& req, http::Response& res) {
    res.setHeader("Content-Type", "application/json");
    const fs::path game = gameOf();
    json out;
    // This is a plain GET route, so errors thrown by the slot check or the readers are turned into
    // a reply here; the sgPost operations below can simply throw.
    try {
      const fs::path dir = sgCheckSlot(game, querySlot(req));
      auto [save, career] = sgRead(dir);
      // A slot without a career record answers with an empty mod list.
      std::vector<sgMod> mods = career ? career->Mods : std::vector<sgMod>{};
      out = {{"ok", true},
             {"mods", json(sgModRowsJSON(sgModRows(mods, sgInstalled(game), updates::modsFolder(game.string()))))}};
    } catch (const std::exception& e) {
      out = shell::sgErr(e);
    }
    shell::writeJSON(res, out);
  });
  sgPost(mux, "/api/saves/rename", [gameOf](const http::Request& req) {
    json b = body(req);
    // A missing or mistyped slot arrives as 0 and a missing name as empty text; refusing them is
    // left to sgRename.
    sgRename(gameOf(), sgInt(b, "slot"), sgText(b, "name"));
    return json{{"ok", true}};
  });
  sgPost(mux, "/api/saves/copy", [gameOf](const http::Request& req) {
    // The slot in the reply is where the copy landed, not the one that was copied.
    return json{{"ok", true}, {"slot", sgCopy(gameOf(), sgInt(body(req), "slot"))}};
  });
  sgPost(mux, "/api/saves/remove", [gameOf](const http::Request& req) {
    // The id in the reply is what the restore route expects back.
    return json{{"ok", true}, {"id", sgRemove(gameOf(), sgInt(body(req), "slot"), std::chrono::system_clock::now())}};
  });
  sgPost(mux, "/api/saves/open", [gameOf](const http::Request& req) {
    // This check lets a slot with an unreadable career file through, so the user can still look
    // into that folder.
    const fs::path dir = sgCheckSlotFolder(gameOf(), sgInt(body(req), "slot"));
    try {
      shell::openFolder(dir);
    } catch (const std::exception&) {
      // The system's own message is replaced by one fixed sentence; the page receives it with a
      // capital first letter.
      throw BadErr("the folder couldn't be opened");
    }
    return json{{"ok", true}};
  });
  sgPost(mux, "/api/saves/restore", [gameOf](const http::Request& req) {
    return json{{"ok", true}, {"slot", sgRestore(gameOf(), sgText(body(req), "id"))}};
  });
  sgPost(mux, "/api/saves/share", [gameOf](const http::Request& req) {
    json b = body(req);
    // The reply of sgShare goes out unchanged, so it carries its own "ok".
    return sgShare(gameOf(), sgInt(b, "slot"), sgText(b, "vis"), sgText(b, "note"));
  });
  mux.handle("/api/saves/shared", [](const http::Request&, http::Response& res) {
    sgJSONHeaders(res);
    const shell::Config c = shell::c0();
    // Answered before any Hub request is made; signedOut lets the page tell this case from a
    // failed one.
    if (hub::hubToken(c).empty())
      return shell::writeJSON(
          res, {{"ok", false}, {"signedOut", true}, {"error", "Sign in to the Ostrevane Hub to share saves"}});
    json got;
    try {
      // Handlers are tried in order, so AwayErr has to stand before the general one to keep its
      // own wording.
      hub::hubDo(c, "GET", "/api/saveshare/mine", hub::NoBody{}, &got);
    } catch (const AwayErr& e) {
      return shell::writeJSON(res, shell::sgErr(e));
    } catch (const std::exception& e) {
      return shell::writeJSON(res, {{"ok", false}, {"error", e.what()}});  // the Hub's own words
    }
    // A member the Hub leaves out or sends with another type stays null in the reply.
    json shares = nullptr, limits = nullptr;
    if (got.is_object()) {
      if (auto it = got.find("shares"); it != got.end() && it->is_array()) shares = *it;
      if (auto it = got.find("limits"); it != got.end() && it->is_object()) limits = *it;
    }
    // Only an id that fits the rule is put into a link; other entries stay in the list without
    // one.
    if (shares.is_array())
      for (json& s : shares)
        if (s.is_object())
          if (auto it = s.find("id"); it != s.end() && it->is_string() &&
                                      RE2::FullMatch(it->get<std::string>(), shareIDRule()))
            s["link"] = hub::hubURL(c) + "/saves/" + it->get<std::string>();
    shell::writeJSON(res, {{"ok", true}, {"shares", std::move(shares)}, {"limits", std::move(limits)}});
  });
  sgPost(mux, "/api/saves/unshare", [](const http::Request& req) {
    const std::string id = sgText(body(req), "id");
    // Refused before the Hub is asked. Capital letters fail here, although the import route
    // accepts them in a pasted link.
    if (!RE2::FullMatch(id, shareIDRule())) return shell::sgErr(BadErr("that isn't a shared save"));
    try {
      hub::hubDo(shell::c0(), "POST", "/api/saveshare/delete", json{{"id", id}});
    } catch (const AwayErr& e) {
      return shell::sgErr(e);
    } catch (const std::exception& e) {
      return json{{"ok", false}, {"error", e.what()}};
    }
    return json{{"ok", true}};
  });
  sgPost(mux, "/api/saves/import", [gameOf](const http::Request& req) {
    json b = body(req);
    // Only the id taken from the link is used from here on.
    const std::string id = sgShareID(sgText(b, "link"));
    if (id.empty())
      throw BadErr("paste the link of a shared save (it ends in /saves/ and 12 letters and numbers)");
    const fs::path game = gameOf();
    // Import works in two steps: without "go" the request only describes the share, and with it
    // the save is brought in. It has to be the JSON value true; the text "true" gets the
    // description.
    if (sgBool(b, "go")) return json{{"ok", true}, {"slot", sgImport(game, id)}};
    sgShareInfo info = sgInfo(id, shell::c0());
    // The share's mods are compared with the user's own mods folder, so the page can show what is
    // lacking before anything is imported.
    return json{{"ok", true},
                {"share", info.raw},
                {"mods", json(sgModRowsJSON(sgModRows(info.Mods, sgInstalled(game), updates::modsFolder(game.string()))))},
                {"free", sgFreeSlot(game, 0)},
                {"running", sgGameRunning()}};
  });
}

void savegameRoutes(http::Mux& mux) {
  savegameRoutesIn(mux, [] { return bridge::sgGame(); });
}
}  // namespace ov::saves
