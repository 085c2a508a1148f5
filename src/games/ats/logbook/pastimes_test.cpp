/*
 * Checks the daily quiz, its streaks and badges, the joke, the opening streak and the scratch card
 * through the functions the phone requests call. Most tests set a fake clock and a fixed time
 * zone, make requests, then compare the JSON reply, the fun.json file or the state read back under
 * atsFunMu. Days are whole local days counted from 1970, so a test that works out env.now from a
 * day number also pins the zone to UTC. The expected picks are fixed numbers: a change to the
 * hash, its labels or the order of the bank shows up here.
 */
#include "games/ats/logbook/pastimes.h"
#include <gtest/gtest.h>
#include <set>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::errorOf;
using testing::AppsEnv;
using testing::fields;
using testing::LogbookEnv;
using testing::ZoneGuard;

constexpr int64_t kDay = 19675;  // 1700000000 s in UTC

// Answers every question of the env's day, right unless the question is in `wrong`.
void playDay(LogbookEnv& env, int64_t day, std::set<int> wrong = {}) {
  // One hour into the day. The clock stays there after the call, so later requests in the same
  // test see this day.
  env.now = day * 86400 + 3600;
  auto qs = atsTriviaDay(day);
  for (size_t q = 0; q < qs.size(); ++q) {
    int a = qs[q].right();
    // Moves to the next shown position and wraps, so 3 becomes 0: still a valid pick, but not the
    // right one.
    if (wrong.count(int(q))) a = (a + 1) % 4;
    atsTriviaAnswerReq(fields({{"q", std::to_string(q)}, {"a", std::to_string(a)}}));
  }
}

TEST(AtsPastimes, QuestionsOfADay) {
  ASSERT_EQ(atsTriviaBank().size(), 100u);
  ASSERT_EQ(atsJokes().size(), 32u);
  EXPECT_STREQ(atsTriviaBank()[0].a[0], "Commercial Driver's License");
  // With one choice the index must be 0, for negative days too.
  for (int64_t d : {int64_t(-5), int64_t(0), int64_t(7), kDay}) EXPECT_EQ(atsDayPick(d, "anything", 1), 0u);
  // The same for every install: 32-bit FNV-1a of "label:day", worked out by hand.
  struct Want {
    // c is the question's index in the bank; order[i] is the bank answer shown at position i.
    int c;
    std::array<int, 4> order;
  } want[] = {{28, {2, 1, 0, 3}}, {83, {1, 3, 2, 0}}, {22, {0, 2, 3, 1}}, {37, {2, 1, 0, 3}}, {64, {2, 1, 0, 3}}};
  auto got = atsTriviaDay(kDay);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].c, want[i].c) << i;
    EXPECT_EQ(got[i].order, want[i].order) << i;
  }
  // Bank answer 0 is the right one. This question's order is {1, 3, 2, 0}, so 0 stands at position
  // 3.
  EXPECT_EQ(got[1].right(), 3);
  EXPECT_EQ(atsDayPick(kDay, "joke", 32), 28u);
  // Over 200 days, each quiz must hold five different questions, and each order must be a
  // permutation of 0 to 3, or an answer would be shown twice and another lost.
  for (int64_t d = kDay; d < kDay + 200; ++d) {
    auto qs = atsTriviaDay(d);
    ASSERT_EQ(qs.size(), 5u);
    std::set<int> cs;
    for (auto& q : qs) {
      cs.insert(q.c);
      auto sorted = q.order;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (std::array<int, 4>{0, 1, 2, 3}));
    }
    EXPECT_EQ(cs.size(), 5u);
  }
}

TEST(AtsPastimes, QuizAnswersAndStreaks) {
  ZoneGuard tz("UTC");
  LogbookEnv env;
  env.now = kDay * 86400 + 100;
  json quiz = atsTriviaReq();
  EXPECT_EQ(quiz["day"], kDay);
  ASSERT_EQ(quiz["questions"].size(), 5u);
  EXPECT_EQ(quiz["questions"][1]["text"], atsTriviaBank()[83].q);
  // Shown position 3 holds the bank's first (right) answer.
  EXPECT_EQ(quiz["questions"][1]["answers"][3], atsTriviaBank()[83].a[0]);
  // Before an answer the question carries no pick.
  EXPECT_FALSE(quiz["questions"][1].contains("picked"));
  EXPECT_EQ(quiz["badges"], json::array());

  // Text, a missing answer and a number outside the quiz share one message. A day that is given
  // but isn't today, even an unreadable one, gets the other.
  struct Bad {
    std::vector<std::pair<std::string, std::string>> in;
    std::string err;
  } bad[] = {
      {{{"q", "x"}, {"a", "1"}}, "pick an answer"},
      {{{"q", "1"}}, "pick an answer"},
      {{{"q", "-3"}, {"a", "1"}}, "pick an answer"},
      {{{"q", "1"}, {"a", "1"}, {"day", std::to_string(kDay - 1)}}, "that quiz is over - here's today's"},
      {{{"q", "1"}, {"a", "1"}, {"day", "x"}}, "that quiz is over - here's today's"},
  };
  for (const auto& b : bad) EXPECT_EQ(errorOf([&] { atsTriviaAnswerReq(fields(b.in)); }), b.err) << json(b.in).dump();

  // One answer of five earns the first badge but leaves the streak at 0.
  json first = atsTriviaAnswerReq(fields({{"q", "1"}, {"a", "3"}, {"day", std::to_string(kDay)}}));
  EXPECT_EQ(first, (json{{"correct", true}, {"right", 3}, {"streak", 0}, {"best", 0}, {"badges", {"First answer"}}}));
  // A second answer to the same question changes nothing: position 0 is wrong, yet the reply still
  // reports the first pick as correct and marks it as already given.
  json again = atsTriviaAnswerReq(fields({{"q", "1"}, {"a", "0"}}));
  EXPECT_EQ(again, (json{{"correct", true}, {"right", 3}, {"already", true}, {"streak", 0}, {"badges", {"First answer"}}}));
  quiz = atsTriviaReq();
  EXPECT_EQ(quiz["questions"][1]["picked"], 3);
  EXPECT_EQ(quiz["questions"][1]["right"], 3);
  EXPECT_EQ(quiz["played"], 1);

  // The rest of today right, then tomorrow right: streak 2 and two perfect days; a
  // skipped day starts again at 1 and four right of five adds no perfect day.
  playDay(env, kDay);
  playDay(env, kDay + 1);
  {
    // atsFunReadLocked is called with atsFunMu held. The inner block ends the lock before playDay
    // makes requests again.
    std::scoped_lock l(atsFunMu());
    auto d = atsFunReadLocked();
    EXPECT_EQ(d.streak, 2);
    EXPECT_EQ(d.perfect, 2);
    EXPECT_EQ(d.played, 10);
    EXPECT_EQ(d.right, 10);
  }
  // Day kDay + 2 is skipped, so the streak falls from 2 to 1 while best keeps 2. Question 2 is
  // wrong, so right goes from 10 to 14.
  playDay(env, kDay + 3, {2});
  std::scoped_lock l(atsFunMu());
  auto d = atsFunReadLocked();
  EXPECT_EQ(d.streak, 1);
  EXPECT_EQ(d.best, 2);
  EXPECT_EQ(d.perfect, 2);
  EXPECT_EQ(d.right, 14);
  EXPECT_EQ(d.lastDay, kDay + 3);
}

TEST(AtsPastimes, StoredState) {
  ZoneGuard tz("UTC");
  LogbookEnv env;
  env.now = kDay * 86400;
  // 60 stored days whose text order is not their number order, then today's answer:
  // the key that sorts first as text goes.
  json answers = json::object();
  // Days 1000 to 1058 and 9 make 60, and today's makes 61, one over what is kept. As text "1000"
  // comes before "19675" and "9", so a trim in text order drops 1000, though 9 is the lowest
  // number.
  for (int i = 0; i < 59; ++i) answers[std::to_string(1000 + i)] = {{"0", 1}};
  // Question 7 is outside 0 to 4 and pick 9 is outside 0 to 3, so just the pick for question 0
  // survives the load.
  answers["9"] = {{"0", 2}, {"7", 1}, {"1", 9}};
  // The answer below raises played from 24 to 25, which brings the "Quiz regular" badge; the
  // stored best of 7 brings both streak badges.
  testing::put(env.data() / "fun.json", json{{"answers", answers}, {"played", 24}, {"best", 7}}.dump());
  json r = atsTriviaAnswerReq(fields({{"q", "0"}, {"a", "0"}}));
  EXPECT_EQ(r["badges"], (json{"First answer", "Quiz regular", "3-day streak", "Week streak"}));
  json saved = json::parse(*readFile(env.data() / "fun.json"));
  EXPECT_EQ(saved["answers"].size(), 60u);
  EXPECT_FALSE(saved["answers"].contains("1000"));
  EXPECT_EQ(saved["answers"]["9"], (json{{"0", 2}}));  // out-of-range picks dropped
  EXPECT_TRUE(saved["answers"].contains(std::to_string(kDay)));
  // A counter that is still zero is left out of the file.
  EXPECT_FALSE(saved.contains("perfect"));

  // Broken or wrong-typed files read as nothing stored.
  for (const char* broken : {"not json", "[1]", "{\"played\":\"x\",\"answers\":[1],\"opened\":{}}",
                             "{\"answers\":{\"x\":{\"0\":1},\"5\":\"y\"},\"best\":1.5}"}) {
    testing::put(env.data() / "fun.json", broken);
    std::scoped_lock l(atsFunMu());
    auto d = atsFunReadLocked();
    EXPECT_EQ(d.played + d.best, 0) << broken;
    // A day with unusable contents may remain as a key, but it must hold no picks.
    for (auto& [day, picks] : d.answers) EXPECT_TRUE(picks.empty()) << broken;
  }
  // Counters at the top of the range stay there.
  testing::put(env.data() / "fun.json", json{{"played", INT64_MAX}, {"lastDay", INT64_MAX}}.dump());
  playDay(env, kDay);
  std::scoped_lock l(atsFunMu());
  auto d = atsFunReadLocked();
  EXPECT_EQ(d.played, INT64_MAX);
  EXPECT_EQ(d.streak, 1);
}

TEST(AtsPastimes, OpeningStreakAndJoke) {
  ZoneGuard tz("UTC");
  LogbookEnv env;
  // The cases run in order on one stored state. Opening twice on day 100 counts once, day 101
  // extends the streak to 2, and missing day 102 sets it back to 1 while best stays 2.
  struct Case {
    int64_t day;
    json want;
  } cases[] = {
      {100, {{"streak", 1}, {"best", 1}, {"days", 1}, {"trivia", json::array()}}},
      {100, {{"streak", 1}, {"best", 1}, {"days", 1}, {"trivia", json::array()}}},
      {101, {{"streak", 2}, {"best", 2}, {"days", 2}, {"trivia", json::array()}}},
      {103, {{"streak", 1}, {"best", 2}, {"days", 3}, {"trivia", json::array()}}},
  };
  for (const auto& c : cases) {
    env.now = c.day * 86400 + 50000;
    EXPECT_EQ(atsStreakReq(), c.want) << c.day;
  }
  // The file keeps the last 400 days; the reply counts what was held.
  std::vector<int64_t> days;
  // Days 0 to 399 are stored and day 400 is opened, giving 401 in a row. Saving then drops day 0,
  // so the file starts at 1.
  for (int i = 0; i < 400; ++i) days.push_back(i);
  testing::put(env.data() / "fun.json", json{{"opened", days}}.dump());
  env.now = 400 * 86400;
  json held = atsStreakReq();
  EXPECT_EQ(held["days"], 401);
  EXPECT_EQ(held["streak"], 401);
  json saved = json::parse(*readFile(env.data() / "fun.json"));
  EXPECT_EQ(saved["opened"].size(), 400u);
  EXPECT_EQ(saved["opened"][0], 1);

  env.now = kDay * 86400;
  // 28 is the value atsDayPick gives for "joke" on this day among 32.
  EXPECT_EQ(atsJokeReq(), (json{{"day", kDay}, {"text", atsJokes()[28]}}));
}

TEST(AtsPastimes, DaysFollowTheLocalZone) {
  // 1700000000 s is 16:13 on 14 November in Chicago and 07:13 on 15 November in Tokyo.
  LogbookEnv env;
  {
    ZoneGuard tz("America/Chicago");
    EXPECT_EQ(atsTriviaReq()["day"], kDay);
  }
  ZoneGuard tz("Asia/Tokyo");
  EXPECT_EQ(atsTriviaReq()["day"], kDay + 1);
  // In Tokyo the local day is already kDay + 1, so an answer sent for kDay counts as late.
  EXPECT_EQ(errorOf([] { atsTriviaAnswerReq(fields({{"q", "0"}, {"a", "0"}, {"day", std::to_string(kDay)}})); }),
            "that quiz is over - here's today's");
}

TEST(AtsPastimes, ScratchCard) {
  AppsEnv env;
  env.hub.on("POST", "/api/beam/scratch", fakehub::Reply::json({{"won", true}, {"cash", 250}}));
  json r = atsScratchReq();
  EXPECT_EQ(r["won"], true);
  EXPECT_EQ(r["cash"], 250);
  EXPECT_EQ(r["currency"], "OV Cash");
  EXPECT_NE(r["note"].get<std::string>().find("Never real money"), std::string::npos);
  auto seen = env.hub.requests("POST", "/api/beam/scratch");
  ASSERT_EQ(seen.size(), 1u);
  // The Hub request must name the game in its header and carry an empty JSON object as its body.
  EXPECT_EQ(seen[0].header("x-ov-game"), "ats");
  EXPECT_EQ(seen[0].json, json::object());
  env.hub.on("POST", "/api/beam/scratch", fakehub::Reply::json(json::object()));
  r = atsScratchReq();
  // r is not const, so operator[] gives null for an absent key as well: the check accepts a field
  // that is missing or null.
  EXPECT_TRUE(r["won"].is_null() && r["cash"].is_null());
  // A Hub without this route answers 404, which must reach the player as a readable message.
  env.hub.on("POST", "/api/beam/scratch", fakehub::Reply::make(404, "", "text/plain"));
  EXPECT_EQ(errorOf([] { atsScratchReq(); }), "your Ostrevane Hub doesn't have this yet");
}
}  // namespace
}  // namespace ov::ats
