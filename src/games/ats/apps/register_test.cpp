#include "games/ats/apps/register.h"

#include <gtest/gtest.h>

#include "games/ats/logbook/register.h"
namespace ov::ats {
namespace {
// The apps' tests reach the connector, and the connector reaches back into the logbook
// and the apps as their registrations at start let it.
struct AppsHooks : ::testing::Environment {
  void SetUp() override {
    atsLogbookHooks();
    atsAppsHooks();
  }
};
const auto* const kAppsHooks = ::testing::AddGlobalTestEnvironment(new AppsHooks);
}  // namespace
}  // namespace ov::ats
