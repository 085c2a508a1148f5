#include "bridge/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "bridge/bridge_test_env.h"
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

// A small table of the dispatcher's own, put in place for one test and taken out after.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
void note(const std::string& what, Response& reply) {
  calls().push_back(what);
  reply.add("by", what);
}
void fail(const Request& r) { throw Error("failed " + r.Kind); }
constexpr KindEntry kOwn[] = {OV_BUS_KIND("ownKind", false, note, "own", c.reply)};
constexpr KindEntry kTable[] = {
    OV_BUS_KIND("alpha", false, note, "alpha", c.reply),
    OV_BUS_KIND("beta", true, note, "beta", c.reply),
    OV_BUS_KIND("gamma", false, fail, c.req),
};

struct TableFixture : ::testing::Test {
  testing::BridgeEnv env;
  BusKinds saved = busKinds();
  shell::Config hub, noHub;
  void SetUp() override {
    calls().clear();
    hub.HubURL = "https://hub.example";
    noHub.HubURL = "";
    BusKinds k;
    k.own = kOwn;
    k.table = kTable;
    k.hubSet = [](const shell::Config& c) { return !c.HubURL.empty(); };
    k.otherwise = [](HandlerCall& c) { note("hub:" + c.req.Kind, c.reply); };
    setBusKinds(std::move(k));
  }
  void TearDown() override { setBusKinds(saved); }
};

TEST_F(TableFixture, RowsOwnKindsHubRuleAndTheRest) {
  struct Case {
    const char* kind;
    bool hubSet;
    const char* by;     // the handler that answered, or
    const char* error;  // the reply's error
  } cases[] = {
      {"alpha", false, "alpha", ""},
      {"beta", true, "beta", ""},
      {"beta", false, "", "not connected to a Ostrevane Hub server"},
      {"ownKind", false, "own", ""},
      {"gamma", true, "", "failed gamma"},
      {"other", true, "hub:other", ""},
      {"other", false, "", "not connected to a Ostrevane Hub server"},
      {"Alpha", true, "hub:Alpha", ""},  // matched whole and case-sensitively
      {"zorrinAlpha", true, "", "this page isn't on Ostrevane any more"},
  };
  for (const auto& c : cases) {
    calls().clear();
    auto r = handleRes("/v", "/g", c.hubSet ? hub : noHub, req(c.kind));
    EXPECT_EQ(r.OK, std::string(c.error).empty()) << c.kind;
    EXPECT_EQ(r.Error, c.error) << c.kind;
    EXPECT_EQ(calls().empty() ? "" : calls()[0], c.by) << c.kind;
  }
  EXPECT_EQ(kindCount(), 4u);
  bool needs = false;
  EXPECT_TRUE(knownKind("beta", &needs));
  EXPECT_TRUE(needs);
  EXPECT_TRUE(knownKind("ownKind", &needs));
  EXPECT_FALSE(needs);
  EXPECT_FALSE(knownKind("other", &needs));
}

TEST(KindTableCheck, SortedUniqueAndNamed) {
  constexpr KindEntry unsorted[] = {OV_BUS_KIND("b", false, fail, c.req), OV_BUS_KIND("a", false, fail, c.req)};
  constexpr KindEntry twice[] = {OV_BUS_KIND("a", false, fail, c.req), OV_BUS_KIND("a", true, fail, c.req)};
  constexpr KindEntry unnamed[] = {KindEntry{"a", false, nullptr, "", ""}};
  constexpr KindEntry ownA[] = {OV_BUS_KIND("a", false, fail, c.req)};
  EXPECT_EQ(kindTableProblem(kOwn, kTable), "");
  EXPECT_EQ(kindTableProblem({}, unsorted), "kind table not sorted at: a");
  EXPECT_EQ(kindTableProblem({}, twice), "kind table has twice: a");
  EXPECT_EQ(kindTableProblem(ownA, ownA), "kind table has twice: a");
  EXPECT_EQ(kindTableProblem({}, unnamed), "a kind table entry without its kind or handler");
  EXPECT_EQ(kindTableProblem(unnamed, {}), "a kind table entry without its kind or handler");
  BusKinds bad;
  bad.table = unsorted;
  EXPECT_THROW(setBusKinds(bad), Error);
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
