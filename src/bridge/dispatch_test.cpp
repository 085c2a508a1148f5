#include "bridge/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "bridge/bridge_test_env.h"
#include "bridge/kind_table.h"
#include "shell/state.h"

namespace ov::bridge {
namespace {

Request req(std::string kind, std::vector<Field> f = {}) { return {"id1", std::move(kind), std::move(f)}; }

bool logHas(const std::string& line) {
  auto& st = shell::state();
  std::scoped_lock l(st.mu);
  for (const auto& s : st.log)
    if (s.find(line) != std::string::npos) return true;
  return false;
}

TEST(KindTable, WholeAndSorted) {
  EXPECT_EQ(kindCount(), 208u);
  EXPECT_TRUE(std::is_sorted(std::begin(kinds::kTable), std::end(kinds::kTable),
                             [](auto& a, auto& b) { return a.kind < b.kind; }));
  for (const char* k : {"ai", "videoSearch", "videoGet", "playInfo", "pool", "worldVox", "glintoraCommentDelete"})
    EXPECT_TRUE(knownKind(k)) << k;
  EXPECT_FALSE(knownKind("Pool"));
}

TEST(HandleRes, Refused) {
  testing::BridgeEnv env;
  shell::Config c;
  auto r = handleRes("/v", "/g", c, req("zorrinFeed"));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error, kRefused);
  EXPECT_FALSE(logHas("zorrinFeed failed"));
  EXPECT_TRUE(refusedKind("zorrinX"));
  EXPECT_FALSE(refusedKind("zorrin"));  // the prefix itself is passed on like any unknown kind
}

TEST(HandleRes, HubAddressRules) {
  testing::BridgeEnv env;
  shell::Config noHub;
  noHub.HubURL = "";
  shell::Config hub;
  hub.HubURL = "https://hub.example";
  struct Case {
    const char* kind;
    bool hubSet;
    const char* error;
  } cases[] = {
      {"pool", false, "not connected to a Ostrevane Hub server"},
      {"worldEnv", false, "not connected to a Ostrevane Hub server"},
      {"worldProblemSend", false, "not connected to a Ostrevane Hub server"},
      {"worldMv", false, "not connected to a Ostrevane Hub server"},
      {"someSocialKind", false, "not connected to a Ostrevane Hub server"},
      {"zorrin", false, "not connected to a Ostrevane Hub server"},
      // Served without a Hub address: reaches its (not yet built) handler.
      {"worldFuelModel", false, "unknown request \"worldFuelModel\""},
      {"worldProblemInfo", false, "unknown request \"worldProblemInfo\""},
      {"webNav", false, "unknown request \"webNav\""},
      {"pool", true, "unknown request \"pool\""},
      // Case-sensitive: not in the table, so the Hub dispatcher gets it.
      {"Pool", true, "unknown request \"Pool\""},
  };
  for (const auto& c : cases) {
    auto r = handleRes("/v", "/g", c.hubSet ? hub : noHub, req(c.kind));
    EXPECT_FALSE(r.OK) << c.kind;
    EXPECT_EQ(r.Error, c.error) << c.kind;
    EXPECT_TRUE(logHas(std::string(c.kind) + " failed: " + c.error)) << c.kind;
  }
  auto p = handleRes("/v", "/g", noHub, req("playInfo", {{"map", "m"}}));
  EXPECT_TRUE(p.OK);
  EXPECT_EQ(xmlMarshal(p.toXml()), "<res id=\"id1\" kind=\"playInfo\" ok=\"true\"></res>");
  auto v = handleRes("/v", "/g", noHub, req("videoGet"));
  ASSERT_FALSE(v.Fields.empty());
  EXPECT_EQ(v.Fields[0].name, "file");  // answered even on failure
}

TEST(CutError, Lengths) {
  std::string e300(300, 'x'), e301(301, 'x');
  EXPECT_EQ(cutError(e300), e300);
  EXPECT_EQ(cutError(e301), std::string(299, 'x') + "…");
  std::string u;
  for (int i = 0; i < 300; ++i) u += "é";
  EXPECT_EQ(cutError(u), u);
  EXPECT_EQ(charCount(cutError(u + "é")), 300u);
}

}  // namespace
}  // namespace ov::bridge
