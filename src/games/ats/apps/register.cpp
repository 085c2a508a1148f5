// The truck phone's Hub apps' and media apps' kinds, registered at start with their
// calls per minute, and the operations the connector asks of the apps.
#include "games/ats/apps/alerts_radar.h"
#include "games/ats/apps/audiobooks.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/apps/community.h"
#include "games/ats/apps/feeds.h"
#include "games/ats/apps/fine_spots.h"
#include "games/ats/apps/music.h"
#include "games/ats/apps/news.h"
#include "games/ats/apps/podcasts.h"
#include "games/ats/apps/radio.h"
#include "games/ats/apps/register.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/apps/send_queue.h"
#include "games/ats/apps/sharing.h"
#include "games/ats/apps/shot_edit.h"
#include "games/ats/apps/sky.h"
#include "games/ats/apps/tv.h"
#include "games/ats/apps/tv_links.h"
#include "games/ats/apps/weather.h"
#include "games/ats/apps/web_apps.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
// Plain assignments into one shared table, so a second run leaves the same entries. The connector
// calls the apps through these pointers; an operation added to the table needs its line here too,
// or the connector won't reach the app.
void atsAppsHooks() {
  auto& n = atsNeighbours();
  n.shotsAll = atsShotsAll;
  n.shotsForPhone = atsShotsForPhone;
  n.shotPath = atsShotPath;
  n.stageShot = atsStageShot;
  n.shotsTick = atsShotsTick;
  n.musicFiles = atsMusicFiles;
  n.brambReq = atsBrambReq;
  n.brambPhoto = atsBrambPhoto;
  n.shareTick = atsXShareTick;
  n.radioTick = atsXRadioTick;
  n.queueTick = atsQueueTick;
}

// The hooks go in before the three registrations, so the table is already filled while they run.
void atsPhoneAppsReg() {
  atsAppsHooks();
  atsFeedsReg();
  atsCommunityReg();
  atsQueueReg();
}

// The number beside a kind is its calls per minute, so 30 allows one every two seconds on average.
// A handler passes its work to atsMoreAnswer as a closure, not as a finished result, so an
// exception from the app is thrown inside atsMoreAnswer. The inner closure holds f by reference
// and must not be kept after the handler returns.
void atsMediaAppsReg() {
  using F = std::vector<bridge::Field>;
  atsMoreReg("atsTvLinks", 30, [](const F& f) { return atsMoreAnswer([&] { return atsXTvLinks(f); }); });
  // This kind takes no fields: what the phone sends along is ignored.
  atsMoreReg("atsTv", 20, [](const F&) { return atsMoreAnswer([] { return atsXTv(); }); });
  atsMoreReg("atsTvSearch", 20, [](const F& f) { return atsMoreAnswer([&] { return atsXTvSearch(f); }); });
  atsMoreReg("atsPod", 30, [](const F& f) { return atsMoreAnswer([&] { return atsXPod(f); }); });
  atsMoreReg("atsBooks", 20, [](const F& f) { return atsMoreAnswer([&] { return atsXBooks(f); }); });
  // One kind carries all the radio's operations, so state polls, volume steps and station changes
  // draw on the same 60 calls.
  atsMoreReg("atsRadio", 60, [](const F& f) { return atsMoreAnswer([&] { return atsXRadio(f); }); });
  atsMoreReg("atsMediaCmd", 60, [](const F& f) { return atsMoreAnswer([&] { return atsXMediaCmd(f); }); });
  atsMoreReg("atsMusic", 20, [](const F& f) { return atsMoreAnswer([&] { return atsXMusic(f); }); });
  atsEditsJoinShots();
  atsMoreReg("atsShotEdit", 10, [](const F& f) { return atsMoreAnswer([&] { return atsXShotEdit(f); }); });
  atsMoreReg("atsFineSpots", 20, [](const F&) { return atsMoreAnswer([] { return atsXFineSpots(); }); });
  atsMoreReg("atsWx", 30, [](const F& f) { return atsMoreAnswer([&] { return atsXWxReq(f); }); });
  // Only the cities field is passed on, unlike the neighbouring kinds that hand over the whole
  // field list.
  atsMoreReg("atsRouteWx", 20, [](const F& f) { return atsMoreAnswer([&] { return atsXWeatherCities(atsArg(f, "cities")); }); });
  atsMoreReg("atsAlerts", 20, [](const F& f) { return atsMoreAnswer([&] { return atsXAlertsReq(f); }); });
  atsMoreReg("atsRadar", 12, [](const F& f) { return atsMoreAnswer([&] { return atsXRadarReq(f); }); });
  atsMoreReg("atsNews", 20, [](const F&) { return atsMoreAnswer([] { return atsXNewsReq(); }); });
  atsMoreReg("atsSun", 30, [](const F& f) { return atsMoreAnswer([&] { return atsXSunReq(f); }); });
  atsMoreReg("atsWebApps", 20, [](const F&) { return atsMoreAnswer([] { return atsXWebApps(); }); });
}
}  // namespace ov::ats
