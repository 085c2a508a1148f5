/*
 * Answers the phone's alerts and radar requests from the weather lookups. Alerts are merged over
 * the cities asked; for radar, the place's weather names a station, whose GIF is fetched through
 * atsRadarFetch, cut to its newest frames and sent as base64 JPEGs within a byte budget.
 */
#include "games/ats/apps/alerts_radar.h"
#include <algorithm>
#include <memory>
#include <set>
#include "base/base64.h"
#include "base/error.h"
#include "games/ats/apps/shot_edit.h"
#include "games/ats/apps/weather.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;

json atsXAlertsReq(const std::vector<bridge::Field>& f) {
  json rows = json::array();
  std::set<std::string> seen;
  std::string firstErr;
  for (const std::string& city : atsCityList(atsArg(f, "cities"), kAlertCities)) {
    auto w = atsWxOfCity(city, firstErr);
    if (!w) continue;
    for (const shell::WxAlert& a : w->alerts)
      if (seen.insert(a.ID).second)
        rows.push_back({{"city", city}, {"id", a.ID}, {"event", a.Event}, {"headline", a.Headline},
                        {"severity", a.Severity}, {"expires", a.Expires}, {"text", a.Text}});
  }
  // A failed city is passed over as long as another gives a row. With no rows at all, the error is
  // thrown even if some cities answered without alerts.
  if (rows.empty() && !firstErr.empty()) throw Error(firstErr);
  return {{"alerts", rows}, {"source", kWxSource}};
}

std::vector<Picture> atsRadarFetchOnline(const std::string& station, bool loop) {
  std::string body;
  try {
    body = atsGet(shell::radarBase() + station + (loop ? "_loop.gif" : "_0.gif"), "image/gif", kRadarGifCap);
  } catch (const std::exception&) {
    throw Error("the radar picture didn't load - try again later");
  }
  return gifFrames(body);  // the GIF caps of the decoder hold; its errors are the phone's text
}
std::function<std::vector<Picture>(const std::string&, bool)> atsRadarFetch = atsRadarFetchOnline;

json atsXRadarReq(const std::vector<bridge::Field>& f) {
  auto w = atsWxFor(atsPlaceArg(f));
  if (w->radar.empty()) throw Error("no weather radar covers this place");
  const int64_t width = atsArgInt(f, "w", 320, 64, 480);
  const bool loop = atsTruthy(atsArg(f, "loop"));
  std::vector<Picture> frames = atsRadarFetch(w->radar, loop);
  if (frames.empty()) throw Error("the radar picture didn't load - try again later");
  // Frames come oldest first, so dropping from the front keeps the newest: a loop of 10 loses its
  // first 4.
  const size_t keep = loop ? std::min(frames.size(), kRadarFrames) : 1;
  frames.erase(frames.begin(), frames.end() - ptrdiff_t(keep));
  // A loop shares one budget, so 6 frames get 231424 / 6 = 38570 bytes each. A loop that has just
  // one frame is sized like a single picture.
  const size_t cap = keep == 1 ? kRadarOneBytes : kRadarLoopBytes / keep;
  const int fw = int(keep == 1 ? width : std::min<int64_t>(width, 320));
  json out = json::array();
  for (const Picture& p : frames) out.push_back(base64Encode(atsJPEGFit(p, fw, cap)));
  return {{"station", w->radar}, {"mime", "image/jpeg"}, {"frames", out}, {"time", atsUnixNow()}, {"source", kWxSource}};
}
}  // namespace ov::ats
