/*
 * Serves the local web page's side of nearby voice over HTTP. voxRoutes ties each API path to a
 * handler and a rule that checks origin, method and body size; the handler then checks the JSON
 * and works on the one shared VoxState under voxMutex. Changes to settings are announced through
 * voxChangeLocked, which the long poll in voxWaitAPI depends on, and voxWriteLocked follows before
 * the lock is released. Blocking, reporting and signalling go through the hub, and those calls are
 * made without holding the mutex, so a slow server does not stall the other voice requests.
 */
#include "world/online/vox_routes.h"
#include <algorithm>
#include <atomic>
#include "base/embedded.h"
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "shell/guards.h"
#include "shell/state.h"
#include "world/online/hub_call.h"
#include "world/online/online_hooks.h"
#include "world/online/vox_state.h"
#include "world/services.h"
namespace ov::world {
// The longest a poll is held. When it runs out, the current values are sent with an unchanged seq
// and the page can ask again.
std::chrono::milliseconds voxWaitLimit = std::chrono::seconds(15);

namespace {
constexpr size_t kVoxVStateBody = 16 * 1024;
constexpr size_t kVoxSmallBody = 4096;
constexpr size_t kVoxSignalBody = 32 * 1024;
constexpr size_t kVoxConnMax = 16, kVoxTalkingMax = 12, kVoxStateBytes = 16;
constexpr size_t kVoxNoteBytes = 300;
// Polls counted at this moment, including one just over the limit until it takes itself off again.
std::atomic<int> gVoxWaits{0};

http::RouteRule voxRule(size_t cap, bool postOnly) {
  http::RouteRule r;
  // Captures postOnly by value because the rule outlives this call. A wrong method gets the same
  // 403 as a foreign origin.
  r.head = [postOnly](const http::Request& req, http::Response& res) {
    if (shell::sameOrigin(req) && (!postOnly || req.method == "POST")) return true;
    res.text(403, "no");
    return false;
  };
  r.maxBody = cap;
  r.tooLarge = "bad request";
  return r;
}
void voxJSON(http::Response& res, const json& v, bool noStore = false, int status = 200) {
  res.status = status;
  if (noStore) res.setHeader("Cache-Control", "no-store");
  // The replace handler matters: by default dump throws on invalid UTF-8, which could arrive in
  // names or hub text.
  res.send("application/json", v.dump(-1, ' ', false, json::error_handler_t::replace));
}
// The body as a JSON object; nullopt (answered 400 "bad request") otherwise.
std::optional<json> voxBody(const http::Request& req, http::Response& res) {
  json j = parseJSON(req.body);
  if (j.is_object()) return j;
  res.text(400, "bad request");
  return std::nullopt;
}
// An object whose every value is a text, as a map; false when it is not one.
bool voxTexts(const json& j, std::map<std::string, std::string>& out) {
  for (auto& [k, v] : j.items()) {
    // A null is treated like a missing key, which voxGet later reads as "". After a false return,
    // out may already hold some entries.
    if (v.is_null()) continue;
    if (!v.is_string()) return false;
    out[k] = v.get<std::string>();
  }
  return true;
}
std::string voxGet(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

void voxStateAPI(const http::Request& req, http::Response& res) {
  // Fetched before the lock is taken, so gathering the party does not hold up other users of
  // voxMutex.
  auto party = onlinePartySet();
  json plan;
  {
    std::lock_guard lk(voxMutex());
    plan = voxPlanLocked(voxCurParam(req.queryValue("cur")), party);
  }
  voxJSON(res, plan, true);
}

json voxWaitAnswerLocked() {
  voxLoadLocked();
  const VoxState& s = voxStateLocked();
  // Sent as an object such as {"id": true}, so the page can look up a player directly.
  json mutes = json::object();
  for (auto& id : s.saved.localMute) mutes[id] = true;
  return {{"seq", s.seq},     {"mode", s.mode},         {"ptt", s.ptt},           {"live", voxLiveLocked()},
          {"sens", s.saved.sens}, {"outVol", s.saved.outVol}, {"pan", s.saved.pan}, {"localMute", std::move(mutes)}};
}

void voxWaitAPI(const http::Request& req, http::Response& res) {
  int64_t seq = 0;
  if (!parseInt(req.queryValue("seq"), seq)) seq = 0;
  std::unique_lock lk(voxMutex());
  // The count is raised only when seq matches, thanks to the short-circuit. fetch_add returns the
  // old value, so with kVoxWaitsMax polls already held the next one fails the test. The lock is
  // held throughout, so the second comparison gives the same result, and that branch undoes
  // exactly the failed attempt's increment.
  if (seq == voxStateLocked().seq && gVoxWaits.fetch_add(1) < kVoxWaitsMax) {
    // wait_for releases the mutex while sleeping, which is what lets another request change seq;
    // the predicate guards against spurious wake-ups.
    voxChanged().wait_for(lk, voxWaitLimit, [seq] { return voxStateLocked().seq != seq; });
    gVoxWaits.fetch_sub(1);
  } else if (seq == voxStateLocked().seq) {
    gVoxWaits.fetch_sub(1);  // over the limit: the current values at once
  }
  json a = voxWaitAnswerLocked();
  lk.unlock();
  voxJSON(res, a, true);
}

// Checks every type before anything is stored, so the get calls in voxVStateAPI cannot throw
// halfway through an update. Only "tab" is required; null counts as absent for the rest.
bool voxVStateShape(const json& b) {
  auto it = b.find("tab");
  if (it == b.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return false;
  for (const char* k : {"state", "mic"})
    if (auto v = b.find(k); v != b.end() && !v->is_null() && !v->is_string()) return false;
  if (auto v = b.find("conn"); v != b.end() && !v->is_null()) {
    if (!v->is_object()) return false;
    for (auto& [id, st] : v->items())
      if (!st.is_string()) return false;
  }
  if (auto v = b.find("talking"); v != b.end() && !v->is_null()) {
    if (!v->is_array()) return false;
    for (auto& id : *v)
      if (!id.is_string()) return false;
  }
  if (auto v = b.find("self"); v != b.end() && !v->is_null() && !v->is_boolean()) return false;
  return true;
}

void voxVStateAPI(const http::Request& req, http::Response& res) {
  auto b = voxBody(req, res);
  if (!b) return;
  if (!voxVStateShape(*b)) return res.text(400, "bad request");
  std::string tab = (*b)["tab"].get<std::string>();
  std::string state = b->value("state", json()).is_string() ? (*b)["state"].get<std::string>() : "";
  bool owner = false;
  {
    std::lock_guard lk(voxMutex());
    VoxState& s = voxStateLocked();
    auto now = onlineHooks().now();
    // One voice tab owns the state at a time. Another may take over only when there is no owner or
    // the owner has been silent for more than 5 seconds; at exactly 5 it is still refused and told
    // owner false.
    bool mayAct = s.tab.empty() || s.tab == tab || now - s.tabAt > std::chrono::seconds(5);
    if (mayAct && state == "closed") {
      // A tab that is not the owner may close without wiping the owner's connections.
      if (s.tab == tab) {
        s.tab.clear();
        s.conn.clear();
        s.talking.clear();
        s.selfTalk = false;
      }
    } else if (mayAct) {
      s.tab = tab;
      s.tabAt = now;
      std::string mic = b->value("mic", json()).is_string() ? (*b)["mic"].get<std::string>() : "";
      s.mic = (mic == "ok" || mic == "off" || mic == "none" || mic == "blocked") ? mic : "off";
      // Each report replaces the whole list, so peers that left disappear. The caps on entries and
      // on text length bound what one report can store.
      s.conn.clear();
      if (auto c = b->find("conn"); c != b->end() && c->is_object())
        for (auto& [id, st] : c->items()) {
          if (s.conn.size() >= kVoxConnMax) break;
          s.conn[cutBytes(id, kVoxIdBytes)] = cutBytes(st.get<std::string>(), kVoxStateBytes);
        }
      s.talking.clear();
      if (auto t = b->find("talking"); t != b->end() && t->is_array())
        for (size_t i = 0; i < t->size() && i < kVoxTalkingMax; i++)
          s.talking.insert(cutBytes((*t)[i].get<std::string>(), kVoxIdBytes));
      bool self = b->value("self", json()).is_boolean() && (*b)["self"].get<bool>();
      // The tab's claim to be talking counts only while voxLiveLocked agrees.
      s.selfTalk = self && voxLiveLocked();
      owner = true;
    }
    voxWriteLocked();
  }
  voxJSON(res, {{"owner", owner}});
}

void voxSetAPI(const http::Request& req, http::Response& res) {
  auto b = voxBody(req, res);
  if (!b) return;
  {
    std::lock_guard lk(voxMutex());
    voxLoadLocked();
    VoxState& s = voxStateLocked();
    // Set for the values kept under s.saved and for mutes. A change of mode alone is announced but
    // not saved.
    bool save = false;
    if (auto m = b->find("mode"); m != b->end() && m->is_string()) {
      std::string mode = m->get<std::string>();
      s.mode = (mode == "ptt" || mode == "open") ? mode : "muted";
      s.ptt = false;
    }
    for (auto [key, into] : {std::pair{"sens", &s.saved.sens}, std::pair{"outVol", &s.saved.outVol}})
      if (auto v = b->find(key); v != b->end() && v->is_number()) {
        // Read as a double, so fractions are accepted and cut off after clamping: 37.9 becomes 37
        // and 150 becomes 100.
        double d = v->get<double>();
        *into = std::isfinite(d) ? int(std::clamp(d, 0.0, 100.0)) : *into;
        save = true;
      }
    if (auto v = b->find("pan"); v != b->end() && v->is_boolean()) {
      s.saved.pan = v->get<bool>();
      save = true;
    }
    if (auto m = b->find("mute"); m != b->end() && m->is_object()) {
      auto who = m->find("who");
      if (who != m->end() && who->is_string() && !who->get_ref<const std::string&>().empty()) {
        auto on = m->find("on");
        // A missing or non-boolean "on" means unmute.
        voxMuteLocked(who->get<std::string>(), on != m->end() && on->is_boolean() && on->get<bool>());
      }
      save = true;
    }
    if (save) voxSaveLocked();
    voxChangeLocked();
    voxWriteLocked();
  }
  res.send("application/json", "{}");
}

void voxActAPI(const http::Request& req, http::Response& res) {
  auto b = voxBody(req, res);
  if (!b) return;
  std::map<std::string, std::string> f;
  // The length of the note is not checked here; voxAct cuts it.
  if (!voxTexts(*b, f)) return res.text(400, "bad request");
  try {
    voxJSON(res, {{"message", voxAct(voxGet(f, "action"), voxGet(f, "who"), voxGet(f, "note"), shell::c0())}});
  } catch (const std::exception& e) {
    voxJSON(res, {{"error", e.what()}}, false, 400);
  }
}

void voxSignalAPI(const http::Request& req, http::Response& res) {
  shell::Config c = shell::c0();
  // POST passes a signal on to the hub; any other method polls for the signals after the given
  // mark. Both report failures as 502, whether the hub refused or could not be reached.
  if (req.method == "POST") {
    auto b = voxBody(req, res);
    if (!b) return;
    std::map<std::string, std::string> f;
    if (!voxTexts(*b, f)) return res.text(400, "bad request");
    std::string err;
    try {
      HubAnswer a = worldHubCall(
          "POST", "/api/world/vox/signal",
          json{{"to", voxGet(f, "to")}, {"kind", voxGet(f, "kind")}, {"data", voxGet(f, "data")}}, c);
      if (a.status >= 300) {
        auto e = a.obj.find("error");
        err = e != a.obj.end() && e->is_string() && !e->get_ref<const std::string&>().empty()
                  ? e->get<std::string>()
                  : "the server didn't take it";
      }
    } catch (const std::exception& e) {
      err = e.what();
    }
    if (!err.empty()) return voxJSON(res, {{"error", err}}, false, 502);
    return res.send("application/json", "{}");
  }
  try {
    json v;
    // Escaping keeps a "&" or "=" in the page's value from adding parameters to the hub request.
    hub::hubDo(c, "GET", "/api/world/vox/signal?after=" + http::queryEscape(req.queryValue("after")), hub::NoBody{}, &v);
    voxJSON(res, v);
  } catch (const std::exception& e) {
    voxJSON(res, {{"error", e.what()}}, false, 502);
  }
}
}  // namespace

// Capped because the raw counter can briefly exceed the limit while a surplus poll backs out.
int voxWaitsHeld() { return std::min(gVoxWaits.load(), kVoxWaitsMax); }

std::string voxAct(const std::string& action, const std::string& who, const std::string& note,
                   const shell::Config& settings) {
  if (who.empty()) throw Error("who?");
  if (action == "block") {
    // The hub comes first: if it throws, no local mute is made and the player is not told the
    // block worked.
    hub::hubDo(settings, "POST", "/api/friends/block", json{{"id", who}});
    std::lock_guard lk(voxMutex());
    voxLoadLocked();
    voxMuteLocked(who, true);
    voxSaveLocked();
    voxChangeLocked();
    voxWriteLocked();
    return "Blocked. You won't hear or see each other in the World.";
  }
  if (action == "report") {
    // The prefix is inside the limit: its 7 bytes leave at most 293 for the note.
    std::string text = cutBytes("Voice: " + trimSpace(note), kVoxNoteBytes);
    HubAnswer a = worldHubCall("POST", "/api/world/report", json{{"who", who}, {"note", text}}, settings);
    // Stricter than the signal route, which accepts any status below 300. The hub's own wording is
    // preferred when it sent some.
    if (a.status != 200) {
      auto e = a.obj.find("error");
      if (e != a.obj.end() && e->is_string() && !e->get_ref<const std::string&>().empty())
        throw Error(e->get<std::string>());
      throw Error("the server said " + std::to_string(a.status));
    }
    std::string msg = "Thanks. Staff will look at it.";
    if (auto m = a.obj.find("msg"); m != a.obj.end() && m->is_string() && !m->get_ref<const std::string&>().empty())
      msg = m->get<std::string>();
    return msg + " (No audio is ever recorded: staff see who, when and where.)";
  }
  throw Error("unknown action");
}

void voxRoutes(http::Mux& mux) {
  mux.handle("/api/vox/state", voxStateAPI, voxRule(http::kDefaultBodyCap, false));
  mux.handle("/api/vox/wait", voxWaitAPI, voxRule(http::kDefaultBodyCap, false));
  mux.handle("/api/vox/vstate", voxVStateAPI, voxRule(kVoxVStateBody, true));
  mux.handle("/api/vox/set", voxSetAPI, voxRule(kVoxSmallBody, true));
  mux.handle("/api/vox/act", voxActAPI, voxRule(kVoxSmallBody, true));
  // Not limited to POST, since the same path also serves the polling.
  mux.handle("/api/vox/signal", voxSignalAPI, voxRule(kVoxSignalBody, false));
  mux.handle("/voxui.js", [](const http::Request&, http::Response& res) {
    auto data = embeddedFile("voxui.js");
    if (!data) return res.text(404, "404 page not found");
    // With no-cache a browser may keep the script but must revalidate it before reuse, so an
    // updated program is not paired with an old script.
    res.setHeader("Cache-Control", "no-cache");
    res.send("application/javascript; charset=utf-8", std::string(*data));
  });
  voxWatch();
}
}  // namespace ov::world
