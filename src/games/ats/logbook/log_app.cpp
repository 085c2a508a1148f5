/*
 * Answers the logbook's phone requests by kind and turns a thrown exception into an error text.
 * The log query copies the event list under the log's lock, sums the whole list oldest line first,
 * then walks it backwards to pick the events to list. Sharing finds one delivery by its time,
 * posts it through the phone and only then records that time in the apps' settings. The query
 * reads those times back to mark shared deliveries.
 */
#include "games/ats/logbook/log_app.h"
#include <algorithm>
#include <map>
#include <set>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/logbook/apps.h"
#include "games/ats/logbook/drafts.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "shell/state.h"
#include "games/ats/more_kinds.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct LogDay {
  double driveS = 0, km = 0;
  int64_t breaks = 0, sleeps = 0;
};

// The day a drive or rest belongs to comes from its startMs, so a drive begun before midnight and
// logged after it counts for the earlier day. A missing startMs or one below 1 falls back to the
// line's own time.
int64_t logStartMs(const atsLogLine& l) {
  auto [ok, v] = atsNum(l.data(), {"startMs"});
  int64_t ms = ok ? atsTrunc(v) : 0;
  if (ms < 1) ms = atsSecToMs(l.time);
  return ms;
}
}  // namespace

json atsLogQuery(const std::vector<bridge::Field>& f) {
  std::set<std::string, std::less<>> kinds;
  std::string ks = atsArg(f, "kinds");
  // The bound is <= so that an empty text or a trailing comma gives one last empty piece, which is
  // dropped. For "a,b" the pieces start at 0 and 2, and the loop ends with at = 4.
  for (size_t at = 0; at <= ks.size();) {
    size_t c = ks.find(',', at);
    if (c == std::string::npos) c = ks.size();
    std::string k = trimSpace(std::string_view(ks).substr(at, c - at));
    if (!k.empty()) kinds.insert(k);
    at = c + 1;
  }
  if (kinds.empty()) kinds = {"delivered", "cancelled", "fined"};
  int64_t since = atsDecimal(atsArg(f, "since")).value_or(0);
  int64_t limit = atsDecimal(atsArg(f, "limit")).value_or(0);
  if (limit <= 0) limit = 200;
  if (limit > 500) limit = 500;
  std::set<int64_t> shared;
  for (int64_t t : atsAppsLoad().shared) shared.insert(t);

  std::map<int64_t, LogDay> days;
  std::map<std::string, int64_t> cityFirst;
  int64_t delivered = 0, cancelled = 0, fines = 0, firstEvent = 0, firstDelivered = 0, firstClean = 0,
          firstLong = 0, lastFine = 0;
  double revenue = 0, km = 0, xp = 0, finesTotal = 0, driveKm = 0, driveS = 0;
  json events = json::array();
  std::vector<atsLogRec> log;
  {
    // The lock covers taking the list and nothing more; the sums and the JSON are built after its
    // release.
    std::scoped_lock l(atsLogMu());
    log = atsLogEventsLocked();
  }
  bool firstLine = true;
  for (const auto& rec : log) {
    const atsLogLine& l = *rec;
    const json& d = l.data();
    // The earliest time wins rather than the first line, since lines may be out of order. Later
    // lines with a time of 0 or less are ignored.
    if (firstLine) firstEvent = l.time;
    else if (l.time > 0 && l.time < firstEvent)
      firstEvent = l.time;
    firstLine = false;
    if (l.kind == "drive") {
      // The day is created before the range check, so a day whose sole drive is rejected is still
      // listed, with zeros.
      LogDay& day = days[atsLocalDay(logStartMs(l))];
      double s = atsNum(d, {"driveS"}).second, k = atsNum(d, {"km"}).second;
      // An implausible drive is left out of both the day and the totals: 90000 s drops its km too.
      if (s < 0 || s > 86400 || k < 0 || k > 5000) continue;
      day.driveS += s;
      day.km += k;
      driveS += s;
      driveKm += k;
    } else if (l.kind == "rest") {
      LogDay& day = days[atsLocalDay(logStartMs(l))];
      auto sl = d.find("sleep");
      if (sl != d.end() && sl->is_boolean() && sl->get<bool>()) ++day.sleeps;
      else
        ++day.breaks;
    } else if (l.kind == "fined") {
      ++fines;
      finesTotal += atsNum(d, {"amount"}).second;
      if (l.time > lastFine) lastFine = l.time;
    } else if (l.kind == "cancelled") {
      ++cancelled;
    } else if (l.kind == "delivered") {
      double dist = atsNum(d, {"distance.km", "distanceKm"}).second;
      if (delivered == 0) firstDelivered = l.time;
      auto [hasDmg, dmg] = atsNum(d, {"cargo.damage"});
      // The damage must be present as well as low; a delivery without the field is not taken for a
      // clean one. 0.004 passes and 0.01 doesn't.
      if (!firstClean && hasDmg && dmg < 0.005) firstClean = l.time;
      if (!firstLong && dist >= 804.672) firstLong = l.time;
      std::string city = toLowerASCII(atsEvDst(l));
      // emplace keeps the existing entry, so a city holds the time of its first delivery in log
      // order, and "Reno" and "RENO" are one city.
      if (!city.empty()) cityFirst.emplace(city, l.time);
      ++delivered;
      revenue += atsEvRevenue(l);
      km += dist;
      xp += atsNum(d, {"earned.xp"}).second;
    }
  }
  // Newest first, and the limit counts just the events that pass the filter below. The sums above
  // ignore kinds, since and limit.
  for (auto it = log.rbegin(); it != log.rend() && int64_t(events.size()) < limit; ++it) {
    const atsLogLine& l = **it;
    if (!kinds.count(l.kind) || l.time < since) continue;
    json e = {{"time", l.time}, {"kind", l.kind}, {"data", l.raw}};
    if (l.job) e["job"] = atsJobJSON(*l.job);
    if (l.kind == "delivered") {
      e["text"] = atsDeliveryText(l.game, l.data(), l.job);
      if (shared.count(l.time)) e["shared"] = true;
    }
    events.push_back(std::move(e));
  }
  std::vector<int64_t> firsts;
  for (auto& [c, t] : cityFirst) firsts.push_back(t);
  std::sort(firsts.begin(), firsts.end());
  if (firsts.size() > 1000) firsts.resize(1000);
  json dayList = json::array();
  // The map runs from the oldest day, so skipping from the front keeps the newest 400: with 405
  // days, 5 are passed over.
  size_t skip = days.size() > 400 ? days.size() - 400 : 0;
  for (auto& [n, day] : days) {
    if (skip > 0) {
      --skip;
      continue;
    }
    json o = {{"d", n}, {"driveS", atsRound(day.driveS)}, {"km", atsRound2(day.km)}};
    if (day.breaks) o["breaks"] = day.breaks;
    if (day.sleeps) o["sleeps"] = day.sleeps;
    dayList.push_back(std::move(o));
  }
  json all = {{"delivered", delivered},          {"cancelled", cancelled},
              {"fines", fines},                  {"revenue", atsRound(revenue)},
              {"km", atsRound1(km)},             {"xp", atsRound(xp)},
              {"finesTotal", atsRound(finesTotal)}, {"driveKm", atsRound1(driveKm)},
              {"driveS", atsRound(driveS)},      {"firstEvent", firstEvent},
              {"firstDelivered", firstDelivered}, {"firstClean", firstClean},
              {"firstLong", firstLong},          {"lastFine", lastFine},
              {"cityFirst", firsts},             {"cities", cityFirst.size()}};
  json reply = {{"events", events}, {"days", dayList}, {"all", all}, {"first", firstEvent}, {"total", log.size()}};
  // The replace handler matters here: a strict dump throws on invalid UTF-8 in the logged data.
  auto size = [&] { return reply.dump(-1, ' ', false, json::error_handler_t::replace).size(); };
  // Events are newest first, so erasing the back half drops the oldest: 5 become 2, and 1 becomes
  // 0, which ends the loop even if the rest is still too big.
  while (!reply["events"].empty() && size() > kLogReplyLimit) {
    json& ev = reply["events"];
    ev.erase(ev.begin() + std::ptrdiff_t(ev.size() / 2), ev.end());
    reply["_trimmed"] = true;
  }
  return reply;
}

json atsShareDelivery(const std::vector<bridge::Field>& f) {
  int64_t t = atsDecimal(atsArg(f, "t")).value_or(0);
  std::string text = trimSpace(atsArg(f, "text")), audience = atsArg(f, "audience");
  std::string post;
  {
    std::scoped_lock l(atsLogMu());
    atsLogRec found;
    for (const auto& r : atsLogEventsLocked())
      if (r->kind == "delivered" && r->time == t) found = r;
    if (!found) throw Error("that delivery isn't in your log");
    post = text.empty() ? atsDeliveryText(found->game, found->data(), found->job) : text;
  }
  json args = {{"text", clip(fixUTF8(post), kPostText)}};
  if (!audience.empty()) args["audience"] = fixUTF8(audience);
  // This runs after the log lock is released and before the settings are saved; if it throws, the
  // delivery stays unmarked.
  json rec = atsLogbookRunPhone("folvPost", args);
  atsAppsSave([t](atsAppsSettings& s) {
    // Sharing the same delivery again posts again but adds no second entry.
    if (std::find(s.shared.begin(), s.shared.end(), t) == s.shared.end()) s.shared.push_back(t);
  });
  shell::logf("ATS: a delivery shared to Acrefolio");
  std::string id;
  if (rec.is_object())
    if (auto fl = rec.find("fields"); fl != rec.end() && fl->is_object())
      if (auto i = fl->find("id"); i != fl->end() && i->is_string()) id = i->get<std::string>();
  return {{"post", id}};
}

atsKindAnswer atsAppsReq(const std::string& kind, const std::vector<bridge::Field>& f) {
  // The lambdas hold f by reference, which is sound because work runs before this function
  // returns.
  std::function<json()> work;
  if (kind == "atsLog") work = [&] { return atsLogQuery(f); };
  else if (kind == "atsConvoy")
    work = [] { return atsConvoyList(); };
  else if (kind == "atsAppsCfg")
    work = [&] { return atsAppsCfgReq(f); };
  else if (kind == "atsShareDelivery")
    work = [&] { return atsShareDelivery(f); };
  else
    return {};
  atsKindAnswer a;
  a.handled = true;
  try {
    a.data = work();
  } catch (const std::exception& e) {
    a.data = json::object();
    a.error = e.what();
  }
  return a;
}
}  // namespace ov::ats
