/*
 * Sums money events from the log in two ways: grouped into local days, weeks or months, and as a
 * list of expenses with totals. The grouping finds each event's bucket by the bucket's start time
 * and returns the newest ones, oldest first. The expense list walks the log backwards, so its
 * items come newest first. The two request functions read the arguments, pass the log on and add
 * the currency.
 */
#include "games/ats/logbook/earnings.h"
#include <algorithm>
#include <ctime>
#include <map>
#include "base/text.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct EarnBucket {
  double revenue = 0, mi = 0, fines = 0, tolls = 0, other = 0, refuel = 0;
  int64_t jobs = 0, cancelled = 0;
};
// Checked before a bucket is touched, so other events create no empty ones. The final else in
// atsEarnOf relies on delivered being the only kind left over; a kind added here needs its own
// branch there.
bool earnKind(const std::string& k) {
  return k == "fined" || k == "ferry" || k == "train" || k == "tollgate" || k == "refuel" || k == "refuelPaid" ||
         k == "cancelled" || k == "delivered";
}
}  // namespace

int64_t atsBucketStart(int64_t time, const std::string& size) {
  constexpr int64_t kSpan = int64_t(1) << 40;
  time_t t = time_t(std::min(std::max(time, -kSpan), kSpan));
  struct tm lt {};
  localtime_r(&t, &lt);
  lt.tm_hour = lt.tm_min = lt.tm_sec = 0;
  // Days back to Monday: tm_wday is 0 on Sunday, which gives 6, and 1 on Monday, which gives 0.
  // mktime sorts out a day of the month below 1.
  if (size == "week") lt.tm_mday -= (lt.tm_wday + 6) % 7;
  else if (size == "month")
    lt.tm_mday = 1;
  // Lets mktime work out whether daylight saving time applies at that midnight, which may differ
  // from the time passed in.
  lt.tm_isdst = -1;
  return int64_t(mktime(&lt));
}

json atsEarnOf(const std::vector<atsLogRec>& log, const std::string& by, int64_t n) {
  std::map<int64_t, EarnBucket> buckets;
  // The log is in time order, so the bucket of the last event is asked for again and
  // again: its span is kept and the zone's rules are consulted once per bucket.
  int64_t lo = 1, hi = 0, start = 0;
  // Far enough to land inside the next bucket, whose start then ends the span. 26 hours gets past
  // a 25-hour day without skipping a 23-hour one, and 32 days gets past the longest month.
  const int64_t ahead = by == "week" ? 7 * 86400 + 2 * 3600 : (by == "month" ? 32 * 86400 : 26 * 3600);
  for (const auto& rec : log) {
    const atsLogLine& l = *rec;
    if (!earnKind(l.kind)) continue;
    if (!(l.time >= lo && l.time < hi)) {
      start = atsBucketStart(l.time, by);
      lo = start;
      hi = start < INT64_MAX - ahead ? atsBucketStart(start + ahead, by) : start;
      if (hi <= lo || l.time < lo || l.time >= hi) lo = 1, hi = 0;  // no span to keep
    }
    EarnBucket& b = buckets[start];
    const json& d = l.data();
    if (l.kind == "fined") b.fines += atsNum(d, {"amount"}).second;
    else if (l.kind == "ferry" || l.kind == "train")
      b.other += atsEvCost(l);
    else if (l.kind == "tollgate")
      b.tolls += atsEvCost(l);
    else if (l.kind == "refuel" || l.kind == "refuelPaid")
      b.refuel += atsEvCost(l);
    else if (l.kind == "cancelled")
      ++b.cancelled;
    else {
      b.revenue += atsEvRevenue(l);
      ++b.jobs;
      b.mi += atsNum(d, {"distance.km", "distanceKm"}).second * 0.621371;
    }
  }
  json list = json::array();
  // The map is ordered by start, so skipping from the front keeps the newest n. Periods without
  // events have no bucket and don't count towards n.
  size_t skip = buckets.size() > size_t(n) ? buckets.size() - size_t(n) : 0;
  for (auto& [start, b] : buckets) {
    if (skip > 0) {
      --skip;
      continue;
    }
    list.push_back({{"start", start},
                    {"revenue", atsRound(b.revenue)},
                    {"jobs", b.jobs},
                    {"mi", atsRound1(b.mi)},
                    {"fines", b.fines},
                    {"tolls", b.tolls},
                    {"ferryTrain", b.other},
                    {"refuel", b.refuel},
                    {"cancelled", b.cancelled}});
  }
  return list;
}

json atsXEarn(const std::vector<bridge::Field>& f) {
  std::string by = atsArg(f, "by");
  if (by != "week" && by != "month") by = "day";
  return {{"by", by},
          {"buckets", atsEarnOf(atsLogEvents(), by, atsArgInt(f, "n", 30, 1, 400))},
          {"currency", atsStatsCurrency()}};
}

json atsExpensesOf(const std::vector<atsLogRec>& log, int64_t since, int64_t limit) {
  // All five are listed up front, so a kind without expenses is still reported as 0.
  std::map<std::string, double> totals = {{"fines", 0}, {"tolls", 0}, {"ferry", 0}, {"train", 0}, {"refuel", 0}};
  json items = json::array();
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    const atsLogLine& l = **it;
    if (l.time < since) continue;
    const json& d = l.data();
    std::string kind, text;
    double amount = 0;
    if (l.kind == "fined") {
      kind = "fines";
      amount = atsNum(d, {"amount"}).second;
      text = atsStr(d, {"offence", "offense", "fine.offence"});
    } else if (l.kind == "ferry" || l.kind == "train") {
      kind = l.kind;
      amount = atsEvCost(l);
      std::string src = atsStr(d, {"source.name", "src"}), dst = atsStr(d, {"target.name", "dst"});
      if (!src.empty() || !dst.empty()) text = trimSpace(src + " to " + dst);
    } else if (l.kind == "tollgate") {
      kind = "tolls";
      amount = atsEvCost(l);
    } else if (l.kind == "refuel" || l.kind == "refuelPaid") {
      kind = "refuel";
      amount = atsEvCost(l);
    } else {
      continue;
    }
    // Added before the limit is checked: the totals cover every expense from since on, even those
    // that no longer fit in the items.
    totals[kind] += amount;
    if (int64_t(items.size()) < limit)
      items.push_back({{"time", l.time}, {"kind", kind}, {"amount", atsRound(amount)}, {"text", fixUTF8(text)}});
  }
  json t = json::object();
  // Rounded only after summing, so a total can differ from the sum of the items: two costs of 0.4
  // show as 0 each but total 1.
  for (auto& [k, v] : totals) t[k] = atsRound(v);
  return {{"totals", t}, {"items", items}};
}

json atsXExpenses(const std::vector<bridge::Field>& f) {
  json r = atsExpensesOf(atsLogEvents(), atsFieldInt64(f, "since"), atsArgInt(f, "limit", 100, 1, 300));
  r["currency"] = atsStatsCurrency();
  r["note"] = "From the game's own events. Repairs, truck and garage costs aren't in the SDK.";
  return r;
}
}  // namespace ov::ats
