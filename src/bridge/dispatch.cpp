#include "bridge/dispatch.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "bridge/kind_table.h"
#include "hub/bus_handlers.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "phone/bus_handlers.h"
#include "shell/idle.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
constexpr std::string_view kRefusedPrefixes[] = {"zorrin"};

const kinds::Entry* findEntry(std::string_view kind) {
  auto b = std::begin(kinds::kTable), e = std::end(kinds::kTable);
  auto it = std::lower_bound(b, e, kind, [](const kinds::Entry& x, std::string_view k) { return x.kind < k; });
  return it != e && it->kind == kind ? &*it : nullptr;
}

bool ownKind(std::string_view k) { return k == "ai" || k == "videoSearch" || k == "videoGet" || k == "playInfo"; }

struct ReqGuard {
  ReqGuard() { shell::idleReqBegin(); }
  ~ReqGuard() { shell::idleReqEnd(); }
};

void serveKind(const fs::path& V, const fs::path& G, Response& reply, const shell::Config& s, const Request& r) {
  const std::string& k = r.Kind;
  if (k == "ai") return serveAI(V, G, reply, s, r);
  if (k == "videoSearch") return serveVideoSearch(V, reply, s, r);
  if (k == "videoGet") return serveVideoGet(G, reply, s, r);
  if (k == "playInfo") return phone::setFSPlay(r.get("map"), r.get("server"));
  if (const auto* e = findEntry(k)) {
    if (e->needsHub && hub::hubURL(s).empty()) throw Error(std::string(kNoHub));
    HandlerCall c{V, G, reply, s, r};
    e->call(c);
    return;
  }
  if (hub::hubURL(s).empty()) throw Error(std::string(kNoHub));
  hub::handleHub(G, reply, s, r);
  if (k.starts_with("ht")) return;
  std::string key = r.get("as");
  if (key.empty()) key = "host";
  hub::pokeRun(key);
  if (k != "profile" && k != "search" && k != "hello" && k != "reactors") hub::pokeOtherRuns(key);
}
}  // namespace

bool refusedKind(std::string_view kind) {
  for (auto p : kRefusedPrefixes)
    if (kind.size() > p.size() && kind.starts_with(p)) return true;
  return false;
}

bool knownKind(std::string_view kind, bool* needsHub) {
  if (needsHub) *needsHub = false;
  if (ownKind(kind)) return true;
  const auto* e = findEntry(kind);
  if (e && needsHub) *needsHub = e->needsHub;
  return e != nullptr;
}

size_t kindCount() { return std::size(kinds::kTable) + 4; }

std::string cutError(std::string_view err) {
  if (charCount(err) <= 300) return std::string(err);
  return clip(err, 300);
}

Response handleRes(const fs::path& V, const fs::path& G, const shell::Config& settings, const Request& req) {
  ReqGuard guard;
  Response reply;
  reply.ID = req.ID;
  reply.Kind = req.Kind;
  if (refusedKind(req.Kind)) {
    reply.Error = std::string(kRefused);
    return reply;
  }
  std::string err;
  bool failed = false;
  try {
    serveKind(V, G, reply, settings, req);
  } catch (const std::exception& e) {
    failed = true;
    err = e.what();
  } catch (...) {
    failed = true;
    err = "internal error";
  }
  if (!failed) {
    reply.OK = true;
    return reply;
  }
  reply.Error = cutError(err);
  shell::logf("{} failed: {}", oneLine(req.Kind), oneLine(err));
  return reply;
}
}  // namespace ov::bridge
