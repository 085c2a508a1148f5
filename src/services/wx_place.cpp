/*
 * Chooses the place a weather run uses. applyHubWxLoc asks hubWxLocGet for the Hub account's
 * place, lets pickWxLoc decide between it and the own settings, and notes the outcome for
 * wxFromStatus. The cached answer and the status record have a mutex each, and the two are not
 * held together.
 */
#include "services/wx_place.h"
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/text.h"
#include "bridge/services.h"
#include "services/services.h"
#include "hub/hub_request.h"
namespace ov::bridge {
using nlohmann::json;
namespace {
std::mutex gCacheMu;
struct CacheEntry {
  bool filled = false;
  std::string key;
  std::chrono::steady_clock::time_point at{};
  std::optional<HubWxLoc> answer;
} gCache;

std::mutex gRecordMu;
std::string gSource, gWebsite;
}  // namespace

// Both coordinates must be near: 35.21485 is 0.00005 off and still default, 35.2150 is not. 0,0
// counts as never set.
bool vornLocIsDefault(const shell::Config& c) {
  if (c.Lat == 0 && c.Lon == 0) return true;
  return std::fabs(c.Lat - 35.2148) < 0.0001 && std::fabs(c.Lon - -99.8665) < 0.0001;
}

std::optional<HubWxLoc> hubWxLocGet(const shell::Config& c, std::chrono::steady_clock::time_point now) {
  const std::string base = hub::hubURL(c);
  if (base.empty() || hub::hubToken(c).empty()) return std::nullopt;
  // The account is part of the key, so switching accounts asks again at once.
  const std::string key = base + "|" + c.HubID;
  {
    std::scoped_lock l(gCacheMu);
    if (gCache.filled && gCache.key == key && now - gCache.at < std::chrono::seconds(900)) return gCache.answer;
  }
  std::optional<HubWxLoc> answer;
  try {
    json rep;
    hub::hubDo(c, "GET", "/api/me/weatherloc", hub::NoBody{}, &rep);
    if (rep.is_object()) {
      HubWxLoc loc;
      auto it = rep.find("set");
      loc.Set = it != rep.end() && it->is_boolean() && it->get<bool>();
      if (auto p = rep.find("place"); p != rep.end() && p->is_string()) loc.Place = p->get<std::string>();
      auto num = [&](const char* k, double& out) {
        auto v = rep.find(k);
        if (v == rep.end() || !v->is_number()) return false;
        out = v->get<double>();
        return std::isfinite(out);
      };
      // Coordinates missing or not finite count as no place.
      if (loc.Set && num("lat", loc.Lat) && num("lon", loc.Lon)) answer = loc;
    }
  } catch (const std::exception&) {
    // any failure: the own place, cached like an answer
  }
  // The lock is not held during the request, so a slow Hub doesn't block other callers; two of
  // them may then both ask, and the later answer stays.
  std::scoped_lock l(gCacheMu);
  gCache = {true, key, now, answer};
  return answer;
}

std::pair<std::string, shell::Config> pickWxLoc(const std::optional<HubWxLoc>& loc, const shell::Config& c) {
  if (!vornLocIsDefault(c) || !loc || !loc->Set || (loc->Lat == 0 && loc->Lon == 0) || !std::isfinite(loc->Lat) ||
      !std::isfinite(loc->Lon) || std::fabs(loc->Lat) > 90 || std::fabs(loc->Lon) > 180)
    return {"vorn", c};
  shell::Config out = c;
  out.Lat = loc->Lat;
  out.Lon = loc->Lon;
  const std::string name = trimSpace(loc->Place);
  if (!name.empty()) out.Place = clip(name, 60);
  // The own radar station belongs to the own point; emptied, it lets the station be found from the
  // new coordinates.
  out.RadarSite.clear();
  return {"hub", out};
}

shell::Config applyHubWxLoc(const shell::Config& c) {
  auto loc = hubWxLocGet(c);
  auto [source, out] = pickWxLoc(loc, c);
  std::scoped_lock l(gRecordMu);
  gSource = source;
  // Kept as the Hub sent it, even when pickWxLoc turned the place down.
  gWebsite = loc ? loc->Place : "";
  return out;
}

json wxFromStatus() {
  std::scoped_lock l(gRecordMu);
  return {{"source", gSource}, {"website", gWebsite}};
}

void resetWxPlace() {
  {
    std::scoped_lock l(gCacheMu);
    gCache = {};
  }
  std::scoped_lock l(gRecordMu);
  gSource.clear();
  gWebsite.clear();
}
}  // namespace ov::bridge
