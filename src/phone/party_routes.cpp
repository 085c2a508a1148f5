// The party's actions from the phone and the page, and the page's party routes.
#include <algorithm>
#include <thread>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/embedded.h"
#include "base/http.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "phone/chat_kinds.h"
#include "phone/hub_handlers.h"
#include "phone/party.h"
#include "phone/services.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
using namespace std::chrono_literals;
namespace {
// A further reopen within this gap, up to and including 5 s, succeeds without opening another
// page.
constexpr auto kPartyReopenGap = 5s;
constexpr auto kStateFresh = 30s;
constexpr size_t kPartyBody = 8192;
constexpr size_t kPartySignalBody = 32768;
constexpr size_t kMaxIDs = 8;
constexpr size_t kMaxConnBytes = 16;

// The action becomes the last part of the Hub path in partyDo, so a name outside this list must be
// refused before the path is built.
const std::set<std::string, std::less<>>& partyActions() {
  static const std::set<std::string, std::less<>> s = {"create", "invite", "join", "decline", "leave", "kick", "report"};
  return s;
}

// {"b"} becomes {"b": true}, and an empty set becomes {} instead of null.
json idSet(const std::set<std::string>& ids) {
  json o = json::object();
  for (const auto& id : ids) o[id] = true;
  return o;
}

// A JSON object whose values are all texts (null reads as ""); false otherwise.
bool textObject(const std::string& body, std::map<std::string, std::string>& out) {
  // Parsing without exceptions gives a discarded value for broken text. That isn't an object, so
  // the next test covers it too. On false, out may already hold some of the entries.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return false;
  for (auto& [k, v] : j.items()) {
    if (v.is_null()) out[k] = "";
    else if (v.is_string()) out[k] = v.get<std::string>();
    else return false;
  }
  return true;
}

// At most n bytes, cut back to a whole UTF-8 character.
std::string cutConn(const std::string& s) {
  if (s.size() <= kMaxConnBytes) return s;
  // The byte at end is the first one cut off. While it continues a character, end moves back.
  // Fifteen ASCII letters followed by a two-byte "é" make 17 bytes: byte 16 is a continuation, so
  // end becomes 15 and the whole "é" goes.
  size_t end = kMaxConnBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

struct PartyReport {
  std::string party, tab, state;
  bool mic = false, muted = false;
  std::vector<std::string> talking;
  std::vector<std::pair<std::string, std::string>> conn;
};
// A wrong type refuses the whole report, while too many entries are merely dropped. The type test
// runs before the limit, so a number in tenth place still fails the report.
bool readPartyReport(const std::string& body, PartyReport& r) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return false;
  if (!reportText(j, "party", r.party) || !reportText(j, "tab", r.tab) || !reportText(j, "state", r.state) ||
      !reportFlag(j, "mic", r.mic) || !reportFlag(j, "muted", r.muted))
    return false;
  if (auto it = j.find("talking"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return false;
    for (const auto& t : *it) {
      if (!t.is_string()) return false;
      if (r.talking.size() < kMaxIDs) r.talking.push_back(t.get<std::string>());
    }
  }
  if (auto it = j.find("conn"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return false;
    // The entries come in key order, so with more than 8 the first 8 ids by sorting are kept. A
    // null state is stored as "".
    for (const auto& [k, v] : it->items()) {
      if (!v.is_string() && !v.is_null()) return false;
      if (r.conn.size() < kMaxIDs) r.conn.emplace_back(k, cutConn(v.is_string() ? v.get<std::string>() : ""));
    }
  }
  return true;
}

// A state outside the list, the empty one included, reads as "connecting", so the record holds
// only words that partyVoiceLocked can place.
std::string normPartyState(const std::string& s) {
  for (const char* k : {"closed", "failed", "waiting", "starting", "connected", "connecting"})
    if (s == k) return s;
  return "connecting";
}

void sendJSON(http::Response& res, int status, const json& j) {
  res.status = status;
  res.setHeader("Content-Type", "application/json");
  // The replace handler puts a substitute character where text isn't valid UTF-8; the default
  // handler would throw on it.
  res.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Needs voice switched on and a current party, and throws otherwise.
void reopenParty() {
  if (!voiceCallsOn()) throw Error(kVoiceOffParty);
  bool open = false;
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    if (p.party.empty()) throw Error("you're not in a party");
    const auto now = voiceNow();
    if (p.reopened == VClock::time_point{} || now - p.reopened > kPartyReopenGap) {
      // Stamping opened as well lets the document say "opening" until the new page reports, unless
      // an earlier report is still current.
      p.reopened = p.opened = now;
      if (p.state == "closed") p.tab.clear();  // the new page may claim the party
      open = true;
    }
    partyWriteLocked();
  }
  // Opened after the lock's scope has ended, as the header's lock rule asks.
  if (open) openCallPageSoon(true);
}
}  // namespace

// Runs one action and returns the Hub's own answer. An error of the action is thrown to the
// caller, but an error of the refresh after it is not, since the action has already taken effect.
json partyDo(const std::string& action, std::map<std::string, std::string> body, const Config& c) {
  if (!partyActions().count(action)) throw Error("unknown action");
  // Only starting or joining a party needs voice; leaving, declining and the rest still work with
  // it off.
  if ((action == "create" || action == "join") && !voiceCallsOn()) throw Error(kVoiceOffParty);
  fs::path folder;
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    // Only a missing key is filled with the current party. A key that is present but empty is sent
    // as it is.
    if (!body.count("party") && p.hub && p.hub->party) body["party"] = p.hub->party->id;
    folder = p.folder;
  }
  json j = json::object();
  for (auto& [k, v] : body) j[k] = v;
  json answer = phoneHub(c, "POST", "/api/party/" + action, j);
  try {
    partyFetch(folder, c);
  } catch (const std::exception&) {
    // The action went through; the next poll brings the state.
  }
  return answer;
}

// Returns false for kinds that don't begin with "party" and leaves them to the caller. Refusals
// and failures are thrown as errors.
bool handleParty(bool host, Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k.rfind("party", 0) != 0) return false;
  if (!host) throw Error(kGuestParty);
  static const std::set<std::string, std::less<>> actionKinds = {"partyCreate", "partyInvite", "partyJoin",
                                                                 "partyDecline", "partyLeave", "partyKick",
                                                                 "partyReport"};
  auto onField = [&] {
    const std::string f = req.get("on");
    return f == "true" || f == "1";
  };
  if (actionKinds.count(k)) {
    // "partyKick" loses its first five letters and is lowered to "kick", the name partyDo knows.
    std::string action = k.substr(5);
    std::transform(action.begin(), action.end(), action.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::map<std::string, std::string> body;
    // The phone's "id" is the Hub's "party". Empty fields are left out, so a request without an id
    // gets the current party from partyDo.
    for (auto [field, key] : {std::pair{"id", "party"}, {"to", "to"}, {"who", "who"}, {"note", "note"}})
      if (std::string v = req.get(field); !v.empty()) body[key] = v;
    json a = partyDo(action, std::move(body), c);
    for (const char* key : {"party", "name"})
      if (const json* v = hub::ciFind(a, key); v && v->is_string() && !v->get_ref<const std::string&>().empty())
        reply.add(key, v->get<std::string>());
  } else if (k == "partyMute") {
    const bool on = onField();
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    if (p.party.empty()) throw Error("you're not in a party");
    p.muteWanted = on;
    // The number grows even when the wish is the same as before, so the page can tell a new
    // request from one it has already seen. The wish isn't part of party.xml, so nothing is
    // written here.
    p.muteSeq++;
    reply.add("on", on);
  } else if (k == "partyLocalMute") {
    const bool on = onField();
    const std::string who = req.get("who");
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    if (p.party.empty() || who.empty()) throw Error("you're not in a party");
    if (on) p.localMute.insert(who);
    else p.localMute.erase(who);
    p.localSeq++;
    partyWriteLocked();
    reply.add("on", on);
  } else if (k == "partyReopen") {
    reopenParty();
  } else if (k == "partyRefresh") {
    partyFetch("", c);
  } else {
    throw Error("unknown party request");
  }
  return true;
}

// Takes the page's report and answers with the mute wishes. For another party or without a tab the
// answer is just owner false.
void partyVStateAPI(const http::Request& req, http::Response& res) {
  PartyReport rep;
  if (!readPartyReport(req.body, rep)) return res.text(400, "bad request");
  rep.state = normPartyState(rep.state);
  json out = {{"owner", false}};
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    if (!rep.party.empty() && rep.party == p.party && !rep.tab.empty()) {
      // The report's values are copied only inside the callback handed to claimPage, together with
      // the claim; a passive tab must not overwrite the owner's.
      out["owner"] = claimPage(p, rep.tab, rep.state, [&] {
        p.mic = rep.mic;
        p.muted = rep.muted;
        p.talking = rep.talking;
        p.conn.clear();
        for (auto& [id, st] : rep.conn) p.conn[id] = st;
      });
      out["mute"] = p.muteWanted;
      out["muteSeq"] = p.muteSeq;
      out["localMute"] = idSet(p.localMute);
      out["localSeq"] = p.localSeq;
    }
    // Written for unaccepted reports too, since the voice word may have aged in the meantime.
    partyWriteLocked();
  }
  sendJSON(res, 200, out);
}

void partyStateAPI(const http::Request& req, http::Response& res) {
  // Must come before the fetch: partyFetch looks at the last poll, and this page's own request
  // keeps it from opening another one.
  voicePolled();
  const bool on = voiceCallsOn();
  bool stale;
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    stale = p.fetched == VClock::time_point{} || voiceNow() - p.fetched > kStateFresh;
  }
  if (stale || req.queryValue("fresh") == "1") {
    const Config c = shell::c0();
    // Without a Hub token nothing is fetched, not even with fresh=1, and the page gets the cached
    // state.
    if (!hub::hubToken(c).empty()) {
      try {
        partyFetch("", c);
      } catch (const std::exception&) {
        // The cached state is answered.
      }
    }
  }
  json out;
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    out = {{"hub", p.hub ? partyHubJSON(*p.hub) : json(nullptr)},
           {"voiceOff", !on},
           {"mute", p.muteWanted},
           {"muteSeq", p.muteSeq},
           {"localMute", idSet(p.localMute)},
           {"localSeq", p.localSeq}};
  }
  res.setHeader("Cache-Control", "no-store");
  sendJSON(res, 200, out);
}

void partyActAPI(const http::Request& req, http::Response& res) {
  std::map<std::string, std::string> in;
  if (!textObject(req.body, in)) return res.text(400, "bad request");
  std::map<std::string, std::string> body;
  for (const char* k : {"party", "to", "who", "note"})
    if (auto it = in.find(k); it != in.end()) body[k] = it->second;
  const Config c = shell::c0();
  try {
    // A body without an action gives "" here, which partyDo refuses as unknown, so the page gets a
    // 400.
    json a = partyDo(in["action"], std::move(body), c);
    sendJSON(res, 200, a);
  } catch (const std::exception& e) {
    sendJSON(res, 400, voiceHubError(e, hub::hubURL(c)));
  }
}

// Passes signals between the page and the Hub without keeping them. A POST is answered with {}, a
// GET with the Hub's text unparsed, and a failure on the way to the Hub with 502.
void partySignalAPI(const http::Request& req, http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  const Config c = shell::c0();
  try {
    if (req.method == "POST") {
      std::map<std::string, std::string> in;
      if (!textObject(req.body, in)) return res.text(400, "bad request");
      json j = json::object();
      for (auto& [k, v] : in) j[k] = v;
      hub::hubDo(c, "POST", "/api/party/signal", j);
      res.status = 200;
      res.body = "{}";
      return;
    }
    std::string answer = hub::hubDoRaw(
        c, "GET", "/api/party/signal?party=" + hub::qv(req.queryValue("party")) + "&after=" + hub::qv(req.queryValue("after")));
    res.status = 200;
    res.body = std::move(answer);
  } catch (const std::exception& e) {
    sendJSON(res, 502, {{"error", e.what()}});
  }
}

void partyRoutes(http::Mux& mux) {
  mux.handle("/api/voice/ice", voiceICEAPI, sameOriginRule(http::kDefaultBodyCap, "request body too large"));
  mux.handle("/api/party/state", partyStateAPI, sameOriginRule(http::kDefaultBodyCap, "request body too large"));
  mux.handle("/api/party/vstate", partyVStateAPI, shell::postRule(kPartyBody, "bad request"));
  mux.handle("/api/party/act", partyActAPI, shell::postRule(kPartyBody, "bad request"));
  // Signals get a larger body limit than the other party routes, 32768 bytes against 8192.
  mux.handle("/api/party/signal", partySignalAPI, sameOriginRule(kPartySignalBody, "bad request"));
  mux.handle("/partyui.js", [](const http::Request&, http::Response& res) {
    auto data = embeddedFile("partyui.js");
    if (!data) return res.text(404, "404 page not found");
    res.setHeader("Cache-Control", "no-cache");
    res.send("application/javascript; charset=utf-8", std::string(*data));
  });
}
}  // namespace ov::phone
