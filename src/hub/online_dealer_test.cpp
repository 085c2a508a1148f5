/*
 * Checks the online dealer from request fields to the Hub's bodies and back to the reply fields.
 * DealerTest runs whole kinds against the fixture's Hub and looks at what arrived there: the
 * multipart listing, the photo parts, the ids and the stock items. Malformed input is mixed with
 * good input in the same request, to show which parts are dropped, which become 0 and which fail
 * the request. ShortNumber stands apart and tests the number format that the bought listing's
 * fields rely on.
 */
#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
#include "hub/kind_fields.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

TEST(ShortNumber, GoLikeShortestForms) {
  // The cases sit on both sides of the switch to exponent form: 999999 stays plain while 1e6
  // doesn't, and 0.0001 stays plain while 5e-05 doesn't. Exponents have at least two digits, and
  // values that are not finite become "0".
  struct Case { double v; const char* want; } cases[] = {
      {1e6, "1e+06"}, {5e-05, "5e-05"}, {12.5, "12.5"}, {0, "0"}, {0.25, "0.25"}, {0.0001, "0.0001"},
      {999999, "999999"}, {123456789, "1.23456789e+08"}, {-2.5e-7, "-2.5e-07"}, {1e100, "1e+100"},
      {std::nan(""), "0"}, {INFINITY, "0"},
  };
  for (auto& cs : cases) EXPECT_EQ(shortG(cs.v), cs.want) << cs.v;
}

struct DealerTest : KindTest {};

TEST_F(DealerTest, ListingPostText) {
  hub.on("POST", "/api/listings", Reply::json({{"id", "L1"}}));
  // The configs cover a repeated name, a missing name, no separator, a separator inside the name
  // and a value that is not a number.
  auto o = run("listingPost", {{"title", "Tractor"}, {"brand", "B"}, {"config", "color=2"}, {"config", "wheels=1"},
                               {"config", "wheels=3"}, {"config", "=5"}, {"config", "plain"}, {"config", "a=b=4"},
                               {"config", "n=x"}, {"hours", "12.5"}, {"damage", "junk"}, {"wear", "nan"},
                               {"price", "99999999999999999999"}, {"note", "n"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "L1");
  auto s = hub.requests("POST", "/api/listings").at(0);
  // Without photos the form holds the listing part alone.
  ASSERT_EQ(s.parts.size(), 1u);
  EXPECT_EQ(s.parts[0].name, "listing");
  json l = json::parse(s.parts[0].content);
  // "=5" and "plain" are gone, the later wheels won, and n kept its name with the value 0.
  EXPECT_EQ(l["configs"], json({{"color", 2}, {"wheels", 3}, {"a=b", 4}, {"n", 0}}));
  EXPECT_EQ(l["hours"], 12.5);
  EXPECT_EQ(l["damage"], 0);
  EXPECT_EQ(l["wear"], 0);
  // The price has more digits than 64 bits can hold and is sent as 0, not as a clipped maximum.
  EXPECT_EQ(l["price"], 0);
  // Fields the request never set, such as category, must still arrive as strings and not as null.
  for (const char* k : {"title", "brand", "category", "storeKey", "modName", "note", "location"})
    EXPECT_TRUE(l[k].is_string()) << k;
}

TEST_F(DealerTest, PhotosPairWithCropsByPosition) {
  hub.on("POST", "/api/listings", Reply::json({{"id", "L2"}}));
  // The differing sizes, 11 and 33 bytes, identify the files by content as well as by name.
  gameFile("p1.png", 11);
  gameFile("p3.png", 33);
  // p2 is refused (not a picture file); p3 still takes the crop at its own position.
  auto o = run("listingPost", {{"photo", "p1.png"}, {"photo", "p2.txt"}, {"photo", "p3.png"}, {"crop", "c1"}, {"crop", "c2"}});
  ASSERT_EQ(o.error, "");
  auto parts = hub.requests("POST", "/api/listings").at(0).parts;
  std::vector<std::string> photos;
  for (auto& p : parts)
    if (p.name == "photo") photos.push_back(p.filename + ":" + std::to_string(p.content.size()));
  EXPECT_EQ(photos, (std::vector<std::string>{"p1.png:11", "p3.png:33"}));
}

TEST_F(DealerTest, GuestsCannotSellOrBuyAndAckNothing) {
  struct Case { const char* kind; const char* error; } cases[] = {
      {"listingPost", "only the host can sell on the online dealer"},
      {"listingBuy", "only the host can use the online dealer"},
      {"listingUnbuy", "only the host can use the online dealer"},
      {"listingCancel", "only the host can use the online dealer"},
      {"dealerAck", ""},
  };
  // The photo exists, so the refusal below comes from the host check and not from a missing file.
  gameFile("p1.png");
  for (auto& cs : cases) EXPECT_EQ(run(cs.kind, asGuest({{"id", "L1"}, {"photo", "p1.png"}})).error, cs.error) << cs.kind;
  // The host check runs before any request, also for dealerAck, which ends without an error.
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(DealerTest, BoughtListingFieldsInOrder) {
  // The configs are given with wheels first, but the reply lists color first: the JSON object
  // keeps its keys sorted.
  json l = {{"id", "L1"}, {"title", "Big tractor"}, {"storeKey", "sk1"}, {"price", 45000}, {"hours", 1e6},
            {"damage", 5e-05}, {"wear", 12.5}, {"configs", {{"wheels", 3}, {"color", 2}}}};
  // The three actions get the same reply, since they share one handler and differ in the path
  // alone.
  for (const char* a : {"buy", "unbuy", "cancel"}) hub.on("POST", std::string("/api/listings/") + a, Reply::json(l));
  for (const char* kind : {"listingBuy", "listingUnbuy", "listingCancel"}) {
    auto o = run(kind, {{"id", "L1"}});
    ASSERT_EQ(o.error, "") << kind;
    std::vector<std::string> got;
    for (auto& f : o.reply.Fields) got.push_back(f.name + "=" + f.value);
    // The order is part of the check: configs first, then storeKey, price, the three numbers and
    // the title.
    EXPECT_EQ(got, (std::vector<std::string>{"config=color=2", "config=wheels=3", "storeKey=sk1", "price=45000",
                                             "hours=1e+06", "damage=5e-05", "wear=12.5", "title=Big tractor"}))
        << kind;
  }
  EXPECT_EQ(hub.requests("POST", "/api/listings/unbuy").at(0).json, json({{"id", "L1"}}));
  // An empty id ends the request without an error, and the title beside it must not reach the
  // reply.
  hub.on("POST", "/api/listings/buy", Reply::json({{"id", ""}, {"title", "x"}}));
  auto o = run("listingBuy", {{"id", "L1"}});
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  // A reply that is a list, a config index that is text, and an id that is a number: each has to
  // fail before a field is added.
  for (json bad : {json::array({1}), json{{"id", "L1"}, {"configs", {{"a", "b"}}}}, json{{"id", 3}}}) {
    hub.on("POST", "/api/listings/buy", Reply::json(bad));
    o = run("listingBuy", {{"id", "L1"}});
    EXPECT_NE(o.error, "") << bad.dump();
    EXPECT_TRUE(o.reply.Fields.empty()) << bad.dump();
  }
}

TEST_F(DealerTest, AckAndBotStockBodies) {
  hub.on("POST", "/api/listings/ack", Reply::json({}));
  hub.on("POST", "/api/bots/stock", Reply::json({}));
  EXPECT_EQ(run("dealerAck", {{"id", "a/b"}, {"id", "c"}}).error, "");
  EXPECT_EQ(run("dealerAck").error, "");
  auto acks = hub.requests("POST", "/api/listings/ack");
  EXPECT_EQ(acks.at(0).json, json({{"ids", {"a/b", "c"}}}));
  // An acknowledgement without ids sends null.
  EXPECT_EQ(acks.at(1).json, json({{"ids", nullptr}}));

  // A guest may report bot stock: the kind has no host check.
  EXPECT_EQ(run("botStock", asGuest({{"item", "a|b|c|100|d"}, {"item", "x|y|z"}, {"item", "1|2|3|4|5|6"},
                                     {"item", "k|n|b|junk|c"}})).error, "");
  EXPECT_EQ(run("botStock").error, "");
  auto stock = hub.requests("POST", "/api/bots/stock");
  // Of the four items, the ones with three and six parts are left out, and the price "junk"
  // becomes 0.
  EXPECT_EQ(stock.at(0).json, json({{"items", {{{"key", "a"}, {"name", "b"}, {"brand", "c"}, {"price", 100}, {"cat", "d"}},
                                               {{"key", "k"}, {"name", "n"}, {"brand", "b"}, {"price", 0}, {"cat", "c"}}}}}));
  EXPECT_EQ(stock.at(1).json, json({{"items", nullptr}}));
}
}  // namespace
}  // namespace ov::hub
