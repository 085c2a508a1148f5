/*
 * Drives the level handler against a fake Hub and compares both sides: the requests that went out
 * and the fields that came back. Cases sit on the edges of the limits, one step inside and one
 * step outside. The form test calls the id and order rules directly; the others go through
 * BkLevels::ask.
 */
#include "phone/creators/bk_levels.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/creators/creators_common.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

// Wraps the handler in the shape the shared fixture calls, with the fixture's own settings `c`, so
// a test gives only the request fields.
struct BkLevels : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleBkLevels(r, c, q); }, "bkLevels", std::move(f));
  }
};

TEST(BkLevelForms, IdsAndOrders) {
  // The lengths 6 and 16 pass while 5 and 17 fail; capitals and letters past f are refused.
  struct Case {
    std::string id;
    bool ok;
  } ids[] = {{"abc123", true}, {"0123456789abcdef", true}, {"abc12", false}, {"0123456789abcdef0", false},
             {"ABC123", false}, {"abc12g", false}, {"", false}};
  for (auto& k : ids) EXPECT_EQ(isShortHexID(k.id), k.ok) << k.id;
  EXPECT_EQ(bkLevelOrder("top"), "top");
  EXPECT_EQ(bkLevelOrder("mine"), "mine");
  EXPECT_EQ(bkLevelOrder(""), "");
  EXPECT_EQ(bkLevelOrder("TOP"), "new");
  EXPECT_EQ(bkLevelOrder("top&x=1"), "new");
}

TEST_F(BkLevels, RefusalsBeforeTheHub) {
  struct Case {
    std::vector<bridge::Field> f;
    const char* err;
  } cases[] = {
      {{{"act", "like"}, {"id", "abc12"}}, "bad level"},
      {{{"act", "delete"}, {"id", std::string(17, '1')}}, "bad level"},
      {{{"act", "report"}, {"id", "ABC123"}}, "bad level"},
      {{{"act", "played"}}, "bad level"},
      {{{"act", "LIST"}}, "unknown request"},
      {{}, "unknown request"},
  };
  for (auto& k : cases) EXPECT_EQ(ask(k.f).error, k.err);
  // Holds for the whole table: each refusal has to come before any request goes out.
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(BkLevels, ListAsksForTheOrderAndCapsTheRows) {
  json a = {{"levels", json::array()}};
  // 75 levels overrun the cap of 60. Names, wins and `mine` are left out on purpose of the check
  // that missing values read as 0 or false.
  for (int i = 0; i < 75; ++i) a["levels"].push_back({{"id", "l" + std::to_string(i)}, {"plays", 4}, {"liked", true}});
  a["levels"][0]["name"] = std::string(31, 'n');
  a["levels"][0]["authorName"] = "Ann";
  a["levels"][0]["plays"] = 1e308;
  hub.on("GET", "/api/bklevels", Reply::json(a));
  auto o = ask({{"act", "list"}, {"sort", "TOP"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/bklevels").at(0).target, "/api/bklevels?sort=new");
  EXPECT_EQ(o.field("n"), "60");
  // The last field of the last kept row, then the first field of the row that must not exist.
  EXPECT_TRUE(has(o, "l59_mine"));
  EXPECT_FALSE(has(o, "l60_id"));
  // 31 letters against a limit of 30: the ellipsis counts as one character, so 29 letters remain.
  EXPECT_EQ(o.field("l0_name"), std::string(29, 'n') + "…");
  EXPECT_EQ(o.field("l0_author"), "Ann");
  EXPECT_EQ(o.field("l0_plays"), "0");  // out of a whole number's range
  EXPECT_EQ(o.field("l1_plays"), "4");
  EXPECT_EQ(o.field("l1_liked"), "true");
  EXPECT_EQ(o.field("l1_mine"), "false");
  auto names = o.names();
  // Twelve names make up one level, so this pins the field order of a row.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 12),
            (std::vector<std::string>{"l0_id", "l0_name", "l0_code", "l0_kind", "l0_author", "l0_plays", "l0_wins",
                                      "l0_best", "l0_bestName", "l0_likes", "l0_liked", "l0_mine"}));
  ask({{"act", "list"}});
  ask({{"act", "list"}, {"sort", "top"}});
  auto seen = hub.requests("GET", "/api/bklevels");
  // A request without a sort still sends the parameter, empty; index 0 is the earlier "TOP"
  // request.
  EXPECT_EQ(seen.at(1).target, "/api/bklevels?sort=");
  EXPECT_EQ(seen.at(2).target, "/api/bklevels?sort=top");
}

TEST_F(BkLevels, PostCutsNameAndCode) {
  hub.on("POST", "/api/bklevels", Reply::json(json{{"id", "abc123"}}));
  // Both texts are one character over their limits of 30 and 1600.
  auto o = ask({{"act", "post"}, {"name", std::string(31, 'n')}, {"code", std::string(1601, 'c')}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "abc123");
  json b = onlyBody("POST", "/api/bklevels");
  EXPECT_EQ(b["name"], std::string(29, 'n') + "…");
  EXPECT_EQ(b["code"], std::string(1599, 'c') + "…");
}

TEST_F(BkLevels, PlayedSendsSecondsAndWon) {
  hub.on("POST", "/api/bklevels/played", Reply::json(json{{"plays", 9}, {"likes", 2}}));
  struct Case {
    const char *secs, *won;
    double sentSecs;
    // Only "1" and lower-case "true" count as won, and "x" or an empty text gives 0 seconds.
    bool sentWon;
  } cases[] = {{"12.5", "1", 12.5, true}, {"x", "true", 0, true}, {"", "yes", 0, false}, {"3", "TRUE", 3, false}};
  size_t i = 0;
  for (auto& k : cases) {
    auto o = ask({{"act", "played"}, {"id", "abc123"}, {"secs", k.secs}, {"won", k.won}});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.names(), (std::vector<std::string>{"plays", "likes"}));
    EXPECT_EQ(o.field("plays"), "9");
    // The fake Hub keeps earlier requests, so the index moves on with the cases.
    json b = hub.requests("POST", "/api/bklevels/played").at(i++).json;
    EXPECT_EQ(b, (json{{"id", "abc123"}, {"secs", k.sentSecs}, {"won", k.sentWon}})) << k.secs << " " << k.won;
  }
  hub.on("POST", "/api/bklevels/like", Reply::json(json{{"likes", 1}}));
  ask({{"act", "like"}, {"id", "abc123"}});
  // Likes carry the id alone; the seconds and the won flag belong to "played".
  EXPECT_EQ(onlyBody("POST", "/api/bklevels/like"), (json{{"id", "abc123"}}));
}
}  // namespace
}  // namespace ov::phone::creators
