/*
 * Holds the one nearby-voice state of the process and derives two views from it: the JSON plan for
 * the voice window and vox.xml for the game mod. A position reply enters through voxOnPos, which
 * replaces the list of nearby players and rewrites the document; both views then work out presence
 * and window life from timestamps at each call, so these lapse by themselves when reports stop.
 * voxLoadLocked must run before the saved settings are read, changed or saved, because the first
 * load resets them and an earlier save would overwrite vox.json with defaults.
 */
#include "world/online/vox_state.h"
#include <algorithm>
#include <cmath>
#include "base/files.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "shell/state.h"
#include "shell/tables.h"
#include "world/online/hub_call.h"
#include "world/online/online_hooks.h"
#include "world/services.h"
namespace ov::world {
namespace {
// Ages are compared with a strict less-than, so a position exactly 6 s old already counts as out
// of the World.
constexpr auto kVoxInWorld = std::chrono::seconds(6);
constexpr auto kVoxWindowAlive = std::chrono::seconds(5);
constexpr auto kVoxReopen = std::chrono::seconds(20);
constexpr size_t kVoxJsonCap = 1 << 20;
constexpr size_t kVoxDocMutes = 200;

VoxState& voxRaw() {
  static VoxState s;
  return s;
}
bool voxFinite(std::string_view text, double& out) { return parseDouble(text, out) && std::isfinite(out); }
double voxRound(double v) { return std::round(v); }  // halves away from zero
fs::path voxJsonPath() { return shell::configDir() / "vox.json"; }
int voxClamp100(int64_t v) { return int(std::clamp<int64_t>(v, 0, 100)); }
}  // namespace

std::mutex& voxMutex() {
  static std::mutex m;
  return m;
}
VoxState& voxStateLocked() { return voxRaw(); }
std::condition_variable& voxChanged() {
  static std::condition_variable cv;
  return cv;
}
void resetVoxState() {
  std::lock_guard lk(voxMutex());
  voxRaw() = VoxState{};
}

void voxLoadLocked() {
  VoxState& s = voxRaw();
  if (s.loaded) return;
  // Set before the read: a missing or malformed file leaves the defaults and isn't tried again.
  s.loaded = true;
  s.saved = VoxSaved{};
  auto r = readRegularFile(voxJsonPath(), kVoxJsonCap);
  if (r.outcome != ReadOutcome::ok) return;
  json j = parseJSON(r.data);
  if (!j.is_object()) return;
  auto num = [&](const char* key, int& into) {
    auto it = j.find(key);
    if (it != j.end() && it->is_number()) {
      double v = it->get<double>();
      // The inner clamp keeps the cast defined, as a double beyond the int64_t range can't be
      // converted: 1e300 becomes 1e9 and then 100. Fractions are cut, so 49.9 gives 49.
      into = std::isfinite(v) ? voxClamp100(int64_t(std::clamp(v, -1e9, 1e9))) : into;
    }
  };
  num("sens", s.saved.sens);
  num("outVol", s.saved.outVol);
  if (auto it = j.find("pan"); it != j.end() && it->is_boolean()) s.saved.pan = it->get<bool>();
  if (auto it = j.find("localMute"); it != j.end() && it->is_object())
    for (auto& [k, v] : it->items())
      if (v.is_boolean() && v.get<bool>() && s.saved.localMute.size() < kVoxMutesMax) s.saved.localMute.insert(k);
}

void voxSaveLocked() {
  const VoxSaved& v = voxRaw().saved;
  json j = {{"sens", v.sens}, {"outVol", v.outVol}, {"pan", v.pan}};
  if (!v.localMute.empty()) {
    json m = json::object();
    for (auto& id : v.localMute) m[id] = true;
    j["localMute"] = std::move(m);
  }
  try {
    std::error_code ec;
    fs::create_directories(shell::configDir(), ec);
    // An id with invalid UTF-8 would make a strict dump throw and lose the whole save; replace
    // writes a substitute character instead.
    writeFileAtomic(voxJsonPath(), j.dump(-1, ' ', false, json::error_handler_t::replace), fs::perms(0600));
  } catch (const std::exception&) {
    // the next save tries again
  }
}

// Seq moves under the mutex, so a waiter that compares it with the mutex held can't miss a change.
// Nothing is saved or written here.
void voxChangeLocked() {
  voxRaw().seq++;
  voxChanged().notify_all();
}

bool voxInWorldLocked() {
  const VoxState& s = voxRaw();
  return s.lastPos && onlineHooks().now() - *s.lastPos < kVoxInWorld;
}
bool voxWindowOpenLocked() {
  const VoxState& s = voxRaw();
  return !s.tab.empty() && onlineHooks().now() - s.tabAt < kVoxWindowAlive;
}
bool voxLiveLocked() {
  const VoxState& s = voxRaw();
  return s.mode == "open" || (s.mode == "ptt" && s.ptt);
}
std::string voxSummaryLocked() {
  return std::string(voxRaw().on ? "true" : "false") + "|" + voxRaw().mode + "|" +
         (voxWindowOpenLocked() ? "open" : "none");
}
// At 500 entries a new id is dropped without an error, while removal still works. The caller has
// to save and announce the change.
void voxMuteLocked(const std::string& who, bool on) {
  std::string id = cutBytes(who, kVoxIdBytes);
  auto& m = voxRaw().saved.localMute;
  if (!on)
    m.erase(id);
  else if (m.size() < kVoxMutesMax)
    m.insert(id);
}

// Takes the mutex itself and doesn't raise seq, so a position wakes no waiter on voxChanged.
void voxOnPos(const json& reply, const std::function<void(std::string, std::string)>& add, const bridge::Request& req) {
  std::lock_guard lk(voxMutex());
  voxLoadLocked();
  VoxState& s = voxRaw();
  double fx, fz;
  // Both parts must be finite or the last known facing stays; half a new vector would point
  // somewhere the player never looked.
  if (voxFinite(req.get("fx"), fx) && voxFinite(req.get("fz"), fz)) {
    s.fx = fx;
    s.fz = fz;
    s.facing = true;
  }
  // Stamped even when the reply has no vox object: being in the World doesn't depend on the server
  // offering voice.
  s.lastPos = onlineHooks().now();
  auto vox = reply.find("vox");
  if (vox != reply.end() && vox->is_object()) {
    auto text = [&](const char* key) {
      auto it = vox->find(key);
      return it != vox->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto on = vox->find("on");
    s.on = on != vox->end() && on->is_boolean() && on->get<bool>();
    s.why = text("why");
    s.me = text("me");
    s.srv = text("srv");
    s.near.clear();
    if (auto near = vox->find("near"); s.on && near != vox->end() && near->is_array())
      for (const json& e : *near) {
        if (s.near.size() >= kVoxNearMax) break;
        if (!e.is_object()) continue;
        auto id = e.find("id");
        if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
        auto num = [&](const char* key) {
          auto it = e.find(key);
          return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        s.near.push_back({id->get<std::string>(), cutBytes(wsF(e, "name"), kVoxIdBytes), num("d"), num("dx"), num("dz")});
      }
  } else {
    s.on = false;
    s.why = "The Ostrevane server doesn't have nearby voice yet";
    s.near.clear();
  }
  // Last, so that the summary and the document show the state just taken in.
  add("vox", voxSummaryLocked());
  voxWriteLocked();
}

bool voxFast() {
  std::lock_guard lk(voxMutex());
  return voxRaw().mode == "ptt" && voxInWorldLocked();
}

double voxVolume(double d) {
  if (!(d < 250)) return 0;
  if (d <= 10) return 1;
  // A smooth fall from 1 at 10 to 0 at 250, flat at both ends: at 130, u is 0.5 and the volume is
  // 1 - 0.25 * 2 = 0.5.
  double u = (d - 10) / 240;
  return 1 - u * u * (3 - 2 * u);
}

double voxPan(double dx, double dz, double fx, double fz) {
  double h = std::hypot(dx, dz), hf = std::hypot(fx, fz);
  // Too close to have a clear side, no facing to divide by, or NaN input: centred.
  if (std::isnan(h) || std::isnan(hf) || h < 1.5 || hf < 0.000001) return 0;
  // The cross product over both lengths is the sine of the angle between facing and peer, so
  // straight ahead and straight behind both give 0. The clamp catches rounding just past 1.
  double s = 0.8 * std::clamp((fx * dz - fz * dx) / (hf * h), -1.0, 1.0);
  // Fades in between 1.5 and 4: at 2.75 the factor is 0.5, so a full -0.8 becomes -0.4.
  if (h < 4) s = s * (h - 1.5) / 2.5;
  return std::round(s * 100) / 100;
}

// Players in cur are kept up to 300 and may fill all hardMax places; others enter only within 250
// and only up to want. The gap keeps someone near the edge from being dropped and taken back at
// each step. With 12 in cur and limits of 8 and 12, a newcomer at distance 1 isn't added.
std::vector<std::string> voxSelect(const std::vector<VoxPeer>& near, const std::set<std::string>& cur,
                                   const std::set<std::string>& party, size_t want, size_t hardMax) {
  std::vector<VoxPeer> sorted = near;
  std::stable_sort(sorted.begin(), sorted.end(), [](const VoxPeer& a, const VoxPeer& b) {
    if (a.d != b.d) return a.d < b.d;
    return a.id < b.id;
  });
  std::vector<std::string> out, candidates;
  for (const VoxPeer& p : sorted) {
    if (party.count(p.id) || p.id.empty() || std::isnan(p.d)) continue;
    if (cur.count(p.id)) {
      if (p.d <= 300 && out.size() < hardMax) out.push_back(p.id);
    } else if (p.d <= 250) {
      candidates.push_back(p.id);
    }
  }
  for (auto& c : candidates) {
    if (out.size() >= want) break;
    out.push_back(c);
  }
  // voxPlanLocked searches this list with binary_search, which needs it sorted.
  std::sort(out.begin(), out.end());
  return out;
}

std::set<std::string> voxCurParam(std::string_view text) {
  std::set<std::string> out;
  size_t parts = 0, start = 0;
  // Empty pieces count towards the 24 as well, so the work is bounded whatever the text; the rest
  // is ignored.
  while (parts < 24) {
    size_t comma = text.find(',', start);
    std::string part = trimSpace(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    parts++;
    if (!part.empty()) out.insert(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

json voxPlanLocked(const std::set<std::string>& cur, const std::set<std::string>& party) {
  voxLoadLocked();
  const VoxState& s = voxRaw();
  bool inWorld = voxInWorldLocked();
  bool calls = onlineVoiceCallsOn();
  bool active = s.on && inWorld && calls;
  // The first obstacle wins; the server's own text is shown only when the player is in the World
  // and calls are turned on.
  std::string why = !inWorld ? "Not in Ostrevane World"
                    : !calls ? "Turn on \"Real voice on calls\" in Settings to use voice"
                             : s.why;
  json peers = json::array();
  if (active) {
    std::vector<std::string> want = voxSelect(s.near, cur, party, 8, 12);
    for (const VoxPeer& p : s.near) {
      bool inParty = party.count(p.id) > 0;
      json e = {{"id", p.id},
                {"name", p.name},
                {"d", voxRound(p.d)},
                {"vol", inParty ? 1.0 : voxVolume(p.d)},
                {"pan", s.saved.pan && s.facing ? voxPan(p.dx, p.dz, s.fx, s.fz) : 0.0},
                {"want", std::binary_search(want.begin(), want.end(), p.id)},
                {"accept", p.d <= 300 && !inParty}};
      if (inParty) e["party"] = true;
      if (s.saved.localMute.count(p.id)) e["muted"] = true;
      if (s.talking.count(p.id)) e["talking"] = true;
      if (auto c = s.conn.find(p.id); c != s.conn.end() && !c->second.empty()) e["conn"] = c->second;
      peers.push_back(std::move(e));
    }
  }
  json mutes = json::object();
  for (auto& id : s.saved.localMute) mutes[id] = true;
  return {{"on", active},         {"why", why},
          {"me", s.me},           {"srv", s.srv},
          {"mode", s.mode},       {"ptt", s.ptt},
          {"live", voxLiveLocked()}, {"sens", s.saved.sens},
          {"outVol", s.saved.outVol}, {"pan", s.saved.pan},
          {"seq", s.seq},         {"peers", std::move(peers)},
          {"max", 8},             {"hardMax", 12},
          {"inWorld", inWorld},   {"localMute", std::move(mutes)}};
}

XmlElem voxDocLocked(const std::set<std::string>& party) {
  voxLoadLocked();
  const VoxState& s = voxRaw();
  bool inWorld = voxInWorldLocked(), win = voxWindowOpenLocked(), live = voxLiveLocked();
  bool on = s.on && inWorld;
  XmlElem doc("vox");
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  // time must stay the first attribute: voxWriteLocked blanks attrs[0] before comparing.
  doc.attr("time", ms).attr("on", on);
  if (inWorld) doc.attrOpt("why", s.why);
  doc.attr("mode", s.mode).attr("live", live).attr("ptt", s.ptt).attr("win", win ? "open" : "none");
  if (win) doc.attr("mic", s.mic);
  doc.attr("talk", win && s.selfTalk && live);
  std::vector<XmlElem> ps;
  int connected = 0;
  if (on)
    for (const VoxPeer& p : s.near) {
      if (!(p.d <= 300)) continue;
      bool muted = s.saved.localMute.count(p.id) > 0;
      XmlElem e("p");
      e.attr("id", p.id).attr("name", p.name);
      if (win && s.talking.count(p.id) && !muted) e.attr("talking", true);
      if (muted) e.attr("muted", true);
      if (win)
        if (auto c = s.conn.find(p.id); c != s.conn.end() && !c->second.empty()) {
          e.attr("conn", c->second);
          if (c->second == "connected") connected++;
        }
      if (party.count(p.id)) e.attr("party", true);
      e.attr("d", int64_t(voxRound(p.d)));
      ps.push_back(std::move(e));
    }
  doc.attr("n", connected).attr("near", int64_t(ps.size())).attr("sens", s.saved.sens).attr("vol", s.saved.outVol);
  for (auto& e : ps) doc.add(std::move(e));
  size_t m = 0;
  for (auto& id : s.saved.localMute) {
    if (m++ >= kVoxDocMutes) break;
    doc.add("m").attr("id", id);
  }
  return doc;
}

void voxWriteLocked() {
  VoxState& s = voxRaw();
  if (s.folder.empty()) return;
  XmlElem doc = voxDocLocked(onlinePartySet());
  // The copy with time set to 0 makes two documents equal when only the clock differs, so an idle
  // state isn't rewritten every second.
  XmlElem unstamped = doc;
  unstamped.attrs[0].second = "0";
  std::string sig = xmlMarshal(unstamped);
  if (sig == s.lastSig) return;
  s.lastSig = sig;
  try {
    std::error_code ec;
    fs::create_directories(s.folder, ec);
    bridge::writeXMLFile(s.folder / "vox.xml", doc, false);
  } catch (const std::exception&) {
    // tried again when the content changes
  }
}

bool voxMaybeOpenLocked() {
  VoxState& s = voxRaw();
  auto now = onlineHooks().now();
  if (voxWindowOpenLocked()) return false;
  if (s.lastOpen && now - *s.lastOpen < kVoxReopen) return false;
  if (!onlineVoiceCallsOn()) return false;
  s.lastOpen = now;
  std::string address = "http://" + shell::listenAddr() + "/#call";
  onlineHooks().spawn([open = onlineHooks().openBrowser, address] { open(address); });
  shell::logf("nearby voice: opening the call window");
  return true;
}

void voxWatch() {
  static std::once_flag once;
  // Only waits between passes: it shares the ticker's thread with the watches.
  std::call_once(once, [] {
    sharedTicker().every("vox watch", std::chrono::seconds(1), [] {
      // Presence and window life end by time alone, with no request to report it; this pass is
      // what brings that into vox.xml.
      std::lock_guard lk(voxMutex());
      voxWriteLocked();
    });
  });
}
}  // namespace ov::world
