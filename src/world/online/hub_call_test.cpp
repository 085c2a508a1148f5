/*
 * Checks the bus text of JSON values and the real Hub call against a fake Hub over HTTP. One
 * settings record is changed step by step through the HTTP test, so its later checks depend on the
 * earlier edits.
 */
#include "world/online/hub_call.h"
#include <gtest/gtest.h>
#include "fake_hub.h"
namespace ov::world {
namespace {

TEST(WsF, Values) {
  struct Case {
    const char* json;
    std::string text;
  } cases[] = {
      {"null", ""},
      {"true", "true"},
      {"false", "false"},
      {"3", "3"},
      {"0.5", "0.5"},
      {"-2.25", "-2.25"},
      {"1e21", "1000000000000000000000"},
      {"1.5e-7", "0.00000015"},
      {"-0.0", "0"},
      {"123456789012", "123456789012"},
      {"21.5", "21.5"},
      {"0.1", "0.1"},
      {"\"a\\nb\\rc\"", "a b c"},
      {"\"x|y\"", "x|y"},
      {"[1,\"a\"]", "[1,\"a\"]"},
      {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"},
  };
  // Object keys come out sorted because the parsed value holds them that way, whatever their order
  // in the input.
  for (auto& c : cases) EXPECT_EQ(wsF(json::parse(c.json)), c.text) << c.json;
  json o = {{"a", 1}};
  EXPECT_EQ(wsF(o, "a"), "1");
  EXPECT_EQ(wsF(o, "b"), "");
  // A list has no keys, so the lookup gives an empty text instead of throwing.
  EXPECT_EQ(wsF(json::array({1}), "a"), "");
}

TEST(WorldHubCall, OverHTTP) {
  fakehub::FakeHub hub;
  shell::Config c;
  // The closing slash is deliberate: HubFor lacks it, yet the token is still sent and the path
  // gets no double slash.
  c.HubURL = hub.url() + "/";
  c.HubToken = "tok";
  c.HubFor = hub.url();
  hub.on("POST", "/api/world/x", fakehub::Reply::json({{"ok", true}}, 201));
  auto a = worldHubCall("POST", "/api/world/x?u=1", json{{"b", 2}, {"a", 1}}, c);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.obj, (json{{"ok", true}}));
  auto seen = hub.requests("POST", "/api/world/x").at(0);
  EXPECT_EQ(seen.target, "/api/world/x?u=1");
  EXPECT_EQ(seen.body, R"({"a":1,"b":2})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("authorization"), "Bearer tok");
  EXPECT_EQ(seen.header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_FALSE(seen.hasHeader("x-ov-game"));
  // Any status is an answer; bodies that are no object, or over 4 MiB, decode to nothing.
  struct Case {
    fakehub::Reply reply;
    int status;
    json obj;
  } cases[] = {
      {fakehub::Reply::make(502, "<html>bad gateway</html>", "text/html"), 502, json::object()},
      {fakehub::Reply::json(json::array({1, 2})), 200, json::object()},
      {fakehub::Reply::make(200, "{\"a\": " + std::string(kWorldHubBody, ' ') + "1}", "application/json"), 200,
       json::object()},
      {fakehub::Reply::error(500, "down"), 500, json{{"error", "down"}}},
  };
  for (auto& k : cases) {
    hub.on("GET", "/api/world/y", k.reply);
    auto r = worldHubCall("GET", "/api/world/y", std::nullopt, c);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.obj, k.obj);
  }
  // Without a body no content type is sent.
  EXPECT_FALSE(hub.requests("GET", "/api/world/y").at(0).hasHeader("content-type"));
  // A token issued by another Hub stays at home.
  c.HubFor = "https://other.example";
  worldHubCall("GET", "/api/world/y", std::nullopt, c);
  EXPECT_FALSE(hub.requests("GET", "/api/world/y").back().hasHeader("authorization"));
  c.HubURL = "";
  // With no Hub address the call throws before it builds a request.
  try {
    worldHubCall("GET", "/api/world/y", std::nullopt, c);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "not connected to a Ostrevane Hub server");
  }
}

TEST(WorldHubCall, Refusal) {
  HubAnswer a;
  a.status = 418;
  // The inner catch checks the text and must throw again, or EXPECT_THROW would see nothing. The
  // outer check fails if worldHubRefused ever returns.
  EXPECT_THROW(
      {
        try {
          worldHubRefused(a);
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "server said 418");
          throw;
        }
      },
      std::exception);
}
}  // namespace
}  // namespace ov::world
