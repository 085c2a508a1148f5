/*
 * Tests the farm handler and its helpers against a fake Hub, calling the handler directly instead
 * of through the bus table. Most handler tests first send bad input and check that the Hub was not
 * contacted, then register a route and compare the request the Hub received and the reply fields.
 * The plate, farm data and time-left helpers are also tested on their own at their limits.
 */
#include "phone/commerce/farm_ops.h"
#include <gtest/gtest.h>
#include <limits>
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/auctions.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

struct FarmOps : CommerceTest {
  // Runs one request as the bus would and returns the reply together with the error text; an empty
  // error means that nothing was thrown.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleFarmOps(G, hostDir(), r, c, q); }, kind, std::move(f));
  }
};

// farmMap belongs to another handler, so this one must return false and leave the reply untouched.
TEST_F(FarmOps, OtherKindsAreNotTaken) {
  bridge::Request req;
  req.Kind = "farmMap";
  bridge::Response r;
  EXPECT_FALSE(handleFarmOps(G, hostDir(), r, c, req));
  EXPECT_TRUE(r.Fields.empty());
}

// Pins the order of the handler's first checks: Hub address, then guest rights, then the kind's
// own input.
TEST_F(FarmOps, FrontSteps) {
  const char* kinds[] = {"joinMe", "farmSnap", "farmEvents", "platesGet", "radioGet", "radioOpen", "auctionBid", "auctionStart", "auctionCancel"};
  shell::Config none = c;
  none.HubURL = "";
  for (const char* k : kinds) {
    bridge::Request req;
    req.Kind = k;
    // Every request comes from a guest, so seeing the Hub message also for host-only kinds proves
    // that the address is checked before the guest rule.
    req.Fields = asGuest({});
    bridge::Response r;
    try {
      handleFarmOps(G, hostDir(), r, none, req);
      ADD_FAILURE() << k;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "not connected to a Ostrevane Hub server") << k;
    }
  }
  for (const char* k : {"farmSnap", "farmEvents", "radioGet", "radioOpen", "auctionBid", "auctionStart", "auctionCancel"})
    EXPECT_EQ(ask(k, asGuest({})).error, "only the game running Ostrevane Vorn can do this") << k;
  // The host name is case-sensitive: "HOST" is no host and is refused.
  EXPECT_EQ(ask("farmSnap", {{"as", "HOST"}}).error, "only the game running Ostrevane Vorn can do this");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("GET", "/api/plates", Reply::json({{"plates", json::array()}}));
  auto o = ask("platesGet", asGuest({}));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.reply.Fields.size(), 1u);
  EXPECT_EQ(o.field("n"), "0");
  // The plates request must carry the guest's own token, which shows that the acting settings are
  // used and not the host's.
  EXPECT_EQ(hub.requests("GET", "/api/plates").at(0).header("Authorization"), "Bearer a-tok");
  hub.on("POST", "/api/joinme", Reply::json(json::object()));
  // Blanks around the target are trimmed before the check, and a colon is allowed inside it.
  EXPECT_EQ(ask("joinMe", asGuest({{"to", " abc:12 "}})).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/joinme"), (json{{"to", "abc:12"}}));
}

TEST_F(FarmOps, JoinMeTargets) {
  // One character too many, an inner blank, a dot, and nothing at all; each must fail before the
  // Hub is called.
  for (std::string to : {std::string(41, 'a'), std::string("a b"), std::string("a.b"), std::string("")})
    EXPECT_EQ(ask("joinMe", {{"to", to}}).error, "who?") << to;
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/joinme", Reply::json(json::object()));
  EXPECT_EQ(ask("joinMe", {{"to", std::string(40, 'a')}}).error, "");
}

TEST_F(FarmOps, FarmJSONChecks) {
  // The wrapping {"a":" and "} take 8 bytes, so the text is exactly 262144 bytes, the largest size
  // accepted.
  std::string body = "{\"a\":\"" + std::string(262144 - 8, 'x') + "\"}";
  ASSERT_EQ(body.size(), 262144u);
  // Surrounding blanks do not count toward the limit: the raw text is three bytes longer and still
  // passes.
  EXPECT_EQ(farmJSON(" \n" + body + "\t").buf, body);
  struct Case {
    // The first case swaps the two closing bytes for three, one byte over the limit. The runs of
    // 100000 brackets are below the limit, so they get past the size check: the first fails on its
    // opening character, the second has to be refused by the parser without exhausting the stack.
    std::string text, err;
  } cases[] = {{body.substr(0, body.size() - 2) + "x\"}", "farm data too big or empty"},  // one byte more
               {"   ", "farm data too big or empty"},
               {"[1]", "bad farm data"},
               {"{", "bad farm data"},
               {std::string(100000, '[') , "bad farm data"},
               {"{" + std::string(100000, '[') , "bad farm data"}};
  for (auto& cs : cases) {
    try {
      farmJSON(cs.text);
      ADD_FAILURE() << cs.text.substr(0, 20);
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), cs.err) << cs.text.substr(0, 20);
    }
  }
  hub.on("POST", "/api/farm/snap", Reply::json(json::object()));
  ASSERT_EQ(ask("farmSnap", {{"json", " " + body + " "}}).error, "");
  auto seen = hub.requests("POST", "/api/farm/snap");
  ASSERT_EQ(seen.size(), 1u);
  // Compares the raw body, not parsed JSON, because the text must arrive byte for byte without the
  // outer blanks.
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(ask("farmEvents", {{"json", "[1]"}}).error, "bad farm data");
  // The Hub was never asked for events, so the refusal came from the local check.
  EXPECT_EQ(hub.count("POST", "/api/farm/events"), 0u);
}

TEST_F(FarmOps, Plates) {
  struct Case {
    // Covers trimming with upper-casing, a dropped two-byte letter, the cut at ten characters, a
    // cut that leaves a trailing blank, and a text with nothing usable.
    const char *in, *want;
  } cases[] = {{" ab-12 xy ", "AB-12 XY"}, {"Müller 7", "MLLER 7"}, {"ABCDEFGHIJ K", "ABCDEFGHIJ"}, {"ABCDEFGHI K", "ABCDEFGHI"}, {"!!!", ""}};
  for (auto& cs : cases) EXPECT_EQ(plateText(cs.in), cs.want) << cs.in;
  // The first plate cleans to an empty text and must not use up a number, so P0 is expected at p0.
  // Of the twelve that follow, ten fit.
  json plates = json::array({json{{"id", "x"}, {"text", "!!!"}}});
  for (int i = 0; i < 12; ++i) plates.push_back({{"id", std::string(45, 'i')}, {"text", "P" + std::to_string(i)}, {"name", "N\u0001ame"}});
  hub.on("GET", "/api/plates", Reply::json({{"plates", plates}}));
  auto o = ask("platesGet");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("p0_text"), "P0");
  // An id of 45 characters is clipped to 40 with the ellipsis counted in, which leaves 39 letters.
  EXPECT_EQ(o.field("p0_id"), std::string(39, 'i') + "…");
  EXPECT_EQ(o.field("p0_name"), "Name");
  EXPECT_EQ(o.field("p9_text"), "P9");
  EXPECT_FALSE(has(o, "p10_text"));
  EXPECT_EQ(o.field("n"), "10");
}

TEST(AuctionLeft, SecondsMillisecondsAndEnds) {
  const int64_t now = 1700000000000;
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  struct Case {
    // The same end in seconds and in milliseconds gives 90, and 90999 ms is cut down to 90. The
    // smallest int64 underflows the subtraction and must read as ended, the largest must not
    // overflow, and 99999999999 is the last value still read as seconds.
    int64_t ends, want;
  } cases[] = {{1700000090, 90},  {1700000090000, 90}, {1700000090999, 90}, {1699999999, 0}, {0, 0},
               {lo, 0},           {hi, (hi - now) / 1000}, {99999999999, (99999999999000 - now) / 1000}};
  for (auto& cs : cases) EXPECT_EQ(auctionLeft(cs.ends, now), cs.want) << cs.ends;
}

TEST_F(FarmOps, Auctions) {
  std::string id = "0123456789ab";
  struct Case {
    const char* kind;
    std::vector<bridge::Field> f;
    // Upper-case hex is no listing id, and 9223372036854775808 is one above the int64 maximum. The
    // start case has two bad values around a good one, so both messages must appear, in order.
    const char* err;
  } bad[] = {{"auctionBid", {{"id", "0123456789AB"}, {"amount", "5"}}, "bad listing"},
             {"auctionBid", {{"id", id}, {"amount", "0"}}, "bad amount"},
             {"auctionBid", {{"id", id}, {"amount", "-3"}}, "bad amount"},
             {"auctionBid", {{"id", id}, {"amount", ""}}, "bad amount"},
             {"auctionBid", {{"id", id}, {"amount", "9223372036854775808"}}, "bad amount"},
             {"auctionStart", {{"id", id}, {"start", "x"}, {"step", "1"}, {"hours", ""}}, "bad start\nbad hours"},
             {"auctionCancel", {{"id", ""}}, "bad listing"}};
  for (auto& cs : bad) EXPECT_EQ(ask(cs.kind, cs.f).error, cs.err) << cs.kind;
  // None of the refused requests may have reached the Hub.
  EXPECT_EQ(hubCalls(), 0u);

  // An end of 1 is read as one second after the epoch, long past, so a_left is 0. The control
  // character in the leader's name must disappear.
  hub.on("POST", "/api/market/auction", Reply::json({{"auction", {{"on", false}, {"top", 25}, {"leader", "A\u0007nn"}, {"ends", 1}}}}));
  auto o = ask("auctionBid", {{"id", id}, {"amount", " 25 "}});
  ASSERT_EQ(o.error, "");
  // The amount is sent as a number, not as text, and without the blanks around it.
  EXPECT_EQ(onlyBody("POST", "/api/market/auction"), (json{{"id", id}, {"action", "bid"}, {"amount", 25}}));
  ASSERT_EQ(o.reply.Fields.size(), 9u);
  EXPECT_EQ(o.field("a_on"), "false");
  EXPECT_EQ(o.field("a_top"), "25");
  EXPECT_EQ(o.field("a_leader"), "Ann");
  EXPECT_EQ(o.field("a_left"), "0");

  // The bid used the same route, and onlyBody accepts exactly one recorded request, so the record
  // is cleared first.
  hub.clear();
  // The answer's auction is a list instead of an object: the call still succeeds, with no fields.
  hub.on("POST", "/api/market/auction", Reply::json({{"auction", json::array({1})}}));
  o = ask("auctionStart", {{"id", id}, {"start", "0"}, {"step", "0"}, {"hours", "0"}});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  // Zeros are valid for start, step and hours on this side and are passed on as they are.
  EXPECT_EQ(onlyBody("POST", "/api/market/auction"), (json{{"id", id}, {"action", "start"}, {"start", 0}, {"step", 0}, {"hours", 0}}));
}
}  // namespace
}  // namespace ov::phone::commerce
