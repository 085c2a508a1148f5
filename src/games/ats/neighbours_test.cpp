#include "games/ats/neighbours.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "games/ats/apps/register.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/logbook/register.h"
#include "games/ats/loop.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
namespace {
// The connector's tests run with the logbook's and the apps' operations in place, as
// their registrations at start put them.
struct Neighbours : ::testing::Environment {
  void SetUp() override {
    atsLogbookHooks();
    atsAppsHooks();
  }
};
const auto* const kNeighbours = ::testing::AddGlobalTestEnvironment(new Neighbours);

// What the connector asks of a logbook or apps that never registered fails with the name
// of the missing registration; the loop runs only the jobs that are there.
TEST(AtsNeighbours, WhatNobodyFilledNamesTheRegistration) {
  testing::AtsEnv env;
  const atsNeighbourHooks saved = atsNeighbours();
  atsNeighbours() = {};
  EXPECT_EQ(atsPhoneReq("atsDrafts", "{}").second, "truck game: draftList is not filled (atsLogbookReg)");
  EXPECT_EQ(atsPhoneReq("atsShots", "{}").second, "truck game: shotsForPhone is not filled (atsPhoneAppsReg)");
  std::string error;
  try {
    atsStatus();
  } catch (const Error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "truck game: draftList is not filled (atsLogbookReg)");
  atsLoopState st;
  EXPECT_NO_THROW(atsLoopPass(st));
  atsNeighbours() = saved;
  EXPECT_EQ(atsPhoneReq("atsDrafts", "{}").second, "");
}

TEST(AtsNeighbours, EachRegistrationFillsItsOwnPart) {
  const atsNeighbourHooks saved = atsNeighbours();
  atsNeighbours() = {};
  atsLogbookHooks();
  const auto& n = atsNeighbours();
  for (bool filled : {bool(n.onEvent), bool(n.eventCount), bool(n.draftList), bool(n.takeDraft), bool(n.draftPost),
                      bool(n.appsReq), bool(n.autoReply), bool(n.appsTick), bool(n.driveTick)})
    EXPECT_TRUE(filled);
  EXPECT_FALSE(n.shotsAll);
  atsAppsHooks();
  for (bool filled : {bool(n.shotsAll), bool(n.shotsForPhone), bool(n.shotPath), bool(n.stageShot), bool(n.shotsTick),
                      bool(n.musicFiles), bool(n.brambReq), bool(n.brambPhoto), bool(n.shareTick), bool(n.radioTick),
                      bool(n.queueTick)})
    EXPECT_TRUE(filled);
  atsNeighbours() = saved;
}
}  // namespace
}  // namespace ov::ats
