/*
 * Tests the address check alone, then the handler's three kinds of request against a fake Hub. The
 * fixture swaps the opener for a recorder, so the tests can check which addresses would have been
 * opened. Pictures count as available only after servePicture, which is how failing screenshots
 * are set up.
 */
#include "phone/creators/itch.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/creators/creators_test_util.h"
#include "phone/creators/creator_pages.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

struct ItchStore : CommerceTest {
  // The opener is swapped for as long as the fixture lives, and the recorder's destructor puts the
  // old one back. It must be declared before opened, which is bound to its list.
  testing::RecordedOpens opens{openPageURL};
  const std::vector<std::string>& opened = opens.urls;
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleItch(G, r, c, q); }, kind, std::move(f));
  }
};

std::string pictureID(int i) {
  // Room for 16 hex digits and the terminating zero: 100 becomes "0000000000000064".
  char b[17];
  snprintf(b, sizeof b, "%016x", i);
  return b;
}

TEST(ItchAddress, StoreDomainAndSubdomains) {
  // The refused cases each break one rule: a name that merely ends in the same letters, the domain
  // used as a prefix of another, plain http, user information, and text that is no https address
  // at all.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"https://itch.io/games", "https://itch.io/games"},
               {" HTTPS://x.itch.io/game ", "https://x.itch.io/game"},
               {"https://X.ITCH.IO:443/g", "https://X.ITCH.IO:443/g"},
               {"https://evilitch.io/g", ""},
               {"https://itch.io.evil.org/g", ""},
               {"http://x.itch.io/g", ""},
               {"https://me@x.itch.io/g", ""},
               {"javascript:alert(1)", ""},
               {"", ""}};
  for (auto& k : cases) EXPECT_EQ(itchURLOK(k.in), k.want) << k.in;
}

TEST_F(ItchStore, PageKeyAndItemIDAreChecked) {
  // All three kinds share the page check, so each must refuse a capital letter, an empty key and
  // one of 21 letters, one over the limit.
  for (const char* kind : {"itchList", "itchItem", "itchOpen"}) {
    EXPECT_EQ(ask(kind, {{"page", "Games"}, {"id", "1"}}).error, "bad request") << kind;
    EXPECT_EQ(ask(kind, {{"page", ""}, {"id", "1"}}).error, "bad request") << kind;
    EXPECT_EQ(ask(kind, {{"page", std::string(21, 'g')}, {"id", "1"}}).error, "bad request") << kind;
  }
  EXPECT_EQ(ask("itchItem", {{"page", "games"}, {"id", "1a"}}).error, "bad request");
  // Thirteen digits, one more than an id may have.
  EXPECT_EQ(ask("itchItem", {{"page", "games"}, {"id", "1234567890123"}}).error, "bad request");
  // Any id that isn't empty makes itchOpen take the item's path, so the id check applies to it
  // too.
  EXPECT_EQ(ask("itchOpen", {{"page", "games"}, {"id", "../x"}}).error, "bad request");
  EXPECT_EQ(hubCalls(), 0u);
  // The page is valid here, so the request gets as far as the choice by kind.
  EXPECT_EQ(ask("itchBuy", {{"page", "games"}}).error, "unknown request");
}

TEST_F(ItchStore, ListKeepsItemsOnOtherDomainsWithoutAddress) {
  json items = json::array();
  // This id isn't all digits, so the item is dropped and i0 is the one with id "0". Of the 50 good
  // items that follow, 40 are kept.
  items.push_back({{"id", "12a"}});
  for (int i = 0; i < 50; ++i)
    items.push_back({{"id", std::to_string(i)}, {"title", std::string(130, 't')},
                     {"url", i == 1 ? "https://elsewhere.org/g" : "https://a.itch.io/" + std::to_string(i)}});
  hub.on("GET", "/api/itch", Reply::json({{"url", "https://itch.io/games"}, {"fetched", 99}, {"items", items}}));
  auto o = ask("itchList", {{"page", "games"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/itch").at(0).target, "/api/itch?page=games");
  EXPECT_EQ(o.field("n"), "40");
  EXPECT_EQ(o.field("url"), "https://itch.io/games");
  EXPECT_EQ(o.field("fetched"), "99");
  EXPECT_EQ(o.field("i0_id"), "0");
  // The limit of 120 characters includes the ellipsis, leaving 119 letters.
  EXPECT_EQ(o.field("i0_title"), std::string(119, 't') + "…");
  // Presence is checked apart from the value, because the field must be sent even when the address
  // was refused.
  EXPECT_TRUE(has(o, "i1_url"));
  EXPECT_EQ(o.field("i1_url"), "");
  EXPECT_EQ(o.field("i2_url"), "https://a.itch.io/2");
  EXPECT_TRUE(has(o, "i0_ph"));
  EXPECT_FALSE(has(o, "i40_id"));
}

TEST_F(ItchStore, ItemShotsSkipThoseThatFail) {
  json shots = json::array();
  // Shot 1 is listed but never served, so shots 2 to 5 become s0 to s3, and shot 6 is left over
  // once four are found.
  for (int i = 1; i <= 6; ++i) {
    if (i > 1) servePicture(pictureID(i));
    shots.push_back(pictureID(i));
  }
  servePicture(pictureID(100));
  hub.on("GET", "/api/itch/item",
         Reply::json({{"id", "7"}, {"cover", pictureID(100)}, {"shots", shots}, {"url", "https://a.itch.io/7"}}));
  auto o = ask("itchItem", {{"page", "games"}, {"id", "7"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/itch/item").at(0).target, "/api/itch/item?page=games&id=7");
  EXPECT_EQ(o.field("sn"), "4");
  EXPECT_NE(o.field("s0").find(pictureID(2)), std::string::npos);
  EXPECT_NE(o.field("s3").find(pictureID(5)), std::string::npos);
  EXPECT_EQ(o.field("ph").rfind("itch/", 0), 0u);
  // A guest gets the item too, but with an empty cover and no screenshots.
  auto g = ask("itchItem", asGuest({{"page", "games"}, {"id", "7"}}));
  ASSERT_EQ(g.error, "");
  EXPECT_EQ(g.field("ph"), "");
  EXPECT_EQ(g.field("sn"), "0");
}

TEST_F(ItchStore, OpenOnlyStoreAddressesAtThisPC) {
  hub.on("GET", "/api/itch", Reply::json({{"url", "https://itch.io/games"}}));
  hub.on("GET", "/api/itch/item", Reply::json({{"url", "https://a.itch.io/7"}}));
  auto o = ask("itchOpen", {{"page", "games"}});
  ASSERT_EQ(o.error, "");
  // Opening adds no fields to the reply; success shows only in the missing error and the recorded
  // address.
  EXPECT_TRUE(o.reply.Fields.empty());
  EXPECT_EQ(ask("itchOpen", {{"page", "games"}, {"id", "7"}}).error, "");
  // The first address comes from the page's answer and the second from the item's, as only the
  // second request named an id.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://itch.io/games", "https://a.itch.io/7"}));
  EXPECT_EQ(ask("itchOpen", asGuest({{"page", "games"}, {"id", "7"}})).error, "only the player at this PC can open links");
  EXPECT_EQ(hub.requests("GET", "/api/itch/item").size(), 2u);  // asked before the refusal
  // The Hub now answers with a lookalike domain: the request fails, and the list of opened
  // addresses must stay at two.
  hub.on("GET", "/api/itch/item", Reply::json({{"url", "https://evilitch.io/7"}}));
  EXPECT_EQ(ask("itchOpen", {{"page", "games"}, {"id", "7"}}).error, "no link to open");
  EXPECT_EQ(opened.size(), 2u);
}
}  // namespace
}  // namespace ov::phone::creators
