// The Hub's AI features the player switches for themselves: listed and switched
// through the Hub for the asking player; nothing is kept here.
#include <re2/re2.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "phone/bus_handlers.h"
#include "phone/chat_kinds.h"
namespace ov::phone {
namespace {
constexpr int kMostFeatures = 20;

bool featureKey(std::string_view k) {
  static const RE2 re("^[a-z]{2,20}$");
  return RE2::FullMatch(k, re);
}
}  // namespace

void handleAIPrefs(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string who = req.get("as");
  if (who.empty()) who = "host";
  const shell::Config c = hub::identCfg(who, req.get("asName"), req.get("asFarm"), settings);
  const std::string key = req.get("key");  // not trimmed: " chat" is not a setting
  nlohmann::json r;
  if (!key.empty()) {
    if (!featureKey(key)) throw Error("bad setting");
    const std::string on = req.get("on");
    r = phoneHub(c, "POST", "/api/me/ai", {{"key", key}, {"on", on == "true" || on == "1"}});
  } else {
    r = phoneHub(c, "GET", "/api/me/ai");
  }
  // Read whole before anything is added, so a bad entry adds no fields.
  struct Row { std::string k, l, a; bool on; };
  std::vector<Row> rows;
  for (const auto& v : hub::jList(r, "features")) {
    const auto& f = hub::jRec(v, "features");
    Row row{hub::jText(f, "key"), hub::jText(f, "label"), hub::jText(f, "about"), hub::jTruth(f, "on")};
    if (int(rows.size()) < kMostFeatures && featureKey(row.k)) rows.push_back(std::move(row));
  }
  const bool serverAI = hub::jTruth(r, "serverAI");
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i);
    reply.add("k" + n, rows[i].k);
    reply.add("l" + n, clip(rows[i].l, 40));
    reply.add("a" + n, clip(rows[i].a, 200));
    reply.add("on" + n, rows[i].on);
  }
  reply.add("n", int64_t(rows.size()));
  reply.add("serverAI", serverAI);
}
}  // namespace ov::phone
