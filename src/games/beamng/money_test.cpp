/*
 * Exercises the money rules with a hand-moved clock and replaced question boxes, so no window
 * opens and no test waits ten minutes. The table and the window test look at what beamMoneyCheck
 * decides, and the approval test follows beamAskApproval through Yes, No, a failing box, a second
 * caller and a time-out. The state under test is shared by the whole process, so each test builds
 * a MoneyEnv first to start from an empty spending window.
 */
#include "games/beamng/money.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/error.h"
#include "games/beamng/beam_test_env.h"
namespace ov::beamng {
namespace {
using namespace std::chrono_literals;
using testing::BeamEnv;
using testing::errorOf;

// Spends recorded by one test would count in the next, so the window is cleared on the way in and
// out. The destructor also restores the clock, which would otherwise read a destroyed object
// through the captured this.
struct MoneyEnv : BeamEnv {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  MoneyEnv() {
    resetMoneyWindow();
    setMoneyClock([this] { return now; });
  }
  ~MoneyEnv() {
    resetMoneyWindow();
    setMoneyClock({});
    setBeamAsk({});
    setBeamAskTimeout({});
  }
};

TEST(MoneyCheck, Table) {
  MoneyEnv env;
  // "f1" has a line break in the name, "long" is one character over the cut, and other ids come
  // back empty to reach the "a friend" wording.
  auto friends = [](const std::string& id) -> std::string {
    if (id == "f1") return "Anna\nBell";
    if (id == "long") return std::string(41, 'x');
    return "";
  };
  struct Case {
    const char* path;
    const char* body;
    bool ask;
    const char* result;  // the question, or the error
  } cases[] = {
      {"/api/beam/board", "not json", false, ""},  // not guarded: not read at all
      {"/api/beam/cash/send", R"({"amount":1000,"to":"f1"})", false, ""},
      {"/api/beam/cash/send", R"({"amount":1000.01,"to":"f1"})", true,
       "OV Phone in BeamNG wants to send $1,000 OV Cash to Anna Bell."},
      {"/api/beam/cash/send", R"({"amount":2500,"to":"nobody"})", true,
       "OV Phone in BeamNG wants to send $2,500 OV Cash to a friend."},
      {"/api/beam/cash/send", R"({"amount":2500})", true, "OV Phone in BeamNG wants to send $2,500 OV Cash to a friend."},
      {"/api/beam/cash/send", R"({"amount":2500,"to":"long"})", true,
       "OV Phone in BeamNG wants to send $2,500 OV Cash to xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...."},
      {"/api/beam/cash/send//?x=1", R"({"amount":1234567.5,"to":"f1"})", true,
       "OV Phone in BeamNG wants to send $1,234,568 OV Cash to Anna Bell."},
      {"/api/beam/cash/send", R"({"amount":0.5})", false, "how much?"},
      {"/api/beam/cash/send", R"({"amount":-5})", false, "how much?"},
      {"/api/beam/cash/send", R"({"amount":"5000"})", false, "how much?"},
      {"/api/beam/cash/send", R"({})", false, "how much?"},
      {"/api/beam/cash/send", R"([1])", false, "bad request"},
      {"/api/beam/cash/send", "null", false, "bad request"},
      {"/api/beam/market/buy", R"({"price":0})", false, ""},
      {"/api/beam/market/buy/", R"({"price":1000.4})", true,
       "OV Phone in BeamNG wants to buy a Marketplace car setup for $1,000 OV Cash."},
      {"/api/beam/market/buy", R"({"id":"x"})", false, "update OV Phone for BeamNG to buy on the Marketplace"},
      {"/api/beam/market/buy", R"({"price":-1})", false, "update OV Phone for BeamNG to buy on the Marketplace"},
  };
  for (const auto& c : cases) {
    MoneyCheck got;
    // When the check throws, got keeps its defaults, so the rows that expect an error also expect
    // ask to be false.
    std::string err = errorOf([&] { got = beamMoneyCheck(c.path, c.body, friends); });
    EXPECT_EQ(err.empty() ? got.question : err, c.result) << c.path << " " << c.body;
    EXPECT_EQ(got.ask, c.ask) << c.path << " " << c.body;
  }
}

TEST(MoneyCheck, SmallPaymentsAddUpWithinTenMinutes) {
  MoneyEnv env;
  // The empty friend lookup makes each question name "a friend".
  auto send = [](int amount) { return beamMoneyCheck("/api/beam/cash/send", R"({"amount":)" + std::to_string(amount) + "}", {}); };
  auto a = send(600);
  EXPECT_FALSE(a.ask);
  noteUnaskedSpend(a);
  auto b = send(400);  // 1,000 together: still no question
  EXPECT_FALSE(b.ask);
  noteUnaskedSpend(b);
  // 600 + 400 + 1 = 1,001, the first total over the limit. This check is not recorded, so the
  // window still holds 1,000 afterwards.
  auto c = send(1);
  EXPECT_TRUE(c.ask);
  EXPECT_EQ(c.question, "OV Phone in BeamNG wants to send $1 OV Cash to a friend.");
  auto buy = beamMoneyCheck("/api/beam/market/buy", R"({"price":5})", {});
  EXPECT_TRUE(buy.ask);  // buys count in the same window
  // Nine minutes on, both recorded payments are still inside the window.
  env.now += 9min;
  EXPECT_TRUE(send(1).ask);
  env.now += 2min;  // the first one is older than 10 minutes now
  // At eleven minutes both entries have expired, so 600 stands alone against the limit.
  EXPECT_FALSE(send(600).ask);
}

TEST(MoneyText, RoundingAndGroups) {
  for (auto [x, want] : std::initializer_list<std::pair<double, const char*>>{
           {0, "0"}, {999.4, "999"}, {999.5, "1,000"}, {1000.4, "1,000"}, {2500, "2,500"},
           {1234567.5, "1,234,568"}, {100000, "100,000"}, {-1500.5, "-1,501"}})
    EXPECT_EQ(moneyText(x), want) << x;
  for (auto [in, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {"  Anna \n\t Bell  ", "Anna Bell"}, {"", ""}, {" \n ", ""},
           {"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ..."}})
    EXPECT_EQ(oneLineMsg(in), want) << in;
  // Exactly 40 characters stay whole; the cut starts at 41.
  EXPECT_EQ(oneLineMsg(std::string(40, 'y')), std::string(40, 'y'));
}

TEST(AskApproval, AnswersOneAtATimeAndTimeOut) {
  MoneyEnv env;
  std::string asked;
  setBeamAsk([&](const std::string& text) {
    asked = text;
    // The box says Yes just to texts that begin with "yes", so the same replacement serves both
    // outcomes.
    return text.rfind("yes", 0) == 0;
  });
  EXPECT_EQ(errorOf([] { beamAskApproval("yes please"); }), "");
  EXPECT_EQ(asked,
            "yes please\n\nOnly say Yes if YOU just did this on your phone.\nDidn't do it? Say No (another mod may be trying).");
  EXPECT_EQ(errorOf([] { beamAskApproval("no thanks"); }), "turned down in the Ostrevane Vorn window");
  // A box that throws is reported to the caller exactly like a No.
  setBeamAsk([](const std::string&) -> bool { throw Error("no display"); });
  EXPECT_EQ(errorOf([] { beamAskApproval("q"); }), "turned down in the Ostrevane Vorn window");

  // A box nobody answers: the call gives up, and a later Yes has no effect.
  std::promise<void> opened;
  // Held by shared pointer, with the future shared as well, so the replaced box can block on an
  // answer that this test gives later.
  auto release = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> later = release->get_future().share();
  std::atomic<bool> first{true};
  setBeamAsk([&opened, &first, later](const std::string&) {
    // A promise may be set just once, so the flag lets the first box alone report that it is open.
    if (first.exchange(false)) opened.set_value();
    return later.get();
  });
  setBeamAskTimeout(1500ms);
  auto waiting = std::async(std::launch::async, [] { return errorOf([] { beamAskApproval("big"); }); });
  // Waits until the box is really open; otherwise "second" could take the question lock before
  // "big" does.
  ASSERT_EQ(opened.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(errorOf([] { beamAskApproval("second"); }),
            "there's already a money question open in the Ostrevane Vorn window - answer that one first");
  EXPECT_EQ(waiting.get(), "no answer in the Ostrevane Vorn window - nothing was sent");
  // The late Yes comes after the call has already failed. It also lets the parked box thread
  // finish.
  release->set_value(true);
  auto log = env.lastLog(2);
  // "second" was refused before the logging step, so the last two lines both belong to "big".
  EXPECT_EQ(log[0], "BeamNG money: asking in the Vorn window: big");
  EXPECT_EQ(log[1], "BeamNG money: no answer in time");
  // The lock is free again after the time-out.
  setBeamAsk([](const std::string&) { return true; });
  EXPECT_EQ(errorOf([] { beamAskApproval("again"); }), "");
}

}  // namespace
}  // namespace ov::beamng
