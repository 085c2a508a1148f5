// The logbook's extra phone kinds, registered at start with their calls per minute, and
// the operations the connector asks of it.
#include "base/error.h"
#include "games/ats/logbook/city_facts.h"
#include "games/ats/logbook/csv_export.h"
#include "games/ats/logbook/drive_file.h"
#include "games/ats/logbook/driving_time.h"
#include "games/ats/logbook/earnings.h"
#include "games/ats/logbook/milestones.h"
#include "games/ats/logbook/pastimes.h"
#include "games/ats/logbook/places.h"
#include "games/ats/logbook/recap.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/logbook/register.h"
#include "games/ats/logbook/apps.h"
#include "games/ats/logbook/drafts.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/logbook/log_app.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using Fields = std::vector<bridge::Field>;
}  // namespace

// Fills the function table that atsNeighbours() returns by reference, so the connector can call
// the logbook through it. It just assigns the same functions each time, so calling it again
// changes nothing.
void atsLogbookHooks() {
  auto& n = atsNeighbours();
  n.onEvent = atsOnEvent;
  n.eventCount = atsEventCount;
  n.draftList = atsDraftList;
  n.takeDraft = atsTakeDraft;
  n.draftPost = atsDraftPost;
  n.appsReq = atsAppsReq;
  n.autoReply = atsAutoReply;
  // Two separate ticks: appsTick runs the apps' one and driveTick the driving one.
  n.appsTick = atsAppsTick;
  n.driveTick = atsXTick;
}

void atsLogbookReg() {
  // Comes before the kinds are registered, so the table is filled by the time the first one
  // exists.
  atsLogbookHooks();
  // Each entry gives a kind's name, its calls per minute and its handler. The handler wraps the
  // work in atsMoreAnswer. The inner lambda holds f by reference, so it must not be kept after the
  // handler returns.
  atsMoreReg("atsTrips", 60, [](const Fields& f) { return atsMoreAnswer([&] { return atsXTrips(f); }); });
  atsMoreReg("atsRecords", 30, [](const Fields&) { return atsMoreAnswer([] { return atsXRecords(); }); });
  atsMoreReg("atsPlaces", 30, [](const Fields&) { return atsMoreAnswer([] { return atsXPlaces(); }); });
  atsMoreReg("atsRoutes", 30, [](const Fields& f) { return atsMoreAnswer([&] { return atsXRoutes(f); }); });
  atsMoreReg("atsMilestones", 30, [](const Fields&) { return atsMoreAnswer([] { return atsXMilestones(); }); });
  atsMoreReg("atsEarn", 60, [](const Fields& f) { return atsMoreAnswer([&] { return atsXEarn(f); }); });
  atsMoreReg("atsExpenses", 60, [](const Fields& f) { return atsMoreAnswer([&] { return atsXExpenses(f); }); });
  // atsUnixNow gives seconds and atsXHos takes milliseconds, hence the conversion.
  atsMoreReg("atsHos", 60, [](const Fields&) { return atsMoreAnswer([] { return atsXHos(atsSecToMs(atsUnixNow())); }); });
  atsMoreReg("atsWrapped", 20, [](const Fields& f) { return atsMoreAnswer([&] { return atsXWrapped(f); }); });
  atsMoreReg("atsTrail", 20, [](const Fields& f) { return atsMoreAnswer([&] { return atsXTrailReq(f); }); });
  atsMoreReg("atsSpeed", 60, [](const Fields& f) { return atsMoreAnswer([&] { return atsXSpeedReq(f); }); });
  atsMoreReg("atsFuel", 30, [](const Fields&) { return atsMoreAnswer([] { return atsXFuelReq(); }); });
  atsMoreReg("atsTrucks", 30, [](const Fields&) { return atsMoreAnswer([] { return atsXTrucksReq(); }); });
  atsMoreReg("atsTrivia", 30, [](const Fields&) { return atsMoreAnswer([] { return atsTriviaReq(); }); });
  // Has twice the allowance of atsTrivia, since a quiz is fetched once but answered with one call
  // for each of its five questions.
  atsMoreReg("atsTriviaAnswer", 60, [](const Fields& f) { return atsMoreAnswer([&] { return atsTriviaAnswerReq(f); }); });
  atsMoreReg("atsJoke", 30, [](const Fields&) { return atsMoreAnswer([] { return atsJokeReq(); }); });
  // Kept low: each call sends a request on to the Hub.
  atsMoreReg("atsScratch", 6, [](const Fields&) { return atsMoreAnswer([] { return atsScratchReq(); }); });
  atsMoreReg("atsStreak", 30, [](const Fields&) { return atsMoreAnswer([] { return atsStreakReq(); }); });
  atsMoreReg("atsCityInfo", 30, [](const Fields& f) { return atsMoreAnswer([&] { return atsCityInfo(f); }); });
  // The lowest allowance of all the kinds here.
  atsMoreReg("atsExport", 4, [](const Fields&) { return atsMoreAnswer([] { return atsXExport(); }); });
}
}  // namespace ov::ats
