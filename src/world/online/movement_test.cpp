/*
 * Runs the movement channel and its position report hooks against the scripted Hub of OnlineEnv.
 * The tables pair request fields with the JSON body that must go out, and a Hub answer with the
 * reply fields or the error text that must come back. Time is moved by hand through the
 * environment's clock, so the fast window is tested to the millisecond without waiting.
 */
#include "world/online/movement.h"
#include <gtest/gtest.h>
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
#include "world/services.h"
namespace ov::world {
namespace {
using namespace testing;
using namespace std::chrono_literals;

// Covers both ways to "off" (a 404 and a true flag), a player that is not an object, a players
// value that is not a list, and a refusal. Numbers that do not parse or are not finite, such as
// "x" and "inf", must go out as 0.
TEST(WorldMv, RequestAndReply) {
  OnlineEnv e;
  struct Case {
    Fields req;
    int status;
    std::string answer;
    json body;
    std::string err;
    Fields fields;
  } cases[] = {
      {{{"ts", "x"}}, 404, "{}", {{"u", 0}, {"v", 0}, {"y", 0}, {"yaw", 0}, {"spd", 0}, {"ts", 0}}, "", {{"off", "1"}}},
      {{{"ts", " 42 "}, {"u", "1.5"}, {"spd", "inf"}},
       200,
       R"({"off":true,"players":[{"id":"a"}]})",
       {{"u", 1.5}, {"v", 0}, {"y", 0}, {"yaw", 0}, {"spd", 0}, {"ts", 42}},
       "",
       {{"off", "1"}}},
      {{},
       200,
       R"({"ms":0,"players":[{"id":"a","u":1,"ts":7},5]})",
       {{"u", 0}, {"v", 0}, {"y", 0}, {"yaw", 0}, {"spd", 0}, {"ts", 0}},
       "",
       {{"ms", "0"}, {"m", "a|1|||||7"}, {"m", "||||||"}}},
      {{}, 200, R"({"players":{"a":1}})", {{"u", 0}, {"v", 0}, {"y", 0}, {"yaw", 0}, {"spd", 0}, {"ts", 0}}, "", {}},
      {{}, 502, "{}", {{"u", 0}, {"v", 0}, {"y", 0}, {"yaw", 0}, {"spd", 0}, {"ts", 0}}, "server said 502", {}},
  };
  for (auto& k : cases) {
    e.answersInTurn({{k.status, k.answer}});
    bridge::Request q = ask("worldMv");
    for (auto& [n, v] : k.req) q.Fields.push_back({n, v});
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { handleWorldMv(r, e.c, q); }), k.err);
    // Path and body are checked for the refused cases too, since the request goes out before the
    // status is known.
    EXPECT_EQ(e.seen.back().path, "/api/world/mv");
    EXPECT_EQ(*e.seen.back().body, k.body);
    EXPECT_EQ(fieldsOf(r), k.fields) << k.answer;
  }
}

TEST(WorldMv, FastWhileSamplesCome) {
  OnlineEnv e;
  // Needs a start without any recorded sample.
  EXPECT_FALSE(worldMvFast());
  e.transportError = "down";  // a failed request still counts
  bridge::Response r;
  EXPECT_EQ(errorOf([&] { handleWorldMv(r, e.c, ask("worldMv")); }), "down");
  EXPECT_TRUE(worldMvFast());
  e.now += 2999ms;
  EXPECT_TRUE(worldMvFast());
  // Now exactly 3000 ms after the sample, the first moment that is no longer fast.
  e.now += 1ms;
  EXPECT_FALSE(worldMvFast());
}

TEST(WorldMv, PositionHooks) {
  struct BodyCase {
    Fields req;
    json body;
  } bodies[] = {
      {{{"ts", "0"}}, json::object()},
      {{{"ts", "-5"}}, json::object()},
      {{{"ts", "abc"}, {"sus", ""}}, {{"sus", ""}}},
      {{{"ts", "9"}, {"sus", std::string(64, 's')}}, {{"ts", 9}, {"sus", std::string(64, 's')}}},
      {{{"sus", std::string(65, 's')}}, {{"sus", ""}}},
  };
  // Stamps of 0, below 0 or without a number add no key at all, while an empty sus does add one.
  // 64 bytes of sus pass whole and 65 become "".
  for (auto& k : bodies) {
    bridge::Request q = ask("worldPos");
    for (auto& [n, v] : k.req) q.Fields.push_back({n, v});
    json b = json::object();
    peerMvPosBody(b, q);
    EXPECT_EQ(b, k.body);
  }
  struct FieldCase {
    const char* player;
    Fields fields;
  } players[] = {
      {R"({"id":"p","ts":0})", {}},
      {R"({"id":"p","ts":0,"sus":"a|b"})", {{"pt", "p|0|a,b"}}},
      {R"({"id":"p","ts":12})", {{"pt", "p|12|"}}},
      {"5", {}},
  };
  // The player 5 is not an object: its members read as empty text, so no field is added.
  for (auto& k : players) {
    Fields got;
    peerMvPosField(json::parse(k.player), [&](std::string n, std::string v) { got.emplace_back(n, v); });
    EXPECT_EQ(got, k.fields) << k.player;
  }
}
}  // namespace
}  // namespace ov::world
