/*
 * Runs the aiPrefs handler against scripted Hub answers and checks the reply fields, the bodies
 * sent and the error texts. A test first sets the Hub's answer with hub.on, then calls prefs,
 * which builds the request and turns a throw into an error text. The tests thus see a failure
 * together with whatever the reply held by then.
 */
#include <gtest/gtest.h>
#include "phone/bus_handlers.h"
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using bridge::Field;

// Keys run feata, featb and so on, which stay valid up to 26 entries; those at even positions are
// on.
json features(size_t n) {
  json f = json::array();
  for (size_t i = 0; i < n; ++i)
    f.push_back({{"key", std::string("feat") + char('a' + i)}, {"label", "L" + std::to_string(i)}, {"about", "A"}, {"on", i % 2 == 0}});
  return f;
}

struct AIPrefsTest : PhoneKindTest {
  Outcome prefs(std::vector<Field> f) {
    bridge::Request req;
    req.Kind = "aiPrefs";
    req.Fields = std::move(f);
    Outcome o;
    try {
      // The reply lives outside the try block, so fields added before a throw would still be seen.
      handleAIPrefs(o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
};

TEST_F(AIPrefsTest, ListsAtMostTwentyValidFeatures) {
  hub.on("GET", "/api/me/ai", Reply::json({{"features", features(25)}, {"serverAI", true}}));
  auto o = prefs({});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("n"), "20");
  // Position 19 counted from "a" is "t", the last of the 20 rows kept from 25.
  EXPECT_EQ(o.field("k19"), "featt");
  EXPECT_EQ(o.field("k20"), "");
  EXPECT_EQ(o.field("on0"), "true");
  EXPECT_EQ(o.field("on1"), "false");
  EXPECT_EQ(o.field("serverAI"), "true");
  // Four fields a row, plus n and serverAI.
  EXPECT_EQ(o.reply.Fields.size(), 20u * 4 + 2);
  const auto names = o.names();
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 5)),
            (std::vector<std::string>{"k0", "l0", "a0", "on0", "k1"}));

  json f = features(3);
  // The underscore makes the middle key invalid. Its row is dropped and the numbering closes up,
  // so the third feature becomes k1, l1 and a1.
  f[1]["key"] = "x_y";
  f[0]["label"] = std::string(40, 'l');
  f[2]["label"] = std::string(41, 'l');
  f[2]["about"] = std::string(201, 'a');
  hub.on("GET", "/api/me/ai", Reply::json({{"features", f}}));
  o = prefs({});
  EXPECT_EQ(o.field("n"), "2");
  EXPECT_EQ(o.field("k1"), "featc");
  EXPECT_EQ(o.field("l0"), std::string(40, 'l'));
  EXPECT_EQ(o.field("l1"), std::string(39, 'l') + "\u2026");
  EXPECT_EQ(o.field("a1"), std::string(199, 'a') + "\u2026");
  EXPECT_EQ(o.field("serverAI"), "false");
}

TEST_F(AIPrefsTest, Switching) {
  hub.on("POST", "/api/me/ai", Reply::json({{"features", features(1)}}));
  // Words other than "true" and "1" are sent to the Hub as off; they are not refused.
  struct Case { const char* on; bool sent; } cases[] = {{"true", true}, {"1", true}, {"yes", false}, {"", false}};
  for (auto& cs : cases) {
    hub.clear();
    auto o = prefs({{"key", "chat"}, {"on", cs.on}});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(onlyBody("POST", "/api/me/ai"), json({{"key", "chat"}, {"on", cs.sent}})) << cs.on;
    EXPECT_EQ(o.field("n"), "1");
  }
  hub.clear();
  // In turn: capitals, too short, a leading space, 21 letters, and an underscore. All are refused
  // before the Hub is asked.
  for (const char* bad : {"AI", "a", " chat", "abcdefghijklmnopqrstu", "x_y"})
    EXPECT_EQ(prefs({{"key", bad}}).error, "bad setting") << bad;
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(AIPrefsTest, GuestsAndFailures) {
  hub.on("GET", "/api/me/ai", Reply::json({{"features", features(1)}}));
  ASSERT_EQ(prefs(asGuest({})).error, "");
  EXPECT_EQ(hub.requests().at(0).header("authorization"), "Bearer a-tok");
  EXPECT_EQ(prefs({{"as", "newbie"}}).error, "unknown player");
  EXPECT_EQ(prefs({{"as", "bad key!"}}).error, "bad player key");
  // Wrong types in turn: text for the list, text for a switch, and a number for serverAI.
  for (json bad : {json{{"features", "all"}}, json{{"features", {{{"on", "yes"}}}}}, json{{"serverAI", 1}}}) {
    hub.on("GET", "/api/me/ai", Reply::json(bad));
    auto o = prefs({});
    EXPECT_NE(o.error, "") << bad;
    // Holds even for serverAI, which the handler reads last, because it adds fields after all
    // reading is done.
    EXPECT_TRUE(o.reply.Fields.empty()) << bad;
  }
  hub.on("GET", "/api/me/ai", Reply::error(503, "AI settings are resting"));
  EXPECT_EQ(prefs({}).error, "AI settings are resting");
}
}  // namespace
}  // namespace ov::phone
