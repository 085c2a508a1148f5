// The truck phone's outdoor apps on any bytes, given as every outside answer: the
// place lookup gives a finite place or a plain error; a point's weather holds at most
// 14 days and 24 hours and an offset of less than a day; a news feed gives at most 8
// items; a radar answer gives at most 8 frames within the GIF caps; every reply encodes
// as JSON. As a crop text, the region lies inside the picture and is 16 pixels a side.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz_check.h"
#include "games/ats/apps/alerts_radar.h"
#include "games/ats/apps/news.h"
#include "games/ats/apps/shot_edit.h"
#include "games/ats/apps/weather.h"
#include "games/ats/apps/web_guard.h"

namespace {
using namespace ov;
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  ats::atsWebGet = [&in](const std::string&, size_t cap) -> std::pair<std::string, std::string> {
    if (in.size() > cap) return {"", ats::kWebTooBig};
    return {in, ""};
  };
  ats::atsGet = [&in](const std::string&, const std::string&, size_t) { return in; };  // the services the user set
  try {
    ats::atsPlace p = ats::atsGeoLookupOnline("Dallas", "TX");
    check(std::isfinite(p.lat) && std::isfinite(p.lon), "a place has finite coordinates");
    (void)ats::atsPlaceJSON(p).dump();
  } catch (const Error&) {
  }
  try {
    ats::atsWxData w = ats::atsWxFetchOnline({"Dallas", "TX", 32.7, -96.8});
    check(w.days.size() <= 14 && w.hourly.size() <= 24, "at most 14 days and 24 hours");
    check(w.utcOffsetMin > -1440 && w.utcOffsetMin < 1440, "an offset under a day");
    (void)ats::atsWxJSON(w).dump();
  } catch (const Error&) {
  }
  try {
    auto items = ats::atsNewsFetchOnline({"https://news.example/rss"});
    check(items.size() <= ats::kNewsPerFeed, "at most 8 items of a feed");
  } catch (const Error&) {
  }
  try {
    auto frames = ats::atsRadarFetchOnline("KFWS", true);
    check(frames.size() <= kGifKeep, "at most 8 frames");
    for (const auto& f : frames) check(f.width <= kMaxGifSide && f.height <= kMaxGifSide, "frames within the caps");
  } catch (const Error&) {
  }
  try {
    ats::atsEditRect r = ats::atsEditCrop(in.substr(0, 200), 1920, 1080);
    check(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 1920 && r.y1 <= 1080, "the crop lies inside the picture");
    check(r.x1 - r.x0 >= 16 && r.y1 - r.y0 >= 16, "the crop is 16 pixels a side");
  } catch (const Error&) {
  }
  return 0;
}
