// worldBiz, worldExp, worldTrk, worldSoc: an operation and free arguments to the Hub, a
// free list of name and value pairs back. Only bounded and copied, never understood.
#include <string>
#include "base/error.h"
#include "base/text.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
namespace ov::world {
namespace {
// The limits that tell the relays apart. The cuts count characters and include the closing "…":
// with argCut 400, a value of 401 characters goes out as 399 and the mark.
struct OpRelayKind {
  const char* path;
  size_t maxArgs, argCut, maxPairs, valueCut;
  bool socState;  // 403 to "state" without an "f" means out
};
constexpr size_t kOpNameCut = 40;

// Sends one operation and turns the answer into reply fields or a thrown error. The four handlers
// below differ just in the limits they pass as k.
void opRelay(const OpRelayKind& k, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string op = req.get("op");
  if (op.empty()) throw Error("bad request");
  json args = json::object();
  size_t taken = 0;
  for (const auto& f : req.Fields) {
    // These three are skipped before the count, so they use up none of maxArgs.
    if (f.name == "op" || f.name == "as" || f.name == "asName") continue;
    if (taken >= k.maxArgs) break;
    // Two names that are equal after the cut share one entry: the later value wins, yet both count
    // in taken.
    args[clip(f.name, kOpNameCut)] = clip(f.value, k.argCut);
    taken++;
  }
  HubAnswer a = worldHubCall("POST", k.path, json{{"op", clip(op, kOpNameCut)}, {"args", std::move(args)}}, settings);
  auto f = a.obj.find("f");
  bool hasF = f != a.obj.end() && !f->is_null();
  // Being out is a normal reply and not an error, so this stands ahead of the status checks below.
  if (a.status == 410 || (k.socState && a.status == 403 && !hasF && op == "state")) {
    reply.add("state", "out");
    reply.add("message", wsF(a.obj, "error"));
    return;
  }
  // A 404 without an "error" text is taken as a server that lacks this path; with one,
  // worldHubRefused reports it.
  if (a.status == 404) {
    auto e = a.obj.find("error");
    if (e == a.obj.end() || e->is_null()) throw Error("Online World needs the latest website");
  }
  if (a.status != 200) worldHubRefused(a);
  if (!hasF || !f->is_array()) return;
  // The limit is on the index, so skipped elements count towards maxPairs too.
  for (size_t i = 0; i < f->size() && i < k.maxPairs; i++) {
    const json& el = (*f)[i];
    if (!el.is_array() || el.size() != 2 || !el[0].is_string() || el[0].get_ref<const std::string&>().empty()) continue;
    // A value that isn't text keeps its name and becomes empty: ["c",5] gives c with "".
    reply.add(clip(el[0].get_ref<const std::string&>(), kOpNameCut),
              el[1].is_string() ? clip(el[1].get_ref<const std::string&>(), k.valueCut) : std::string());
  }
}
}  // namespace

void handleWorldBiz(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  opRelay({"/api/world/biz", 20, 2000, 200, 2000, false}, reply, settings, req);
}
void handleWorldExp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  opRelay({"/api/world/exp", 30, 400, 500, 16000, false}, reply, settings, req);
}
void handleWorldTrk(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  opRelay({"/api/world/trk", 30, 16000, 400, 16000, false}, reply, settings, req);
}
void handleWorldSoc(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  opRelay({"/api/world/soc", 20, 8000, 600, 8000, true}, reply, settings, req);
}
}  // namespace ov::world
