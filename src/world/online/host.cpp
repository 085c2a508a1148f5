#include "world/online/host.h"
#include <mutex>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/sync.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "shell/idle.h"
#include "shell/state.h"
#include "shell/version.h"
#include "world/launcher/routes.h"
#include "world/services.h"
namespace ov::world {
using nlohmann::json;
using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {
constexpr size_t kReplyCap = 1048576;
constexpr size_t kOrderBody = 1024;
// An order id is a short token; anything longer is no order of the Hub's.
constexpr size_t kMaxOrderID = 256;

struct HostRecord {
  std::mutex mu;
  std::optional<Clock::time_point> reportedAt;
  std::string reportErr, label;
  std::string cmdID, cmdMsg;
  bool cmdOK = false;
  std::optional<dsStats> stats;
  std::string statsErr;
  bool busy = false;
};
HostRecord& rec() {
  static HostRecord r;
  return r;
}

std::string textOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A task that waits 2 s and reports once more, so the Hub hears an order's result.
void reportSoon() {
  hostHooks().spawn([] {
    hostHooks().sleep(std::chrono::seconds(2));
    serverReportOnce();
  });
}
}  // namespace

std::string serverKeyPrefix(const shell::Config& c) {
  return c.ServerKeyPrefix.empty() ? std::string(shell::kDefaultServerKeyPrefix) : c.ServerKeyPrefix;
}

serverReply decodeServerReply(std::string_view body) {
  json v = json::parse(body, nullptr, false);
  if (!v.is_object()) throw Error("the website's answer isn't readable");
  serverReply r{textOf(v, "label"), textOf(v, "cmd"), textOf(v, "cmdId")};
  if (r.cmdId.size() > kMaxOrderID) r.cmdId.clear();
  return r;
}

serverReply serverPost(const std::string& key, const ordered_json& body, const shell::Config& c) {
  std::string base = hub::hubURL(c);
  if (base.empty()) base = std::string(shell::kDefaultHubURL);
  // the key is a secret: never in clear over the network
  if (!hub::hubSecure(base)) throw Error("this Hub address is not encrypted, so the server key isn't sent");
  http::FetchOptions o;
  o.method = "POST";
  o.body = body.dump();
  o.headers = {{"Content-Type", "application/json"}, {"Authorization", "Server " + key}};
  o.timeout = std::chrono::seconds(45);
  o.maxBody = kReplyCap;
  // a redirect to another scheme, host or port, or down to http, loses the Authorization
  // header in fetch itself
  http::FetchResult res;
  try {
    res = http::fetch(base + "/api/world/server/report", o);
  } catch (const std::exception&) {
    throw Error("the website didn't answer");
  }
  if (res.status < 300) return decodeServerReply(res.body);
  json v = json::parse(res.body, nullptr, false);
  std::string msg = v.is_object() ? textOf(v, "error") : "";
  if (msg.empty()) msg = fmt::format("the website said {}", res.status);
  throw Error(clip(oneLine(msg), 300));
}

void hostReset() {
  auto& r = rec();
  std::scoped_lock l(r.mu);
  r.reportedAt.reset();
  r.reportErr.clear();
  r.label.clear();
  r.cmdID.clear();
  r.cmdMsg.clear();
  r.cmdOK = false;
  r.stats.reset();
  r.statsErr.clear();
  r.busy = false;
}

void serverReportOnce() {
  const shell::Config c = shell::c0();
  const std::string key = trimSpace(c.ServerKey);
  if (key.empty()) return;
  auto& h = hostHooks();
  const int port = dsPort(dsExe(c));
  const auto [panel, game] = dsRunning();
  if (panel || game) shell::idleTouch();
  ordered_json body{{"panel", panel}, {"game", game}, {"vorn", shell::kVersion}, {"port", port}};
  if (const std::string m = h.machine(); !m.empty()) body["machine"] = m;
  std::optional<dsStats> stats;
  std::string statsErr;
  if (panel && !trimSpace(c.ServerStatsCode).empty()) {
    try {
      stats = fetchDSStats(port, c.ServerStatsCode);
      body["stats"] = true;
      stats->addTo(body);
    } catch (const std::exception& e) {
      statsErr = e.what();
      body["statsErr"] = statsErr;
    }
  }
  auto& r = rec();
  bool carried = false;
  {
    std::scoped_lock l(r.mu);
    if (!r.cmdID.empty()) {
      body["cmdId"] = r.cmdID;
      body["cmdOk"] = r.cmdOK;
      body["cmdMsg"] = r.cmdMsg;
      carried = true;
    }
    r.stats = stats;
    r.statsErr = statsErr;
  }
  serverReply reply;
  std::string failure;
  try {
    reply = serverPost(key, body, c);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::string order, orderID;
  {
    std::scoped_lock l(r.mu);
    r.reportedAt = h.now();
    if (!failure.empty()) {
      r.reportErr = failure;  // an undelivered result stays for the next report
      return;
    }
    r.reportErr.clear();
    r.label = reply.label;
    if (carried && r.cmdID == body["cmdId"].get<std::string>()) r.cmdID.clear();
    if (reply.cmd.empty() || reply.cmdId.empty() || reply.cmdId == r.cmdID || r.busy) return;
    r.busy = true;
    order = reply.cmd;
    orderID = reply.cmdId;
  }
  shell::logf("Server: the website asks to {}", oneLine(clip(order, 40)));
  // only the fixed operations; anything else answers "unknown order"
  const auto [ok, msg] = dsDo(order, c);
  {
    std::scoped_lock l(r.mu);
    r.cmdID = orderID;
    r.cmdOK = ok;
    r.cmdMsg = msg;
    r.busy = false;
  }
  reportSoon();
}

void serverLoopPass() {
  try {
    serverReportOnce();
  } catch (const std::exception& e) {
    shell::logf("Server: {}", oneLine(e.what()));
  }
}

void serverLoop() {
  // A report waits on the Hub (up to its 45 s), an order on the server: on a lane of the
  // ticker.
  sharedTicker().every("server", std::chrono::seconds(15), serverLoopPass, std::chrono::milliseconds(0),
                       Ticker::Runs::onLane);
}

ordered_json serverHostState() {
  const shell::Config c = shell::c0();
  const std::string exe = dsExe(c);
  ordered_json out;
  out["keySet"] = !trimSpace(c.ServerKey).empty();
  out["statsSet"] = !trimSpace(c.ServerStatsCode).empty();
  out["exe"] = exe;
  out["exeFound"] = !exe.empty() && fileExists(exe);
  out["port"] = dsPort(exe);
  const auto running = dsRunning();
  out["panel"] = running.panel;
  out["game"] = running.game;
  auto& r = rec();
  std::scoped_lock l(r.mu);
  out["label"] = r.label;
  out["error"] = r.reportErr;
  out["statsErr"] = r.statsErr;
  if (r.reportedAt)
    out["reportedAgo"] = std::chrono::duration_cast<std::chrono::seconds>(hostHooks().now() - *r.reportedAt).count();
  if (r.stats) {
    out["name"] = r.stats->Name;
    out["map"] = r.stats->Map;
    out["players"] = r.stats->Players.size();
    out["mods"] = r.stats->Mods.size();
    out["capacity"] = r.stats->Capacity;
    // the names for the hosting panel, shown there as text
    ordered_json names = ordered_json::array();
    for (const auto& p : r.stats->Players) names.push_back(p.name);
    out["playerNames"] = names;
  }
  return out;
}

namespace {
std::optional<std::string> given(const json& b, const char* key) {
  auto it = b.find(key);
  if (it == b.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// What is wrong with a path given for the server program ("" when it names it): a folder,
// or another file. A Windows path counts its backslashes as separators too.
std::string serverExeProblem(const std::string& p) {
  const std::string name = p.substr(p.find_last_of("/\\") == std::string::npos ? 0 : p.find_last_of("/\\") + 1);
  std::error_code ec;
  if (name.empty() || fs::is_directory(p, ec))
    return std::string("that's a folder: pick the ") + kServerImage + " file itself (it's in the game's install folder)";
  if (toLowerASCII(name) != toLowerASCII(kServerImage))
    return "that path names " + name + ", not " + kServerImage + ": pick the " + kServerImage + " in the game's install folder";
  return "";
}

ordered_json hostSet(const http::Request& req) {
  const json b = launcherBody(req);
  shell::Config copy;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    auto& cfg = st.cfg;
    if (auto key = given(b, "key")) {
      const std::string k = trimSpace(*key);
      const std::string prefix = serverKeyPrefix(cfg);
      if (!k.empty() && !k.starts_with(prefix))
        return {{"ok", false}, {"error", "that isn't a server key (they start with " + prefix + ")"}};
      cfg.ServerKey = k;
    }
    if (auto stats = given(b, "stats")) cfg.ServerStatsCode = urlQueryEscape(trimSpace(*stats));
    if (auto exe = given(b, "exe")) {
      std::string p = trimSpace(*exe);
      while (!p.empty() && p.front() == '"') p.erase(0, 1);
      while (!p.empty() && p.back() == '"') p.pop_back();
      if (!p.empty())
        if (std::string problem = serverExeProblem(p); !problem.empty()) return {{"ok", false}, {"error", problem}};
      cfg.ServerExe = p;
    }
  }
  try {
    shell::saveCurrentConfig();
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
  hostHooks().spawn(serverReportOnce);
  return {{"ok", true}};
}

ordered_json hostDo(const http::Request& req) {
  json b = json::parse(req.body.substr(0, kOrderBody), nullptr, false);
  const std::string cmd = b.is_object() ? textOf(b, "cmd") : "";
  const shell::Config c = shell::c0();
  if (cmd == "panel") {
    try {
      hostHooks().openPanel(fmt::format("http://127.0.0.1:{}/", dsPort(dsExe(c))));
    } catch (const std::exception&) {
      // ignored: the page says nothing more
    }
    return {{"ok", true}};
  }
  const auto [ok, msg] = dsDo(cmd, c);
  hostHooks().spawn(serverReportOnce);
  return {{"ok", ok}, {"msg", msg}, {"error", ok ? "" : msg}};
}

ordered_json hubServers() {
  try {
    ordered_json v = ordered_json::parse(hub::hubDoRaw(shell::c0(), "GET", "/api/world/servers"), nullptr, false);
    if (!v.is_object()) throw Error("the website's server list isn't readable");
    v["ok"] = true;
    return v;
  } catch (const hub::HubNoReply& e) {
    ordered_json away{{"ok", false}, {"error", e.headline()}, {"hubAway", true}, {"servers", ordered_json::array()}};
    if (std::string said = e.detail(); !said.empty()) away["detail"] = said;
    return away;
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}, {"servers", ordered_json::array()}};
  }
}
}  // namespace

void serverAPI(http::Mux& mux, JSONWriter send, PostWrapper post) {
  const auto rule = launcherPostRule();
  mux.handle("/api/world/host", [send](const http::Request&, http::Response& res) { send(res, serverHostState()); });
  mux.handle("/api/world/host/set", post(hostSet), rule);
  mux.handle("/api/world/host/do", post(hostDo), rule);
  mux.handle("/api/world/servers", [send](const http::Request&, http::Response& res) { send(res, hubServers()); });
}
}  // namespace ov::world
