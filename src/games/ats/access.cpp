/*
 * Tells the page whether this user can see it and has joined the waitlist, asking the Hub and
 * remembering the answer for two minutes. atsSoonAPI registers two routes: the first goes through
 * atsAccess and its cache, the second posts to the Hub directly and puts the answer into the
 * cache. cacheMu guards the cache and isn't held during a Hub request. When the Hub fails, an
 * earlier good answer for the same address and token is given with the error added.
 */
#include "games/ats/access.h"
#include <mutex>
#include <optional>
#include "base/crypto.h"
#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "games/ats/typed_keys.h"
#include "hub/hub_request.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr auto kFreshFor = std::chrono::seconds(120);
constexpr size_t kReplyCap = 64 * 1024;

struct Cached {
  atsAccessInfo info;
  std::chrono::steady_clock::time_point at{};
  std::string hub;  // a digest of the Hub address and token, so the token is not kept twice
};
std::mutex cacheMu;
std::optional<Cached> cache;

// Changes when either the address or the token does, so an answer got for one sign-in isn't given
// to another.
std::string keyOf(const shell::Config& c) { return hexLower(sha256(hub::hubURL(c) + "|" + hub::hubToken(c))); }

void reply(http::Response& res, int code, const json& v) {
  res.status = code;
  res.setHeader("Cache-Control", "no-store");
  // replace swaps invalid UTF-8 for a substitute character; the default would throw.
  res.send("application/json", v.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

// err marks a failure of any kind; away and said are filled just for a FetchError, and then status
// stays 0.
struct HubAnswer {
  long status = 0;
  atsAccessInfo info;
  std::string err;  // "" on success
  std::string away;  // the headline when the Hub gave no usable answer
  std::string said;  // and what the connection said, in plain words
};

http::FetchOptions hubOptions(const shell::Config& c) {
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(15);
  o.maxBody = kReplyCap;
  if (std::string tok = hub::hubToken(c); !tok.empty()) o.headers.emplace_back("Authorization", "Bearer " + tok);
  return o;
}

HubAnswer atsHubCall(const shell::Config& c, const std::string& method, const std::string& path,
                     const std::optional<json>& body) {
  HubAnswer a;
  std::string base = hub::hubURL(c);
  if (base.empty()) {
    a.err = "no server set";
    return a;
  }
  http::FetchOptions o = hubOptions(c);
  o.method = method;
  o.headers.emplace_back("Accept", "application/json");
  if (body) {
    o.headers.emplace_back("Content-Type", "application/json");
    o.body = body->dump();
  }
  http::FetchResult r;
  try {
    r = http::fetch(base + path, o);
  } catch (const http::FetchError& e) {
    a.err = e.what();
    a.away = hub::hubNoReplyText(base, e);
    a.said = e.plain;
    return a;
  } catch (const std::exception& e) {
    a.err = e.what();
    return a;
  }
  a.status = r.status;
  if (r.status == 200) {
    if (!atsDecodeAccess(r.body, a.info)) a.err = "the server's answer didn't make sense";
    else a.info.known = true;
    return a;
  }
  // Parses without exceptions: a body that isn't JSON, such as an HTML error page, isn't an object
  // and falls through to the plain status text.
  json j = json::parse(r.body, nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].is_string() && !j["error"].get<std::string>().empty())
    a.err = j["error"].get<std::string>();
  else
    a.err = "the server said " + std::to_string(r.status);
  return a;
}

// A plain GET: the body and status, whatever the status; nullopt on a transport error.
std::optional<std::pair<std::string, long>> atsHubGetRaw(const shell::Config& c, const std::string& path) {
  try {
    auto r = http::fetch(hub::hubURL(c) + path, hubOptions(c));
    return std::make_pair(r.body, r.status);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

json atsAccessInfo::toJSON() const {
  json j = {{"known", known}, {"canSee", canSee}, {"public", isPublic}, {"signedIn", signedIn},
            {"joined", joined}, {"count", count}};
  if (app.is_object() && !app.empty()) j["app"] = app;
  if (!error.empty()) j["error"] = error;
  // The page tells a Hub that answered "no" from one it couldn't reach.
  if (!error.empty() && hubStatus > 0) j["hubStatus"] = hubStatus;
  // away takes the place of error in the output, with said as its detail.
  if (!error.empty() && !away.empty()) {
    j["error"] = away;
    if (!said.empty()) j["detail"] = said;
    j["hubAway"] = true;
  }
  return j;
}

bool atsDecodeAccess(std::string_view body, atsAccessInfo& a) {
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (!j.is_object()) return false;
  TypedKeys f{j};
  f.flag("known", a.known);
  f.flag("canSee", a.canSee);
  f.flag("public", a.isPublic);
  f.flag("signedIn", a.signedIn);
  f.flag("joined", a.joined);
  f.integer("count", a.count);
  if (const json* app = f.find("app")) {
    // A missing app is fine; one that isn't an object fails the decode.
    if (app->is_object()) a.app = *app;
    else f.ok = false;
  }
  f.text("error", a.error);
  return f.ok;
}

void atsForgetAccess() {
  std::scoped_lock l(cacheMu);
  cache.reset();
}

atsAccessInfo atsAccess(bool fresh) {
  shell::Config c = shell::c0();
  std::string key = keyOf(c);
  std::optional<Cached> old;
  {
    // Copied out so that a slow Hub doesn't keep other callers waiting for the lock. Two callers
    // may then ask at once, and the later store wins.
    std::scoped_lock l(cacheMu);
    old = cache;
  }
  // Taken before the request, so the time spent waiting counts towards the 120 seconds.
  auto now = std::chrono::steady_clock::now();
  if (!fresh && old && old->hub == key && now - old->at < kFreshFor) return old->info;
  HubAnswer a = atsHubCall(c, "GET", "/api/ats/waitlist", std::nullopt);
  atsAccessInfo info = a.info;
  if (a.status == 404) {
    // A Hub without the list may still say who can see the page.
    if (auto raw = atsHubGetRaw(c, "/api/ats/me"); raw && raw->second == 200) {
      json j = json::parse(raw->first, nullptr, false);
      if (j.is_object()) {
        info = atsAccessInfo{};
        info.known = true;
        // The type is tested first because value() throws when the stored value can't convert to
        // bool; a canSee of "yes" reads as false.
        info.canSee = j.value("canSee", json(false)).is_boolean() && j.value("canSee", false);
        info.isPublic = j.value("public", json(false)).is_boolean() && j.value("public", false);
        info.signedIn = !hub::hubToken(c).empty();
        a.err.clear();
      }
    }
  }
  if (!a.err.empty()) {
    // The failure is written on a copy of the old answer. Its time isn't renewed, so once it is
    // 120 seconds old each call tries the Hub again until one succeeds.
    if (old && old->hub == key && old->info.known) {
      atsAccessInfo kept = old->info;
      kept.error = a.err;
      kept.hubStatus = a.status;
      kept.away = a.away;
      kept.said = a.said;
      return kept;  // the cache stays as it was
    }
    // Nothing is known but what failed: whether this PC is signed in is the settings' to say.
    info = atsAccessInfo{};
    info.signedIn = !hub::hubToken(c).empty();
    info.error = a.err;
    info.hubStatus = a.status;
    info.away = a.away;
    info.said = a.said;
  }
  std::scoped_lock l(cacheMu);
  // A failure with no earlier good answer is stored too, so it is repeated for up to 120 seconds
  // unless fresh is set, the address or token changes, or the cache is replaced or cleared.
  cache = Cached{info, now, key};
  return info;
}

void atsSoonAPI(http::Mux& mux) {
  mux.handle("/api/ats/access", [](const http::Request& req, http::Response& res) {
    reply(res, 200, atsAccess(req.queryValue("fresh") == "1").toJSON());
  });
  http::RouteRule rule;
  // Checks that don't need the body; false means the answer is already in res. A declared length
  // of 1024 passes, 1025 gets 400.
  rule.head = [](const http::Request& req, http::Response& res) {
    if (req.method != "POST" || !shell::sameOrigin(req)) {
      res.text(403, "no");
      return false;
    }
    if (req.contentLength > 1024) {
      reply(res, 400, {{"ok", false}, {"error", "bad request"}});
      return false;
    }
    return true;
  };
  rule.maxBody = 1024;
  rule.tooLarge = "bad request";
  mux.handle(
      "/api/ats/notify",
      [](const http::Request& req, http::Response& res) {
        json j = json::parse(req.body, nullptr, false);
        // contains comes before [], which would add a missing key, and is_boolean before get,
        // which would throw on another type.
        if (!j.is_object() || !j.contains("join") || !j["join"].is_boolean())
          return reply(res, 400, {{"ok", false}, {"error", "bad request"}});
        bool join = j["join"].get<bool>();
        shell::Config c = shell::c0();
        if (hub::hubToken(c).empty())
          return reply(res, 200,
                       {{"ok", false}, {"error", "Sign in on the Hub page first, then press Get notified."}});
        HubAnswer a = atsHubCall(c, "POST", "/api/ats/waitlist", json{{"join", join}});
        // away is tested first because err is set along with it; the other order would never reach
        // this reply.
        if (!a.away.empty()) return reply(res, 200, shell::sgErr(AwayErr(a.away, a.err, a.said)));
        if (!a.err.empty()) return reply(res, 200, {{"ok", false}, {"error", a.err}});
        {
          std::scoped_lock l(cacheMu);
          // Without this, atsAccess could give the old joined state for up to 120 seconds.
          cache = Cached{a.info, std::chrono::steady_clock::now(), keyOf(c)};
        }
        shell::logf("ATS: {}", join ? "on the Get notified list" : "left the Get notified list");
        reply(res, 200, {{"ok", true}, {"access", a.info.toJSON()}});
      },
      rule);
}
}  // namespace ov::ats
