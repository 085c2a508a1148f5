// The desktop Friends page: the Hub friends with who is playing, online or offline,
// the appear-offline switch, and opening a chat on the Hub's website.
#include "phone/friends_page.h"
#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "phone/hub_json.h"
#include "phone/services.h"
#include "shell/desktop_pages.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
namespace {
using ojson = nlohmann::ordered_json;
struct Row {
  ojson j;
  int rank = 2;  // playing 0, online 1, offline 2
  std::string key;
};

std::string initialOf(const std::string& name) {
  const std::string t = trimSpace(name);
  if (t.empty()) return "?";
  size_t i = 0;
  uint32_t cp;
  const size_t n = decodeUTF8(t, i, cp);
  return upperFirst(t.substr(0, n));
}

http::RouteRule friendsPost() { return shell::postRule(shell::kBodyLimit); }
}  // namespace

bool b3FriendID(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char ch : id)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) return false;
  return true;
}

ojson friendsPage(const shell::Config& c) {
  if (!hub::b3SignedIn(c))
    return {{"ok", false}, {"signedOut", true}, {"error", "Sign in to the Ostrevane Hub to see your friends (Ostrevane Hub page)."}};
  // The three requests go side by side: a Hub that answers the first and never the
  // others costs the page one request's wait, not one per request.
  struct Online {
    std::map<std::string, json> byID;
    bool failed = false;
  };
  auto onlineAsked = std::async(std::launch::async, [&c] {
    Online out;
    try {
      json on;
      hub::hubDo(c, "GET", "/api/friends/online", hub::NoBody{}, &on);
      if (on.is_null()) on = json::object();
      if (!on.is_object()) throw hub::BadReply("bad reply from the server: not an object");
      for (const auto& v : hubList(on, "friends")) {
        const json& o = hubRec(v, "friends");
        out.byID[hub::ciText(o, "id")] = o;  // a later entry of the same id counts
      }
    } catch (const std::exception&) {
      out.byID.clear();
      out.failed = true;
    }
    return out;
  });
  auto hideAsked = std::async(std::launch::async, [&c] {
    std::optional<bool> hide;
    try {
      json me;
      hub::hubDo(c, "GET", "/api/me", hub::NoBody{}, &me);
      if (me.is_object()) hide = hub::ciTruth(me, "hideOnline");
    } catch (const std::exception&) {
      // Left out: the page hides the switch.
    }
    return hide;
  });
  json fr;
  try {
    hub::hubDo(c, "GET", "/api/friends", hub::NoBody{}, &fr);
    if (fr.is_null()) fr = json::object();
    if (!fr.is_object()) throw hub::BadReply("bad reply from the server: not an object");
    hubList(fr, "friends");
    hubList(fr, "incoming");
  } catch (const AwayErr& e) {
    return ojson(shell::sgErr(e));  // the others end with their own time-outs, begun with this one's
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", std::string("Couldn't get your friends from the Ostrevane Hub: ") + e.what()}};
  }
  const auto [online, onlineFailed] = onlineAsked.get();
  const std::optional<bool> hide = hideAsked.get();
  std::vector<Row> rows;
  int playing = 0, onl = 0;
  for (const auto& v : hubList(fr, "friends")) {
    if (!v.is_object()) continue;
    const std::string id = hub::ciText(v, "id");
    if (!b3FriendID(id)) continue;
    const std::string name = hub::ciText(v, "name");
    Row r;
    r.j = ojson::object();
    r.j["id"] = id;
    r.j["name"] = clip(name, 40);
    if (auto farm = clip(hub::ciText(v, "farm"), 40); !farm.empty()) r.j["farm"] = farm;
    if (hub::ciTruth(v, "ai")) r.j["ai"] = true;
    std::string status = "offline";
    if (auto it = online.find(id); it != online.end()) {
      const json& o = it->second;
      const std::string code = hub::ciText(o, "game");
      if (code.empty() || hub::ciTruth(o, "web")) {
        status = "online";
      } else {
        status = "playing";
        std::string game = clip(hub::ciText(o, "gameName"), 40);
        if (game.empty()) game = clip(code, 20);
        r.j["status"] = status;
        if (!game.empty()) r.j["game"] = game;
        if (auto lv = clip(hub::ciText(o, "level"), 60); !lv.empty()) r.j["level"] = lv;
        if (auto sv = clip(hub::ciText(o, "server"), 60); !sv.empty()) r.j["server"] = sv;
      }
    }
    // "status" goes before the game details; set it here for the other two.
    if (status != "playing") r.j["status"] = status;
    if (auto staff = clip(hub::ciText(v, "staff"), 20); !staff.empty()) r.j["staff"] = staff;
    r.j["initial"] = initialOf(name);
    r.rank = status == "playing" ? 0 : status == "online" ? 1 : 2;
    r.key = toLowerASCII(name);
    if (r.rank == 0) playing++;
    if (r.rank <= 1) onl++;
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.key < b.key;
  });
  ojson list = ojson::array();
  for (auto& r : rows) list.push_back(std::move(r.j));
  // The requests waiting for an answer, each by name, so the count is of what is listed.
  ojson incoming = ojson::array();
  for (const auto& v : hubList(fr, "incoming")) {
    if (!v.is_object()) continue;
    const std::string id = hub::ciText(v, "id");
    if (!b3FriendID(id)) continue;
    const std::string name = hub::ciText(v, "name");
    incoming.push_back({{"id", id}, {"name", clip(name, 40)}, {"initial", initialOf(name)}});
  }
  ojson out = {{"ok", true}, {"friends", list}, {"playing", playing}, {"online", onl},
              {"requests", incoming.size()}, {"incoming", incoming}};
  if (onlineFailed) out["statusError"] = "Couldn't get who's online right now; everyone shows as offline.";
  if (hide) out["hideOnline"] = *hide;
  return out;
}
}  // namespace ov::phone

namespace ov::phone {
namespace {
void friendsListRoute(const http::Request&, http::Response& res) {
  res.setHeader("Cache-Control", "no-store");
  res.send("application/json", friendsPage(shell::c0()).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void friendsHideRoute(const http::Request& req, http::Response& res) {
  json body = json::object();
  shell::sgBody(req, body);
  const shell::Config c = shell::c0();
  if (!hub::b3SignedIn(c)) return shell::b3JSON(res, shell::sgErr(BadErr("sign in to the Ostrevane Hub first (Ostrevane Hub page)")));
  const json* h = hub::ciFind(body, "hide");
  const bool hide = h && h->is_boolean() && h->get<bool>();
  try {
    json r;
    hub::hubDo(c, "POST", "/api/me/online", json{{"hide", hide}}, &r);
    const bool now = r.is_object() && hub::ciTruth(r, "hide");
    shell::b3JSON(res, {{"ok", true}, {"hide", now}});
  } catch (const std::exception& e) {
    shell::b3JSON(res, hub::hubErrReply(e));
  }
}

void friendsChatRoute(const http::Request& req, http::Response& res) {
  json body = json::object();
  shell::sgBody(req, body);
  const shell::Config c = shell::c0();
  const std::string base = hub::hubURL(c);
  if (base.empty()) return shell::b3JSON(res, shell::sgErr(BadErr("set the Ostrevane Hub first (Ostrevane Hub page)")));
  const json* v = hub::ciFind(body, "id");
  const std::string id = v && v->is_string() ? v->get<std::string>() : "";
  if (!b3FriendID(id)) return shell::b3JSON(res, shell::sgErr(BadErr("who?")));
  const std::string url = base + "/app#/messages/" + http::pathEscape(id);
  try {
    shell::openBrowser(url);
  } catch (const std::exception&) {
    // Not looked at: the page shows the address it asked for.
  }
  shell::b3JSON(res, {{"ok", true}, {"url", url}});
}
}  // namespace

void friendsPageRoutes(http::Mux& mux) {
  mux.handle("/api/b3friends", friendsListRoute);
  mux.handle("/api/b3friends/hide", friendsHideRoute, friendsPost());
  mux.handle("/api/b3friends/chat", friendsChatRoute, friendsPost());
}
}  // namespace ov::phone
