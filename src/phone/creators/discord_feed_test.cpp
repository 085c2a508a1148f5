/*
 * Tests the feed from the inside out: the text and address checks alone, then the flattening of a
 * hand-made answer, then the whole handler against a fake Hub. The handler tests change the
 * fixture's settings or the Hub's canned answers and read back the error, the reply fields and the
 * requests that were made.
 */
#include "phone/creators/discord_feed.h"
#include <map>
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

// Both pass the id check, which takes 15 to 22 digits; the channel id has exactly the shortest
// length.
const std::string kChan = "123456789012345", kPost = "223456789012345678";

struct DiscordFeed : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleDiscordFeedOp(r, c, q); }, "discordFeed",
                std::move(f));
  }
};

TEST(DiscordText, CleansTrimsAndCuts) {
  // Tab, 0x01, 0x7f and the carriage return vanish, the inner line feed stays, and the outer
  // spaces are trimmed.
  EXPECT_EQ(dfText(" a\tb\x01\x7f\nc \r", 10), "ab\nc");
  // The ellipsis counts towards the limit: nine letters and the mark make ten characters.
  EXPECT_EQ(dfText(std::string(12, 'x'), 10), std::string(9, 'x') + "…");
  // The bound is in bytes: nine one-byte characters and the three-byte ellipsis make 12.
  EXPECT_LE(dfText("\xff\xfe" + std::string(20, 'x'), 10).size(), 12u);  // clipped, not grown
}

TEST(DiscordFile, OnlyAttachmentHosts) {
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"https://cdn.discordapp.com/attachments/1/2/a.png", true},
      {"https://media.discordapp.net/attachments/1/2/a.png?w=1", true},
      {"https://CDN.discordapp.com:443/attachments/a", true},
      {"http://cdn.discordapp.com/attachments/a", false},
      {"https://u@cdn.discordapp.com/attachments/a", false},
      {"https://cdn.discordapp.com/avatars/a", false},
      {"https://cdn.discordapp.com/attachments/../avatars/a", false},
      {"https://x.cdn.discordapp.com/attachments/a", false},
      {"https://discordapp.com/attachments/a", false},
      {"https://cdn.discordapp.com/attachments/" + std::string(961, 'a'), true},
      {"https://cdn.discordapp.com/attachments/" + std::string(962, 'a'), false},
      {"javascript:alert(1)", false},
  };
  // The two long addresses sit on either side of the limit: the part before the letters is 39
  // bytes, so 961 letters give exactly 1000 and 962 give 1001.
  for (auto& k : cases) EXPECT_EQ(dfFileOK(k.url), k.ok) << k.url;
}

TEST(DiscordFeedFields, ChannelsPostsAndFiles) {
  json chans = json::array();
  // This id is too short and is skipped without taking a place. Seven good channels follow, of
  // which six are kept, and the first of them is the announcing one, so c0_a must be set.
  chans.push_back({{"id", "12"}});
  for (int i = 0; i < 7; ++i) chans.push_back({{"id", kChan}, {"name", "a\nb"}, {"announce", i == 0}});
  json files = json::array();
  // File 1 is on a foreign host and is passed over, so the four kept are 0, 2, 3 and 4: p0_f1 is
  // f2, and p0_f3 ends in 4.
  for (int i = 0; i < 6; ++i)
    files.push_back({{"name", "f" + std::to_string(i)},
                     {"url", i == 1 ? "https://evil.org/attachments/x" : "https://cdn.discordapp.com/attachments/" + std::to_string(i)},
                     {"image", i == 0}});
  // The first post's channel has 14 digits, one too few, so p0 is the second post. Of the three
  // good posts, the limit of 2 leaves out the last.
  json posts = {{{"id", kPost}, {"channel", "12345678901234"}},
                {{"id", kPost}, {"channel", kChan}, {"text", "one\ntwo"}, {"bot", true}, {"files", files}, {"time", 77}},
                {{"id", kPost}, {"channel", kChan}}, {{"id", kPost}, {"channel", kChan}}};
  auto f = dfFeedFields({{"on", true}, {"updated", 5}, {"channels", chans}, {"posts", posts}}, 2, 1000);
  std::map<std::string, std::string> m;
  for (auto& x : f) m[x.name] = x.value;
  EXPECT_EQ(f.at(0).name, "on");
  EXPECT_EQ(m["upd"], "5");
  EXPECT_EQ(m["now"], "1000");
  EXPECT_EQ(m["nch"], "6");
  EXPECT_EQ(m["c0_n"], "a b");
  EXPECT_EQ(m["c0_a"], "1");
  // Absence is tested with count, since reading through [] would add the missing key.
  EXPECT_FALSE(m.count("c1_a"));
  EXPECT_EQ(m["n"], "2");
  EXPECT_EQ(m["p0_x"], "one\ntwo");
  EXPECT_EQ(m["p0_bot"], "1");
  EXPECT_FALSE(m.count("p1_bot"));
  EXPECT_EQ(m["p0_t"], "77");
  EXPECT_EQ(m["p0_nf"], "4");
  EXPECT_EQ(m["p0_f0_i"], "1");
  EXPECT_FALSE(m.count("p0_f1_i"));
  EXPECT_EQ(m["p0_f1_n"], "f2");
  EXPECT_EQ(m["p0_f3_u"], "https://cdn.discordapp.com/attachments/4");
  EXPECT_EQ(f.back().name, "n");
}

TEST_F(DiscordFeed, RefusalsInOrder) {
  shell::Config keep = c;
  // Each step mends the fault just reported and leaves a later one in place, which pins the order:
  // Hub address, player, sign-in, channel.
  c.HubURL = "";
  EXPECT_EQ(ask(asGuest({})).error, "not connected to a Ostrevane Hub server");
  c = keep;
  EXPECT_EQ(ask(asGuest({{"ch", "1"}})).error, "only the game running Ostrevane Vorn can do this");
  c.HubToken = "";
  // The channel is bad here as well, but the missing sign-in is reported first.
  EXPECT_EQ(ask({{"ch", "1"}}).error, "sign in to the Ostrevane Hub in Ostrevane Vorn to see the server feed");
  c = keep;
  EXPECT_EQ(ask({{"ch", "123"}}).error, "bad channel");
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(DiscordFeed, AsksForTheWantedNumberOfPosts) {
  json posts = json::array();
  for (int i = 0; i < 70; ++i) posts.push_back({{"id", kPost}, {"channel", kChan}});
  // There are more posts than the maximum of 60, so the reply's n shows the limit that was applied
  // and not the length of the answer.
  hub.on("GET", "/api/discord/feed", Reply::json({{"posts", posts}}));
  struct Case {
    const char* n;
    const char* asked;
  } cases[] = {{"0", "40"}, {"61", "40"}, {"abc", "40"}, {"", "40"}, {"60", "60"}, {"7", "7"}};
  size_t i = 0;
  for (auto& k : cases) {
    auto o = ask({{"n", k.n}, {"as", "host"}});
    ASSERT_EQ(o.error, "") << k.n;
    EXPECT_EQ(o.field("n"), k.asked) << k.n;
    // Each ask makes one Hub request, so i walks through the recorded requests in step with the
    // cases.
    EXPECT_EQ(hub.requests("GET", "/api/discord/feed").at(i++).target, std::string("/api/discord/feed?n=") + k.asked);
  }
  ask({{"ch", kChan}});
  EXPECT_EQ(hub.requests("GET", "/api/discord/feed").back().target, "/api/discord/feed?ch=" + kChan + "&n=40");
  hub.on("GET", "/api/discord/feed", Reply::error(500, "feed is down"));
  auto o = ask();
  EXPECT_EQ(o.error, "feed is down");
  // Fields are appended only after the Hub call has succeeded, so a failure leaves the reply
  // empty.
  EXPECT_TRUE(o.reply.Fields.empty());
}
}  // namespace
}  // namespace ov::phone::creators
