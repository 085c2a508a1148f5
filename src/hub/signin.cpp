// Signing in to an existing Hub account from the settings page: by password,
// through the Hub's website, or through Discord.
#include <mutex>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/services.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/open_url.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using json = nlohmann::json;

struct WebState {
  std::mutex mu;
  std::string poll;
};
WebState& web() {
  static WebState s;
  return s;
}
struct DiscordState {
  std::mutex mu;
  std::string poll, name;
};
DiscordState& discord() {
  static DiscordState s;
  return s;
}

const json* ciFind(const json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  for (auto it = o.begin(); it != o.end(); ++it)
    if (toLowerASCII(it.key()) == toLowerASCII(key)) return &*it;
  return nullptr;
}
std::string ciText(const json& o, std::string_view key) {
  auto v = ciFind(o, key);
  return v && v->is_string() ? v->get<std::string>() : "";
}
bool ciBool(const json& o, std::string_view key) {
  auto v = ciFind(o, key);
  return v && v->is_boolean() && v->get<bool>();
}

void answer(http::Response& res, const json& v) {
  shell::writeJSON(res, v);
  res.setHeader("Content-Type", "application/json");
}
json failed(const std::string& err) { return {{"state", "failed"}, {"error", err}}; }
// A Hub request of a sign-in that failed: the Hub's words, or the Hub away as the pages
// say it with what the connection said, in plain words, when it said any, as the detail.
json failed(const std::exception& e) {
  if (auto* away = dynamic_cast<const AwayErr*>(&e)) {
    json out = {{"state", "failed"}, {"error", away->headline()}, {"hubAway", true}};
    if (std::string said = away->detail(); !said.empty()) out["detail"] = said;
    return out;
  }
  return failed(std::string(e.what()));
}

// Shared front of the three routes: POST from our page, a small JSON body, a Hub set.
// Returns false when it already answered.
bool front(const http::Request& req, http::Response& res, json& body, Config& c) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return false;
  }
  if (req.body.size() > shell::kBodyLimit) {
    res.text(400, "bad request");
    return false;
  }
  std::string err;
  body = parseJSON(req.body.empty() ? std::string_view("{}") : std::string_view(req.body), &err);
  if (!body.is_object()) {
    res.text(400, "bad request");
    return false;
  }
  c = shell::c0();
  return true;
}

// A sign-in sends a password or receives a token: never over plain http to another machine.
bool plainHub(const Config& c) { return !plainHubNote(c).empty(); }

Config addressOnly(const Config& c) {
  Config b = shell::emptyConfig();
  b.HubURL = c.HubURL;
  return b;
}

void openQuietly(const std::string& url) {
  try {
    shell::openURLNative(url);
  } catch (const std::exception&) {
    // Ignored: the page shows the address to open by hand.
  }
}

// Signs in from a Hub's answer. The words to show when the settings could not take it
// (nobody is signed in then), else "".
std::string signInFrom(const json& r, const std::string& hub, const std::string& farm, const std::string& disc) {
  try {
    signIn(ciText(r, "token"), ciText(r, "id"), ciText(r, "code"), ciText(r, "name"), farm, disc, hub);
  } catch (const std::exception& e) {
    return "the sign-in couldn't be saved: " + std::string(e.what());
  }
  return "";
}

void signInRoute(const http::Request& req, http::Response& res) {
  json body;
  Config c;
  if (!front(req, res, body, c)) return;
  if (hubURL(c).empty()) return answer(res, {{"ok", false}, {"error", "type the server address first"}});
  if (plainHub(c)) return answer(res, {{"ok", false}, {"error", std::string(kPlainHub)}});
  std::string login = ciText(body, "login"), password = ciText(body, "password");
  // An empty field is never sent: whatever a Hub answered to it would not be this user.
  if (trimSpace(login).empty() || password.empty())
    return answer(res, {{"ok", false}, {"error", "type your login and your password"}});
  json r;
  try {
    hubDo(addressOnly(c), "POST", "/api/login", json{{"login", login}, {"password", password}}, &r);
  } catch (const AwayErr& e) {
    return answer(res, shell::sgErr(e));
  } catch (const std::exception& e) {
    return answer(res, {{"ok", false}, {"error", e.what()}});
  }
  if (ciText(r, "token").empty()) return answer(res, {{"ok", false}, {"error", "the server didn't answer right"}});
  if (auto err = signInFrom(r, hubURL(c), ciText(r, "farm"), ciText(r, "discord")); !err.empty())
    return answer(res, {{"ok", false}, {"error", err}});
  shell::logf("signed in to the Hub as {}", oneLine(ciText(r, "name")));
  hubWake();
  answer(res, {{"ok", true}, {"name", ciText(r, "name")}});
}

void webVornRoute(const http::Request& req, http::Response& res) {
  json body;
  Config c;
  if (!front(req, res, body, c)) return;
  std::string step = ciText(body, "step");
  if (step != "start" && step != "poll") return res.text(400, "bad step");
  std::string hub = hubURL(c);
  if (hub.empty()) return answer(res, failed("type the server address first"));
  if (plainHub(c)) return answer(res, failed(std::string(kPlainHub)));
  Config bare = addressOnly(c);
  if (step == "start") {
    json r;
    try {
      hubDo(bare, "POST", "/api/vorn/start", json::object(), &r);
    } catch (const std::exception& e) {
      return answer(res, failed(e));
    }
    std::string url = ciText(r, "url"), code = ciText(r, "code");
    // Never open a page of another host.
    if (url.rfind(hub + "/", 0) != 0) url = hub + "/app#/vorn/" + http::pathEscape(code);
    {
      std::scoped_lock l(web().mu);
      web().poll = ciText(r, "poll");
    }
    openQuietly(url);
    return answer(res, {{"state", "waiting"}, {"url", url}, {"code", code}});
  }
  std::string poll;
  {
    std::scoped_lock l(web().mu);
    poll = web().poll;
  }
  if (poll.empty()) return answer(res, failed("start again"));
  json r;
  try {
    hubDo(bare, "GET", "/api/vorn/poll?id=" + http::queryEscape(poll), NoBody{}, &r);
  } catch (const std::exception& e) {
    return answer(res, failed(e));
  }
  std::string st = ciText(r, "state");
  if (st == "ready" && !ciText(r, "token").empty()) {
    if (auto err = signInFrom(r, hub, ciText(r, "farm"), ciText(r, "discord")); !err.empty())
      return answer(res, failed(err));
    {
      std::scoped_lock l(web().mu);
      web().poll.clear();
    }
    shell::logf("signed in to the Hub as {} (through the website)", oneLine(ciText(r, "name")));
    hubWake();
    return answer(res, {{"state", "done"}, {"name", ciText(r, "name")}});
  }
  if (st == "expired") return answer(res, failed("that took too long - press Sign in again"));
  answer(res, {{"state", "waiting"}});
}

void discordRoute(const http::Request& req, http::Response& res) {
  json body;
  Config c;
  if (!front(req, res, body, c)) return;
  std::string step = ciText(body, "step");
  if (step != "start" && step != "poll" && step != "finish") return res.text(400, "bad step");
  std::string hub = hubURL(c);
  if (hub.empty()) return answer(res, failed("type the server address first"));
  if (plainHub(c)) return answer(res, failed(std::string(kPlainHub)));
  Config bare = addressOnly(c);
  if (step == "start") {
    bool signedIn = !hubToken(c).empty();
    const Config& use = ciBool(body, "connect") && signedIn ? c : bare;
    json r;
    try {
      hubDo(use, "POST", "/api/discord/start", json::object(), &r);
    } catch (const std::exception& e) {
      return answer(res, failed(e));
    }
    std::string url = ciText(r, "url");
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
      return answer(res, failed("the server sent a strange address"));
    {
      std::scoped_lock l(discord().mu);
      discord().poll = ciText(r, "poll");
    }
    openQuietly(url);
    return answer(res, {{"state", "waiting"}, {"url", url}, {"code", ciText(r, "code")}});
  }
  std::string poll, dname;
  {
    std::scoped_lock l(discord().mu);
    poll = discord().poll;
    dname = discord().name;
  }
  if (step == "poll") {
    if (poll.empty()) return answer(res, failed("start again"));
    json r;
    try {
      hubDo(bare, "GET", "/api/discord/poll?id=" + http::queryEscape(poll), NoBody{}, &r);
    } catch (const std::exception& e) {
      return answer(res, failed(e));
    }
    std::string st = ciText(r, "state"), disc = ciText(r, "discord");
    if (st != "ready") return answer(res, {{"state", st}, {"error", ciText(r, "error")}});
    if (ciBool(r, "connected")) {
      try {
        shell::saveConfigChange([&](const Config& cur) -> std::optional<Config> {
          Config n = cur;
          n.HubDiscord = disc;
          return n;
        });
      } catch (const std::exception& e) {
        return answer(res, failed("the Discord name couldn't be saved: " + std::string(e.what())));
      }
      shell::logf("Discord {} connected to your Hub account", oneLine(disc));
      return answer(res, {{"state", "done"}, {"discord", disc}});
    }
    if (ciBool(r, "account") && !ciText(r, "token").empty()) {
      if (auto err = signInFrom(r, hub, ciText(r, "farm"), disc); !err.empty()) return answer(res, failed(err));
      return answer(res, {{"state", "done"}, {"name", ciText(r, "name")}, {"discord", disc}});
    }
    {
      std::scoped_lock l(discord().mu);
      discord().name = disc;
    }
    return answer(res, {{"state", "choose"}, {"discord", disc}, {"suggest", ciText(r, "suggest")}});
  }
  json r;
  try {
    hubDo(bare, "POST", "/api/discord/finish",
          json{{"id", poll}, {"name", ciText(body, "name")}, {"farm", ciText(body, "farm")}}, &r);
  } catch (const std::exception& e) {
    return answer(res, failed(e));
  }
  if (ciText(r, "token").empty()) return answer(res, failed("the server didn't answer right"));
  if (auto err = signInFrom(r, hub, ciText(body, "farm"), dname); !err.empty()) return answer(res, failed(err));
  answer(res, {{"state", "done"}, {"name", ciText(r, "name")}});
}
}  // namespace

void signIn(const std::string& token, const std::string& id, const std::string& code, const std::string& name,
            const std::string& farm, const std::string& disc, const std::string& hub) {
  // In force only once config.json holds it; a throw leaves the identity as it was.
  shell::saveConfigChange([&](const Config& cur) -> std::optional<Config> {
    Config s = cur;
    s.HubToken = token;
    s.HubID = id;
    s.HubCode = code;
    s.HubFor = hub;
    s.HubName = s.PlayerName = name;
    s.HubDiscord = disc;
    if (!farm.empty()) s.FarmName = farm;
    return s;
  });
  clearHostMessages();
  {
    std::scoped_lock l(discord().mu);
    discord().poll.clear();
    discord().name.clear();
  }
  shell::logf("signed in to the Hub as {} ({})", oneLine(name), oneLine(code));
  hubWake();
}

// The method and Origin are judged from the head, before any of the body is read; a body
// over the limit is refused as one that does not decode.
namespace {
http::RouteRule signInRule() { return shell::postRule(shell::kBodyLimit, "bad request"); }
}  // namespace
void hubSignInAPI(http::Mux& mux) { mux.handle("/api/hub/signin", signInRoute, signInRule()); }
void hubWebVornAPI(http::Mux& mux) { mux.handle("/api/hub/webvorn", webVornRoute, signInRule()); }
void hubDiscordAPI(http::Mux& mux) { mux.handle("/api/hub/discord", discordRoute, signInRule()); }
}  // namespace ov::hub
