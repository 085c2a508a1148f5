#include "bridge/dispatch.h"

#include <algorithm>
#include <mutex>

#include "base/error.h"
#include "base/text.h"
#include "shell/idle.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {
constexpr std::string_view kRefusedPrefixes[] = {"zorrin"};

BusKinds& kindsSet() {
  static BusKinds k;
  return k;
}

const KindEntry* findEntry(std::string_view kind) {
  auto t = kindsSet().table;
  auto it = std::lower_bound(t.begin(), t.end(), kind, [](const KindEntry& x, std::string_view k) { return x.kind < k; });
  return it != t.end() && it->kind == kind ? &*it : nullptr;
}

const KindEntry* ownEntry(std::string_view kind) {
  for (const auto& e : kindsSet().own)
    if (e.kind == kind) return &e;
  return nullptr;
}

bool hubSet(const shell::Config& s) { return kindsSet().hubSet && kindsSet().hubSet(s); }

struct ReqGuard {
  ReqGuard() { shell::idleReqBegin(); }
  ~ReqGuard() { shell::idleReqEnd(); }
};

void serveKind(const fs::path& V, const fs::path& G, Response& reply, const shell::Config& s, const Request& r) {
  HandlerCall c{V, G, reply, s, r};
  if (const auto* e = ownEntry(r.Kind)) return e->call(c);
  if (const auto* e = findEntry(r.Kind)) {
    if (e->needsHub && !hubSet(s)) throw Error(std::string(kNoHub));
    e->call(c);
    return;
  }
  if (!hubSet(s)) throw Error(std::string(kNoHub));
  if (kindsSet().otherwise) return kindsSet().otherwise(c);
  throw Error("unknown request " + goQuote(r.Kind));
}
}  // namespace

std::string kindTableProblem(std::span<const KindEntry> own, std::span<const KindEntry> table) {
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& e = table[i];
    if (e.kind.empty() || e.handler.empty() || !e.call) return "a kind table entry without its kind or handler";
    if (i > 0 && !(table[i - 1].kind < e.kind))
      return "kind table " + std::string(table[i - 1].kind == e.kind ? "has twice: " : "not sorted at: ") +
             std::string(e.kind);
    for (const auto& o : own)
      if (o.kind == e.kind) return "kind table has twice: " + std::string(e.kind);
  }
  for (const auto& o : own)
    if (o.kind.empty() || o.handler.empty() || !o.call) return "a kind table entry without its kind or handler";
  return "";
}

void setBusKinds(BusKinds kinds) {
  if (auto p = kindTableProblem(kinds.own, kinds.table); !p.empty()) throw Error(p);
  kindsSet() = std::move(kinds);
}

const BusKinds& busKinds() { return kindsSet(); }

bool refusedKind(std::string_view kind) {
  for (auto p : kRefusedPrefixes)
    if (kind.size() > p.size() && kind.starts_with(p)) return true;
  return false;
}

bool knownKind(std::string_view kind, bool* needsHub) {
  if (needsHub) *needsHub = false;
  if (ownEntry(kind)) return true;
  const auto* e = findEntry(kind);
  if (e && needsHub) *needsHub = e->needsHub;
  return e != nullptr;
}

size_t kindCount() { return kindsSet().table.size() + kindsSet().own.size(); }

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
  bool failed = false, said = false;
  try {
    serveKind(V, G, reply, settings, req);
  } catch (const SaidError& e) {
    failed = said = true;
    err = e.what();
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
  if (!said) shell::logf("{} failed: {}", oneLine(req.Kind), oneLine(err));
  return reply;
}
}  // namespace ov::bridge
