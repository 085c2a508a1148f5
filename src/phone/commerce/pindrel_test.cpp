/*
 * Drives handlePindrel2 against the fake Hub of the CommerceTest fixture, and calls fetchThumbs
 * and the two field builders directly. Tests that need an answer from the Hub set it with hub.on,
 * send a request through ask, then check the reply's fields, the error text and what the Hub saw.
 * A later hub.on for the same route takes the place of the earlier one, so the order of these
 * calls matters within a test. Many of the numbers are limits of the reply: 60 posts, 30
 * categories, 30 thumbnails, 20 takers, 4 photos.
 */
#include "phone/commerce/pindrel.h"
#include <gtest/gtest.h>
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

struct Pindrel : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handlePindrel2(G, r, c, q); }, "pindrel", std::move(f));
  }
  // A picture id of 16 hex digits, different for each i: picID(5) is 0000000000def005. The 20
  // bytes hold the digits and the closing zero.
  static std::string picID(int i) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016x", 0xdef000 + i);
    return buf;
  }
};

TEST_F(Pindrel, ActsOfTheFirstGeneration) {
  hub.on("POST", "/api/pindrel", Reply::json({{"mailed", true}}));
  struct Case {
    const char* act;
    const char* err;
  } cases[] = {{"List", "unknown request"}, {"", "unknown request"}, {"Take", "unknown request"}, {"take", "bad posting"}};
  // Act names are case-sensitive, and a known act without an id fails on the id. All of this must
  // be settled before the Hub is called.
  for (auto& cs : cases) EXPECT_EQ(ask({{"act", cs.act}}).error, cs.err) << cs.act;
  EXPECT_EQ(hubCalls(), 0u);
  auto o = ask({{"act", "pick"}, {"id", "abcdef"}, {"who", "w 1"}});
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.reply.Fields.size(), 1u);
  EXPECT_EQ(o.field("mailed"), "true");
  // Keys the request lacks are sent as empty texts, so the whole body is compared and not just the
  // three keys given.
  EXPECT_EQ(onlyBody("POST", "/api/pindrel"), (json{{"action", "pick"}, {"id", "abcdef"}, {"cat", ""}, {"title", ""}, {"body", ""},
                                                    {"price", ""}, {"where", ""}, {"text", ""}, {"who", "w 1"}}));
  json takers = json::array();
  // 25 takers against a cap of 20: t19_ is the last, and tn counts those sent, not those received.
  for (int i = 0; i < 25; ++i) takers.push_back({{"id", "u" + std::to_string(i)}, {"name", "N"}});
  hub.on("POST", "/api/pindrel", Reply::json({{"post", {{"id", "abcdef"}, {"takers", takers}, {"photos", {picID(1)}}}}}));
  o = ask({{"act", "take"}, {"id", "abcdef"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("t19_id"), "u19");
  EXPECT_FALSE(has(o, "t20_id"));
  EXPECT_EQ(o.field("tn"), "20");
  EXPECT_FALSE(has(o, "np"));  // no second-generation fields
}

TEST_F(Pindrel, ListQueryAndCaps) {
  hub.on("GET", "/api/pindrel", Reply::json({{"posts", json::array()}}));
  ASSERT_EQ(ask({{"act", "list"}, {"mine", "1"}}).error, "");
  // Only mine=1 reaches the query; true is dropped. The texts are form-encoded: a space turns into
  // + and & into %26, as a bare & would split the query.
  ASSERT_EQ(ask({{"act", "list"}, {"mine", "true"}, {"q", "big tractor"}, {"cat", "a&b"}}).error, "");
  auto seen = hub.requests("GET", "/api/pindrel");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/pindrel?cat=&mine=1&q=");
  EXPECT_EQ(seen[1].target, "/api/pindrel?cat=a%26b&q=big+tractor");

  json posts = json::array(), cats = json::array();
  for (int i = 0; i < 75; ++i) posts.push_back({{"id", "p" + std::to_string(i)}, {"title", std::string(100, 't')}, {"payKind", std::string(11, 'k')},
                                                {"photos", {picID(i)}}});
  for (int i = 0; i < 35; ++i) cats.push_back({{"id", "c" + std::to_string(i)}, {"n", i}});
  // Forty pictures are on offer, more than the 30 wanted, so a missing p30_thumb comes from the
  // cap and not from a failed fetch.
  for (int i = 0; i < 40; ++i) servePicture(picID(i));
  hub.on("GET", "/api/pindrel", Reply::json({{"posts", posts}, {"cats", cats}}));
  auto o = ask({{"act", "list"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("p59_id"), "p59");
  EXPECT_FALSE(has(o, "p60_id"));
  EXPECT_EQ(o.field("n"), "60");
  EXPECT_EQ(o.field("c29_id"), "c29");
  EXPECT_FALSE(has(o, "c30_id"));
  EXPECT_EQ(o.field("cn"), "30");
  // The ellipsis counts towards the limit: 79 + 1 = 80 characters are left of 100, and 9 + 1 = 10
  // of 11.
  EXPECT_EQ(o.field("p0_title"), std::string(79, 't') + "…");
  EXPECT_EQ(o.field("p0_payKind"), std::string(9, 'k') + "…");
  EXPECT_EQ(o.field("p0_thumb"), "pindrel/" + picID(0) + "_2x2.png");
  EXPECT_EQ(o.field("p29_thumb"), "pindrel/" + picID(29) + "_2x2.png");
  EXPECT_FALSE(has(o, "p30_thumb"));
  EXPECT_EQ(hub.count("GET", "/img/" + picID(30) + "_small.jpg"), 0u);
  // 11 short fields, 3 + 1 of the second generation, and the thumbnail
  size_t p0 = 0;
  for (auto& f : o.reply.Fields) p0 += f.name.rfind("p0_", 0) == 0;
  EXPECT_EQ(p0, 16u);

  // A guest and the other game get the list without an error but with no thumbnails, though the
  // Hub still serves the pictures.
  for (auto guest : {asGuest({{"act", "list"}}), std::vector<bridge::Field>{{"act", "list"}, {"game", "beamng"}}}) {
    auto g = ask(guest);
    ASSERT_EQ(g.error, "");
    EXPECT_FALSE(has(g, "p0_thumb"));
  }
}

// A thumbnail gate of four: no more than four fetches at once, every task joined.
TEST_F(Pindrel, ThumbnailGate) {
  std::atomic<int> inFlight{0}, peak{0};
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    ids.push_back(i == 5 ? "" : picID(i));
  }
  for (int i = 0; i < 12; ++i) {
    hub.on("GET", "/img/" + picID(i) + "_small.jpg", [&, i](const fakehub::Seen&) {
      int now = ++inFlight;
      int old = peak.load();
      // Raises peak to now. A failed exchange reloads old, so the loop ends as soon as another
      // thread has stored a number at least as high.
      while (now > old && !peak.compare_exchange_weak(old, now)) {
      }
      // The wait makes requests overlap; without it each might end before the next starts, and
      // peak could stay at 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // Counted down before the answer goes out, so the count must be 0 once fetchThumbs has
      // joined its tasks.
      --inFlight;
      return i == 3 ? Reply::error(500, "broken") : Reply::make(404, "", "text/plain");
    });
  }
  hub::Picker picker{c, hostDir(), true};
  auto slots = fetchThumbs(picker, ids, 4);
  EXPECT_EQ(slots.size(), 12u);
  EXPECT_LE(peak.load(), 4);
  EXPECT_GE(peak.load(), 2);
  EXPECT_EQ(inFlight.load(), 0);
  EXPECT_EQ(hub.requests().size(), 11u);  // the empty slot fetches nothing
  for (auto& s : slots) EXPECT_EQ(s, "");
}

TEST_F(Pindrel, ViewCreateEdit) {
  // Five digits, seventeen digits and capitals: one below and one above the allowed 6 to 16, and
  // the wrong case.
  for (std::string id : {"abcde", "abcdef0123456789a", "ABCDEF"}) EXPECT_EQ(ask({{"act", "view"}, {"id", id}}).error, "bad posting") << id;
  EXPECT_EQ(ask({{"act", "edit"}, {"id", "x"}}).error, "bad posting");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("GET", "/api/pindrel", Reply::json({{"other", 1}}));
  auto o = ask({{"act", "view"}, {"id", "abcdef"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("phn"), "0");
  EXPECT_EQ(o.field("tn"), "0");
  EXPECT_EQ(o.field("np"), "0");
  // A reply without a post still gives a full view of defaults: the 19 fixed fields and the count
  // that LongListsAreCapped finds in pindrelFields, and ten more.
  EXPECT_EQ(o.reply.Fields.size(), 19u + 1 + 9 + 1);

  json photos = json::array();
  for (int i = 0; i < 6; ++i) {
    photos.push_back(picID(i));
    servePicture(picID(i));
  }
  hub.on("GET", "/api/pindrel", Reply::json({{"post", {{"id", "abcdef"}, {"photos", photos}}}}));
  o = ask({{"act", "view"}, {"id", "abcdef"}});
  EXPECT_EQ(o.field("np"), "4");
  EXPECT_EQ(o.field("phn"), "4");
  EXPECT_EQ(o.field("ph3"), picID(3));
  EXPECT_EQ(o.field("ph3_file"), "pindrel/" + picID(3) + "_2x2.png");
  EXPECT_FALSE(has(o, "ph4"));

  std::string a = gameFile("a.png"), b = gameFile("b.png");
  hub.on("POST", "/api/pindrel", Reply::json({{"post", nullptr}}));
  // create takes no notice of the bad id, and the file numbers may have gaps: file1 and file6 make
  // two photos.
  o = ask({{"act", "create"}, {"id", "BAD"}, {"file1", a}, {"crop1", "0,0,0.5,0.5"}, {"file6", b}});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  auto seen = hub.requests("POST", "/api/pindrel");
  ASSERT_EQ(seen.size(), 1u);
  std::vector<std::string> files;
  for (auto& p : seen[0].parts)
    if (p.name == "photo") files.push_back(p.filename);
  EXPECT_EQ(files, (std::vector<std::string>{"a.png", "b.png"}));

  std::vector<bridge::Field> five = {{"act", "create"}};
  for (int i = 0; i < 5; ++i) five.push_back({"file" + std::to_string(i), a});
  // The limit is on how many files come, not on their numbers: file0 to file4 are five.
  EXPECT_EQ(ask(five).error, "4 photos at most");
  EXPECT_EQ(ask({{"act", "create"}, {"file0", a}, {"game", "beamng"}, {"as", "anna_2"}, {"asName", "Anna"}}).error,
            "photos on Pindrel need Farming Simulator");
  EXPECT_EQ(ask(asGuest({{"act", "create"}, {"file0", a}})).error, "pictures only work for the player running Ostrevane Vorn");
  // Still the one post of the first create: the three refusals sent nothing.
  EXPECT_EQ(hub.count("POST", "/api/pindrel"), 1u);
  ASSERT_EQ(ask({{"act", "create"}, {"game", "beamng"}, {"title", "T"}}).error, "");
  json sent = hub.requests("POST", "/api/pindrel").back().json;
  EXPECT_EQ(sent["title"], "T");
  EXPECT_EQ(sent["action"], "create");
  EXPECT_EQ(sent.size(), 10u);
}

TEST_F(Pindrel, RenewAndMessage) {
  hub.on("POST", "/api/pindrel", Reply::json({{"sent", true}, {"to", "Bo"}}));
  auto o = ask({{"act", "message"}, {"id", "abcdef"}, {"text", "hi"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.reply.Fields.size(), 2u);
  EXPECT_EQ(o.field("sent"), "true");
  EXPECT_EQ(o.field("to"), "Bo");
  // Unlike the acts of the first generation, message sends no empty keys.
  EXPECT_EQ(onlyBody("POST", "/api/pindrel"), (json{{"action", "message"}, {"id", "abcdef"}, {"text", "hi"}}));
}
}  // namespace
}  // namespace ov::phone::commerce

namespace ov::phone::commerce {
namespace {
// Lists far longer than the reply holds cost no more than the reply.
TEST(PindrelFields, LongListsAreCapped) {
  json takers = json::array();
  for (int i = 0; i < 100000; ++i) takers.push_back({{"id", "u"}, {"name", "n"}});
  json photos = json::array();
  for (int i = 0; i < 10000; ++i) photos.push_back("0000000000000000");
  json post = {{"takers", takers}, {"photos", photos}, {"title", std::string(1 << 20, 't')}};
  auto f = pindrelFields(true, post);
  // 20 takers with two fields each make the 40; the 1 is their count, which comes last.
  EXPECT_EQ(f.size(), 19u + 40 + 1);
  EXPECT_EQ(f.back().value, "20");
  auto f2 = pindrelFields2(false, post);
  EXPECT_EQ(f2[2].value, "4");
}
}  // namespace
}  // namespace ov::phone::commerce
