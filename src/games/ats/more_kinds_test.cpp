/*
 * Exercises the registry through atsMoreReq and the phone dispatcher, then the trimming and the
 * number readers as plain functions over tables of cases. The registry is one for the whole
 * process, so the More fixture empties it around each of its tests and swaps in a clock that
 * stands still until told to move. The trimming tests build records of known size around
 * kMoreLimit, so the number of halvings can be worked out by hand.
 */
#include "games/ats/more_kinds.h"
#include <gtest/gtest.h>
#include "games/ats/ats_test_env.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
namespace {
using bridge::Field;
using nlohmann::json;
using namespace std::chrono_literals;

struct More : ::testing::Test {
  testing::AtsEnv env;
  Steady::time_point now = Steady::time_point{} + 1000s;
  std::mutex mu;
  More() {
    atsMoreResetForTest();
    atsClock = [this] {
      std::scoped_lock l(mu);
      return now;
    };
  }
  ~More() override { atsMoreResetForTest(); }
  // Seconds count from the fixture's start and not from the last call, so at(59s) after at(40s)
  // moves on by 19.
  void at(std::chrono::seconds s) {
    std::scoped_lock l(mu);
    now = Steady::time_point{} + 1000s + s;
  }
  std::string err(const std::string& kind) { return atsMoreReq(kind, {}).error; }
};

TEST_F(More, PerMinuteWindow) {
  atsMoreReg("four", 4, [](const std::vector<Field>&) { return std::make_pair(json{{"ok", 1}}, std::string()); });
  // A rate of 0 falls back to 60 calls a minute.
  atsMoreReg("zero", 0, [](const std::vector<Field>&) { return std::make_pair(json(), std::string()); });
  const std::string slow = "slow down - try again in a minute";
  for (int i = 0; i < 4; ++i) {
    at(std::chrono::seconds(i * 10));  // 0, 10, 20, 30
    EXPECT_EQ(err("four"), "") << i;
  }
  at(40s);
  auto refused = atsMoreReq("four", {});
  // Refused but still handled, which tells it apart from the unknown kind at the end, left for
  // others to answer.
  EXPECT_TRUE(refused.handled);
  EXPECT_TRUE(refused.data.is_null());
  EXPECT_EQ(refused.error, slow);
  at(59s);
  EXPECT_EQ(err("four"), slow) << "refused calls do not extend the wait, but the window is 60 s";
  at(60s);
  EXPECT_EQ(err("four"), "") << "the first call is 60 s old";
  // The call at 0 s has left the window, but those at 10, 20, 30 and 60 s fill it again; the next
  // place opens at 70 s.
  EXPECT_EQ(err("four"), slow);
  at(70s);
  EXPECT_EQ(err("four"), "");

  // All sixty fall at the same instant, so no place frees up in between and the next one is
  // refused.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(err("zero"), "") << i;
  EXPECT_EQ(err("zero"), slow);

  EXPECT_EQ(atsMoreKinds(), (std::vector<std::string>{"four", "zero"}));
  EXPECT_FALSE(atsMoreReq("msgSend", {}).handled);
}

TEST_F(More, FaultCaughtLoggedOnceAndNextCallRuns) {
  int calls = 0;
  atsMoreReg("flaky", 10, [&](const std::vector<Field>& f) {
    // Fails on the first call only, to show that a fault doesn't take the kind out of service.
    if (++calls == 1) throw std::runtime_error("boom");
    return std::make_pair(json{{"got", atsArg(f, "x")}}, std::string("partly"));
  });
  auto a = atsMoreReq("flaky", {{"x", "1"}});
  EXPECT_TRUE(a.handled);
  EXPECT_TRUE(a.data.is_null());
  EXPECT_EQ(a.error, "that didn't work inside Ostrevane Vorn");
  int lines = 0;
  for (auto& l : env.log(60)) lines += l == "ATS: flaky failed inside Vorn (boom)";
  EXPECT_EQ(lines, 1);
  auto b = atsMoreReq("flaky", {{"x", "2"}});
  // Converted to sorted JSON so that the comparison does not depend on key order.
  EXPECT_EQ(json(b.data), (json{{"got", "2"}}));
  EXPECT_EQ(b.error, "partly") << "the function's own error goes through with its record";
}

TEST_F(More, ThroughTheDispatcher) {
  atsMoreReg("tripLog", 5, [](const std::vector<Field>& f) {
    json items = json::array();
    // Each text takes 753 bytes with its quotes and comma, about 301,200 in all; that is over
    // 235,520, and one halving to 200 is enough.
    for (int i = 0; i < 400; ++i) items.push_back(std::string(750, 'a'));
    return std::make_pair(json{{"items", items}, {"n", atsArgInt(f, "n", 1, 1, 100)}}, std::string());
  });
  auto [rec, err] = atsPhoneReq("tripLog", R"({"n":"250"})");
  EXPECT_EQ(err, "");
  // The text "250" is read as a number and held to the upper bound of 100.
  EXPECT_EQ(rec["n"], 100);
  EXPECT_EQ(rec["items"].size(), 200u);
  EXPECT_EQ(rec["_trimmed"], true);
  json st = atsPhoneReq("atsStatus", "").first;
  EXPECT_EQ(st["more"], json::array({"tripLog"}));
}

TEST(AtsFit, HalvesTheLongestListUntilItFits) {
  json r = {{"a", json::array()}, {"b", json::array()}};
  for (int i = 0; i < 400; ++i) r["a"].push_back({{"t", std::string(740, 'x')}});  // about 300,000 bytes
  for (int i = 0; i < 30; ++i) r["b"].push_back(i);
  atsFit(r, kMoreLimit);
  EXPECT_EQ(r["a"].size(), 200u);
  EXPECT_EQ(r["b"].size(), 30u);
  EXPECT_EQ(r["_trimmed"], true);
  EXPECT_LE(r.dump().size(), kMoreLimit);
  // At about 749 bytes an element, 200 take 149,800 and 100 take 74,900, both over 40,000; 50 take
  // 37,450 and fit.
  atsFit(r, 40000);
  EXPECT_EQ(r["a"].size(), 50u) << "200, 100, 50";

  // One huge element can't be halved, and the record must not gain the _trimmed mark either.
  json ones = {{"a", json::array({std::string(300000, 'y')})}, {"b", json::array({1})}};
  json before = ones;
  atsFit(ones, kMoreLimit);
  EXPECT_EQ(ones, before) << "nothing to halve: answered as it is";
}

TEST(AtsFit, WhichListIsLongest) {
  // In the second row the eight numbers sit in a list directly inside a list, not under a key, so
  // the shorter y is cut. In the fourth both lists have two elements and the first key loses.
  struct C { const char* in; const char* out; bool halved; } cases[] = {
      {R"({"a":[1,2,3],"b":{"c":[1,2,3,4,5]}})", R"({"a":[1,2,3],"b":{"c":[1,2]}})", true},
      {R"({"x":[[1,2,3,4,5,6,7,8]],"y":[1,2,3]})", R"({"x":[[1,2,3,4,5,6,7,8]],"y":[1]})", true},
      {R"({"l":[{"m":[1,2,3,4]},{"m":[1,2,3]}]})", R"({"l":[{"m":[1,2]},{"m":[1,2,3]}]})", true},
      {R"({"a":[1,2],"b":[3,4]})", R"({"a":[1],"b":[3,4]})", true},
      {R"({"a":[1],"b":{"c":[2]}})", R"({"a":[1],"b":{"c":[2]}})", false},
      // Objects deeper than six levels are not examined.
      {R"({"a":[1,2],"d1":{"d2":{"d3":{"d4":{"d5":{"d6":{"d7":{"big":[1,2,3,4,5,6]}}}}}}}})",
       R"({"a":[1],"d1":{"d2":{"d3":{"d4":{"d5":{"d6":{"d7":{"big":[1,2,3,4,5,6]}}}}}}}})", true},
      {R"({"d1":{"d2":{"d3":{"d4":{"d5":{"d6":{"big":[1,2,3,4,5,6]}}}}}}})",
       R"({"d1":{"d2":{"d3":{"d4":{"d5":{"d6":{"big":[1,2,3]}}}}}}})", true},
  };
  for (auto& c : cases) {
    json r = json::parse(c.in);
    EXPECT_EQ(atsHalveLongest(r), c.halved) << c.in;
    EXPECT_EQ(r, json::parse(c.out)) << c.in;
  }
}

TEST(AtsArgs, NumericReaders) {
  // The default 7 lies inside the range, so an unreadable text can't be mistaken for a value held
  // to 1 or 100: "- 3" gives 7 because a blank may not follow the sign, while "-5" gives 1 and the
  // twenty nines give 100.
  struct I { const char* v; int64_t want; } ints[] = {
      {"250", 100}, {"abc", 7},  {"", 7},      {"0x10", 16}, {"0X1f", 31}, {" 42xyz", 42}, {"-5", 1},
      {"+9", 9},    {"010", 8},  {"0b101", 5}, {"0o17", 15}, {"0", 1},     {"0x", 7},      {"99999999999999999999", 100},
      {"- 3", 7},   {"5.9", 5},
  };
  for (auto& c : ints) EXPECT_EQ(atsArgInt({{"n", c.v}}, "n", 7, 1, 100), c.want) << c.v;
  EXPECT_EQ(atsArgInt({}, "n", 7, 1, 100), 7);
  EXPECT_EQ(atsArgInt({{"n", "3"}, {"n", "50"}}, "n", 7, 1, 100), 3) << "the first field counts";

  // "inf" and "nan" are numbers to strtod and are refused only by the finite check.
  struct F { const char* v; bool ok; double want; } floats[] = {
      {"2.5", true, 2.5}, {"", false, 0}, {"abc", false, 0}, {" -1e3", true, -1000}, {"inf", false, 0},
      {"nan", false, 0},  {"3x", true, 3},
  };
  for (auto& c : floats) EXPECT_EQ(atsArgFloat({{"f", c.v}}, "f"), std::make_pair(c.ok, c.want)) << c.v;
  EXPECT_EQ(atsArgFloat({}, "f"), std::make_pair(false, 0.0));
}

TEST(AtsMoreDeathTest, KindRegisteredTwiceStopsTheProgram) {
  // This style runs the test program anew for the child instead of only forking, which matters
  // once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fn = [](const std::vector<Field>&) { return std::make_pair(json(), std::string()); };
  // Both registrations happen in the child process; the first must pass for the expected message
  // to come from the second.
  EXPECT_DEATH(
      {
        atsMoreReg("dup", 1, fn);
        atsMoreReg("dup", 1, fn);
      },
      "ats: kind registered twice: dup");
  atsMoreResetForTest();
}
}  // namespace
}  // namespace ov::ats
