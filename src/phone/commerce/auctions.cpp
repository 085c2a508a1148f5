/*
 * Turns one auction request of the host into a single POST to the Hub and flattens the auction
 * record it answers with into reply fields. The request is checked completely before the Hub is
 * called, so a refused one has no effect there. Time left is computed against the caller's clock
 * value, which keeps the code testable with a fixed time.
 */
#include "phone/commerce/auctions.h"
#include <limits>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/commerce/commerce_read.h"
#include "phone/play_info.h"
namespace ov::phone::commerce {

int64_t auctionLeft(int64_t ends, int64_t nowMs) {
  int64_t endMs = hubTimeMs(ends);
  int64_t diff = 0;
  // An overflow needs operands of opposite sign, so the sign of endMs tells its direction: the
  // smallest int64 counts as ended, a huge end against a negative clock saturates.
  if (__builtin_sub_overflow(endMs, nowMs, &diff)) diff = endMs < 0 ? -1 : std::numeric_limits<int64_t>::max();
  return diff < 0 ? 0 : diff / 1000;
}

// A missing or mistyped key reads as zero, false or empty, so the list keeps its nine entries for
// a sparse record too.
std::vector<bridge::Field> auctionFields(const std::string& p, int64_t nowMs, const json& a) {
  int64_t bids = jInt(a, "bids"), ext = jInt(a, "extended");
  return {
      bridge::fB(p + "a_on", jBool(a, "on")),
      bridge::fI(p + "a_start", jInt(a, "start")),
      bridge::fI(p + "a_step", jInt(a, "step")),
      bridge::fI(p + "a_left", auctionLeft(jInt(a, "ends"), nowMs)),
      bridge::fI(p + "a_top", jInt(a, "top")),
      bridge::fI(p + "a_bids", bids),
      bridge::fI(p + "a_my", jInt(a, "myBid")),
      {p + "a_leader", clip(cleanPlayText(jText(a, "leader")), 40)},
      bridge::fI(p + "a_ext", ext),
  };
}

namespace {
// A whole number of the request: trimmed, base 10, 64 bits, not negative.
std::optional<int64_t> countOf(const bridge::Request& req, std::string_view name) {
  auto v = wholeNumber(req.get(name));
  if (!v || *v < 0) return std::nullopt;
  return v;
}
}  // namespace

void auctionKind(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req, int64_t nowMs) {
  std::string id = req.get("id");
  if (!isMarketID(id)) throw Error("bad listing");
  json body = {{"id", id}};
  if (req.Kind == "auctionBid") {
    auto amount = countOf(req, "amount");
    // A bid must be at least 1, while countOf alone would let 0 through, as it does for the start
    // values below.
    if (!amount || *amount < 1) throw Error("bad amount");
    body["action"] = "bid";
    body["amount"] = *amount;
  } else if (req.Kind == "auctionStart") {
    auto start = countOf(req, "start"), step = countOf(req, "step"), hours = countOf(req, "hours");
    // Collects every bad value before throwing, one per line: start "x", step "1" and empty hours
    // give "bad start\nbad hours".
    std::string bad;
    for (auto [ok, name] : {std::pair{bool(start), "bad start"}, {bool(step), "bad step"}, {bool(hours), "bad hours"}}) {
      if (ok) continue;
      if (!bad.empty()) bad += '\n';
      bad += name;
    }
    if (!bad.empty()) throw Error(bad);
    body["action"] = "start";
    body["start"] = *start;
    body["step"] = *step;
    body["hours"] = *hours;
  } else {
    body["action"] = "cancel";
  }
  json answer;
  hub::hubDo(acting, "POST", "/api/market/auction", body, &answer);
  // An answer without an auction object still counts as success and adds no fields.
  if (const json* a = jObj(answer, "auction"))
    for (auto& f : auctionFields("", nowMs, *a)) reply.Fields.push_back(std::move(f));
}
}  // namespace ov::phone::commerce
