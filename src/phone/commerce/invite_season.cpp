/*
 * Answers the season and invite requests by asking the Hub as the host and flattening its JSON
 * into plain reply fields. Both handlers go through hostOnly first, so a refused request never
 * reaches the Hub. List entries become numbered names such as g0_t or f0_n, and n tells how many
 * were sent. When the Hub says the feature is off, the reply holds only the field on. The clock is
 * read in the handler and passed down, so seasonFields and seasonDays depend on nothing but their
 * arguments.
 */
#include "phone/commerce/invite_season.h"
#include <chrono>
#include <cmath>
#include <limits>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/text_rules.h"
#include "phone/play_info.h"
namespace ov::phone {
namespace commerce {
namespace {
// Entries past these limits are dropped, which bounds the reply however long the Hub's lists are.
constexpr size_t kInvFriends = 12, kSeasonGoals = 12;
constexpr int64_t kSeasonDayMs = 86400000;

// The host's settings copy, after the checks both pages make.
shell::Config hostOnly(const shell::Config& settings, const bridge::Request& req) {
  if (hub::hubURL(settings).empty()) throw Error("not connected to a Ostrevane Hub server");
  // A missing or empty "as" counts as the host; another identity is refused rather than replaced.
  std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error("only the game running Ostrevane Vorn can do this");
  return hub::identCfg("host", "", "", settings);
}

// floor(v) as a whole number, held inside 64 bits.
int64_t floorInt(double v) {
  // The range checks must come before the cast, since converting a double outside the 64-bit range
  // is undefined. NaN fails both comparisons and so needs its own test; the infinities end at the
  // two limits.
  double f = std::floor(v);
  if (std::isnan(f)) return 0;
  if (f >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (f <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(f);
}
}  // namespace

std::string seasonNum(bool money, bool oneDecimal, double v) {
  if (oneDecimal && std::isfinite(v)) {
    // Cuts down to a tenth instead of rounding, so a goal of 10 is not shown as reached too early:
    // 9.99 becomes 99.9, then 99, then "9.9". A value such as 12.04 becomes 12.0, has no fraction
    // left and goes on to the whole-number form "12".
    double t = std::floor(v * 10) / 10;
    if (std::isfinite(t) && t != std::floor(t)) return formatFixed(t, 1);
  }
  std::string s = groupedInt(floorInt(v));
  return money ? "$" + s : s;
}

int64_t seasonDays(int64_t endsMs, int64_t nowMs) {
  if (endsMs <= 0) return 0;
  int64_t left = 0;
  if (__builtin_sub_overflow(endsMs, nowMs, &left)) left = std::numeric_limits<int64_t>::max();
  if (left <= 0) return 0;
  // (left + a day less one ms) / a day, without passing the top of 64 bits
  return left / kSeasonDayMs + (left % kSeasonDayMs != 0 ? 1 : 0);
}

void seasonFields(bridge::Response& r, const json& s, int64_t nowMs) {
  bool on = jBool(s, "on");
  r.Fields.push_back(bridge::fB("on", on));
  if (!on) return;
  int64_t tiers = jInt(s, "tiers");
  // The tier loop below adds three fields per tier, so a count outside 1 to 5 must not get
  // through; 0 or 9 becomes 5.
  if (tiers < 1 || tiers > 5) tiers = 5;
  r.add("title", cleanPlayText(jText(s, "title")));
  r.add("theme", clip(cleanPlayText(jText(s, "theme")), 40));
  for (const char* k : {"done", "total", "tier"}) r.Fields.push_back(bridge::fI(k, jInt(s, k)));
  r.Fields.push_back(bridge::fI("tiers", tiers));
  r.Fields.push_back(bridge::fI("days", seasonDays(jInt(s, "ends"), nowMs)));
  size_t n = 0;
  for (const auto& g : jList(s, "goals")) {
    // n is the index of the next goal and, after the loop, the number sent, so the limit is tested
    // before it is raised.
    if (n >= kSeasonGoals) break;
    std::string p = "g" + std::to_string(n++) + "_";
    // Only the "play" metric keeps a decimal, so a goal reads "1.5 / 10" there and "1 / 10" for
    // other metrics.
    bool done = jBool(g, "done"), money = jBool(g, "money"), play = jText(g, "metric") == "play";
    r.add(p + "t", clip(dropControlChars(jText(g, "text")), 70));
    r.add(p + "c", done ? std::string("Done")
                        : seasonNum(money, play, jNum(g, "cur")) + " / " + seasonNum(money, play, jNum(g, "target")));
    r.Fields.push_back(bridge::fB(p + "d", done));
    r.add(p + "w", clip(cleanPlayText(jText(g, "where")), 8));
  }
  r.Fields.push_back(bridge::fI("n", int64_t(n)));
  // The two lists are matched differently: need goes by position, with tier 1 at index 0, while
  // each reward names its own tier, so rewards may come in any order and several may share a tier.
  const json& need = jList(s, "need");
  const json& rewards = jList(s, "rewards");
  for (int64_t j = 1; j <= tiers; ++j) {
    std::string labels;
    bool have = false;
    for (const auto& w : rewards) {
      if (jInt(w, "tier") != j) continue;
      std::string label = clip(cleanPlayText(jText(w, "label")), 40);
      // Keeps '|' out of the joined label text.
      for (char& c : label)
        if (c == '|') c = '/';
      if (!labels.empty()) labels += ", ";
      labels += label;
      have = jBool(w, "have");
    }
    std::string t = "t" + std::to_string(j);
    r.add(t, labels);
    // A list that is too short, or an entry that is not a whole number, leaves 0, so the field is
    // sent for every tier.
    int64_t needJ = 0;
    if (size_t(j - 1) < need.size() && need[size_t(j - 1)].is_number_integer()) {
      // jInt reads a named member of an object, so the bare array element is wrapped in one.
      json one = {{"v", need[size_t(j - 1)]}};
      needJ = jInt(one, "v");
    }
    r.Fields.push_back(bridge::fI(t + "_n", needJ));
    r.Fields.push_back(bridge::fB(t + "_h", have));
  }
}
}  // namespace commerce

void handleSeasonOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  shell::Config acting = hostOnly(settings, req);
  json answer;
  hub::hubDo(acting, "GET", "/api/season", hub::NoBody{}, &answer);
  // Wall-clock time in milliseconds since the epoch, the scale seasonDays needs to compare it with
  // "ends".
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  seasonFields(reply, answer, now);
}

void handleInviteOp(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  shell::Config acting = hostOnly(settings, req);
  json a;
  // Any kind other than inviteRedeem is treated as reading the invite page.
  if (req.Kind == "inviteRedeem") {
    std::string code = trimSpace(req.get("code"));
    if (code.empty()) throw Error("Type your friend's invite code");
    hub::hubDo(acting, "POST", "/api/invite/redeem", json{{"code", clip(code, 16)}}, &a);
    reply.add("by", clip(cleanPlayText(jText(a, "by")), 40));
    // Reached only when hubDo did not throw; it does not depend on what the answer contains.
    reply.add("reward", true);
    return;
  }
  hub::hubDo(acting, "GET", "/api/invite", hub::NoBody{}, &a);
  bool on = jBool(a, "on");
  reply.add("on", on);
  if (!on) return;
  reply.add("code", clip(cleanPlayText(jText(a, "code")), 12));
  reply.add("link", clip(trimSpace(jText(a, "link")), 200));
  reply.Fields.push_back(bridge::fI("joined", jInt(a, "joined")));
  reply.Fields.push_back(bridge::fI("waiting", jInt(a, "waiting")));
  // Here "by" is an object with a name, while the redeem answer holds it as plain text. Without
  // the object the field is still sent, but empty.
  const json* by = jObj(a, "by");
  reply.add("by", by ? clip(cleanPlayText(jText(*by, "name")), 40) : std::string());
  reply.add("canUse", jBool(a, "canUse"));
  reply.Fields.push_back(bridge::fI("daysLeft", jInt(a, "daysLeft")));
  for (const char* k : {"reward", "recruiter", "recruiter5", "recruiter20", "welcomed"}) reply.add(k, jBool(a, k));
  reply.add("wallpaper", clip(cleanPlayText(jText(a, "wallpaper")), 40));
  reply.add("theme", clip(cleanPlayText(jText(a, "theme")), 40));
  size_t n = 0;
  for (const auto& f : jList(a, "friends")) {
    if (n >= kInvFriends) break;
    std::string state = jText(f, "state");
    // Skipping comes before n is raised, so the numbering has no gaps: states counted, other,
    // waiting give f0 and f1 with n = 2.
    if (state != "counted" && state != "waiting" && state != "same") continue;
    std::string p = "f" + std::to_string(n++) + "_";
    reply.add(p + "n", clip(cleanPlayText(jText(f, "name")), 40));
    reply.add(p + "s", state);
  }
  reply.Fields.push_back(bridge::fI("n", int64_t(n)));
}
}  // namespace ov::phone
