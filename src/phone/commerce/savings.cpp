// The Savings app: the host's savings account of game money on the Hub, with deposits
// and withdrawals in two steps and the account's history.
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/text_rules.h"
namespace ov::phone {
namespace commerce {
namespace {
constexpr size_t kSavHistory = 50;

// Exactly 24 lowercase hex digits; uppercase is refused. The same test is applied to ids from the
// Hub and to ids sent in by the caller.
bool isMoveID(std::string_view s) {
  if (s.size() != 24) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ^[1-9][0-9]{0,9}$ once the ends are trimmed.
std::optional<int64_t> savingsAmount(std::string_view raw) {
  std::string s = trimSpace(raw);
  // At most ten digits, so the largest value is 9999999999 and the sum below can't overflow an
  // int64_t. The first digit rule refuses "0", "007", "-5" and "+5".
  if (s.empty() || s.size() > 10 || s[0] < '1' || s[0] > '9') return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // "250" runs through 2, 25 and 250.
    v = v * 10 + (c - '0');
  }
  return v;
}

void accountFields(bridge::Response& r, const json& a) {
  for (const char* k : {"balance", "depositCap", "withdrawCap", "depositLeft", "withdrawLeft", "maxBalance", "room"})
    r.Fields.push_back(bridge::fI(k, jInt(a, k)));
  r.Fields.push_back(bridge::fB("off", jBool(a, "off")));
  r.Fields.push_back(bridge::fI("pending", jInt(a, "pending")));
  r.add("resets", clip(jText(a, "resets"), 60));
}

// Describes one deposit or withdrawal step, added after accountFields in the same reply.
void stepFields(bridge::Response& r, const json& a) {
  // After a commit or cancel the Hub's answer may lack a usable id; the field is then left out
  // rather than sent malformed.
  if (std::string id = jText(a, "id"); isMoveID(id)) r.add("id", id);
  r.add("state", clip(jText(a, "state"), 16));
  r.Fields.push_back(bridge::fI("amount", jInt(a, "amount")));
  r.add("kind", clip(jText(a, "kind"), 8));
  r.Fields.push_back(bridge::fI("expires", jInt(a, "expires")));
  r.Fields.push_back(bridge::fB("late", jBool(a, "late")));
  r.Fields.push_back(bridge::fB("final", jBool(a, "final")));
  r.add("why", clip(oneLineVorn(jText(a, "why")), 120));
}
}  // namespace
}  // namespace commerce

// The checks on game, caller and sign-in come before the kind is looked at, so a refused request
// never reaches the Hub. An empty "as" counts as the host.
void handleSavings(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  std::string game = req.get("game");
  if (settings.ClientGame == "beamng" || game == "beamng" || game == "ats") throw Error("Savings is for Farming Simulator");
  std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error("Open Ostrevane Vorn on your own PC to use Savings");
  if (hub::hubToken(settings).empty()) throw Error("Sign in to Ostrevane Vorn to use Savings");
  const std::string& k = req.Kind;
  json answer;
  if (k == "savingsInfo") {
    hub::hubDo(settings, "GET", "/api/savings", hub::NoBody{}, &answer);
    accountFields(reply, answer);
  } else if (k == "savingsDeposit" || k == "savingsWithdraw") {
    // Parsed here so that a malformed amount is refused before anything is posted.
    auto amount = savingsAmount(req.get("amount"));
    if (!amount) throw Error("Type a whole-dollar amount from $1.");
    json body = {{"action", k == "savingsDeposit" ? "deposit" : "withdraw"},
                 {"amount", *amount},
                 {"game", clip(oneLineVorn(req.get("gameName")), 60)}};
    hub::hubDo(settings, "POST", "/api/savings", body, &answer);
    // A commit or cancel needs this id and would refuse a malformed one, so the step fails here,
    // before any field is added to the reply.
    if (!isMoveID(jText(answer, "id"))) throw Error("the server's answer had no move id");
    accountFields(reply, answer);
    stepFields(reply, answer);
  } else if (k == "savingsCommit" || k == "savingsCancel") {
    std::string id = trimSpace(req.get("id"));
    if (!isMoveID(id)) throw Error("bad id");
    hub::hubDo(settings, "POST", "/api/savings", json{{"action", k == "savingsCommit" ? "commit" : "cancel"}, {"id", id}},
               &answer);
    accountFields(reply, answer);
    stepFields(reply, answer);
  } else if (k == "savingsHistory") {
    hub::hubDo(settings, "GET", "/api/savings/history", hub::NoBody{}, &answer);
    // Counts the rows written, not the places in the Hub's list. Entries of kinds in, other, out
    // give the prefixes h0_ and h1_ and n = 2: the skipped one leaves no gap and doesn't use up
    // the limit of 50.
    size_t n = 0;
    for (const auto& e : jList(answer, "history")) {
      if (n >= kSavHistory) break;
      std::string kind = jText(e, "kind");
      if (kind != "in" && kind != "out" && kind != "adjust") continue;
      std::string p = "h" + std::to_string(n++) + "_";
      reply.Fields.push_back(bridge::fI(p + "time", jInt(e, "time")));
      reply.add(p + "kind", kind);
      reply.Fields.push_back(bridge::fI(p + "amount", jInt(e, "amount")));
      reply.add(p + "game", clip(oneLineVorn(jText(e, "game")), 60));
      reply.Fields.push_back(bridge::fI(p + "balance", jInt(e, "balance")));
      reply.add(p + "note", clip(oneLineVorn(jText(e, "note")), 120));
    }
    // The reader needs n to know how many h-prefixed groups to look for; with no history it is 0.
    reply.Fields.push_back(bridge::fI("n", int64_t(n)));
    reply.Fields.push_back(bridge::fI("balance", jInt(answer, "balance")));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
