/*
 * Drives the community kinds through a fake Hub and compares the request that arrives with the
 * expected method, target and body. A table covers the plain kinds; the follow view is checked
 * separately because its answer depends on a local setting and on Hub errors.
 */
#include "games/ats/apps/community.h"
#include <gtest/gtest.h>
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/sharing.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::KindsEnv;
using testing::KV;

// The cases pair missing fields with filled ones, since the two differ by kind: an empty room
// stays in the query as "room=", an empty id drops the query, and an empty body field is sent as
// "".
TEST(AtsCommunity, HubRequests) {
  KindsEnv env;
  // The percent-encoded UTF-8 ellipsis that clipping leaves at the end of a cut value.
  const std::string ell = "%E2%80%A6";
  struct Case {
    std::string kind;
    KV in;
    std::string request;  // method and target
    json body;
  } cases[] = {
      {"atsCb", {}, "GET /api/ats/cb?room=", nullptr},
      {"atsCb", {{"room", "abcdefghij klmnopqrs"}}, "GET /api/ats/cb?room=abcdefghij+" + ell, nullptr},
      {"atsCbSay", {{"text", "hi"}}, "POST /api/ats/cb", {{"room", ""}, {"text", "hi"}}},
      {"atsLeaders", {}, "GET /api/ats/board?", nullptr},
      {"atsLeaders", {{"period", "week"}, {"kind", "miles"}}, "GET /api/ats/board?kind=miles&period=week", nullptr},
      {"atsStats", {}, "GET /api/ats/stats", nullptr},
      {"atsStats", {{"id", "p 1"}}, "GET /api/ats/stats?id=p+1", nullptr},
      {"atsHauls", {}, "GET /api/ats/hauls?scope=", nullptr},
      {"atsHaulAct",
       {{"action", "take"}, {"id", "h1"}},
       "POST /api/ats/hauls",
       {{"action", "take"}, {"id", "h1"}, {"cargo", ""}, {"from", ""}, {"to", ""}, {"note", ""}, {"game", ""}}},
      {"atsKudos", {{"id", "d2"}}, "GET /api/ats/kudos?id=d2", nullptr},
      {"atsKudosGive", {{"to", "d2"}}, "POST /api/ats/kudos", {{"to", "d2"}, {"why", ""}}},
      {"atsMentor", {}, "GET /api/ats/mentor", nullptr},
      {"atsMentor", {{"on", "no"}}, "POST /api/ats/mentor", {{"on", false}}},
      {"atsMentor", {{"on", "TRUE"}}, "POST /api/ats/mentor", {{"on", true}}},
      {"atsRoad", {}, "GET /api/ats/road", nullptr},
      {"atsLists", {}, "GET /api/ats/lists?", nullptr},
      {"atsLists", {{"list", "faves"}, {"id", "p1"}}, "GET /api/ats/lists?id=p1&list=faves", nullptr},
      {"atsListAct",
       {{"action", "add"}},
       "POST /api/ats/lists",
       {{"action", "add"}, {"list", ""}, {"name", ""}, {"kind", ""}, {"post", ""}}},
  };
  // The bare "?" of an empty query is built; the HTTP client sends the path without it.
  EXPECT_EQ(atsXQueryPath("/api/ats/board", {{"kind", ""}}, true), "/api/ats/board?");
  for (const auto& c : cases) {
    // Forgets the previous case's request, so the count of one below belongs to this case alone.
    env.hub.clear();
    auto a = env.ask(c.kind, c.in);
    EXPECT_EQ(a.error, "") << c.kind;
    EXPECT_EQ(a.data, (json{{"ok", true}})) << c.kind;
    auto seen = env.hub.requests();
    ASSERT_EQ(seen.size(), 1u) << c.kind;
    EXPECT_EQ(seen[0].method + " " + seen[0].target, c.request) << json(c.in).dump();
    // GET cases expect null here, which shows that no JSON body was sent.
    EXPECT_EQ(seen[0].json, c.body) << c.kind;
  }
  // The co-driver map tells whether this PC shares its position.
  EXPECT_EQ(env.ask("atsFollow", {}).data, (json{{"ok", true}, {"sharing", false}}));
  // Changes the setting through its own kind, so the next follow answer shows that the value is
  // read afresh on each call.
  env.ask("atsMoreCfg", {{"shareMap", "on"}});
  EXPECT_EQ(env.ask("atsFollow", {}).data, (json{{"ok", true}, {"sharing", true}}));
  // With the Hub refusing, the answer must hold its message and no data, not a lone "sharing" key.
  env.hub.on("GET", "/api/ats/follow", fakehub::Reply::error(403, "friends only"));
  auto a = env.ask("atsFollow", {});
  EXPECT_EQ(a.error, "friends only");
  EXPECT_TRUE(a.data.is_null());
}
}  // namespace
}  // namespace ov::ats
