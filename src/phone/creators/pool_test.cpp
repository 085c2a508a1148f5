/*
 * Checks the pool table text directly and the pool requests through handlePool against a fake Hub.
 * The Pool fixture sends fields with ask, and the tests then look at both ends: the reply fields
 * the phone gets and the requests the Hub recorded. Limits are tested from both sides where it
 * matters, such as 15, 16 and 17 balls.
 */
#include "phone/creators/pool.h"
#include <gtest/gtest.h>
#include "base/text.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

// A table text of n balls, each "1,2,3".
std::string poolTable(size_t n, std::string tail = "") {
  // The separator is put before every ball but the first, so n balls have n - 1 of them; tail can
  // then add a further ball or a stray ';'.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? ";" : "") + std::string("1,2,3");
  return s + tail;
}

struct Pool : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handlePool(r, c, q); }, "pool", std::move(f));
  }
  // A valid game answer with two names but one group. Keys in extra replace whole top-level
  // values, so passing "names" drops both default names.
  static json game(json extra = json::object()) {
    json g = {{"id", "abc123"}, {"me", 1}, {"names", {"Ann", "Bo"}}, {"balls", {{0.5, 0.25, 1}, {-1.123456, 2, 0}}},
              {"groups", {"solid"}}, {"turn", 2}, {"shots", 7}, {"winner", 0}, {"status", "play"}, {"why", ""}};
    g.update(extra);
    return g;
  }
};

TEST(PoolTable, WritesFiveDecimalsAndAWholeThirdValue) {
  // Coordinates are rounded, so -1.123456 becomes -1.12346, while the third value is cut: 1.9
  // gives 1 and -1.9 gives -1.
  EXPECT_EQ(poolBallsString({{0.5, 0.25, 1}, {-1.123456, 2, 0}}), "0.50000,0.25000,1;-1.12346,2.00000,0");
  EXPECT_EQ(poolBallsString({{0, 0, 1.9}, {0, 0, -1.9}}), "0.00000,0.00000,1;0.00000,0.00000,-1");
  // Values far beyond 64 bits stop at the two ends of the integer range instead of overflowing.
  EXPECT_EQ(poolBallsString({{0, 0, 1e300}, {0, 0, -1e300}}),
            "0.00000,0.00000,9223372036854775807;0.00000,0.00000,-9223372036854775808");
  EXPECT_EQ(poolBallsString({}), "");
}

TEST(PoolTable, ReadsExactlySixteenBallsOfThreeNumbers) {
  // The sixteenth ball carries spaces and a tab around its numbers, which must be trimmed before
  // parsing.
  auto balls = poolParseBalls(poolTable(15) + "; 0.5 ,\t-2 , 1.9 ");
  ASSERT_EQ(balls.size(), 16u);
  EXPECT_EQ(balls[15], (PoolBall{0.5, -2, 1.9}));  // the third value stays a float
  // Texts with the wrong number of separators fail on the count, among them the empty one and the
  // one of a million ';'. Those that add one odd ball to fifteen good ones have the right count
  // and fail on the numbers.
  const std::string bad[] = {
      poolTable(15),
      poolTable(16, ";"),
      poolTable(17),
      poolTable(15) + ";1,2",
      poolTable(15) + ";1,2,3,4",
      poolTable(15) + ";NaN,2,3",
      poolTable(15) + ";inf,2,3",
      poolTable(15) + ";1e400,2,3",
      poolTable(15) + ";x,2,3",
      poolTable(15) + ";,2,3",
      "",
      std::string(1 << 20, ';'),
  };
  // The message is cut to 80 characters so that a failure on the million-character text stays
  // readable.
  for (const auto& t : bad) EXPECT_THROW(poolParseBalls(t), Error) << t.substr(0, 80);
}

TEST(PoolTable, GameBallsAreCappedAndFilledWithZeros) {
  json g = {{"balls", json::array()}};
  for (int i = 0; i < 20; ++i) g["balls"].push_back({i, 1, 2});
  // One row is too short and the next has a text for a coordinate; in both, only the bad places
  // become 0 and the good numbers stay.
  g["balls"][0] = {7};
  g["balls"][1] = {"x", 1, 2};
  auto balls = poolGameBalls(g);
  ASSERT_EQ(balls.size(), 16u);
  EXPECT_EQ(balls[0], (PoolBall{7, 0, 0}));
  EXPECT_EQ(balls[1], (PoolBall{0, 1, 2}));
  // A text where the list should be reads as no balls; it is not parsed as table text.
  EXPECT_TRUE(poolGameBalls(json{{"balls", "1,2,3"}}).empty());
}

TEST_F(Pool, GameFieldsInOrderWithAndWithoutTheLastShot) {
  hub.on("GET", "/api/pool/get", Reply::json(game()));
  auto o = ask({{"act", "get"}, {"id", "abc123"}});
  ASSERT_EQ(o.error, "");
  // The whole list is compared, so adding, dropping or moving a field in poolGameFields fails
  // here.
  EXPECT_EQ(o.names(), (std::vector<std::string>{"id", "me", "name1", "name2", "turn", "shots", "winner", "status",
                                                 "why", "g1", "g2", "balls"}));
  EXPECT_EQ(o.field("balls"), "0.50000,0.25000,1;-1.12346,2.00000,0");
  EXPECT_EQ(o.field("g1"), "solid");
  EXPECT_EQ(o.field("g2"), "");
  EXPECT_EQ(hub.requests("GET", "/api/pool/get").at(0).target, "/api/pool/get?id=abc123");

  // The second answer has a last shot, a single name of 50 characters and a reason of 130, so it
  // tests the extra fields, both cuts and the missing second name at once.
  hub.on("GET", "/api/pool/get",
         Reply::json(game({{"last", {{"by", 2}, {"a", 1.5}, {"p", 0.25}}}, {"names", {std::string(50, 'n')}},
                           {"why", std::string(130, 'w')}})));
  o = ask({{"act", "get"}, {"id", "abc123"}});
  ASSERT_EQ(o.reply.Fields.size(), 15u);
  EXPECT_EQ(o.field("last_by"), "2");
  EXPECT_EQ(o.field("last_a"), "1.500000");
  EXPECT_EQ(o.field("last_p"), "0.2500");
  EXPECT_EQ(charCount(o.field("name1")), 40u);
  EXPECT_EQ(o.field("name2"), "");
  EXPECT_EQ(charCount(o.field("why")), 120u);
}

// The shot with a short id has a full table, and the one with 15 balls has a good id, so each
// error can come from one check only. The last case shows that act is case-sensitive.
TEST_F(Pool, RefusalsBeforeTheHub) {
  struct Case {
    std::vector<bridge::Field> f;
    const char* err;
  } cases[] = {
      {{{"act", "get"}, {"id", "abc12"}}, "bad game"},
      {{{"act", "join"}, {"id", "ABC123"}}, "bad game"},
      {{{"act", "resign"}, {"id", std::string(17, 'a')}}, "bad game"},
      {{{"act", "shot"}, {"id", "abc12"}, {"balls", poolTable(16)}}, "bad game"},
      {{{"act", "shot"}, {"id", "abc123"}, {"balls", poolTable(15)}}, "bad table"},
      {{{"act", "shot"}, {"id", "abc123"}, {"balls", poolTable(16)}, {"pocketed", "1,x"}}, "bad shot"},
      {{{"act", "shot"}, {"id", "abc123"}, {"balls", poolTable(16)}, {"pocketed", "1.5"}}, "bad shot"},
      {{{"act", "x"}}, "unknown pool action"},
      {{{"act", ""}}, "unknown pool action"},
      {{{"act", "GET"}, {"id", "abc123"}}, "unknown pool action"},
  };
  for (auto& k : cases) EXPECT_EQ(ask(k.f).error, k.err);
  // Counted over all cases together: one request sent before a check would fail the test.
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(Pool, ShotSendsSixteenBallsAndThePocketedList) {
  hub.on("POST", "/api/pool/shot", Reply::json(json{{"id", ""}}));
  // The pocketed text mixes blanks with a negative number, n and p are no numbers, and first has
  // spaces around it, so skipping, falling back to 0 and trimming are all seen in one body.
  auto o = ask({{"act", "shot"}, {"id", "abc123"}, {"balls", poolTable(16)}, {"pocketed", "1, ,2,,-3"},
                {"n", "x"}, {"first", " 4 "}, {"a", "1.25"}, {"p", "w"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.reply.Fields.size(), 12u);  // a shot's answer is shown whatever its id
  json b = onlyBody("POST", "/api/pool/shot");
  EXPECT_EQ(b["id"], "abc123");
  EXPECT_EQ(b["pocketed"], json::array({1, 2, -3}));
  EXPECT_EQ(b["n"], 0);
  EXPECT_EQ(b["first"], 4);
  EXPECT_EQ(b["a"], 1.25);
  EXPECT_EQ(b["p"], 0);
  ASSERT_EQ(b["balls"].size(), 16u);
  EXPECT_EQ(b["balls"][3], json::array({1, 2, 3}));

  // Without the field, the Hub must still get an empty list and not a missing key.
  ask({{"act", "shot"}, {"id", "abc123"}, {"balls", poolTable(16)}});
  EXPECT_EQ(hub.requests("POST", "/api/pool/shot").at(1).json["pocketed"], json::array());
}

TEST_F(Pool, NewJoinResignShowTheGameOnlyWithAnID) {
  // This answer has a status but no id, so the reply must stay empty without an error.
  hub.on("POST", "/api/pool/new", Reply::json(json{{"status", "waiting"}}));
  hub.on("POST", "/api/pool/join", Reply::json(game()));
  auto o = ask({{"act", "new"}, {"vs", ""}});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  EXPECT_EQ(onlyBody("POST", "/api/pool/new"), (json{{"vs", ""}}));
  o = ask({{"act", "join"}, {"id", "abc123"}});
  EXPECT_EQ(o.field("id"), "abc123");
  EXPECT_EQ(onlyBody("POST", "/api/pool/join"), (json{{"id", "abc123"}}));
  // A Hub error must reach the phone in the Hub's own words, with no fields beside it.
  hub.on("POST", "/api/pool/resign", Reply::error(409, "game over"));
  o = ask({{"act", "resign"}, {"id", "abc123"}});
  EXPECT_EQ(o.error, "game over");
  EXPECT_TRUE(o.reply.Fields.empty());
}

TEST_F(Pool, ListIsCappedPerGroup) {
  json a = {{"matches", json::array()}, {"open", json::array()}, {"friends", json::array()}};
  // Both lists are longer than their caps of 30 and 15. The matches leave out "won", which must
  // then read as false.
  for (int i = 0; i < 40; ++i) a["matches"].push_back({{"id", "m" + std::to_string(i)}, {"vsName", "V"}, {"myTurn", true}, {"shots", 3}});
  for (int i = 0; i < 20; ++i) a["open"].push_back({{"id", "o" + std::to_string(i)}, {"hostName", "H"}});
  // The name is a number, not a text, and must come out empty instead of failing the list.
  a["friends"].push_back({{"id", "f0"}, {"name", 5}});
  hub.on("GET", "/api/pool", Reply::json(a));
  auto o = ask({{"act", "list"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("n"), "30");
  EXPECT_EQ(o.field("on"), "15");
  EXPECT_EQ(o.field("fn"), "1");
  // Numbering starts at 0, so with a cap of 15 the last open game is o14 and o15 must not exist.
  EXPECT_EQ(o.field("o14_id"), "o14");
  EXPECT_FALSE(has(o, "o15_id"));
  EXPECT_EQ(o.field("m0_myTurn"), "true");
  EXPECT_EQ(o.field("m0_won"), "false");
  EXPECT_EQ(o.field("f0_name"), "");
  auto names = o.names();
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"n", "on", "fn"}));
}

TEST_F(Pool, AGuestActsAsItself) {
  hub.on("GET", "/api/pool", Reply::json(json::object()));
  auto o = ask(asGuest({{"act", "list"}}));
  ASSERT_EQ(o.error, "");
  // The token shows whose account the request used, which the reply fields could not tell.
  EXPECT_EQ(hub.requests("GET", "/api/pool").at(0).header("Authorization"), "Bearer a-tok");
}
}  // namespace
}  // namespace ov::phone::creators
