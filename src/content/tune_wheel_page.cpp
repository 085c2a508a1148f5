/*
 * Serves the desktop page's tune and wheel pack routes and moves installed packs out of the game's
 * folder and back. A request passes the method and origin check in twRoute, has its body read, and
 * runs its operation inside twAnswer, which turns a result or an exception into one JSON form.
 * Listing, liking and fetching reuse the handlers of the file bus: twReq builds their request and
 * twRows turns their flat fields back into JSON rows. Moving a pack changes two folders and an
 * index in each, so twMoveAside and twPutBack both hold the lock of the community folder
 * throughout.
 */
#include "content/tune_wheel_page.h"
#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/embedded.h"
#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "content/bus_handlers.h"
#include "content/content_hooks.h"
#include "content/services.h"
#include "content/wheel_pack_index.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/reply.h"
namespace ov::content {
namespace {
constexpr size_t kTwBodyHead = 4096;
constexpr const char* kTwNoHub = "Connect to the Ostrevane Hub first (Ostrevane Hub page)";

// No "as" field is set, so handleTunes acts for the host.
bridge::Request twReq(std::vector<bridge::Field> fields) {
  bridge::Request r;
  r.Kind = "tw";
  r.Fields = std::move(fields);
  return r;
}
// The first field of that name wins; a missing one reads as empty.
std::string twField(const bridge::Response& reply, std::string_view name) {
  for (const auto& f : reply.Fields)
    if (f.name == name) return f.value;
  return "";
}
// Called ahead of the Hub operations so that the page shows this advice when no Hub address is
// set.
void twNeedHub(const shell::Config& c) {
  if (hub::hubURL(c).empty()) throw Error(kTwNoHub);
}
// The whole text must be a number: a minus sign is accepted, but "+5", " 5" and "5x" are not. For
// "5x" out has already been set to 5 when false is returned, so a caller must not use it then.
bool twDecimal(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}
// Looks at the entry itself and doesn't follow links, so a link whose target is gone still counts
// as present and its name as taken.
bool twExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The page's POST body, from its first 4096 bytes, into req.body; false when it did not
// come (busy, or cut off), with res answered.
bool twReadBody(const http::Request& req, http::Response& res) {
  std::string body;
  const http::BodyRead got = http::readBody(req, kTwBodyHead, [&](std::string_view piece) {
    // Keeps no more than the head whatever the size of the pieces: with 4000 bytes held, a piece
    // of 300 adds only 96.
    body.append(piece.substr(0, kTwBodyHead - std::min(body.size(), kTwBodyHead)));
    return true;
  });
  if (http::bodyFailed(got, res)) return false;
  // The server made this request and owns it; routes see it as const.
  const_cast<http::Request&>(req).body = std::move(body);
  return true;
}

// "act" and "id" of the page's POST body, a JSON object.
std::pair<std::string, std::string> twBody(const http::Request& req) {
  // Both stay empty when the body is not an object or the values are not strings, and the
  // operations then refuse them.
  std::string act, id;
  const nlohmann::json j = parseJSON(req.body);
  if (j.is_object())
    for (const auto& [key, v] : j.items()) {
      // Keys match in any case. They are visited in sorted order and the first non-empty string
      // wins, so with both "Act" and "act" present the capitalised one is used.
      const std::string k = toLowerASCII(key);
      if (k == "act" && v.is_string() && act.empty()) act = v.get<std::string>();
      if (k == "id" && v.is_string() && id.empty()) id = v.get<std::string>();
    }
  return {act, id};
}

// op runs inside the try, so a failure in reading the body's JSON or in the operation still gives
// the page an object with an error. An operation without a result returns null, which is sent as
// "result": null beside "ok": true.
void twAnswer(http::Response& res, const std::function<nlohmann::json()>& op) {
  nlohmann::json out;
  try {
    out = {{"ok", true}, {"result", op()}};
  } catch (const AwayErr& e) {
    out = shell::sgErr(e);
  } catch (const std::exception& e) {
    out = {{"ok", false}, {"error", std::string(e.what())}};
  }
  // Set for errors too, so neither a list nor a failure is shown again from a cache.
  res.setHeader("Cache-Control", "no-store");
  shell::writeJSON(res, out);
}

using TwRoute = std::function<nlohmann::json(const http::Request&, const shell::Config&)>;
// Registers one path for both methods. GET passes without an origin check, so the get function
// must only read; whatever changes something belongs in post, which requires the same origin.
void twRoute(http::Mux& mux, const std::string& path, TwRoute get, TwRoute post) {
  http::RouteRule rule;
  rule.head = [](const http::Request& req, http::Response& res) {
    if (req.method == "GET" || (req.method == "POST" && shell::sameOrigin(req))) return true;
    res.text(403, "no");
    return false;
  };
  rule.streamBody = true;  // the handler reads at most the first 4096 bytes itself
  mux.handle(
      path,
      [get = std::move(get), post = std::move(post)](const http::Request& req, http::Response& res) {
        // On failure twReadBody has already answered, so nothing more may be written to res.
        if (req.method == "POST" && !twReadBody(req, res)) return;
        const shell::Config c = shell::loadConfig();
        // The head check lets only GET and POST through, so anything that isn't GET here is a
        // POST.
        twAnswer(res, [&] { return req.method == "GET" ? get(req, c) : post(req, c); });
      },
      std::move(rule));
}

// A missing name and an empty value give the same result.
std::string twQuery(const http::Request& req, const std::string& name) {
  auto it = req.query.lower_bound(name);  // the first value of that name
  return it == req.query.end() || it->first != name ? "" : it->second;
}

// Splits the index into the record of one id and the rest. The other entries are moved out, so
// index must not be used afterwards. Should an id occur twice, both entries leave the list and the
// later one becomes the record; if it doesn't occur, record is left as it was.
std::vector<gyIndexPack> twTakeOut(std::vector<gyIndexPack>& index, const std::string& id,
                                   std::optional<gyIndexPack>* record) {
  std::vector<gyIndexPack> rest;
  for (auto& e : index) {
    if (e.id == id)
      *record = e;
    else
      rest.push_back(std::move(e));
  }
  return rest;
}
}  // namespace

// Asks for the hook at each call, so one installed later still counts. As a function variable it
// can be replaced, as can twCommunityDir.
std::function<bool()> twGameRunning = [] {
  const auto& running = contentHooks().gameRunning;
  return running ? running() : true;  // unknown counts as running: nothing moves under the game
};
std::function<fs::path()> twCommunityDir = gyCommunityDir;

// Turns fields such as "t0_name" and "t0_likes" into rows[0] with the keys "name" and "likes". "n"
// decides how many rows there are; a count that is missing, negative or not a number gives none.
nlohmann::json twRows(const std::string& prefix, const bridge::Response& reply) {
  int64_t n = 0;
  for (const auto& f : reply.Fields)
    if (f.name == "n" && !twDecimal(f.value, &n)) n = 0;
  if (n < 0) n = 0;
  nlohmann::json rows = nlohmann::json::array();
  // Rows are made up front, so one without fields stays an empty object and a field numbered n or
  // higher is dropped. The cap bounds the memory a wrong count could take.
  for (int64_t i = 0; i < n && i < 10000; ++i) rows.push_back(nlohmann::json::object());
  for (const auto& f : reply.Fields) {
    if (!f.name.starts_with(prefix)) continue;
    const std::string rest = f.name.substr(prefix.size());
    // The first underscore ends the row number, so "t2_a_b" is key "a_b" of row 2.
    const size_t us = rest.find('_');
    int64_t row = 0;
    if (us == std::string::npos || us == 0 || !twDecimal(rest.substr(0, us), &row) || row < 0 ||
        row >= int64_t(rows.size()))
      continue;
    const std::string key = rest.substr(us + 1);
    nlohmann::json v = f.value;
    int64_t num = 0;
    if (f.value == "true")
      v = true;
    else if (f.value == "false")
      v = false;
    else if ((key == "likes" || key == "size" || key == "downloads" || key == "tires") && twDecimal(f.value, &num))
      v = num;
    rows[size_t(row)][key] = std::move(v);
  }
  return rows;
}

nlohmann::json twTunesList(const std::string& sort, const std::string& vehicle, const shell::Config& c) {
  twNeedHub(c);
  bridge::Response reply;
  handleTunes(reply, c, twReq({{"act", "list"}, {"sort", sort}, {"vehicle", vehicle}}));
  return twRows("t", reply);
}

// "share" and "list" are refused here although handleTunes knows them, because the page's POST
// covers only these four.
nlohmann::json twTunesAct(const std::string& act, const std::string& id, const shell::Config& c) {
  twNeedHub(c);
  if (act != "get" && act != "like" && act != "delete" && act != "report") throw Error("unknown request");
  bridge::Response reply;
  handleTunes(reply, c, twReq({{"act", act}, {"id", id}}));
  if (act == "get") {
    nlohmann::json rows = twRows("t", reply);
    if (rows.empty()) throw Error("that tune is gone");
    return rows[0];
  }
  // The count goes out as the text of the field, not as a number like in twRows.
  return {{"likes", twField(reply, "likes")}};
}

// A sibling of the community folder, so a move normally stays on one volume, where a rename is
// enough and no files are copied.
fs::path twRemovedDir(const fs::path& community) { return community.parent_path() / "community_removed"; }

nlohmann::json twRemovedList(const fs::path& community) {
  const fs::path dir = twRemovedDir(community);
  nlohmann::json out = nlohmann::json::array();
  // The index alone is not believed: an entry is listed only if its id has a valid form, since it
  // becomes part of a path, and its folder is still there.
  for (const auto& e : gyReadIndex(dir))
    if (gyPackIdOk(e.id) && twExists(dir / e.id))
      out.push_back({{"ID", e.id}, {"Name", e.name}, {"Version", e.version}, {"SHA256", e.sha256}, {"Tires", e.tires}});
  return out;
}

nlohmann::json twPacksList(const shell::Config& c) {
  twNeedHub(c);
  const fs::path dir = twCommunityDir();
  bridge::Response reply;
  handleWheelPacks(reply, c, twReq({{"act", "list"}}));
  // "running" lets the page know that a move would be refused at present.
  return {{"packs", twRows("p", reply)}, {"removed", twRemovedList(dir)}, {"running", twGameRunning()}};
}

// Takes a pack out of the game's folder without deleting it. All checks come before the first
// change, and the folder is moved before either index is written, so a failed move leaves both
// indexes as they were.
void twMoveAside(const fs::path& community, const std::string& id) {
  if (!gyPackIdOk(id)) throw Error("bad pack");
  if (twGameRunning()) throw Error("close Farming Simulator 25 first: the game reads the wheel packs when a save loads");
  // twPutBack takes the lock of the same folder, so the two can't interleave, and the lock covers
  // the removed folder as well.
  std::scoped_lock l(gyFolderLock(community));
  if (!twExists(community / id)) throw Error("that pack isn't installed");
  const fs::path removed = twRemovedDir(community);
  std::error_code ec;
  fs::create_directories(removed, ec);
  if (ec) throw Error("create " + removed.string() + ": " + ec.message());
  // An earlier copy with this id is kept under the first free name, "x_old2", then "x_old3" and so
  // on for a pack "x". A failed rename ends the search, since another number would hardly help.
  if (twExists(removed / id)) {
    bool moved = false;
    for (int n = 2; n < 10000 && !moved; ++n) {
      const fs::path to = removed / (id + "_old" + std::to_string(n));
      if (twExists(to)) continue;
      fs::rename(removed / id, to, ec);
      moved = !ec;
      if (ec) break;
    }
    if (!moved) throw Error("couldn't make room in community_removed");
  }
  std::vector<gyIndexPack> index = gyReadIndex(community);
  std::optional<gyIndexPack> record;
  std::vector<gyIndexPack> rest = twTakeOut(index, id, &record);
  fs::rename(community / id, removed / id, ec);
  if (ec) throw Error("couldn't move it (is a file of it open somewhere?)");
  gyWriteIndex(community, rest);
  // A pack that the index doesn't know gets a minimal record with its id as name, because
  // twPutBack refuses to restore a pack without one.
  if (!record) record = gyIndexPack{id, id, "", "", 0};
  std::vector<gyIndexPack> aside = gyReadIndex(removed);
  std::optional<gyIndexPack> dropped;
  // Drops the record of an earlier removal, so the id appears once and describes the folder just
  // moved.
  std::vector<gyIndexPack> keep = twTakeOut(aside, id, &dropped);
  keep.push_back(*record);
  gyWriteIndex(removed, keep);
}

// The reverse of twMoveAside. It never replaces an installed pack and needs the record that was
// saved on removal.
void twPutBack(const fs::path& community, const std::string& id) {
  if (!gyPackIdOk(id)) throw Error("bad pack");
  if (twGameRunning()) throw Error("close Farming Simulator 25 first");
  std::scoped_lock l(gyFolderLock(community));
  const fs::path removed = twRemovedDir(community);
  if (!twExists(removed / id)) throw Error("that pack isn't in community_removed");
  if (twExists(community / id)) throw Error("that pack is installed again already");
  std::vector<gyIndexPack> aside = gyReadIndex(removed);
  std::optional<gyIndexPack> record;
  std::vector<gyIndexPack> rest = twTakeOut(aside, id, &record);
  // Checked before the move, so a pack without details stays where it is.
  if (!record) throw Error("Vorn doesn't have that pack's details any more");
  std::error_code ec;
  fs::create_directories(community, ec);
  if (ec) throw Error("create " + community.string() + ": " + ec.message());
  fs::rename(removed / id, community / id, ec);
  if (ec) throw Error("couldn't move it back");
  std::vector<gyIndexPack> index = gyReadIndex(community);
  index.push_back(*record);
  // Written before the other index, so a failure between the two leaves the record in both and not
  // in neither. The leftover entry isn't listed, as twRemovedList also looks for the folder.
  gyWriteIndex(community, index);
  gyWriteIndex(removed, rest);
}

nlohmann::json twPacksAct(const std::string& act, const std::string& id, const shell::Config& c) {
  // Comes before everything else because the id becomes a folder name; a bad id is therefore
  // reported even when the act is unknown too.
  if (!gyPackIdOk(id)) throw Error("bad pack");
  const fs::path dir = twCommunityDir();
  // Removing and restoring are purely local and work without a Hub.
  if (act == "remove") {
    twMoveAside(dir, id);
    return nullptr;
  }
  if (act == "restore") {
    twPutBack(dir, id);
    return nullptr;
  }
  if (act == "report") {
    twNeedHub(c);
    const shell::Config me = hub::identCfg("host", "", "", c);
    nlohmann::json r;
    hub::hubDo(me, "POST", "/api/wheelpacks/report", nlohmann::json{{"id", id}}, &r);
    // An empty answer counts as success; any other value that isn't an object is refused.
    if (!r.is_null() && !r.is_object()) throw Error("bad reply");
    return nullptr;
  }
  if (act == "get") {
    twNeedHub(c);
    // Fetching from the page would change the folder while the game may be using it.
    if (twGameRunning()) throw Error("close Farming Simulator 25 first, or get it from the phone in the game");
    bridge::Response reply;
    handleWheelPacks(reply, c, twReq({{"act", "get"}, {"id", id}}));
    return {{"files", twField(reply, "files")}};
  }
  throw Error("unknown request");
}

void tuneWheelRoutes(http::Mux& mux) {
  mux.handle("/twui.js", [](const http::Request&, http::Response& res) {
    auto data = embeddedFile("twui.js");
    if (!data) return res.text(404, "404 page not found");
    // The browser may keep the script but has to ask again before using it.
    res.setHeader("Cache-Control", "no-cache");
    res.send("application/javascript; charset=utf-8", std::string(*data));
  });
  twRoute(
      mux, "/api/tw/tunes",
      [](const http::Request& req, const shell::Config& c) {
        return twTunesList(twQuery(req, "sort"), twQuery(req, "vehicle"), c);
      },
      [](const http::Request& req, const shell::Config& c) {
        // Parsed within the operation, so twAnswer also covers a malformed body.
        auto [act, id] = twBody(req);
        return twTunesAct(act, id, c);
      });
  twRoute(
      mux, "/api/tw/packs", [](const http::Request&, const shell::Config& c) { return twPacksList(c); },
      [](const http::Request& req, const shell::Config& c) {
        auto [act, id] = twBody(req);
        return twPacksAct(act, id, c);
      });
}
}  // namespace ov::content
