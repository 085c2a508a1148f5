/*
 * Drives the moderation kinds through the fixture's Hub and checks both directions: the JSON that
 * report and modAct send, and the mod.xml that modPlayers builds from a reply. Two tests call
 * modPlayersDoc directly with a fixed clock, because its minute values depend on the current time.
 * The others go through run, so they also cover query escaping, the flags request that follows the
 * players, and the file in the host's or guest's folder. Routes set with hub.on stay in force for
 * the later calls of the same test.
 */
#include "hub/moderation.h"
#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

struct ModerationTest : KindTest {};

TEST_F(ModerationTest, ReportCategoriesAndActions) {
  // Replies to routes that have no answer of their own, so the loops below need no route for each
  // path.
  hub.fallback(Reply::json({}));
  const json base = {{"kind", "post"}, {"target", "p1"}, {"extra", ""}, {"reason", "rude"}};
  for (const char* cat : {"hate", "scam", "spam", "false", "other", "sexual", "bullying", "selfharm", "violence"}) {
    // Recorded requests are dropped on each turn so that at(0) is the one just sent.
    hub.clear();
    ASSERT_EQ(run("report", {{"kind", "post"}, {"target", "p1"}, {"reason", "rude"}, {"category", cat}}).error, "");
    json want = base;
    want["category"] = cat;
    EXPECT_EQ(hub.requests("POST", "/api/report").at(0).json, want) << cat;
  }
  // A category outside the list is left out of the body and the report still goes through.
  // Matching is exact: a capital letter or a trailing space is enough to lose it.
  for (const char* cat : {"Spam", "", "spam ", "abuse"}) {
    hub.clear();
    ASSERT_EQ(run("report", {{"kind", "post"}, {"target", "p1"}, {"reason", "rude"}, {"category", cat}}).error, "");
    EXPECT_EQ(hub.requests("POST", "/api/report").at(0).json, base) << cat;
  }
  hub.clear();
  ASSERT_EQ(run("modAct", {{"action", "mute"}, {"id", "u1"}, {"minutes", "90"}, {"ip", "true"}}).error, "");
  // Minutes that don't parse are sent as 0, and the ip flag is true for the word "true" but not
  // for "1".
  ASSERT_EQ(run("modAct", {{"action", "mute"}, {"id", "u1"}, {"minutes", "ninety"}, {"ip", "1"}}).error, "");
  auto acts = hub.requests("POST", "/api/mod/act");
  EXPECT_EQ(acts.at(0).json, json({{"action", "mute"}, {"id", "u1"}, {"text", ""}, {"minutes", 90}, {"ip", true}}));
  EXPECT_EQ(acts.at(1).json, json({{"action", "mute"}, {"id", "u1"}, {"text", ""}, {"minutes", 0}, {"ip", false}}));
  // The Hub's own error text reaches the caller unchanged.
  hub.on("POST", "/api/mod/act", Reply::error(403, "moderators only"));
  EXPECT_EQ(run("modAct", {{"action", "ban"}}).error, "moderators only");
}

TEST_F(ModerationTest, MinutesFromHubTimes) {
  const int64_t now = 1'700'000'000'000;
  // lastSeen is in seconds, while the until and warning times are in milliseconds. The extreme
  // values check that the differences saturate instead of overflowing.
  json players = {
      {{"id", "a"}, {"lastSeen", now / 1000 - 119}, {"muteUntil", now + 30'000}, {"suspendUntil", now + 60'000}},
      {{"id", "b"}, {"lastSeen", now / 1000 - 120}, {"muteUntil", now - 1}, {"suspendUntil", now}},
      {{"id", "c"}, {"lastSeen", INT64_MIN}, {"muteUntil", INT64_MAX}, {"lastWarnings", {{{"time", now - 90'000}, {"by", "m"}, {"text", "t"}},
                                                                                            {{"time", INT64_MIN}}}}},
      {{"id", "d"}, {"lastSeen", INT64_MAX}},
  };
  // The false is the host flag of Picker, so this document needs no served pictures.
  XmlElem doc = modPlayersDoc(json{{"role", "mod"}, {"players", players}}, Picker{c, hostDir(), false}, [&] { return now; });
  auto attr = [](const XmlElem& e, const std::string& k) {
    for (auto& [n, v] : e.attrs)
      if (n == k) return v;
    // The dash stands for a missing attribute, which keeps it apart from one that is present but
    // empty.
    return std::string("-");
  };
  ASSERT_EQ(doc.children.size(), 4u);
  EXPECT_EQ(attr(doc, "time"), std::to_string(now));
  auto& a = doc.children[0];
  // Elapsed time rounds down: 119 s / 60 gives 1, and the 120 s of player b gives 2.
  EXPECT_EQ(attr(a, "seenMins"), "1");
  EXPECT_EQ(attr(a, "muteMins"), "1");
  // Time left is whole minutes plus one: 30,000 ms gives 0 + 1 = 1, and exactly 60,000 ms gives 1
  // + 1 = 2. A mute that still runs therefore never shows as 0.
  EXPECT_EQ(attr(a, "suspendMins"), "2");
  auto& b = doc.children[1];
  EXPECT_EQ(attr(b, "seenMins"), "2");
  // An end that has passed, or that falls exactly on now, writes no attribute at all.
  EXPECT_EQ(attr(b, "muteMins"), "-");
  EXPECT_EQ(attr(b, "suspendMins"), "-");
  auto& cc = doc.children[2];
  // now minus INT64_MIN doesn't fit in 64 bits, so the difference is held at INT64_MAX before it
  // is divided.
  EXPECT_EQ(attr(cc, "seenMins"), std::to_string(INT64_MAX / 60));
  EXPECT_EQ(attr(cc, "muteMins"), std::to_string((INT64_MAX - now) / 60000 + 1));
  ASSERT_EQ(cc.children.size(), 2u);
  // 90,000 ms is one and a half minutes and rounds down to 1, as elapsed time does elsewhere.
  EXPECT_EQ(attr(cc.children[0], "agoMins"), "1");
  EXPECT_EQ(attr(cc.children[1], "agoMins"), std::to_string(INT64_MAX / 60000));
  // A last-seen time in the future is not clamped to zero: the minutes come out negative.
  EXPECT_EQ(attr(doc.children[3], "seenMins"), std::to_string((now / 1000 - INT64_MAX) / 60));
}

TEST_F(ModerationTest, ModDocumentForAHundredPlayers) {
  json players = json::array();
  for (int i = 0; i < 100; ++i) {
    // Sixteen hex digits and the terminating zero.
    char av[17];
    snprintf(av, sizeof av, "%016x", i + 1);
    servePicture(av);
    players.push_back({{"id", "u" + std::to_string(i)}, {"name", "P" + std::to_string(i)}, {"avatar", av}});
  }
  // Only the first player gets addresses, which lets the check further down prove that the
  // attribute is absent from the others.
  players[0]["ips"] = {"10.0.0.1", "10.0.0.2"};
  players[0]["ip"] = "10.0.0.2";
  players[0]["ai"] = true;
  players[0]["banReason"] = "spam";
  players[0]["strikes"] = 2;
  hub.on("GET", "/api/mod/players", Reply::json({{"role", "admin"}, {"players", players}}));
  hub.on("GET", "/api/mod/flags", Reply::json({{"flags", {{{"id", "f1"}, {"text", "x"}}}}}));
  auto o = run("modPlayers", {{"q", "u 1&"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("file"), "mod.xml");
  EXPECT_EQ(hub.requests("GET", "/api/mod/players").at(0).target, "/api/mod/players?q=u+1%26");
  std::string doc = readDoc(hostDir() / "mod.xml");
  size_t n = 0, avatars = 0;
  // Stepping one past each match keeps find from returning the same position forever. The trailing
  // space in the pattern ties it to an element with attributes.
  for (size_t at = 0; (at = doc.find("<player ", at)) != std::string::npos; ++at) ++n;
  for (size_t at = 0; (at = doc.find(" avatar=", at)) != std::string::npos; ++at) ++avatars;
  EXPECT_EQ(n, 100u);
  // All 100 pictures are served, so the count of 80 comes from kModAvatars and not from failed
  // downloads.
  EXPECT_EQ(avatars, 80u);
  EXPECT_NE(doc.find("ips=\"10.0.0.1 10.0.0.2\""), std::string::npos);
  // The closing quote in the pattern keeps the search from starting at u10 or a later id.
  EXPECT_EQ(doc.find("ips=", doc.find("id=\"u1\"")), std::string::npos);
  EXPECT_GT(doc.find("<flag "), doc.rfind("<player "));
  EXPECT_NE(doc.find("<mod role=\"admin\" time=\""), std::string::npos);
}

TEST_F(ModerationTest, GoldenAndFailures) {
  const int64_t now = 1'700'000'000'000;
  json players = {{{"id", "u1"}, {"name", "Bo <b>"}, {"farm", "F"}, {"code", "C1"}, {"lastSeen", now / 1000 - 600},
                   {"online", true}, {"ip", "10.0.0.1"}, {"ips", {"10.0.0.1", "10.0.0.9"}}, {"banned", false},
                   {"muteUntil", now + 90'000}, {"warnings", 2}, {"reports", 5}, {"posts", 40}, {"staff", "helper"},
                   {"discord", "bo#1"}, {"strikes", 1}, {"flags", 2}, {"muteReason", "spam"},
                   {"lastWarnings", {{{"time", now - 120'000}, {"by", "Mo"}, {"text", "calm down"}}}}},
                  {{"id", "u2"}, {"name", "Cy"}, {"ai", true}, {"banned", true}, {"banReason", "bot"},
                   {"suspendUntil", now + 3'600'000}, {"suspendReason", "rules"}}};
  // The fixed clock makes the minute values, and with them the golden file, the same on each run.
  XmlElem doc = modPlayersDoc(json{{"role", "mod"}, {"players", players}}, Picker{c, hostDir(), false}, [&] { return now; });
  expectGolden("mod.xml", xmlDocument(doc));

  // A last-seen time that is text, an address that is a number, and a refusal by the Hub.
  for (Reply bad : {Reply::json({{"players", {{{"lastSeen", "yesterday"}}}}}), Reply::json({{"players", {{{"ips", {1}}}}}}),
                    Reply::error(403, "moderators only")}) {
    hub.on("GET", "/api/mod/players", bad);
    EXPECT_NE(run("modPlayers").error, "");
    // The direct call above returns an element and writes no file, so a file found here could only
    // come from a failed run.
    EXPECT_FALSE(fs::exists(hostDir() / "mod.xml"));
    // The flags are asked for after the players were read, so a bad player list ends the request
    // before that.
    EXPECT_EQ(hub.count("GET", "/api/mod/flags"), 0u);
  }
  // A guest's document goes into its folder, without avatars; failed flags leave none.
  servePicture("00000000000000a1");
  hub.on("GET", "/api/mod/players", Reply::json({{"role", "none"}, {"players", {{{"id", "u1"}, {"avatar", "00000000000000a1"}}}}}));
  ASSERT_EQ(run("modPlayers", asGuest({})).error, "");
  std::string g = readDoc(guestDir() / "mod.xml");
  EXPECT_EQ(g.find("avatar="), std::string::npos) << g;
  EXPECT_EQ(g.find("<flag"), std::string::npos) << g;
  // The picture was served above, so zero requests shows that a guest's document never asks for
  // it.
  EXPECT_EQ(hub.count("GET", "/img/00000000000000a1_small.jpg"), 0u);
}
}  // namespace
}  // namespace ov::hub
