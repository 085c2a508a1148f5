// The API server's start, the bridge loop, the status objects and the two desktop routes.
#include <thread>
#include "base/http_client.h"
#include "base/kept_reply.h"
#include "base/sync.h"
#include "base/text.h"
#include "bridge/game_watch.h"
#include "games/beamng/api.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/content.h"
#include "games/beamng/services.h"
#include "games/beamng/requests.h"
#include "games/beamng/token.h"
#include "games/beamng/updater.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "shell/guards.h"
#include "shell/state.h"
#include "shell/version.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
constexpr auto kLoopEvery = std::chrono::seconds(10);


// hubAI and hubName are written only when the Hub counts as on. In other cases the caller's
// starting values, false and "", stand, and statusFields relies on that. The whole block is built
// under h.mu, so its error, features and name belong to one moment.
json hubBlock(const shell::Config& c, bool& hubAI, std::string& hubName) {
  auto& h = hub::hubStatusRecord();
  std::scoped_lock l(h.mu);
  json out = json::object();
  // On needs both an empty error and a sync that has happened, as a default time_point means none
  // yet. A record with neither gives just {"on": false}, without an error key.
  bool on = h.error.empty() && h.lastSync != std::chrono::system_clock::time_point{};
  out["on"] = on;
  std::string low = toLowerASCII(h.error);
  // The block is read from the error text in lower case, so "Account BANNED" matches too. A text
  // holding both words is reported as banned, because that test comes first.
  if (low.find("banned") != std::string::npos) out["blocked"] = "banned";
  else if (low.find("suspended") != std::string::npos) out["blocked"] = "suspended";
  if (on) {
    hubName = h.info.contains("name") && h.info["name"].is_string() ? h.info["name"].get<std::string>() : "";
    out["name"] = hubName;
    out["code"] = c.HubCode;
    json f = json::object();
    // Each listed key is written, with false when the record lacks it, so the phone can count on
    // all of them. A feature outside this list is not passed on.
    for (const char* k : {"crof", "messages", "folv", "stories", "calls", "ai", "games"}) {
      auto it = h.features.find(k);
      f[k] = it != h.features.end() && it->second;
    }
    out["features"] = f;
    out["aiLeft"] = h.aiLeft;
    hubAI = f["ai"].get<bool>();
  } else if (!h.error.empty()) {
    out["error"] = clip(h.error, 200);
  }
  return out;
}

json kindsJSON() {
  json out = json::array();
  for (const auto& k : beamWhitelist())  // sorted by byte order
    if (!beamDenied(k)) out.push_back(k);
  return out;
}
json photoKindsJSON() {
  json out = json::array();
  for (const auto& k : beamPhotoKinds()) out.push_back(k);
  return out;
}

// One probe of the self-test: the HTTP status, 0 when no answer came.
long probe(const std::string& addr, const std::string& origin, const std::string& token) {
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(5);
  o.maxRedirects = 0;
  o.maxBody = 0;
  o.headers.emplace_back("Origin", origin);
  // An empty token sends no header at all, which is how beamTestAPI makes the probe that should be
  // refused with 401.
  if (!token.empty()) o.headers.emplace_back("X-OV-Token", token);
  try {
    return http::fetch("http://" + addr + "/v1/status", o).status;
  } catch (const std::exception&) {
    return 0;
  }
}
}  // namespace

// The three fields change under one lock, so beamStatus never pairs a new address with an old
// error. An empty address means not listening, and beamTestAPI goes by that.
void setListening(std::string addr, std::string error, int port) {
  std::scoped_lock l(beamState().mu);
  beamState().listenAddr = std::move(addr);
  beamState().listenError = std::move(error);
  beamState().listenPort = port;
  bumpChanges();  // the status shows where the phone API listens
}

namespace {
int64_t unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every field of the status object but its clock.
json statusFields() {
  ReadOnlyScope quiet;  // reads only: the kept status replies stay
  shell::Config c = shell::c0();
  static const json kinds = kindsJSON(), photoKinds = photoKindsJSON();  // fixed lists
  json s = {{"ok", true},          {"app", shell::kAppName}, {"version", shell::kVersion},
            {"proto", 1},          {"msgExtras", true},      {"books", true},
            {"beamLog", true},     {"beamKinds", kinds},     {"beamPhotoKinds", photoKinds},
            {"loadScreens", blsStatus()}};
  bool hubAI = false;
  std::string hubName;
  s["hub"] = hubBlock(c, hubAI, hubName);
  // The comparison is exact: "openai" gives ChatGPT, while any other value, "OPENAI" included,
  // gives Claude.
  std::string provider = c.AIProvider == "openai" ? "ChatGPT" : "Claude";
  // The order decides whose AI is named: the user's own key first, then the Hub's AI under the
  // Hub's name, then off. A key of only blanks counts as no key.
  if (c.AIOn && !trimSpace(c.AIKey).empty()) s["ai"] = {{"on", true}, {"name", provider}};
  else if (hubAI) s["ai"] = {{"on", true}, {"name", hubName}};
  else s["ai"] = {{"on", false}, {"name", provider}};
  s["signedIn"] = !trimSpace(c.HubToken).empty();
  auto [works, running] = bridge::gameWatcher().state();
  s["fs25"] = works && running;
  s["update"] = beamUpdateState();
  return s;
}

constexpr const char* kTimeKey = "time";

// The encoded status around its clock: the reply is head, the time in milliseconds, tail.
// Keys are written in order, so the ones before "time" go to the head, the rest to the tail.
struct StatusParts {
  std::string head, tail;
};
// Gives the same text as dumping the whole object with its time in place. The keys are split by
// string order around "time": "signedIn" goes to the head, "update" and "version" to the tail.
StatusParts encodeStatusParts() {
  json before = json::object(), after = json::object();
  json fields = statusFields();
  for (auto& [k, v] : fields.items()) (k < kTimeKey ? before : after)[k] = std::move(v);
  // With the replace handler, a name holding invalid UTF-8 is encoded with a replacement
  // character. The default handler would throw, and there would be no status reply.
  auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  StatusParts p;
  p.head = before.empty() ? "{" : dump(before);
  // The closing brace becomes a comma, so that the object goes on with the clock: {"ok":true}
  // turns into {"ok":true,"time":
  if (!before.empty()) p.head.back() = ',';
  p.head += "\"";
  p.head += kTimeKey;
  p.head += "\":";
  // Dropping the opening brace joins the rest to the same object: {"update":1} turns into
  // ,"update":1} after the time.
  p.tail = after.empty() ? "}" : "," + dump(after).substr(1);
  p.tail += "\n";
  return p;
}

// A field added to statusFields must come from state whose changes are counted, as setListening
// does with bumpChanges. Otherwise the phone would go on getting the old value from the kept text.
KeptReply<StatusParts>& keptStatus() {
  // Every block it reads counts its changes; only the clock moves by itself.
  static KeptReply<StatusParts> k(encodeStatusParts);
  return k;
}
}  // namespace

json beamStatusJSON() {
  json s = statusFields();
  s[kTimeKey] = unixMillis();
  return s;
}

// Puts the time between the kept parts, so a reply with nothing changed needs no JSON encoding.
// Its text must stay equal to a dump of beamStatusJSON plus a newline.
std::string beamStatusBody(int64_t nowMillis) {
  auto parts = keptStatus().get();
  std::string body;
  // Twenty characters hold any int64_t: 19 digits and a sign.
  body.reserve(parts->head.size() + 20 + parts->tail.size());
  body += parts->head;
  body += std::to_string(nowMillis);
  body += parts->tail;
  return body;
}
std::string beamStatusBody() { return beamStatusBody(unixMillis()); }
uint64_t beamStatusBuilds() { return keptStatus().builds(); }

// The folders, request counts and content are collected before st.mu is taken. The token writes,
// last sighting, level, vehicle and listening fields are then read under it as one snapshot.
json beamStatus(const shell::Config& c) {
  auto dirs = beamDirs(c);
  auto [reqs, lastKind] = beamRequestStats();
  json d = json::array();
  for (const auto& p : dirs) d.push_back(p.string());
  json content = blsStatus();  // its own lock, not taken under the BeamNG lock
  auto& st = beamState();
  auto now = std::chrono::system_clock::now();
  std::scoped_lock l(st.mu);
  json tokens = json::object();
  for (const auto& [k, v] : st.tokenWrites) tokens[k] = v;
  // Seconds since the epoch, 0 when the phone has not been seen. Active means seen less than 30 s
  // ago: 29 s is active, exactly 30 s is not.
  int64_t seen = st.seen ? std::chrono::duration_cast<std::chrono::seconds>(st.seen->time_since_epoch()).count() : 0;
  bool active = st.seen && now - *st.seen < std::chrono::seconds(30);
  return {{"on", !c.BeamOff},          {"port", beamPortOf(c.BeamPort)}, {"listening", st.listenAddr},
          {"error", st.listenError},   {"dirs", d},                      {"token", tokens},
          {"seen", seen},              {"active", active},               {"level", st.level},
          {"vehicle", st.vehicle},     {"reqs", reqs},                   {"lastKind", lastKind},
          {"loadScreens", content}};
}

// The tokens, the content lists and the mod's update every 10 s, from the first at once:
// a pass may wait on the Hub and on downloads, so on a lane of the ticker.
void beamLoop() {
  sharedTicker().every(
      "beamng", kLoopEvery,
      [wasActive = false]() mutable {
        // Each pass takes the config anew, so a changed setting is used from the next pass on.
        shell::Config c = shell::c0();
        writeBeamTokens(c);
        // wasActive lives in the lambda and keeps its value between passes, so the log line and
        // hubWake come once per change, not every 10 s. It starts false, so a game already active
        // on the first pass counts as newly connected.
        bool active = beamActive();
        if (active && !wasActive) {
          shell::logLine("BeamNG connected (OV Phone)");
          hub::hubWake();
        } else if (!active && wasActive) {
          shell::logLine("BeamNG went quiet");
        }
        wasActive = active;
        // The two ticks have their own try blocks, so a content failure is logged and the update
        // still gets its turn in the same pass.
        try {
          blsTick(c);
        } catch (const std::exception& e) {
          shell::logf("BeamNG content: {}", e.what());
        }
        try {
          beamUpdateTick(c);
        } catch (const std::exception& e) {
          shell::logf("BeamNG update: {}", e.what());
        }
      },
      std::chrono::milliseconds(0), Ticker::Runs::onLane);
}

// Returns a server that is bound but not yet running; the caller calls run(). The server's lambda
// shares the still empty handler, which is filled after the bind and so must be set before run()
// lets requests in. When the bind fails it returns null, with the reason in err if one was given.
std::unique_ptr<http::Server> beamListen(const std::string& addr, std::string* err) {
  // The guard needs the port actually listened on, known only after the bind.
  auto guarded = std::make_shared<http::Handler>();
  http::ServerOptions opt;
  opt.headerTimeout = std::chrono::seconds(10);
  opt.loopbackOnly = true;  // whatever the address names, only peers on this PC
  opt.bodyByRoute = true;  // POST /v1/req reads its body itself, through its own limit
  auto srv = std::make_unique<http::Server>(
      [guarded](const http::Request& req, http::Response& res) { (*guarded)(req, res); }, opt);
  if (!srv->bind(addr)) {
    if (err) *err = srv->error();
    return nullptr;
  }
  *guarded = beamGuard(srv->port(), beamRoutes());
  return srv;
}

// Holds the calling thread in run() while the server lives. Each way out before that records
// through setListening why nothing listens.
void beamServe() {
  shell::Config c = shell::c0();
  if (c.BeamOff) {
    setListening("", "off in Settings", 0);
    return;
  }
  std::string addr = beamListenAddress(c.BeamPort);
  beamToken();
  std::string err;
  auto srv = beamListen(addr, &err);
  if (!srv) {
    setListening("", err, 0);
    shell::logf("BeamNG: cannot listen on {}: {}", addr, err);
    return;
  }
  std::string host, portText;
  http::splitHostPort(addr, host, portText);
  // A wildcard or empty host can be listened on but is no address to connect to. beamTestAPI
  // probes the shown address, so loopback takes its place.
  if (host.empty() || host == "0.0.0.0" || host == "::") host = "127.0.0.1";
  // An IPv6 host needs brackets to keep its colons apart from the port: ::1 with port 47820 is
  // shown as [::1]:47820.
  std::string shown = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(srv->port());
  setListening(shown, "", srv->port());
  // Must come before run(), which does not return until the server stops. It is reached only after
  // a successful bind, so the loop is not started when BeamNG is off or the port is taken.
  beamLoop();
  srv->run();
}

void beamTestAPI(const http::Request& req, http::Response& res) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return;
  }
  std::string addr = beamListening();
  if (addr.empty()) {
    res.send("application/json",
             json{{"ok", false}, {"error", "the BeamNG connection isn't running (see Settings)"}, {"listening", false}}
                 .dump());
    return;
  }
  // The first probe looks just like the phone and would count as a sighting, so the last sighting
  // and the level are kept here and put back after the probes.
  auto seen = beamSeen();
  std::string level = beamLevel();
  std::string token = beamToken();
  long phone = probe(addr, "local://local", token);
  // A valid token with a web page's origin: a 403 here shows that the origin alone is enough to be
  // refused.
  long webPage = probe(addr, "https://example.com", token);
  long noToken = probe(addr, "local://local", "");
  setBeamSeen(seen, level);
  // All three statuses must match, so a probe without an answer, which gives 0, makes ok false as
  // well.
  res.send("application/json", json{{"listening", true},
                                    {"phone", phone},
                                    {"webPage", webPage},
                                    {"noToken", noToken},
                                    {"ok", phone == 200 && webPage == 403 && noToken == 401}}
                                   .dump());
}

void beamNewTokenAPI(const http::Request& req, http::Response& res) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return;
  }
  // The reset comes before the write, or the old token would go to the game's folders again.
  // Writing here saves waiting up to 10 s for the loop's next pass.
  resetBeamToken();
  writeBeamTokens(shell::c0());
  shell::logLine("BeamNG: new token made (restart BeamNG or reload the phone)");
  res.status = 204;
  res.body.clear();
}
}  // namespace ov::beamng
