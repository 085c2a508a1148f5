/*
 * Drives handleStore against a stubbed Hub and checks both directions: the JSON or form the Hub
 * receives, and the flat fields the phone gets. Tests stub a path, call ask with a kind and
 * fields, then look at the outcome and the recorded requests. List tests go one or more entries
 * past a limit, so that the last kept index and the first missing one are both seen. Where a table
 * reuses a path, hub.clear() runs before each case and the stub is set again.
 */
#include "phone/commerce/app_store.h"
#include <gtest/gtest.h>
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

// ask binds the fixture's G and c, so a test names only the kind and its fields.
struct AppStore : CommerceTest {
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleStore(G, r, c, q); }, kind, std::move(f));
  }
  // The photo id needs exactly 16 hex characters: 15 are fixed and i % 10 adds a single digit,
  // which keeps it valid for i of 10 and above. The 123 milliseconds in the time show whether they
  // are cut off.
  static json review(int i) {
    return {{"author", "u" + std::to_string(i)}, {"name", "N"}, {"stars", 4}, {"text", "t"}, {"time", 1700000000123},
            {"edited", 0}, {"photo", "00000000000000a" + std::to_string(i % 10)}};
  }
};

// on is true for "1" and "true" but not for "TRUE" or "yes". Stars that do not parse are sent as 0
// instead of being refused, and an installs list with nothing valid is sent as null.
TEST_F(AppStore, RequestValuesAsTheHubGetsThem) {
  hub.on("POST", "/api/store/like", Reply::json({{"id", "a"}}));
  hub.on("POST", "/api/store/review", Reply::json({{"id", "a"}}));
  hub.on("POST", "/api/store/installs", Reply::json({{"counted", true}}));
  struct Case {
    std::string kind, field, value, path, key;
    json sent;
  } cases[] = {
      {"storeLike", "on", "1", "/api/store/like", "on", true},
      {"storeLike", "on", "true", "/api/store/like", "on", true},
      {"storeLike", "on", "yes", "/api/store/like", "on", false},
      {"storeLike", "on", "TRUE", "/api/store/like", "on", false},
      {"storeReview", "stars", "x", "/api/store/review", "stars", 0},
      {"storeReview", "stars", "4", "/api/store/review", "stars", 4},
      {"storeInstalls", "apps", "a, b ,,bad id!,c", "/api/store/installs", "apps", {"a", "b", "c"}},
      {"storeInstalls", "apps", "", "/api/store/installs", "apps", nullptr},
  };
  for (const auto& k : cases) {
    hub.clear();
    // One answer serves the three endpoints: the app page reads id, and installs reads counted.
    hub.on("POST", k.path, Reply::json({{"id", "a"}, {"counted", true}}));
    auto o = ask(k.kind, {{"app", "a"}, {k.field, k.value}});
    ASSERT_EQ(o.error, "") << k.kind << " " << k.value;
    EXPECT_EQ(onlyBody("POST", k.path)[k.key], k.sent) << k.kind << " " << k.value;
  }
}

// The answer mixes values at a limit, past it and missing, so most fields prove a rule of their
// own.
TEST_F(AppStore, AppFieldsReviewsAndOwnReview) {
  json reviews = json::array();
  for (int i = 0; i < 35; ++i) reviews.push_back(review(i));
  reviews[0]["name"] = std::string(41, 'n');
  // Exactly at the limit of 400, so it must come back whole, while the name above is one over its
  // 40 and loses two letters to make room for the ellipsis.
  reviews[0]["text"] = std::string(400, 't');
  json app = {{"id", "farm.radio"},
              {"avg", 4.125},
              {"count", 35},
              {"stars", {1, 2, "x", 4, 5}},
              {"likes", 7},
              {"installs", 9},
              {"liked", true},
              {"ranks", {{"top", 3}, {"liked", 1}}},
              {"min", 2},
              {"mine", {{"stars", 5}, {"text", std::string(500, 'm')}, {"time", 1700000000123}, {"edited", 1700000999456},
                        {"photo", "0123456789abcdef"}}},
              {"reviews", reviews}};
  hub.on("GET", "/api/store/app", Reply::json(app));
  auto o = ask("storeApp", {{"app", "farm.radio"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/store/app")[0].query("id"), "farm.radio");
  EXPECT_EQ(o.field("app"), "farm.radio");
  // 4.125 is an exact tie in binary; two decimals give 4.12 here, not 4.13.
  EXPECT_EQ(o.field("avg"), "4.12");
  EXPECT_EQ(o.field("liked"), "true");
  EXPECT_EQ(o.field("rankTop"), "3");
  // The ranks object has no "installed" entry, which reads as 0.
  EXPECT_EQ(o.field("rankInstalled"), "0");
  EXPECT_EQ(o.field("s2"), "2");
  EXPECT_EQ(o.field("s3"), "0");
  EXPECT_EQ(o.field("s5"), "5");
  // The player's own text is passed on uncut, although the same length would be clipped in the
  // list of reviews.
  EXPECT_EQ(o.field("mineText"), std::string(500, 'm'));
  // The edit is later than the first posting, so its time is the one shown.
  EXPECT_EQ(o.field("mineTime"), "1700000999456");
  EXPECT_EQ(o.field("minePhoto"), "0123456789abcdef");
  EXPECT_TRUE(has(o, "minePhotoFile"));
  EXPECT_EQ(o.field("rv0_name"), std::string(39, 'n') + "…");
  EXPECT_EQ(o.field("rv0_text"), std::string(400, 't'));
  EXPECT_EQ(o.field("rv0_time"), "1700000000");
  EXPECT_EQ(o.field("rv0_edited"), "0");
  EXPECT_TRUE(has(o, "rv29_author"));
  EXPECT_FALSE(has(o, "rv30_author"));
  EXPECT_EQ(o.field("n"), "30");
  // Index 9 is the tenth review, the last with a picture field; later ones have the text but no
  // photoFile.
  EXPECT_TRUE(has(o, "rv9_photoFile"));
  EXPECT_FALSE(has(o, "rv10_photoFile"));
}

TEST_F(AppStore, GuestsGetNoPhotoFilesButTheirPhotoId) {
  // The picture is really available from the Hub, so the empty file fields below come from the
  // caller being a guest and not from a failed download.
  servePicture("0123456789abcdef");
  json app = {{"id", "a"}, {"mine", {{"photo", "0123456789abcdef"}}}, {"reviews", {{{"photo", "0123456789abcdef"}}}}};
  hub.on("GET", "/api/store/app", Reply::json(app));
  auto guest = ask("storeApp", asGuest({{"app", "a"}}));
  ASSERT_EQ(guest.error, "");
  EXPECT_EQ(guest.field("minePhoto"), "0123456789abcdef");
  EXPECT_EQ(guest.field("minePhotoFile"), "");
  EXPECT_EQ(guest.field("rv0_photoFile"), "");
}

// A guest's upload names a file that does not exist, and the message is still the one about
// guests: that check runs before the file is looked up. Removal works for guests and the host
// alike.
TEST_F(AppStore, ReviewPhotoFormAndRefusals) {
  hub.on("POST", "/api/store/review/photo", Reply::json({{"id", "a"}}));
  struct Case {
    std::vector<bridge::Field> f;
    bool guest;
    std::string error;
    size_t sent;
  } cases[] = {
      {{{"app", "bad app"}}, false, "bad app", 0},
      {{{"app", "a"}, {"file", "missing.png"}}, true, "pictures only work for the player running Ostrevane Vorn", 0},
      {{{"app", "a"}, {"remove", "1"}}, true, "", 1},
      {{{"app", "a"}, {"remove", "1"}}, false, "", 1},
  };
  for (auto& k : cases) {
    hub.clear();
    hub.on("POST", "/api/store/review/photo", Reply::json({{"id", "a"}}));
    auto o = ask("storeReviewPhoto", k.guest ? asGuest(k.f) : k.f);
    EXPECT_EQ(o.error, k.error);
    auto seen = hub.requests("POST", "/api/store/review/photo");
    ASSERT_EQ(seen.size(), k.sent);
    if (k.sent) {
      std::vector<std::string> names;
      for (auto& part : seen[0].parts) names.push_back(part.name + "=" + part.content);
      // The comparison includes order and count, so a removal must carry no image part.
      EXPECT_EQ(names, (std::vector<std::string>{"app=a", "remove=1"}));
    }
  }
}

// Entries with an invalid id vanish without an error and without a gap: x, second in the answer,
// becomes top0. The missing "liked" chart still yields a count of 0.
TEST_F(AppStore, ChartsSkipBadIdsAndNotifyFields) {
  hub.on("GET", "/api/store/charts",
         Reply::json({{"min", 3},
                      {"top", {{{"id", "bad id"}}, {{"id", "x"}, {"avg", 2.5}, {"n", 4}}}},
                      {"installed", {{{"id", "y"}}}}}));
  auto o = ask("storeCharts");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("min"), "3");
  EXPECT_EQ(o.field("top0_id"), "x");
  EXPECT_EQ(o.field("top0_avg"), "2.50");
  EXPECT_EQ(o.field("top_n"), "1");
  EXPECT_EQ(o.field("liked_n"), "0");
  EXPECT_EQ(o.field("inst0_id"), "y");

  hub.on("GET", "/api/store/notify",
         Reply::json({{"mine", {"a", "bad id", "b"}},
                      {"mail", true},
                      {"apps", {{{"id", "a"}, {"state", "updated!!"}, {"title", std::string(41, 't')}, {"time", 5}}}}}));
  o = ask("storeNotify");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("mine"), "a,b");
  EXPECT_EQ(o.field("mail"), "true");
  // "updated!!" is 9 characters and the limit is 8, so 7 remain before the ellipsis.
  EXPECT_EQ(o.field("a0_state"), "updated…");
  EXPECT_EQ(o.field("a0_title"), std::string(39, 't') + "…");
  EXPECT_EQ(o.field("n"), "1");
  EXPECT_GT(std::stoll(o.field("now")), 1700000000);
  hub.on("POST", "/api/store/notify", Reply::json(json::object()));
  // With an app given, the request becomes a POST. The title is cut to 40 characters before it is
  // sent, not only when it is read back.
  o = ask("storeNotify", {{"app", "a"}, {"on", "1"}, {"title", std::string(50, 'x')}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/store/notify"),
            (json{{"app", "a"}, {"on", true}, {"title", std::string(39, 'x') + "…"}}));
  // An app that is present but malformed is refused; it does not fall back to the form that only
  // reads.
  EXPECT_EQ(ask("storeNotify", {{"app", "no way"}}).error, "bad app");
}

TEST_F(AppStore, HubErrorsPassAndUnknownKindsAreSilent) {
  hub.on("POST", "/api/store/review/delete", Reply::error(403, "not yours"));
  auto o = ask("storeReviewDelete", {{"app", "a"}});
  EXPECT_EQ(o.error, "not yours");
  EXPECT_TRUE(o.reply.Fields.empty());
  // A report ignores the answer's body, so text that is not JSON is no error as long as the status
  // is 200.
  hub.on("POST", "/api/store/report", Reply::make(200, "not json", "text/plain"));
  EXPECT_EQ(ask("storeReport", {{"app", "a"}, {"author", "u"}, {"reason", "spam"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/store/report"), (json{{"app", "a"}, {"author", "u"}, {"reason", "spam"}}));
  // A kind outside the store's list must leave neither an error nor a field.
  auto other = ask("storeElse");
  EXPECT_EQ(other.error, "");
  EXPECT_TRUE(other.reply.Fields.empty());
}
}  // namespace
}  // namespace ov::phone::commerce
