/*
 * Follows drafts from the text of a delivery through storage, expiry and posting to the pushes a
 * connection receives. The storage tests use a LogbookEnv and pass times based on its clock, so
 * ages are exact without waiting. Posting is checked through the atsLogbookPhone hook, which
 * records the arguments and fails on demand. The last test goes through a real event instead of
 * calling the draft functions directly.
 */
#include "games/ats/logbook/drafts.h"
#include <gtest/gtest.h>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/neighbours.h"
#include "games/ats/settings.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::LogbookConn;
using testing::LogbookEnv;

TEST(AtsDrafts, DeliveryText) {
  // Used only by the rows with withJob set, to show which gaps the job fills and that event data
  // goes before it.
  atsJob job{"Frozen LPG", 9000, "Reno", "", "Elko", "", 5000, 0};
  struct Case {
    const char* game;
    json data;
    bool withJob;
    const char* want;
  } cases[] = {
      {"ats",
       {{"cargo", "Frozen LPG"}, {"massKg", 18250}, {"srcCity", "Reno"}, {"dstCity", "Las Vegas"}, {"distanceKm", 707.6},
        {"revenue", 12345.6}},
       false,
       "Hauled 18 t of frozen LPG, Reno to Las Vegas, 440 mi, $12,346"},
      {"ats", json::object(), false, "Delivered a load"},
      {"ats", {{"dstCity", "Reno"}}, false, "Delivered a load, to Reno"},
      {"ats", {{"srcCity", "Reno"}}, false, "Delivered a load"},
      {"ets2", {{"distance", 707.6}, {"income", 999.5}}, false, "Delivered a load, 708 km, €1,000"},
      {"zz", {{"distance.km", 1000}}, false, "Delivered a load, 621 mi"},
      {"ats", {{"massKg", 8250}}, false, "Hauled 8.3 t"},
      {"ats", {{"massKg", 9960}, {"cargo", "A"}}, false, "Hauled 10 t of a"},
      {"ats", json::object(), true, "Hauled 9 t of frozen LPG, Reno to Elko"},
      {"ats", {{"massKg", 0}, {"revenue", -5}, {"distanceKm", "nan"}}, true, "Hauled frozen LPG, Reno to Elko"},
      {"ats", {{"massKg", "8250"}, {"cargo", " Steel "}}, false, "Hauled 8.3 t of steel"},
  };
  // Some rows sit on rounding edges: 8,250 kg gives 8.3, 9,960 kg gives 10 without a decimal, and
  // 999.5 gives 1,000. Numbers sent as text count, but "nan" does not.
  for (const auto& c : cases)
    EXPECT_EQ(atsDeliveryText(c.game, c.data, c.withJob ? std::optional<atsJob>(job) : std::nullopt), c.want)
        << c.data.dump();
}

TEST(AtsDrafts, ListKeepsTenFreshDraftsNewestFirst) {
  LogbookEnv env;
  // Eleven drafts one second apart against a limit of ten, so d0 is pushed out when d10 is added.
  for (int i = 0; i < 11; ++i) atsAddDraft("ats", "delivered", "d" + std::to_string(i), env.now + i);
  auto list = atsDrafts(env.now + 11);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().text, "d10");
  EXPECT_EQ(list.back().text, "d1");
  // Read back from the file by a fresh start.
  atsDraftsResetForTest();
  EXPECT_EQ(atsDrafts(env.now + 11).size(), 10u);
  // 72 hours after it was made a draft is gone.
  auto later = atsDrafts(env.now + 1 + kDraftLife);
  // d1 was made at now + 1 and is exactly kDraftLife old, which is already too old; d2 to d10
  // remain.
  ASSERT_EQ(later.size(), 9u);
  EXPECT_EQ(later.back().text, "d2");
  atsDraft d = atsAddDraft("ats", "delivered", std::string(600, 'x'), env.now);
  // Counted in characters, not bytes: 499 letters and the ellipsis make 500, though the ellipsis
  // takes three bytes.
  EXPECT_EQ(charCount(d.text), 500u);
  EXPECT_EQ(d.text, std::string(499, 'x') + "…");
}

TEST(AtsDrafts, BrokenDraftsFileReadsAsNone) {
  // In turn: text that is not JSON, a document that is not an array, entries without a usable id,
  // and a draft whose bad time is read as 0.
  for (const char* text : {"not json", "{}", "[1, \"x\", {\"id\": 5}]", "[{\"id\":\"a\",\"time\":\"x\"}]"}) {
    LogbookEnv env;
    testing::put(env.data() / "drafts.json", text);
    auto list = atsDrafts(env.now);
    EXPECT_TRUE(list.empty()) << text;  // the one draft with an id is older than 72 hours
    // A bad file must not block later use: the new draft is stored and is the only one listed.
    atsAddDraft("ats", "delivered", "new", env.now);
    EXPECT_EQ(atsDrafts(env.now).size(), 1u) << text;
  }
}

TEST(AtsDrafts, PostingTakesTheDraftAndPutsItBackOnFailure) {
  LogbookEnv env;
  std::vector<json> posts;
  bool fail = false;
  // Stands in for the phone call. It holds references to the locals above, so fail can be switched
  // between posts.
  atsLogbookPhone = [&](const std::string& kind, const json& args) -> json {
    EXPECT_EQ(kind, "folvPost");
    posts.push_back(args);
    if (fail) throw Error("server said 500");
    return {{"fields", {{"id", "p1"}}}};
  };
  atsDraft a = atsAddDraft("ats", "delivered", "Hauled steel", env.now);
  atsDraft b = atsAddDraft("ats", "delivered", "Hauled wood", env.now + 1);
  fail = true;
  try {
    atsDraftPost(a.id, "  ", "friends");
    ADD_FAILURE() << "posted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "server said 500");
  }
  // The blank text was replaced by the draft's own, and the chosen audience was passed on.
  EXPECT_EQ(posts.back(), (json{{"text", "Hauled steel"}, {"audience", "friends"}}));
  auto list = atsDrafts(env.now + 2);
  ASSERT_EQ(list.size(), 2u);
  // Before the failed post this draft stood behind the newer one. It returns to the front and not
  // to its old place, with id, time and text unchanged.
  EXPECT_EQ(list[0].id, a.id);  // back at the front, as it was
  EXPECT_EQ(list[0].time, a.time);
  EXPECT_EQ(list[0].text, a.text);
  fail = false;
  EXPECT_EQ(atsDraftPost(a.id, std::string(2500, 'y'), ""), "p1");
  // 2,500 letters are cut to 1,999 and an ellipsis, 2,000 characters in all. The exact match also
  // proves that an empty audience is left out of the arguments.
  EXPECT_EQ(posts.back(), (json{{"text", std::string(1999, 'y') + "…"}}));
  EXPECT_TRUE(env.logged("ATS: delivery posted to Acrefolio"));
  EXPECT_EQ(atsDrafts(env.now + 2).size(), 1u);
  try {
    // The successful post removed the draft for good, so the same id must now be refused.
    atsDraftPost(a.id, "", "");
    ADD_FAILURE() << "posted twice";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "that draft isn't there any more");
  }
  EXPECT_TRUE(atsTakeDraft(b.id).second);
  // The first call took the draft off the list, so the second finds nothing.
  EXPECT_FALSE(atsTakeDraft(b.id).second);
}

TEST(AtsDrafts, DeliveredEventMakesADraftOnlyWhenSwitchedOn) {
  for (bool on : {false, true}) {
    LogbookEnv env;
    atsSave([&](atsSettings& s) { s.Drafts = on; });
    LogbookConn c;
    c->hello();
    c->event("delivered", {{"cargo", "Steel"}, {"dstCity", "Reno"}});
    // A second event of another kind shows that only the delivery makes a draft: the list must
    // hold one entry, not two.
    c->event("fined", {{"amount", 10}});
    // Waits until both events are in the log before looking at drafts, so the check for no drafts
    // is not made too early.
    ASSERT_TRUE(testing::eventually([&] { return env.lines(env.events()).size() == 2; }));
    auto drafts = atsDraftList();
    if (!on) {
      EXPECT_TRUE(drafts.empty());
      // With the setting off, neither the draft nor the notification may be pushed.
      for (auto& m : c->received()) EXPECT_NE(m.value("t", ""), "push") << m.dump();
      continue;
    }
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]["text"], "Hauled steel, to Reno");
    auto draft = c->waitFor([](const json& m) { return m.value("t", "") == "push" && m.value("kind", "") == "draft"; });
    auto note = c->waitFor([](const json& m) { return m.value("t", "") == "push" && m.value("kind", "") == "notify"; });
    ASSERT_TRUE(draft && note);
    EXPECT_EQ((*draft)["data"], drafts[0]);
    EXPECT_EQ((*note)["data"], (json{{"title", "Post your delivery?"},
                                     {"body", "Hauled steel, to Reno"},
                                     {"app", "acrefolio"},
                                     {"draft", drafts[0]["id"]}}));
    auto all = c->received();
    size_t iDraft = 0, iNote = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].value("kind", "") == "draft") iDraft = i;
      if (all[i].value("kind", "") == "notify") iNote = i;
    }
    // The phone must have the draft before the notification that names it, so the order of arrival
    // is checked too.
    EXPECT_LT(iDraft, iNote);
    // The push carries the draft with its keys in the draft's own order.
    const std::string wantDraft = nlohmann::ordered_json{{"id", drafts[0]["id"]}, {"text", "Hauled steel, to Reno"},
                                                          {"time", drafts[0]["time"]}, {"kind", "delivered"},
                                                          {"game", drafts[0]["game"]}}
                                      .dump();
    bool seen = false;
    // The raw lines are compared because json equality ignores the order of keys; only the text
    // shows that id, text, time, kind and game come in that order.
    for (const auto& line : c->receivedLines())
      if (line.find("\"kind\":\"draft\"") != std::string::npos) {
        seen = true;
        EXPECT_EQ(line, R"({"t":"push","kind":"draft","data":)" + wantDraft + "}");
      }
    // Without this the loop would pass even if no line held a draft.
    EXPECT_TRUE(seen);
  }
}
}  // namespace
}  // namespace ov::ats
