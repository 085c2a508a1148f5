/*
 * Sends a movement sample to the Hub and turns the players in its answer into "m" fields.
 * handleWorldMv notes when the latest sample came, and worldMvFast reads that time to tell whether
 * samples are still coming; gMvMu guards it on both sides. The two peerMv functions serve the
 * position report instead and touch no shared state.
 */
#include "world/online/movement.h"
#include <chrono>
#include <mutex>
#include <optional>
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/maps/relays.h"
#include "world/online/hub_call.h"
#include "world/online/online_hooks.h"
#include "world/services.h"
namespace ov::world {
namespace {
constexpr auto kMvFastFor = std::chrono::seconds(3);
constexpr size_t kMvSusBytes = 64;

std::mutex gMvMu;
std::optional<std::chrono::steady_clock::time_point> gMvLast;

// A signed 64-bit decimal of the trimmed text; 0 when it does not parse.
int64_t mvStamp(std::string_view text) {
  int64_t v = 0;
  std::string t = trimSpace(text);
  // One leading plus sign is dropped before parsing, so "+42" is read as "42".
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  return parseInt(t, v) ? v : 0;
}
}  // namespace

void handleWorldMv(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  int64_t ts = mvStamp(req.get("ts"));
  {
    std::lock_guard lk(gMvMu);
    // Noted before the Hub is called, so a request that then throws still counts as a sample. The
    // lock ends with this block, so worldMvFast never waits for the network.
    gMvLast = onlineHooks().now();
  }
  json body = {{"u", onlineNumber(req.get("u"))},     {"v", onlineNumber(req.get("v"))},
               {"y", onlineNumber(req.get("y"))},     {"yaw", onlineNumber(req.get("yaw"))},
               {"spd", onlineNumber(req.get("spd"))}, {"ts", ts}};
  HubAnswer a = worldHubCall("POST", "/api/world/mv", body, settings);
  // 404 is answered with "off" and not as an error.
  if (a.status == 404) {
    reply.add("off", "1");
    return;
  }
  if (a.status != 200) worldHubRefused(a);
  // Only a JSON true counts; the text "true" or a 1 does not. The players of such an answer are
  // not relayed.
  if (auto off = a.obj.find("off"); off != a.obj.end() && off->is_boolean() && off->get<bool>()) {
    reply.add("off", "1");
    return;
  }
  if (std::string ms = wsF(a.obj, "ms"); !ms.empty()) reply.add("ms", ms);
  auto players = a.obj.find("players");
  if (players == a.obj.end() || !players->is_array()) return;
  for (const json& p : *players)
    reply.add("m", barJoin({wsF(p, "id"), wsF(p, "u"), wsF(p, "v"), wsF(p, "y"), wsF(p, "yaw"), wsF(p, "spd"),
                            wsF(p, "ts")}));
}

bool worldMvFast() {
  std::lock_guard lk(gMvMu);
  // False before the first sample. The limit itself is outside: 2999 ms after a sample is fast,
  // 3000 ms is not.
  return gMvLast && onlineHooks().now() - *gMvLast < kMvFastFor;
}

void resetWorldMv() {
  std::lock_guard lk(gMvMu);
  gMvLast.reset();
}

void peerMvPosBody(json& body, const bridge::Request& req) {
  if (int64_t ts = mvStamp(req.get("ts")); ts > 0) body["ts"] = ts;
  if (req.has("sus")) {
    std::string sus = req.get("sus");
    // Text that is too long goes out as "", not cut, so the key is there whenever the request had
    // the field.
    body["sus"] = sus.size() <= kMvSusBytes ? sus : std::string();
  }
}

void peerMvPosField(const json& player, const std::function<void(std::string, std::string)>& add) {
  std::string ts = wsF(player, "ts");
  std::string sus = wsF(player, "sus");
  for (char& ch : sus)
    if (ch == '|') ch = ',';
  // A stamp of 0 alone gives no field, but with sus text it does: "p|0|a,b".
  if ((ts.empty() || ts == "0") && sus.empty()) return;
  add("pt", wsF(player, "id") + "|" + ts + "|" + sus);
}
}  // namespace ov::world
