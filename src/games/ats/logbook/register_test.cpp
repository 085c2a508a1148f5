#include "games/ats/logbook/register.h"

#include <gtest/gtest.h>

namespace ov::ats {
namespace {
// The logbook's tests reach the connector, and the connector reaches back into the
// logbook as its registration at start lets it.
struct LogbookHooks : ::testing::Environment {
  void SetUp() override { atsLogbookHooks(); }
};
const auto* const kLogbookHooks = ::testing::AddGlobalTestEnvironment(new LogbookHooks);
}  // namespace
}  // namespace ov::ats
