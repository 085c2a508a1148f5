// The active call as the page sees it, the automatic opening of the call page, and
// the relay of the page's signals, hang-up and ICE servers to the Hub.
#include <atomic>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "phone/call_voice.h"
#include "phone/services.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "shell/tables.h"
namespace ov::phone {
using nlohmann::json;
using namespace std::chrono_literals;
namespace {
constexpr auto kPolledRecently = 8s;  // a page that polled this recently runs the call itself
// A signal's data can hold a whole session description, so it gets more room than the few short
// fields of the other two routes.
constexpr size_t kSignalBody = 32768;
constexpr size_t kSmallBody = 4096;

// Kept apart from VoiceCur so that noting a poll needs no lock.
std::atomic<VClock::rep> gPolled{0};  // voiceNow() ticks; 0 = never

// Decimal with an optional sign, in range; "" is not a number here. Named apart from
// base's parseInt: in a unity batch a helper of that name would capture its callers.
bool relayInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  // A sign with no digit after it is not a number.
  if (i == s.size()) return false;
  int64_t v = 0;
  const bool neg = s[0] == '-';
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    const int d = s[i] - '0';
    // Checked before multiplying, because signed overflow is undefined. After 922337203685477580 a
    // digit 7 still passes, giving INT64_MAX, and an 8 is refused. The value is built as a
    // positive number, so the lowest int64 is refused as well.
    if (v > (INT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = neg ? -v : v;
  return true;
}

// A failed Hub request of the call routes: 409 when the Hub said the call is over there
// (409 or 404), else 502; the body says what the Hub did.
void hubFailure(http::Response& res, const std::exception& e, const std::string& hubAddr) {
  int st = 502;
  if (auto* he = dynamic_cast<const hub::HubResponseError*>(&e); he && (he->status == 409 || he->status == 404))
    st = 409;
  res.status = st;
  res.setHeader("Content-Type", "application/json");
  // By default dump throws on invalid UTF-8, which the Hub's error text could contain; replace
  // puts U+FFFD there, so the page still gets its answer.
  res.body = voiceHubError(e, hubAddr).dump(-1, ' ', false, json::error_handler_t::replace);
}

// STUN servers tell a peer its public address but carry no media, hence relay is false. WebRTC
// takes urls as a list or as a single text.
json iceFallback() {
  return {{"iceServers",
           json::array({{{"urls", {"stun:stun.cloudflare.com:3478", "stun:stun.l.google.com:19302"}}},
                        {{"urls", "stun:stun.nextcloud.com:443"}}})},
          {"relay", false},
          {"fallback", true}};
}

}  // namespace

// A refusal by the Hub gives its text and status, and a Hub that didn't answer gives the form of
// shell::sgErr; both get the address asked. Any other exception gives its text alone, without
// "hub".
json voiceHubError(const std::exception& e, const std::string& hubAddr) {
  json j;
  if (auto* he = dynamic_cast<const hub::HubResponseError*>(&e))
    j = {{"error", e.what()}, {"hubStatus", he->status}};
  else if (dynamic_cast<const AwayErr*>(&e))
    j = shell::sgErr(e);
  else
    return {{"error", e.what()}};
  j["hub"] = hubAddr;
  return j;
}

// Runs on a detached thread, so the caller doesn't wait for the browser. The address is worked out
// before that, on the caller's thread. An exception has to be caught inside, since one that leaves
// a thread's function ends the process.
void openCallPageSoon(bool defaultBrowser) {
  std::thread([url = callPageURL(), defaultBrowser] {
    try {
      if (defaultBrowser) shell::openBrowser(url);
      else shell::openURLNative(url);
    } catch (const std::exception&) {
      // Ignored: the phone shows "opening", then "closed", and can ask to reopen.
    }
  }).detach();
}

// For routes that take both GET and POST. The head check writes the 403 itself before it returns
// false, and a body above cap is answered with the tooLarge text.
http::RouteRule sameOriginRule(size_t cap, std::string tooLarge) {
  http::RouteRule r;
  r.head = [](const http::Request& req, http::Response& res) {
    if (shell::sameOrigin(req)) return true;
    res.text(403, "no");
    return false;
  };
  r.maxBody = cap;
  r.tooLarge = std::move(tooLarge);
  return r;
}

// Absent and null both mean "not said": v keeps the caller's default and the result is true. False
// is kept for a value of another type, so that the caller can refuse the whole body.
bool reportText(const json& o, const char* key, std::string& v) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  v = it->get<std::string>();
  return true;
}

bool reportFlag(const json& o, const char* key, bool& v) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  v = it->get<bool>();
  return true;
}

VoiceCur& voiceCur() {
  static VoiceCur v;
  return v;
}

// Relaxed order is enough, as the time stands alone and no other data is published with it.
void voicePolled() { gPolled.store(voiceNow().time_since_epoch().count(), std::memory_order_relaxed); }
VClock::time_point voiceLastPolled() { return VClock::time_point(VClock::duration(gPolled.load())); }

// Clears the two records one after the other, each under its own lock. A clock set with
// setVoiceClock stays in place.
void resetVoiceForTests() {
  {
    auto& v = voiceCur();
    std::scoped_lock l(v.mu);
    v.id.clear();
    v.epoch = 0;
    v.name.clear();
    v.caller = v.speaker = false;
    v.since = v.phoneAudioUntil = {};
    v.sinceMs = 0;
    v.lastOpened.clear();
    v.ringId.clear();
    v.ringName.clear();
    v.ringIncoming = false;
  }
  gPolled.store(0);
  auto& r = call2State();
  std::scoped_lock l(r.mu);
  r.id.clear();
  r.epoch = 0;
  r.since = r.opened = r.seen = r.reopened = {};
  r.tab.clear();
  r.state.clear();
  r.mic = r.muted = r.claimed = r.muteWanted = false;
  r.muteSeq = r.endSeq = r.endTaken = 0;
  r.folder.clear();
  r.calls.clear();
  r.sig.clear();
}

std::string callPageURL() { return "http://" + shell::listenAddr() + "/#call"; }

// Takes in the host's calls. The last active one in the list becomes the current call and the last
// ringing one the ring. A new id or epoch starts the call afresh with the speaker off; the same
// pair keeps its speaker and start time. The page is opened after the lock is released.
void voiceUpdate(const std::vector<XCall>& calls) {
  std::string openFor;
  bool opened = false;
  {
    auto& v = voiceCur();
    std::scoped_lock l(v.mu);
    const XCall* last = nullptr;
    const XCall* ring = nullptr;
    for (const auto& c : calls) {
      if (c.state == "ringing") ring = &c;
      if (c.state != "active") continue;
      last = &c;
      if (c.id == v.id && c.epoch == v.epoch) continue;
      v.id = c.id;
      v.epoch = c.epoch;
      v.name = c.name;
      v.caller = !c.incoming;
      v.since = voiceNow();
      // Wall-clock milliseconds, handed to the page by voiceState; since keeps the same moment on
      // the voice clock.
      v.sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
      v.speaker = false;
    }
    v.ringId = ring ? ring->id : std::string();
    v.ringName = ring ? ring->name : std::string();
    v.ringIncoming = ring && ring->incoming;
    if (!last) {
      // Emptying the id is enough, because voiceState, voiceMatches and voiceCallActive all take
      // an empty id for no call. lastOpened stays, so the same call coming back doesn't open a
      // second page.
      v.id.clear();
    } else if (!last->id.empty() && voiceCallsOn() && last->id != v.lastOpened) {
      const auto polled = voiceLastPolled();
      if (polled == VClock::time_point{} || voiceNow() - polled > kPolledRecently) {
        // Marked only when a page is really opened. With a poll 5 s ago the call stays unmarked,
        // and a later update opens the page once the last poll is more than 8 s old.
        v.lastOpened = last->id;
        // Takes the lock of Call2State while v.mu is held. Code that holds the Call2State lock
        // must therefore not take v.mu, or the two threads could wait for each other forever.
        call2Opened();
        openFor = last->name;
        opened = true;
      }
    }
  }
  if (!opened) return;
  openCallPageSoon(false);
  shell::logf("voice call with {}: opening the call page", oneLine(openFor));
}

// Reading the state counts as a poll, even with no call on, so a page that is already open when a
// call starts is not opened again.
json voiceState() {
  voicePolled();
  auto& v = voiceCur();
  std::scoped_lock l(v.mu);
  if (v.id.empty()) return nullptr;
  return {{"id", v.id},
          {"epoch", v.epoch},
          {"speaker", v.speaker},
          {"phoneAudio", voiceNow() < v.phoneAudioUntil},
          {"name", v.name},
          {"caller", v.caller},
          {"since", v.sinceMs}};
}

json ringState() {
  auto& v = voiceCur();
  std::scoped_lock l(v.mu);
  if (v.ringId.empty()) return nullptr;
  return {{"id", v.ringId}, {"name", v.ringName}, {"incoming", v.ringIncoming}};
}

bool voiceCallActive() {
  auto& v = voiceCur();
  std::scoped_lock l(v.mu);
  return !v.id.empty();
}

// An empty epoch stands for 0. An empty id is refused before the comparison, because the stored id
// is empty too while no call is on and the two would match.
bool voiceMatches(std::string_view id, std::string_view epoch) {
  int64_t n = 0;
  if (!epoch.empty() && !relayInt(epoch, n)) return false;
  if (id.empty()) return false;
  auto& v = voiceCur();
  std::scoped_lock l(v.mu);
  return id == v.id && n == v.epoch;
}

// Reads the text as voiceMatches does, but against a given epoch: "" matches 0, "2" and "+2" match
// 2, and "2x" matches nothing.
bool callEpochMatches(std::string_view text, int64_t epoch) {
  if (text.empty()) return epoch == 0;
  int64_t n = 0;
  return relayInt(text, n) && n == epoch;
}

void voiceSignalAPI(const http::Request& req, http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  // Read once, so the address named in an error belongs to the same settings the request was sent
  // with.
  const shell::Config c = shell::c0();
  const std::string hubAddr = hub::hubURL(c);
  if (req.method == "POST") {
    json body = json::parse(req.body, nullptr, false);
    bool ok = body.is_object();
    if (ok)
      for (auto& [k, v] : body.items()) {
        // Changed in the body itself: the Hub then gets texts throughout, and body.value below,
        // which throws on a null, finds a text.
        if (v.is_null()) v = "";
        else if (!v.is_string()) ok = false;
      }
    if (!ok) return res.text(400, "bad request");
    if (!voiceMatches(body.value("id", ""), body.value("epoch", ""))) return res.text(409, "call changed");
    try {
      hub::hubDo(c, "POST", "/api/calls/signal", body);
    } catch (const std::exception& e) {
      return hubFailure(res, e, hubAddr);
    }
    res.status = 200;
    res.body = "{}";
    return;
  }
  const std::string id = req.queryValue("id"), epoch = req.queryValue("epoch"), after = req.queryValue("after");
  if (!voiceMatches(id, epoch)) return res.text(409, "call changed");
  std::string answer;
  try {
    // Each value is encoded, so an "&" in one can't add a parameter. The answer is passed on as
    // text without being parsed.
    answer = hub::hubDoRaw(c, "GET",
                           "/api/calls/signal?id=" + hub::qv(id) + "&after=" + hub::qv(after) + "&epoch=" + hub::qv(epoch));
  } catch (const std::exception& e) {
    return hubFailure(res, e, hubAddr);
  }
  res.status = 200;
  res.body = std::move(answer);
}

void voiceHangupAPI(const http::Request& req, http::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  std::string id;
  int64_t epoch = 0;
  bool ok = body.is_object();
  if (ok) {
    auto i = body.find("id");
    if (i != body.end() && !i->is_null()) {
      if (i->is_string()) id = i->get<std::string>();
      else ok = false;
    }
    auto e = body.find("epoch");
    if (e != body.end() && !e->is_null()) {
      // The JSON library keeps a parsed number without a minus sign as unsigned, and one above
      // INT64_MAX would turn negative in the conversion. A fraction such as 3.0 is no integer and
      // is refused too.
      if (e->is_number_integer() && !(e->is_number_unsigned() && e->get<uint64_t>() > uint64_t(INT64_MAX)))
        epoch = e->get<int64_t>();
      else
        ok = false;
    }
  }
  if (!ok || !voiceMatches(id, std::to_string(epoch))) return res.text(409, "call changed");
  // Whoever pressed End is heard no more, whichever window pressed it, before the Hub is
  // asked (it may take its time or keep the call).
  call2EndPressed(id, epoch);
  const shell::Config c = shell::c0();
  try {
    hub::hubDo(c, "POST", "/api/calls/end", json{{"id", id}, {"epoch", epoch}, {"checkEpoch", true}});
  } catch (const std::exception& e) {
    // Said as the Hub did it: the page ends the call only when the Hub took the end or
    // has no such call any more, and asks to try again otherwise.
    return hubFailure(res, e, hub::hubURL(c));
  }
  res.status = 204;
  res.body.clear();
}

void voiceICEAPI(const http::Request& req, http::Response& res) {
  std::string q;
  if (auto v = req.queryValue("call"); !v.empty()) q = "call=" + hub::qv(v);
  else if (auto p = req.queryValue("party"); !p.empty()) q = "party=" + hub::qv(p);
  else if (!req.queryValue("world").empty()) q = "world=1";
  // Set before the Hub is asked, so the fallback carries it too; a stored fallback could be used
  // again after the Hub is back.
  res.setHeader("Cache-Control", "no-store");
  json out;
  try {
    json r;
    hub::hubDo(shell::c0(), "GET", q.empty() ? std::string("/api/voice/ice") : "/api/voice/ice?" + q, hub::NoBody{},
               &r);
    // out stays null unless the Hub sent an object that names servers. A reply of another shape, a
    // null list and a failed request thus all end in the one test below.
    if (r.is_object() && r.contains("iceServers") && !r["iceServers"].is_null()) out = std::move(r);
  } catch (const std::exception&) {
    // No Hub answer: the public servers below still let most calls connect.
  }
  if (out.is_null()) out = iceFallback();
  res.send("application/json", out.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The signal route is read as well as posted to, so it gets sameOriginRule where the other two get
// postRule. A hang-up body that is too large is told "call changed", like any other the handler
// can't read.
void voiceRoutes(http::Mux& mux) {
  mux.handle("/api/voice/state", voiceStateAPI, shell::postRule(kSmallBody, "bad request"));
  mux.handle("/api/voice/signal", voiceSignalAPI, sameOriginRule(kSignalBody, "bad request"));
  mux.handle("/api/voice/hangup", voiceHangupAPI, shell::postRule(kSmallBody, "call changed"));
}
}  // namespace ov::phone
