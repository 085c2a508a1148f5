/*
 * Rebuilds trips from the event log and answers the trip list and the records from them.
 * atsTripsOf walks the log once, collecting fines, tolls and ferry costs until a delivery or
 * cancellation closes the trip. Nothing is cached, so each request reads the log again. The
 * delivery text is left out at first and added by addText just for the trips that are returned.
 */
#include "games/ats/logbook/trips.h"
#include <cmath>
#include <map>
#include "base/text.h"
#include "games/ats/logbook/drafts.h"
#include "games/ats/logbook/us_places.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
#include "games/ats/settings.h"
namespace ov::ats {
using nlohmann::json;
using nlohmann::ordered_json;

nlohmann::ordered_json atsTrip::toJSON() const {
  nlohmann::ordered_json o = {{"time", Time}, {"kind", Kind}};
  auto text = [&](const char* k, const std::string& v) {
    if (!v.empty()) o[k] = fixUTF8(v);
  };
  auto num = [&](const char* k, double v) {
    // Zero means unknown or none and is left out. NaN and infinity have no JSON form, so they are
    // left out too.
    if (v != 0 && std::isfinite(v)) o[k] = v;
  };
  text("cargo", Cargo);
  text("src", Src);
  text("dst", Dst);
  text("srcState", SrcSt);
  text("dstState", DstSt);
  num("km", Km);
  num("mi", Mi);
  num("revenue", Revenue);
  num("xp", XP);
  num("massKg", MassKg);
  // Unlike the other numbers, damage is written even when it is 0.
  o["damagePct"] = std::isfinite(Damage) ? Damage : 0;
  o["clean"] = Clean;
  if (Start) o["start"] = Start;
  if (DurS) o["durS"] = DurS;
  if (Fines) o["fines"] = Fines;
  num("finesTotal", FinesD);
  num("tolls", Tolls);
  num("ferryTrain", Ferry);
  text("text", Text);
  return o;
}

// The absolute value makes a cost positive whichever sign the event gives it.
double atsEvCost(const atsLogLine& l) { return std::fabs(atsNum(l.data(), {"pay.amount", "amount", "cost", "price"}).second); }

std::string atsEvCargo(const atsLogLine& l) {
  std::string c = atsStr(l.data(), {"cargo", "cargo.name", "cargoName"});
  // The event's own cargo comes first; the job it belongs to fills in when the event has none.
  if (c.empty() && l.job) c = trimSpace(l.job->cargo);
  return c;
}

std::string atsEvSrc(const atsLogLine& l) {
  std::string c = atsStr(l.data(), {"srcCity", "source.city", "sourceCity"});
  if (c.empty() && l.job) c = trimSpace(l.job->srcCity);
  return c;
}

void atsTrip::addText() {
  // Needs the log line the trip was built from. A text already there is kept, and a cancelled trip
  // gets none.
  if (Text.empty() && line && Kind == "delivered") Text = atsDeliveryText(line->game, line->data(), line->job);
}

// Events must be in time order: each cost belongs to the next delivery or cancellation after it.
std::vector<atsTrip> atsTripsOf(const std::vector<atsLogRec>& log, bool withText) {
  std::vector<atsTrip> trips;
  int64_t fines = 0, start = 0;
  double finesD = 0, tolls = 0, ferry = 0;
  auto reset = [&] {
    fines = 0;
    finesD = tolls = ferry = 0;
    start = 0;
  };
  for (const auto& rec : log) {
    const atsLogLine& l = *rec;
    const json& d = l.data();
    if (l.kind == "jobStarted") {
      // Drops costs met since the last trip ended, so they are not charged to the new job.
      reset();
      start = l.time;
    } else if (l.kind == "fined") {
      ++fines;
      finesD += atsNum(d, {"amount"}).second;
    } else if (l.kind == "tollgate") {
      tolls += atsEvCost(l);
    } else if (l.kind == "ferry" || l.kind == "train") {
      ferry += atsEvCost(l);
    } else if (l.kind == "delivered" || l.kind == "cancelled") {
      atsTrip t;
      t.Time = l.time;
      t.Kind = l.kind;
      t.line = rec;
      t.Cargo = atsEvCargo(l);
      t.Src = atsEvSrc(l);
      t.Dst = atsEvDst(l);
      t.SrcSt = atsCityState(t.Src);
      t.DstSt = atsCityState(t.Dst);
      t.Fines = fines;
      t.FinesD = finesD;
      t.Tolls = tolls;
      t.Ferry = ferry;
      if (l.kind == "delivered") {
        t.Km = atsNum(d, {"distance.km", "distanceKm", "distance"}).second;
        t.Revenue = atsEvRevenue(l);
        t.XP = atsNum(d, {"earned.xp"}).second;
        double dmg = atsNum(d, {"cargo.damage"}).second;
        // Values up to 1 are read as a fraction, larger ones as a percentage: 0.05 becomes 5,
        // while 12 stays 12.
        if (dmg <= 1) dmg *= 100;
        t.Damage = atsRound1(dmg);
        // Uses the unrounded damage: 0.46 is shown as 0.5 but still counts as clean.
        t.Clean = dmg < 0.5;
        if (withText) t.Text = atsDeliveryText(l.game, d, l.job);
      } else {
        // A penalty is stored as negative revenue, so 500 becomes -500.
        t.Revenue = -atsNum(d, {"penalty", "cancel.penalty"}).second;
      }
      t.Mi = atsRound1(t.Km * 0.621371);
      auto [hasMass, mass] = atsNum(d, {"massKg", "cargo.mass"});
      if (hasMass && mass > 0) t.MassKg = mass;
      else if (l.job && std::isfinite(l.job->massKg))
        t.MassKg = l.job->massKg;
      // Without a known start, or with an end before it, the trip carries neither start nor
      // duration.
      if (start > 0 && l.time >= start) {
        t.Start = start;
        t.DurS = l.time - start;
      }
      trips.push_back(std::move(t));
      // Without this, a following trip whose start is not in the log would take over these costs
      // and this start.
      reset();
    }
  }
  return trips;
}

std::vector<atsTrip> atsXAllTrips(bool withText) { return atsTripsOf(atsLogEvents(), withText); }

std::string atsStatsCurrency() {
  for (const auto& g : atsGames())
    if (g.id == "ats") return g.currency;
  // Used when "ats" is not in the list; the list must not be empty.
  return atsGames().front().currency;
}

// Gives 0 for a missing or unreadable number, which atsXTrips takes as no limit in time.
int64_t atsFieldInt64(const std::vector<bridge::Field>& f, const char* name) {
  int64_t v = 0;
  return parseInt(atsArg(f, name), v) ? v : 0;
}

ordered_json atsXTrips(const std::vector<bridge::Field>& f) {
  int64_t limit = atsArgInt(f, "limit", 50, 1, 200);
  int64_t before = atsFieldInt64(f, "before");
  auto trips = atsXAllTrips(false);
  ordered_json out = ordered_json::array();
  // Walks backwards to give the newest first. To page, a caller passes the time of the oldest trip
  // it has as before; total still counts every trip, not just this page.
  for (auto it = trips.rbegin(); it != trips.rend() && int64_t(out.size()) < limit; ++it) {
    if (before > 0 && it->Time >= before) continue;
    it->addText();
    out.push_back(it->toJSON());
  }
  return {{"trips", std::move(out)}, {"total", trips.size()}, {"currency", atsStatsCurrency()}};
}

ordered_json atsXRecords() {
  // These point into trips, which must therefore stay unchanged until the reply is built.
  const atsTrip *longest = nullptr, *bestPay = nullptr, *heaviest = nullptr, *fastest = nullptr;
  std::map<int64_t, int64_t> perDay;
  auto trips = atsXAllTrips(false);
  for (const auto& t : trips) {
    if (t.Kind != "delivered") continue;
    // The strict comparison leaves a tie with the earlier trip.
    if (!longest || t.Km > longest->Km) longest = &t;
    if (!bestPay || t.Revenue > bestPay->Revenue) bestPay = &t;
    if (!heaviest || t.MassKg > heaviest->MassKg) heaviest = &t;
    // Short trips of 50 km or less and untimed ones don't compete.
    if (t.Clean && t.DurS > 0 && t.Km > 50 && (!fastest || t.DurS < fastest->DurS)) fastest = &t;
    ++perDay[atsLocalDay(atsSecToMs(t.Time))];
  }
  ordered_json r = ordered_json::object();
  auto whole = [](const atsTrip* t) {
    // Works on a copy, because addText changes the trip and the pointers are const.
    atsTrip c = *t;
    c.addText();
    return c.toJSON();
  };
  if (longest) r["longest"] = whole(longest);
  if (bestPay) r["bestPay"] = whole(bestPay);
  // If no delivery has a mass, heaviest is just the first one and is left out.
  if (heaviest && heaviest->MassKg > 0) r["heaviest"] = whole(heaviest);
  if (fastest) r["fastestClean"] = whole(fastest);
  if (!perDay.empty()) {
    int64_t bestD = 0, bestN = 0;
    for (auto& [d, n] : perDay)
      if (n >= bestN) {  // of equal days the later one
        bestD = d;
        bestN = n;
      }
    r["mostInADay"] = {{"d", bestD}, {"jobs", bestN}};
  }
  r["currency"] = atsStatsCurrency();
  return r;
}
}  // namespace ov::ats
