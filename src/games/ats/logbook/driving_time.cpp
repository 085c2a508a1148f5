/*
 * Adds up drive events from the log, per calendar year or for the hours-of-service view. That view
 * goes through the log once, adding each drive to its day ranges and restarting the since-break
 * sum whenever a later rest appears, so it relies on events being in time order.
 */
#include "games/ats/logbook/driving_time.h"
#include <algorithm>
#include <ctime>
namespace ov::ats {
using nlohmann::json;
namespace {
// A missing or non-positive time falls back to the event's own time.
int64_t hosMs(const atsLogLine& l, const char* key) {
  auto [ok, v] = atsNum(l.data(), {key});
  int64_t ms = ok ? atsTrunc(v) : 0;
  return ms > 0 ? ms : atsSecToMs(l.time);
}
}  // namespace

int atsLocalYear(int64_t time) {
  constexpr int64_t kSpan = int64_t(1) << 40;
  // Clamped so that the year fits what localtime_r can return.
  time_t t = time_t(std::min(std::max(time, -kSpan), kSpan));
  struct tm lt {};
  localtime_r(&t, &lt);
  return lt.tm_year + 1900;
}

double atsDriveTotalsOf(const std::vector<atsLogRec>& log, int year) {
  double sum = 0;
  for (const auto& r : log) {
    if (r->kind != "drive" || atsLocalYear(r->time) != year) continue;
    double s = atsNum(r->data(), {"driveS"}).second;
    if (s > 0 && s < 86400) sum += s;
  }
  return sum;
}
double atsXDriveTotals(int year) { return atsDriveTotalsOf(atsLogEvents(), year); }

json atsHosOf(const std::vector<atsLogRec>& log, int64_t nowMs) {
  int64_t today = atsLocalDay(nowMs), lastBreak = 0;
  double todayS = 0, last7 = 0, last8 = 0, since = 0;
  for (const auto& r : log) {
    const atsLogLine& l = *r;
    if (l.kind == "rest") {
      // Rests under 30 game minutes are no break.
      if (atsNum(l.data(), {"gameMin"}).second < 30) continue;
      int64_t end = hosMs(l, "endMs");
      if (end > lastBreak) {
        lastBreak = end;
        since = 0;
      }
    } else if (l.kind == "drive") {
      double s = atsNum(l.data(), {"driveS"}).second;
      if (!(s > 0 && s <= 86400)) continue;
      int64_t start = hosMs(l, "startMs");
      // Whole local days back, today being 0, so the seven-day sum covers today and the six days
      // before it.
      int64_t ago = today - atsLocalDay(start);
      if (ago == 0) todayS += s;
      if (ago < 7) last7 += s;
      if (ago < 8) last8 += s;
      if (start >= lastBreak) since += s;
    }
  }
  return {{"todayS", atsRound(todayS)},
          {"last7S", atsRound(last7)},
          {"last8S", atsRound(last8)},
          {"sinceBreakS", atsRound(since)},
          {"lastBreakMs", lastBreak},
          {"note",
           "Real time you drove, from the phone's logbook - not a legal log. The game's own rest timer is in the "
           "Truck app."}};
}
json atsXHos(int64_t nowMs) { return atsHosOf(atsLogEvents(), nowMs); }
}  // namespace ov::ats
