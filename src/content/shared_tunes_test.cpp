/*
 * Runs handleTunes against a fake Hub and checks both sides: the fields the caller gets and the
 * requests the Hub receives. The tunes helper turns a thrown error into Outcome.error and keeps
 * the reply as it was at that moment, so a test can also see that a failed call left no fields.
 * Answers set with hub.on survive hub.clear, which forgets only the requests recorded so far.
 */
#include "content/shared_tunes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "content/bus_handlers.h"
#include "hub/kinds_test_util.h"
namespace ov::content {
namespace {
using hub::testing::Outcome;
using fakehub::Reply;
using nlohmann::json;

// The id is six hex characters for i from 0 to 899, as the handler requires: tune(7) has "abc107".
// Only record 59 is "mine", which marks the last row a list may show.
json tune(int i) {
  return {{"id", "abc" + std::to_string(100 + i)}, {"name", "Tune " + std::to_string(i)}, {"vehicle", "Tractor"},
          {"code", "UT1:x" + std::to_string(i)}, {"authorName", "Anna"}, {"likes", i}, {"liked", i % 2 == 1}, {"mine", i == 59}};
}

// Each call builds its request from the given fields alone. Without an "as" field the handler acts
// for the host.
struct TunesTest : hub::testing::KindTest {
  Outcome tunes(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "utTunes";
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleTunes(o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
};

TEST_F(TunesTest, ListsTheFirstSixtyRows) {
  json list = json::array();
  // Fifteen more than the limit, so the cut at 60 is really exercised.
  for (int i = 0; i < 75; ++i) list.push_back(tune(i));
  // One character over the limit of 40, next to a name of exactly 40: the first becomes 39 letters
  // and an ellipsis, the second stays whole.
  list[0]["name"] = std::string(41, 'n');
  list[1]["name"] = std::string(40, 'n');
  // The prefix of 4 and 1496 letters make exactly 1500, the longest code a row passes on uncut.
  list[2]["code"] = "UT1:" + std::string(1496, 'c');
  hub.on("GET", "/api/tunes", Reply::json({{"tunes", list}}));
  Outcome o = tunes({{"act", "list"}, {"sort", "top"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("n"), "60");
  // Eight fields for each of 60 rows, plus "n".
  EXPECT_EQ(o.reply.Fields.size(), 60u * 8 + 1);
  const auto names = o.names();
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 8)),
            (std::vector<std::string>{"t0_id", "t0_name", "t0_vehicle", "t0_code", "t0_author", "t0_likes", "t0_liked", "t0_mine"}));
  EXPECT_EQ(names[60 * 8 - 1], "t59_mine");
  EXPECT_EQ(o.field("t59_mine"), "true");
  // An absent field reads as empty here, so this shows that row 60 was not written.
  EXPECT_EQ(o.field("t60_id"), "");
  EXPECT_EQ(o.field("t0_name"), std::string(39, 'n') + "\u2026");
  EXPECT_EQ(o.field("t1_name"), std::string(40, 'n'));
  EXPECT_EQ(o.field("t2_code").size(), 1500u);
  EXPECT_EQ(o.field("t3_likes"), "3");
  EXPECT_EQ(o.field("t3_liked"), "true");
  EXPECT_EQ(o.field("t3_author"), "Anna");

  // Replaces the earlier answer; an empty list must still report its count.
  hub.on("GET", "/api/tunes", Reply::json({{"tunes", json::array()}}));
  o = tunes({{"act", "list"}});
  EXPECT_EQ(o.names(), std::vector<std::string>{"n"});
  EXPECT_EQ(o.field("n"), "0");
}

TEST_F(TunesTest, ListQuery) {
  hub.on("GET", "/api/tunes", Reply::json({{"tunes", json::array()}}));
  const std::string v61(61, 'v');
  // The last case has 61 letters, so it is clipped to 59 and an ellipsis, whose three UTF-8 bytes
  // are then escaped as %E2%80%A6.
  struct Case {
    std::vector<bridge::Field> f;
    std::string target;
  } cases[] = {
      {{{"act", "list"}}, "/api/tunes?sort="},
      {{{"act", "list"}, {"sort", "best"}}, "/api/tunes?sort=new"},
      {{{"act", "list"}, {"sort", "mine"}, {"vehicle", "Big one & co"}}, "/api/tunes?sort=mine&vehicle=Big+one+%26+co"},
      {{{"act", "list"}, {"sort", "top"}, {"vehicle", v61}}, "/api/tunes?sort=top&vehicle=" + std::string(59, 'v') + "%E2%80%A6"},
  };
  for (auto& cs : cases) {
    // Drops the previous case's request, so that exactly one is expected each time.
    hub.clear();
    ASSERT_EQ(tunes(cs.f).error, "");
    auto seen = hub.requests("GET", "/api/tunes");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, cs.target);
  }
}

TEST_F(TunesTest, ActsAndTheirChecks) {
  hub.on("GET", "/api/tunes", Reply::json({{"tune", tune(7)}}));
  hub.on("POST", "/api/tunes", Reply::json({{"id", "beef01"}}));
  for (const char* act : {"like", "delete", "report"}) hub.on("POST", std::string("/api/tunes/") + act, Reply::json({{"likes", 4}}));

  Outcome o = tunes({{"act", "get"}, {"id", "abc107"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/tunes").at(0).target, "/api/tunes?id=abc107");
  EXPECT_EQ(o.field("t0_code"), "UT1:x7");
  EXPECT_EQ(o.field("n"), "1");

  o = tunes({{"act", "share"}, {"code", "UT1:Ab_-9"}, {"name", std::string(41, 'n')}, {"vehicle", "Truck"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "beef01");
  EXPECT_EQ(hub.requests("POST", "/api/tunes").at(0).json,
            json({{"name", std::string(39, 'n') + "\u2026"}, {"vehicle", "Truck"}, {"code", "UT1:Ab_-9"}}));

  // The id has 16 digits, the longest allowed. The body must hold the id alone.
  for (const char* act : {"like", "delete", "report"}) {
    o = tunes({{"act", act}, {"id", "0123456789abcdef"}});
    ASSERT_EQ(o.error, "") << act;
    EXPECT_EQ(o.field("likes"), "4") << act;
    EXPECT_EQ(hub.requests("POST", std::string("/api/tunes/") + act).at(0).json, json({{"id", "0123456789abcdef"}}));
  }

  // Needed for the count of zero calls after the table.
  hub.clear();
  struct Bad {
    std::vector<bridge::Field> f;
    const char* error;
  } bad[] = {
      {{{"act", "get"}, {"id", "ABCDEF"}}, "bad tune"},
      {{{"act", "like"}, {"id", "abcde"}}, "bad tune"},
      {{{"act", "report"}, {"id", "0123456789abcdef0"}}, "bad tune"},
      {{{"act", "delete"}}, "bad tune"},
      {{{"act", "share"}, {"code", "UT1:" + std::string(1397, 'a')}}, "that's not a tune code"},
      {{{"act", "share"}, {"code", "UT1:ab cd"}}, "that's not a tune code"},
      {{{"act", "share"}, {"code", "UT1:ab+cd"}}, "that's not a tune code"},
      {{{"act", "share"}, {"code", "UT1:"}}, "that's not a tune code"},
      {{{"act", "share"}, {"code", "UT1:ab\n"}}, "that's not a tune code"},
      {{{"act", "fork"}}, "unknown request"},
      {{}, "unknown request"},
  };
  for (auto& b : bad) EXPECT_EQ(tunes(b.f).error, b.error);
  // Has to stand before the next call, which does reach the Hub.
  EXPECT_EQ(hubCalls(), 0u);
  // 1400 bytes is still a code.
  EXPECT_EQ(tunes({{"act", "share"}, {"code", "UT1:" + std::string(1396, 'a')}}).error, "");
}

TEST_F(TunesTest, GuestsServerErrorsAndBadReplies) {
  hub.on("GET", "/api/tunes", Reply::json({{"tunes", json::array({tune(1)})}}));
  ASSERT_EQ(tunes(asGuest({{"act", "list"}})).error, "");
  // The guest's request must carry the guest's own token.
  EXPECT_EQ(hub.requests().at(0).header("authorization"), "Bearer a-tok");
  EXPECT_EQ(tunes({{"act", "list"}, {"as", "bad key!"}}).error, "bad player key");

  // The Hub's own error text reaches the caller unchanged.
  hub.on("POST", "/api/tunes/like", Reply::error(403, "not yours"));
  EXPECT_EQ(tunes({{"act", "like"}, {"id", "abcdef"}}).error, "not yours");
  // In turn: a list that is an object, a record that is an array, likes as text, and likes too
  // large for a 64-bit integer.
  struct Case {
    json answer;
  } wrong[] = {{{{"tunes", json::object()}}}, {{{"tunes", json::array({json::array()})}}},
               {{{"tunes", json::array({{{"likes", "many"}}})}}}, {{{"tunes", json::array({{{"likes", 1e30}}})}}}};
  for (auto& w : wrong) {
    hub.on("GET", "/api/tunes", Reply::json(w.answer));
    Outcome o = tunes({{"act", "list"}});
    EXPECT_NE(o.error, "") << w.answer.dump();
    // In the last two cases id, name, vehicle, code and author were read before likes failed, so
    // this proves that the scratch reply was thrown away.
    EXPECT_TRUE(o.reply.Fields.empty()) << w.answer.dump();
  }
}
}  // namespace
}  // namespace ov::content
