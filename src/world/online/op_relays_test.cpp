/*
 * Runs the four relay handlers against the scripted Hub of OnlineEnv and checks both directions.
 * The first test looks at the recorded request: which fields become arguments, how many, and where
 * names and values are cut. The second feeds prepared answers through a table of cases, then one
 * oversized answer through two handlers to show that their limits differ.
 */
#include <gtest/gtest.h>
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;

TEST(WorldOpRelays, Arguments) {
  OnlineEnv e;
  e.answers("{}");
  bridge::Request q = ask("worldBiz", {{"op", "sell"}, {"as", "x"}, {"asName", "y"}, {"asFarm", "3"}});
  // asFarm takes the first of worldBiz's 20 places and a0 to a18 the other 19, so a19 is the first
  // one left out. op, as and asName take no place.
  for (int i = 0; i < 24; i++) q.Fields.push_back({"a" + std::to_string(i), "v"});
  bridge::Response r;
  handleWorldBiz(r, e.c, q);
  json args = e.seen.at(0).body->at("args");
  EXPECT_EQ(e.seen[0].path, "/api/world/biz");
  EXPECT_EQ(e.seen[0].body->at("op"), "sell");
  EXPECT_EQ(args.size(), 20u);
  EXPECT_EQ(args.at("asFarm"), "3");
  EXPECT_TRUE(args.contains("a18"));
  EXPECT_FALSE(args.contains("a19"));
  // A repeated name sends its last value; long names and values are cut.
  q = ask("worldExp", {{"op", std::string(45, 'o')}, {"k", "1"}, {"k", "2"}, {std::string(45, 'n'), std::string(401, 'v')}});
  handleWorldExp(r, e.c, q);
  EXPECT_EQ(*e.seen.back().body, (json{{"op", std::string(39, 'o') + "…"},
                                       {"args", {{"k", "2"}, {std::string(39, 'n') + "…", std::string(399, 'v') + "…"}}}}));
  // Without an op the handler must throw before it calls the Hub, so the number of recorded calls
  // stays the same.
  size_t before = e.seen.size();
  EXPECT_EQ(errorOf([&] { handleWorldTrk(r, e.c, ask("worldTrk", {{"x", "1"}})); }), "bad request");
  EXPECT_EQ(e.seen.size(), before);
}

TEST(WorldOpRelays, Replies) {
  OnlineEnv e;
  using Handler = void (*)(bridge::Response&, const shell::Config&, const bridge::Request&);
  // An empty err means that the handler returns normally; fields are the reply's pairs in order.
  struct Case {
    Handler h;
    const char* op;
    int status;
    std::string answer;
    std::string err;
    Fields fields;
  } cases[] = {
      {handleWorldBiz, "x", 200, R"({"f":[["a","1"],["x"],["","y"],["c",5]]})", "", {{"a", "1"}, {"c", ""}}},
      {handleWorldSoc, "state", 403, R"({"error":"no"})", "", {{"state", "out"}, {"message", "no"}}},
      {handleWorldSoc, "other", 403, R"({"error":"no"})", "no", {}},
      {handleWorldSoc, "state", 403, R"({"f":[]})", "server said 403", {}},
      {handleWorldBiz, "state", 403, "{}", "server said 403", {}},
      {handleWorldTrk, "x", 410, "{}", "", {{"state", "out"}, {"message", ""}}},
      {handleWorldTrk, "x", 404, "{}", "Online World needs the latest website", {}},
      {handleWorldTrk, "x", 404, R"({"error":"no such op"})", "no such op", {}},
      {handleWorldExp, "x", 200, R"({"f":{"a":"1"}})", "", {}},
  };
  // answersInTurn clears the script first, so no case sees the answer of the one before.
  for (auto& k : cases) {
    e.answersInTurn({{k.status, k.answer}});
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { k.h(r, e.c, ask("k", {{"op", k.op}})); }), k.err) << k.answer;
    EXPECT_EQ(fieldsOf(r), k.fields) << k.answer;
  }
  // Reply pairs looked at: 500 for worldExp, 600 for worldSoc; values cut per kind.
  json f = json::array();
  // 700 pairs exceed both pair limits, while 9000 characters lie between the value cuts of 8000
  // and 16000: one answer shows a cut and an uncut value.
  for (int i = 0; i < 700; i++) f.push_back({"n" + std::to_string(i), std::string(9000, 'v')});
  // The last answer of a script stays, so this one serves both calls below.
  e.answersInTurn({{200, json{{"f", f}}.dump()}});
  bridge::Response exp, soc;
  handleWorldExp(exp, e.c, ask("worldExp", {{"op", "x"}}));
  handleWorldSoc(soc, e.c, ask("worldSoc", {{"op", "x"}}));
  EXPECT_EQ(exp.Fields.size(), 500u);
  EXPECT_EQ(soc.Fields.size(), 600u);
  EXPECT_EQ(soc.Fields[0].value.size(), 7999u + 3);  // 7999 'v' and "…"
  EXPECT_EQ(exp.Fields[0].value.size(), 9000u);
}
}  // namespace
}  // namespace ov::world
