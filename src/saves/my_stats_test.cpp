/*
 * Feeds odometer text and files, fake Hub replies and made-up save slots to the My stats functions
 * and compares what comes back. The odometer table goes straight to the text scan, while the file
 * test goes through the read and its size cap. The Hub tests register a reply for a method and
 * path on the fixture's fake Hub, then call myStatsHub with a config that points there. The
 * savegame tests build slots in a temporary folder and check the rows and totals made from them.
 */
#include "saves/my_stats.h"
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "fake_hub.h"
#include "platform/test_env.h"
#include "saves/services.h"
#include "saves/test_saves.h"
namespace ov::saves {
namespace {
using nlohmann::json;

// The rows fail or pass at different stages. "1.2.3" is all number characters, so the scan accepts
// it, but the parse stops after "1.2" and the leftover rejects it. "12abc" is dropped earlier, as
// the scan meets a letter where it needs the closing quote. In "subtotal" a word character stands
// before "total", so that key is passed over. "+3e2" loses its plus before the parse and gives
// 300.
TEST(OdoMeters, Table) {
  struct Case {
    const char* text;
    int count;
    double meters;
  } cases[] = {
      // Only the positive values below 1e10 count; the unparsable one is skipped.
      {R"(<vehicle total="120.5"/><vehicle total="0"/><vehicle total="-3"/><vehicle total="2e10"/><vehicle total="1.2.3"/>)", 1, 120.5},
      {R"(<vehicles total="50"/><vehicle name="x"/><vehicle total="7"/>)", 1, 7},
      {R"(<vehicle a="1" total="5" other="2"/>)", 1, 5},
      {R"(<vehicle subtotal="9" total="4"/>)", 1, 4},
      {R"(<vehicle subtotal="9"/>)", 0, 0},
      {R"(<vehicle total="+3e2"/>)", 1, 300},
      {R"(<vehicle total="12")", 1, 12},  // cut short after the value
      {R"(<vehicle total="12abc"/>)", 0, 0},
      {R"(<vehicle >x total="3"/>)", 0, 0},  // the attribute is past the end of the tag
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    OdoTotal t = odoMetersText(c.text);
    // Holds for the empty text too: the text overload sets read before it looks for a tag, so a
    // count of 0 there still means the text was read.
    EXPECT_TRUE(t.read);
    EXPECT_EQ(t.count, c.count) << c.text;
    EXPECT_DOUBLE_EQ(t.meters, c.meters) << c.text;
  }
}

// The file overload returns a default OdoTotal when the read is not ok, so read tells "no usable
// file" apart from "no vehicles".
TEST(OdoMeters, FileFixtureMissingAndTooLarge) {
  OdoTotal t = odoMeters(std::filesystem::path(OV_SOURCE_DIR) / "tests" / "fixtures" / "saves");
  EXPECT_TRUE(t.read);
  EXPECT_EQ(t.count, 2);
  EXPECT_DOUBLE_EQ(t.meters, 4200.5);

  platform::testing::TempDir dir;
  EXPECT_FALSE(odoMeters(dir.path()).read);
  std::string big = R"(<vehicle total="5"/>)";
  // The valid tag stays at the front and blanks fill the rest, so the size alone decides the
  // outcome. One byte over the cap refuses the whole file; it is not cut down to the cap and
  // scanned.
  big.resize(kOdometerCap + 1, ' ');
  // The unnamed stream closes at the end of this statement, which puts the bytes in the file
  // before odoMeters opens it.
  std::ofstream(dir.path() / "odometer.xml", std::ios::binary) << big;
  EXPECT_FALSE(odoMeters(dir.path()).read);
  // Exactly at the cap is still accepted, which fixes the limit as inclusive.
  big.resize(kOdometerCap);
  std::ofstream(dir.path() / "odometer.xml", std::ios::binary | std::ios::trunc) << big;
  EXPECT_EQ(odoMeters(dir.path()).count, 1);
}

// Starts out signed in, with both Hub addresses on the fake one. GoogleTest builds a new fixture
// for each test, so replies and recorded requests don't carry over.
struct HubStats : ::testing::Test {
  fakehub::FakeHub hub;
  shell::Config cfg;
  void SetUp() override {
    cfg.HubURL = hub.url();
    cfg.HubFor = hub.url();
    cfg.HubToken = "tok";
  }
};

TEST_F(HubStats, NotSignedIn) {
  cfg.HubToken.clear();
  EXPECT_EQ(myStatsHub(cfg), json({{"signedIn", false}}));
  // Signed out has to return before any request goes out, not just ignore the reply.
  EXPECT_EQ(hub.requests().size(), 0u);
}

// The name is one character over its limit of 40 and comes back as 39 letters plus the ellipsis,
// so the ellipsis counts towards the limit. The profile's "badge" text goes out under "member",
// because "badges" holds the number earned.
TEST_F(HubStats, ProfileAndBadges) {
  hub.on("GET", "/api/me", fakehub::Reply::json({{"me", {{"name", std::string(41, 'n')}, {"posts", 3}, {"since", 1700000000}, {"badge", "Founder"}}},
                                               {"friends", 4}, {"followers", 5}, {"following", 6}}));
  json list = json::array();
  // Badges 0 to 4 are marked as had, which gives 5 of 12.
  for (int i = 0; i < 12; i++) list.push_back({{"key", "b" + std::to_string(i)}, {"have", i < 5}});
  hub.on("GET", "/api/me/badges", fakehub::Reply::json({{"badges", list}}));
  json h = myStatsHub(cfg);
  EXPECT_EQ(h["signedIn"], true);
  EXPECT_EQ(h["name"], std::string(39, 'n') + "\u2026");
  EXPECT_EQ(h["posts"], 3);
  EXPECT_EQ(h["since"], 1700000000);
  EXPECT_EQ(h["friends"], 4);
  EXPECT_EQ(h["followers"], 5);
  EXPECT_EQ(h["following"], 6);
  EXPECT_EQ(h["member"], "Founder");
  EXPECT_EQ(h["badges"], 5);
  EXPECT_EQ(h["badgesAll"], 12);
  EXPECT_EQ(hub.requests("GET", "/api/me")[0].header("authorization").empty(), false);
}

// Goes from odd replies to failing ones on the same fake Hub; each later reply for a path takes
// the place of the earlier one.
TEST_F(HubStats, EmptyBadgesWrongTypesAndFailures) {
  hub.on("GET", "/api/me", fakehub::Reply::json({{"me", {{"name", 7}, {"posts", "x"}, {"badge", ""}}}}));
  hub.on("GET", "/api/me/badges", fakehub::Reply::json({{"badges", json::array()}}));
  json h = myStatsHub(cfg);
  EXPECT_EQ(h["name"], "");
  // counts the Hub didn't send (or sent as something else) are null, never a false 0
  for (const char* k : {"posts", "friends", "followers", "following"}) EXPECT_TRUE(h[k].is_null()) << k;
  // An empty badge text leaves the key out, and an empty badge list leaves out both counts instead
  // of giving 0 of 0.
  EXPECT_FALSE(h.contains("member"));
  EXPECT_FALSE(h.contains("badges"));
  EXPECT_FALSE(h.contains("badgesAll"));

  // A failing badge request costs just the badge counts; the profile is still returned.
  hub.on("GET", "/api/me/badges", fakehub::Reply::error(500, "down"));
  EXPECT_FALSE(myStatsHub(cfg).contains("badges"));

  // A Hub that answers with an error status lands in the general catch, so the text is the fixed
  // prefix plus the Hub's own message, without the hubAway mark.
  hub.on("GET", "/api/me", fakehub::Reply::error(503, "busy"));
  h = myStatsHub(cfg);
  EXPECT_EQ(h["signedIn"], true);
  EXPECT_EQ(h["error"], "Couldn't reach the Ostrevane Hub: busy");
}

// A Hub that gave no usable answer: its headline, and the connection's own words as the
// detail only when the connection said some.
TEST_F(HubStats, TheHubAwayWithTheConnectionsWordsOnly) {
  fakehub::RawPeer notHTTP("SSH-2.0-not-a-web-server\r\n");
  // Status and content type are fine here, so the failure can come from the body alone.
  hub.on("GET", "/api/me", fakehub::Reply::make(200, "{\"me\": not json", "application/json"));
  struct Case {
    const char* what;
    std::string at;
    bool detail;
  };
  const Case cases[] = {
      {"a reply that is not JSON", hub.url(), false},
      {"a peer that speaks no HTTP", notHTTP.url(), true},
  };
  for (const auto& k : cases) {
    cfg.HubURL = cfg.HubFor = k.at;
    const json h = myStatsHub(cfg);
    EXPECT_EQ(h["hubAway"], true) << k.what << ": " << h;
    EXPECT_TRUE(h["error"].get<std::string>().starts_with("The Hub at " + k.at)) << k.what << ": " << h;
    EXPECT_EQ(h.contains("detail"), k.detail) << k.what << ": " << h;
    if (k.detail) EXPECT_FALSE(h["detail"].get<std::string>().empty()) << k.what;
  }
}
// The empty folder gives the full shape with zeros and an empty list. The integer 0 written here
// equals the double that minutes holds, as the JSON library compares numbers across types.
TEST(MyStatsSaves, RowsInListOrder) {
  platform::testing::TempDir dir;
  EXPECT_EQ(myStatsSaves(dir.path()), json({{"count", 0}, {"unreadable", 0}, {"minutes", 0}, {"list", json::array()}}));
  testing::makeSlot(dir.path(), 2, {.name = "Two", .playTime = "30"});
  testing::makeSlot(dir.path(), 5, {.name = "Five", .playTime = "12.5"});
  // Fixed file times make savedAt predictable in the exact row comparison below. myStatsSaves does
  // no sorting itself and keeps the order sgListSlots gives, here slot 5, with the later time,
  // before slot 2.
  testing::setModTime(dir.path() / "savegame2" / "careerSavegame.xml", 1700000000);
  testing::setModTime(dir.path() / "savegame5" / "careerSavegame.xml", 1700000500);
  json b = myStatsSaves(dir.path());
  EXPECT_EQ(b["count"], 2);
  EXPECT_EQ(b["unreadable"], 0);
  // 30 + 12.5, summed from the unrounded minutes, although the row's playTime text says "12 min".
  EXPECT_EQ(b["minutes"], 42.5);
  ASSERT_EQ(b["list"].size(), 2u);
  EXPECT_EQ(b["list"][0], json({{"slot", 5}, {"name", "Five"}, {"map", "Riverbend Springs"}, {"farm", "Home"}, {"money", 125000.5},
                                {"minutes", 12.5}, {"playTime", "12 min"}, {"savedAt", 1700000500}}));
  EXPECT_EQ(b["list"][1]["slot"], 2);
}

// A slot whose save can't be read is counted as the Savegames page counts it: taken, and
// said apart; it has no row.
TEST(MyStatsSaves, ASaveThatCantBeReadCountsAsTheSavegamesPageCountsIt) {
  platform::testing::TempDir dir;
  testing::makeSlot(dir.path(), 2, {.name = "Two", .playTime = "30"});
  testing::makeSlot(dir.path(), 7, {.name = "Seven", .playTime = "30"});
  // Overwrites the file of a slot that is already taken with XML that breaks off. One row plus one
  // unreadable slot gives the count of 2.
  writeFileAtomic(dir.path() / "savegame7" / "careerSavegame.xml", "<careerSavegame><settings>");
  const json b = myStatsSaves(dir.path());
  EXPECT_EQ(b["count"], 2);
  EXPECT_EQ(b["unreadable"], 1);
  ASSERT_EQ(b["list"].size(), 1u);
  EXPECT_EQ(b["list"][0]["slot"], 2);
}
}  // namespace
}  // namespace ov::saves
