/*
 * Drives handleMarket from request to reply against a scripted hub and checks both sides: the flat
 * fields the phone gets and the bodies the hub receives. Each test first registers the hub's
 * answers, then sends a request through ask, and reads the outcome by field name. Requests run as
 * the host unless asGuest marks them. Where a request must be refused, the tests also check that
 * the number of hub calls stays the same, since an error alone would not show that nothing was
 * sent.
 */
#include "phone/commerce/market.h"
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

struct Market : CommerceTest {
  // Runs the handler itself with the fixture's folder and settings. A thrown Error ends up as text
  // in the outcome, so tests compare o.error with "" for success.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleMarket(G, r, c, q); }, kind, std::move(f));
  }
  // Twelve lower-case hex digits, the form isMarketID accepts: hexID(10) is "00000000000a". Bad
  // ids in the tests are written out by hand.
  static std::string hexID(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%012x", i);
    return buf;
  }
  // Picture ids have 16 digits, so they need their own helper and a larger buffer.
  static std::string picID(int i) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016x", 0xabc000 + i);
    return buf;
  }
};

TEST_F(Market, ListingsSkipBadIdsAndStopAtSixty) {
  // One id is in capitals and one has a digit too many. They stand first, so l0_id shows that
  // refused listings use up no number.
  json listings = json::array({json{{"id", "ABCDEF123456"}}, json{{"id", "abcdef1234567"}}});
  for (int i = 0; i < 75; ++i) listings.push_back({{"id", hexID(i)}, {"title", "T" + std::to_string(i)}});
  hub.on("GET", "/api/market/list", Reply::json({{"listings", listings}}));
  auto o = ask("marketList");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("l0_id"), hexID(0));
  EXPECT_EQ(o.field("l59_id"), hexID(59));
  EXPECT_FALSE(has(o, "l60_id"));
  EXPECT_EQ(o.field("n"), "60");
  EXPECT_EQ(o.field("tn"), "0");
  EXPECT_EQ(o.field("dn"), "0");
}

TEST_F(Market, ListingFieldsCutsNumbersAndItemDetails) {
  // The numbers sit on rounding edges: 2.675 is stored just below its decimal value and gives
  // 2.67, while 4.125 is exact and the tie goes to the even digit, 4.12. Of the configs, "x y"
  // fails the name check and c holds no number, which leaves a and b.
  json l = {{"id", hexID(1)},
            {"name", std::string(50, 'n')},
            {"title", std::string(70, 't')},
            {"price", 9223372036854775807LL},
            {"hours", 2.675},
            {"damage", 0.1235},
            {"mine", false},
            {"ref", "R1"},
            {"kind", "a b"},
            {"fill", "diesel"},
            {"amount", 4.125},
            {"wear", 0.5},
            {"configs", {{"b", 2}, {"a", 7}, {"x y", 1}, {"c", "text"}}},
            {"auction", {{"on", false}, {"top", 5}}}};
  // The bell character in the leader's name must be gone from the reply. No end time is given, so
  // the time left reads as 0.
  json other = {{"id", hexID(2)}, {"mine", true}, {"ref", "R2"}, {"auction", {{"on", true}, {"top", 5}, {"leader", "A\u0007nn"}}}};
  hub.on("GET", "/api/market/list", Reply::json({{"listings", {l, other}}}));
  auto o = ask("marketList");
  ASSERT_EQ(o.error, "");
  // The cut text is 40 characters long with the ellipsis included, hence 39 letters.
  EXPECT_EQ(o.field("l0_name"), std::string(39, 'n') + "…");
  EXPECT_EQ(o.field("l0_title"), std::string(59, 't') + "…");
  EXPECT_EQ(o.field("l0_price"), "9223372036854775807");
  EXPECT_EQ(o.field("l0_hours"), "2.67");
  EXPECT_EQ(o.field("l0_damage"), "0.123");
  EXPECT_EQ(o.field("l0_kind"), "");  // a blank is not of the item-detail form
  EXPECT_EQ(o.field("l0_fill"), "diesel");
  EXPECT_EQ(o.field("l0_amount"), "4.12");
  EXPECT_EQ(o.field("l0_wear"), "0.500");
  EXPECT_EQ(o.field("l0_cfg0"), "a=7");
  EXPECT_EQ(o.field("l0_cfg1"), "b=2");
  EXPECT_EQ(o.field("l0_ncfg"), "2");
  EXPECT_FALSE(has(o, "l0_ref"));   // not the asking player's listing
  EXPECT_FALSE(has(o, "l0_a_on"));  // the auction is not on
  EXPECT_EQ(o.field("l1_ref"), "R2");
  EXPECT_EQ(o.field("l1_a_on"), "true");
  EXPECT_EQ(o.field("l1_a_top"), "5");
  EXPECT_EQ(o.field("l1_a_leader"), "Ann");
  EXPECT_EQ(o.field("l1_a_left"), "0");
}

TEST_F(Market, ConversationsKeepTheLastTwentyMessages) {
  json msgs = json::array();
  // Texts run from m1 to m25, so dropping the oldest five makes m6 the first one sent. Only the
  // last message has an offer above zero, and the others must show neither offer nor state.
  for (int i = 0; i < 25; ++i) msgs.push_back({{"text", "m" + std::to_string(i + 1)}, {"offer", i == 24 ? 300 : 0}, {"state", "open"}});
  json threads = json::array({json{{"id", "nope"}}});
  threads.push_back({{"id", hexID(9)}, {"listing", hexID(1)}, {"withName", "Bo"}, {"msgs", msgs}});
  // With the conversation above, 35 have valid ids, five more than the limit. The null message
  // list must count as empty.
  for (int i = 0; i < 34; ++i) threads.push_back({{"id", hexID(100 + i)}, {"msgs", nullptr}});
  hub.on("GET", "/api/market/list", Reply::json({{"threads", threads}}));
  auto o = ask("marketList");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("t0_id"), hexID(9));
  EXPECT_EQ(o.field("t0_off"), "5");
  EXPECT_EQ(o.field("t0_m0_tx"), "m6");
  EXPECT_EQ(o.field("t0_m19_tx"), "m25");
  EXPECT_FALSE(has(o, "t0_m20_tx"));
  EXPECT_EQ(o.field("t0_n"), "20");
  EXPECT_FALSE(has(o, "t0_m0_o"));
  EXPECT_FALSE(has(o, "t0_m0_os"));
  EXPECT_EQ(o.field("t0_m19_o"), "300");
  EXPECT_EQ(o.field("t0_m19_os"), "open");
  EXPECT_EQ(o.field("t1_n"), "0");
  EXPECT_EQ(o.field("tn"), "30");
}

TEST_F(Market, PhotosAndAvatarsForTheHostOnly) {
  json photos = json::array();
  for (int i = 0; i < 8; ++i) {
    photos.push_back(picID(i));
    // Photo 1 is not served and answers 404 below, so the six sent are 0, 2, 3, 4, 5 and 6. That
    // is why ph1 is picture 2 and ph5 is picture 6.
    if (i != 1) servePicture(picID(i));
  }
  hub.on("GET", "/img/" + picID(1) + "_small.jpg", Reply::error(404, "gone"));
  std::string av = "00000000000000aa";
  servePicture(av);
  json deal = {{"id", hexID(5)}, {"role", "seller"}, {"ref", "R1"}};
  hub.on("GET", "/api/market/list",
         Reply::json({{"listings", {{{"id", hexID(1)}, {"avatar", av}, {"photos", photos}}}}, {"deals", {deal}}}));
  auto o = ask("marketList");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("l0_av"), "avatars/" + av + "_r.png");
  EXPECT_EQ(o.field("l0_ph0"), "market/" + picID(0) + "_2x2.png");
  EXPECT_EQ(o.field("l0_ph1"), "market/" + picID(2) + "_2x2.png");
  EXPECT_EQ(o.field("l0_ph5"), "market/" + picID(6) + "_2x2.png");
  EXPECT_FALSE(has(o, "l0_ph6"));
  EXPECT_EQ(o.field("l0_np"), "6");
  EXPECT_EQ(o.field("d0_ref"), "R1");
  EXPECT_EQ(o.field("dn"), "1");

  // The count is taken before the guest asks, because the host's request above has already fetched
  // pictures.
  size_t before = hubCalls();
  auto g = ask("marketList", asGuest({}));
  ASSERT_EQ(g.error, "");
  EXPECT_EQ(hubCalls(), before + 1);  // the list only, no picture
  EXPECT_FALSE(has(g, "l0_av"));
  EXPECT_FALSE(has(g, "l0_ph0"));
  EXPECT_EQ(g.field("l0_np"), "0");
  EXPECT_FALSE(has(g, "dn"));
}

// Answers of the wrong types read as empty values, never as a crash.
TEST_F(Market, WrongTypesReadAsZero) {
  // The doubled braces make listings an object, not a list with one object, so no listing is read
  // and n is 0. The conversations are a real list, and both count although their messages are null
  // and text.
  hub.on("GET", "/api/market/list",
         Reply::json({{"listings", {{"id", hexID(1)}}},
                      {"threads", {{{"id", hexID(2)}, {"msgs", nullptr}}, {{"id", hexID(3)}, {"msgs", "x"}}}}}));
  auto o = ask("marketList");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("n"), "0");
  EXPECT_EQ(o.field("tn"), "2");
  // Here the listing is valid and only its values have wrong types: a price in quotes is not
  // converted and reads as 0, numbers among the photos are skipped, and the auction is a list, so
  // it adds no fields.
  hub.on("GET", "/api/market/list",
         Reply::json({{"listings", {{{"id", hexID(1)}, {"price", "12"}, {"hours", "x"}, {"photos", {1, 2}}, {"auction", {1}}}}}}));
  o = ask("marketList");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("l0_price"), "0");
  EXPECT_EQ(o.field("l0_hours"), "0.00");
  EXPECT_EQ(o.field("l0_np"), "0");
  EXPECT_FALSE(has(o, "l0_a_on"));
}

TEST_F(Market, TradeAndEscrowAreTheHosts) {
  struct Case {
    const char* kind;
    const char* want;
  } cases[] = {{"marketTrade", "only the host can buy or sell online"}, {"marketEscrow", "only the host can do this"}};
  for (auto& cs : cases) EXPECT_EQ(ask(cs.kind, asGuest({})).error, cs.want) << cs.kind;
  // The refusal must come before the hub is asked, which the error text alone would not prove.
  EXPECT_EQ(hubCalls(), 0u);

  EXPECT_EQ(ask("marketTrade", {{"deal", "XYZ"}}).error, "bad sale");
  EXPECT_EQ(ask("marketTrade", {{"id", "XYZ"}}).error, "bad listing");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("POST", "/api/market/trade", Reply::json({{"id", hexID(7)}, {"role", "buyer"}, {"ref", "R1"}, {"price", 100}}));
  // "gone" is "true" and "refunded" is "1" on purpose: only the exact "1" counts, so the first is
  // sent as false and the second as true.
  auto o = ask("marketTrade", {{"action", "pay"}, {"deal", hexID(7)}, {"gone", "true"}, {"refunded", "1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/market/trade"),
            (json{{"action", "pay"}, {"id", ""}, {"deal", hexID(7)}, {"save", ""}, {"gone", false}, {"refunded", true}}));
  EXPECT_EQ(o.field("d0_id"), hexID(7));
  EXPECT_EQ(o.field("d0_price"), "100");
  EXPECT_FALSE(has(o, "d0_ref"));  // a buyer sees no ref
  EXPECT_EQ(o.field("dn"), "1");

  // An answer without a valid id is no sale: the reply holds the count and nothing else.
  hub.on("POST", "/api/market/trade", Reply::json({{"id", ""}}));
  o = ask("marketTrade");
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.reply.Fields.size(), 1u);
  EXPECT_EQ(o.field("dn"), "0");
}

TEST_F(Market, EscrowSetsStopAtSixty) {
  json held = json::array(), back = json::array(), paid = json::array();
  // 75 entries for 60 places: all 50 held ones go out, then b0 to b9 as e50 to e59, and no payout.
  // The ids are not of the market form, which escrow entries do not need.
  for (int i = 0; i < 50; ++i) held.push_back({{"id", "h" + std::to_string(i)}, {"damage", 0.12345}, {"configs", {{"x y", 1}}}});
  for (int i = 0; i < 20; ++i) back.push_back({{"id", "b" + std::to_string(i)}});
  for (int i = 0; i < 5; ++i) paid.push_back({{"id", "p" + std::to_string(i)}});
  hub.on("GET", "/api/market/escrow", Reply::json({{"listings", held}, {"returns", back}, {"payouts", paid}}));
  auto o = ask("marketEscrow");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("e0_set"), "held");
  EXPECT_EQ(o.field("e0_damage"), "0.1235");  // 0.12345 is stored just above
  EXPECT_EQ(o.field("e0_cfg0"), "x y=1");     // escrow configurations are not filtered
  EXPECT_EQ(o.field("e49_set"), "held");
  EXPECT_EQ(o.field("e50_set"), "back");
  EXPECT_EQ(o.field("e59_id"), "b9");
  EXPECT_FALSE(has(o, "e60_set"));
  EXPECT_EQ(o.field("en"), "60");
}

TEST_F(Market, PostTakesEveryPriceThatFits64Bits) {
  hub.on("POST", "/api/market/post", Reply::json({{"id", hexID(3)}, {"title", "T"}}));
  // Both ends of the 64-bit range must pass unchanged, and the values one beyond them must be
  // refused, not clamped or wrapped.
  struct Case {
    std::string price;
    std::optional<int64_t> sent;  // none: "bad price"
  } cases[] = {
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {" 9223372036854775807 ", std::numeric_limits<int64_t>::max()},
      {"+7", 7},
      {"0", 0},
      {"-9223372036854775809", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& c : cases) {
    // Forgets the requests of the earlier cases; otherwise the check for exactly one request would
    // fail from the second accepted price on.
    hub.clear();
    auto o = ask("marketPost", {{"price", c.price}, {"title", "T"}});
    if (!c.sent) {
      EXPECT_EQ(o.error, "bad price") << c.price;
      EXPECT_EQ(hubCalls(), 0u) << c.price;
      continue;
    }
    ASSERT_EQ(o.error, "") << c.price;
    auto seen = hub.requests("POST", "/api/market/post");
    ASSERT_EQ(seen.size(), 1u) << c.price;
    // The first part of the form is the listing JSON; photos would follow it. Reading the price as
    // int64_t keeps the largest values exact, which a double could not.
    EXPECT_EQ(json::parse(seen[0].parts[0].content)["price"].get<int64_t>(), *c.sent) << c.price;
  }
}

TEST_F(Market, PostBuildsTheListing) {
  EXPECT_EQ(ask("marketPost", {{"price", ""}}).error, "bad price");
  EXPECT_EQ(ask("marketPost", {{"price", "9223372036854775808"}}).error, "bad price");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("POST", "/api/market/post", Reply::json({{"id", hexID(3)}, {"title", "T"}, {"note", "N"}}));
  // Mixes accepted and refused forms: the price may have blanks around it but the count may not,
  // damage "x" becomes 0, and sign "true" is not "1", so no sign is built.
  std::vector<bridge::Field> f = {{"price", " 1200 "}, {"title", " T "},   {"hours", "2.5"},  {"damage", "x"},
                                  {"kind", "tractor"}, {"count", " 3"},    {"age", "4"},      {"config", "a=b=3"},
                                  {"config", "=x"},    {"config", "plain"}, {"config", "c=z"}, {"trade", "true"},
                                  {"save", "s1"},      {"sign", "true"},   {"modName", std::string(70, 'm')}};
  // The first text is blank and takes no place, so b1 to b24 fill the 24 places and b25 to b29 are
  // dropped.
  for (int i = 0; i < 30; ++i) f.push_back({"built", i == 0 ? "   " : "b" + std::to_string(i)});
  auto o = ask("marketPost", f);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), hexID(3));
  EXPECT_EQ(o.field("title"), "T");
  EXPECT_EQ(o.field("note"), "N");
  auto seen = hub.requests("POST", "/api/market/post");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 1u);
  json l = json::parse(seen[0].parts[0].content);
  EXPECT_EQ(l["price"], 1200);
  EXPECT_EQ(l["title"], " T ");
  EXPECT_EQ(l["hours"], 2.5);
  EXPECT_EQ(l["damage"], 0.0);
  EXPECT_EQ(l["count"], 0);  // blanks make it no whole number
  EXPECT_EQ(l["age"], 4);
  EXPECT_EQ(l["configs"], (json{{"a=b", 3}, {"c", 0}}));
  EXPECT_EQ(l["built"].size(), 24u);
  EXPECT_EQ(l["built"][0], "b1");
  EXPECT_EQ(l["modName"], std::string(59, 'm') + "…");
  EXPECT_EQ(l["trade"], true);
  EXPECT_EQ(l["save"], "s1");
  EXPECT_FALSE(l.contains("sign"));
  EXPECT_FALSE(l["feed"].get<bool>());
  bool logged = false;
  {
    // The log is shared state, so it is read under its mutex; the block releases the lock before
    // the check below.
    std::scoped_lock lk(shell::state().mu);
    for (const auto& line : shell::state().log) logged |= line.find("listed \"T\" in the Marketplace showcase") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(Market, PostPhotosKeepTheirCrops) {
  hub.on("POST", "/api/market/post", Reply::json({{"id", hexID(3)}}));
  // 4 by 4 pictures: the crop of each photo shows in the size of its part
  shell::Picture pic;
  // Sixteen pixels of four bytes each make the 64 bytes.
  pic.width = pic.height = 4;
  pic.rgba.assign(64, 90);
  shell::writePNG(G / "a.png", pic);
  shell::writePNG(G / "c.png", pic);
  std::string a = "a.png", c2 = "c.png";
  // This picture lies outside the game folder G, so it is refused although the file exists and is
  // a valid PNG.
  fs::path outside = env.dir.path() / "b.png";
  shell::writePNG(outside, pic);
  // Reads width and height from the PNG header, where they stand as big-endian 32-bit numbers at
  // bytes 16 and 20, after the signature and the chunk's length and type. Anything shorter than 24
  // bytes gives "?" and is not read.
  auto pngSize = [](const std::string& png) {
    auto be = [&](size_t at) { return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) | (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]); };
    return png.size() < 24 ? std::string("?") : std::to_string(be(16)) + "x" + std::to_string(be(20));
  };
  // Each crop gives another size, so a shift would show: a quarter of 4 makes c 1x1, but with the
  // refused photo's full crop it would be 4x4.
  auto o = ask("marketPost", {{"price", "1"},
                              {"photo", a},
                              {"crop", "0,0,0.5,0.5"},
                              {"photo", outside.string()},
                              {"crop", "0,0,1,1"},
                              {"photo", c2},
                              {"crop", "0,0,0.25,0.25"},
                              {"sign", "1"},
                              {"signWhere", "door"},
                              {"signNum", "1"},
                              {"signSpec", " s "}});
  ASSERT_EQ(o.error, "");
  auto seen = hub.requests("POST", "/api/market/post");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 3u);
  EXPECT_EQ(seen[0].parts[1].name, "photo");
  EXPECT_EQ(seen[0].parts[1].filename, "a.png");
  EXPECT_EQ(seen[0].parts[2].filename, "c.png");
  EXPECT_EQ(pngSize(seen[0].parts[1].content), "2x2");  // a with the first crop
  EXPECT_EQ(pngSize(seen[0].parts[2].content), "1x1");  // c with the third: b's went with b
  json l = json::parse(seen[0].parts[0].content);
  EXPECT_EQ(l["sign"], (json{{"where", "door"}, {"year", ""}, {"num", true}, {"specs", {"s"}}}));
  EXPECT_FALSE(l.contains("kind"));

  hub.clear();
  hub.on("POST", "/api/market/post", Reply::json({{"id", hexID(3)}}));
  // A guest's post still succeeds, with the photo and the trade flag dropped. The kind is given so
  // that the missing flag is due to the guest and not to missing item details.
  o = ask("marketPost", asGuest({{"price", "1"}, {"photo", a}, {"kind", "k"}, {"trade", "1"}}));
  ASSERT_EQ(o.error, "");
  seen = hub.requests("POST", "/api/market/post");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].parts.size(), 1u);
  EXPECT_FALSE(json::parse(seen[0].parts[0].content).contains("trade"));
}

TEST_F(Market, UpdateReportMessage) {
  EXPECT_EQ(ask("marketReport", {{"id", ""}}).error, "bad listing");
  EXPECT_EQ(ask("marketUpdate", {{"id", "x"}}).error, "bad listing");
  // The id is valid here, so the error can only come from the price, which must be a whole number.
  EXPECT_EQ(ask("marketUpdate", {{"id", hexID(1)}, {"price", "1.5"}}).error, "bad price");
  EXPECT_EQ(ask("marketMessage", {{"thread", "ABC"}}).error, "bad conversation");
  EXPECT_EQ(ask("marketMessage", {{"id", "ABC"}}).error, "bad listing");
  EXPECT_EQ(ask("marketNope").error, "unknown request");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("POST", "/api/market/update", Reply::json(json::object()));
  hub.on("POST", "/api/market/report", Reply::json(json::object()));
  // A price of blanks counts as not given: the body below has no price key, not a price of 0.
  ASSERT_EQ(ask("marketUpdate", {{"id", hexID(1)}, {"action", "edit"}, {"price", "  "}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/market/update"), (json{{"id", hexID(1)}, {"action", "edit"}, {"title", ""}, {"note", ""}}));
  ASSERT_EQ(ask("marketReport", {{"id", hexID(1)}, {"reason", "spam"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/market/report"), (json{{"id", hexID(1)}, {"reason", "spam"}}));

  hub.on("POST", "/api/market/message", Reply::json({{"thread", hexID(4)}}));
  // Neither an id nor a conversation is given, and that is allowed. The offer is trimmed to 25,
  // but the index " 2" is read untrimmed and becomes 0.
  auto o = ask("marketMessage", {{"offer", " 25 "}, {"index", " 2"}, {"text", "hi"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("thread"), hexID(4));
  EXPECT_EQ(onlyBody("POST", "/api/market/message"),
            (json{{"id", ""}, {"thread", ""}, {"text", "hi"}, {"answer", ""}, {"offer", 25}, {"index", 0}}));
}
}  // namespace
}  // namespace ov::phone::commerce
