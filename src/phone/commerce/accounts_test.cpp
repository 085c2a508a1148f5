// Paid jobs, Savings, invites and the season pass.
#include <gtest/gtest.h>
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/commerce/invite_season.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

// The savings, invite and season handlers share one signature, so a single helper can drive them
// through a function pointer with the fixture's settings.
struct Accounts : CommerceTest {
  using Fn = void (*)(bridge::Response&, const shell::Config&, const bridge::Request&);
  Outcome ask(Fn fn, const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { fn(r, c, q); }, kind, std::move(f));
  }
  Outcome paid(std::vector<bridge::Field> f) { return ask(handlePindrelPaid, "pindrelPaid", std::move(f)); }
};

// The order of the checks shows in the messages. The malformed "as" key is sent along with a wrong
// game or a server-only act, and the game or act is what gets reported, so both are checked before
// the key is used. The limits are probed from just outside: farms 0 and 256, a ticket of 15
// characters, a cid of 7. None of these requests may reach the Hub.
TEST_F(Accounts, PaidJobsRefusals) {
  EXPECT_EQ(paid({{"game", "beamng"}, {"as", "bad key!"}}).error, "paid jobs are for Farming Simulator");
  for (const char* act : {"ops", "bind", "report"})
    EXPECT_EQ(paid({{"act", act}, {"as", "bad key!"}}).error, "only the server's own game does that") << act;
  EXPECT_EQ(paid({{"act", "nope"}}).error, "unknown request");
  EXPECT_EQ(paid({{"act", "view"}, {"id", "ABCDEF"}}).error, "bad posting");
  EXPECT_EQ(paid({{"act", "done"}, {"id", ""}}).error, "bad posting");
  for (const char* farm : {"0", "256", "x", ""})
    EXPECT_EQ(paid({{"act", "bind"}, {"ticket", std::string(16, 'a')}, {"farm", farm}}).error, "bad ticket") << farm;
  EXPECT_EQ(paid({{"act", "bind"}, {"ticket", std::string(15, 'a')}, {"farm", "1"}}).error, "bad ticket");
  EXPECT_EQ(paid({{"act", "report"}, {"cid", "1234567"}, {"op", "hold"}}).error, "bad report");
  EXPECT_EQ(paid({{"act", "report"}, {"cid", "12345678"}, {"op", "Hold"}}).error, "bad report");
  EXPECT_EQ(hubCalls(), 0u);
}

// Covers how the server game's own requests are turned into typed values, and how the list of
// operations is filtered on the way back.
TEST_F(Accounts, PaidJobsBindReportOps) {
  hub.on("POST", "/api/pindrel/paid", Reply::json({{"name", "Farm"}}));
  // Money below zero or unreadable becomes 0, and too large a value becomes INT64_MAX. The two
  // flags lean opposite ways: on stays true unless the text is "false" in either spelling used
  // here, so "no" counts as true, while manager needs "true", so "yes" counts as false.
  struct Case {
    const char *money, *on, *manager;
    int64_t wantMoney;
    bool wantOn, wantManager;
  } cases[] = {{"-5", "False", "yes", 0, true, false},
               {"abc", "no", "true", 0, true, true},
               {"99999999999999999999", "false", "", INT64_MAX, false, false},
               {"12", "", "", 12, true, false}};
  for (auto& cs : cases) {
    hub.clear();
    hub.on("POST", "/api/pindrel/paid", Reply::json({{"name", "Farm"}}));
    std::vector<bridge::Field> f = {{"act", "bind"}, {"ticket", std::string(16, 'b')}, {"farm", "255"}, {"money", cs.money}, {"manager", cs.manager}};
    // An empty string in the table means that the field is not sent at all, and a missing on must
    // read as true.
    if (*cs.on) f.push_back({"on", cs.on});
    auto o = paid(f);
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.field("name"), "Farm");
    json body = onlyBody("POST", "/api/pindrel/paid");
    EXPECT_EQ(body["farm"], 255);
    EXPECT_EQ(body["money"], cs.wantMoney) << cs.money;
    EXPECT_EQ(body["on"], cs.wantOn) << cs.on;
    EXPECT_EQ(body["manager"], cs.wantManager) << cs.manager;
  }
  hub.clear();
  hub.on("POST", "/api/pindrel/paid", Reply::json({{"state", "ok"}, {"stale", true}}));
  // The reason is cut to 40 characters with the ellipsis counted, so 50 w become 39 and "…". The
  // value "yes" for ok goes out as false.
  auto o = paid({{"act", "report"}, {"cid", "12345678"}, {"op", "refund"}, {"ok", "yes"}, {"why", std::string(50, 'w')}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("stale"), "true");
  json body = onlyBody("POST", "/api/pindrel/paid");
  EXPECT_EQ(body["why"], std::string(39, 'w') + "…");
  EXPECT_EQ(body["ok"], false);

  // Three entries that must be dropped come first: a capitalised op, an amount of 0 and a cid that
  // is one character short.
  json ops = json::array({json{{"cid", "12345678"}, {"op", "Hold"}, {"amount", 5}}, json{{"cid", "12345678"}, {"op", "hold"}, {"amount", 0}},
                          json{{"cid", "1234567"}, {"op", "hold"}, {"amount", 5}}});
  for (int i = 0; i < 60; ++i) ops.push_back({{"cid", "abcdef01"}, {"op", "release"}, {"amount", i + 1}, {"from", 1}, {"to", 2}});
  hub.clear();
  hub.on("POST", "/api/pindrel/paid", Reply::json({{"ops", ops}}));
  o = paid({{"act", "ops"}});
  ASSERT_EQ(o.error, "");
  // Numbering starts at the first valid entry, so o0 has amount 1 and o49 has amount 50. The
  // dropped entries use up neither a number nor a place among the 50.
  EXPECT_EQ(o.field("o0_amount"), "1");
  EXPECT_EQ(o.field("o49_amount"), "50");
  EXPECT_FALSE(has(o, "o50_cid"));
  EXPECT_EQ(o.field("n"), "50");
}

// Status lists at most 40 of the 45 jobs, and titles are cut to 80 characters with the ellipsis
// included. An answer that says nothing about availability reads as false.
TEST_F(Accounts, PaidJobsStatusAndView) {
  json jobs = json::array();
  for (int i = 0; i < 45; ++i) jobs.push_back({{"cid", "c" + std::to_string(i)}, {"title", std::string(90, 't')}});
  hub.on("GET", "/api/pindrel/paid", Reply::json({{"jobs", jobs}, {"held", 123}}));
  auto o = paid({{"act", "status"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("availOk"), "false");
  EXPECT_EQ(o.field("j39_cid"), "c39");
  EXPECT_FALSE(has(o, "j40_cid"));
  EXPECT_EQ(o.field("j0_title"), std::string(79, 't') + "…");
  EXPECT_EQ(o.field("n"), "40");
  EXPECT_EQ(o.field("held"), "123");

  // View reads the posting itself from another path. With no paid record in the answer, the reply
  // shrinks to these five fields in this order.
  hub.on("GET", "/api/pindrel", Reply::json({{"post", {{"paidJob", true}}}}));
  o = paid({{"act", "view"}, {"id", "abcdef"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"has", "paidJob", "canPick", "availOk", "tn"}));
  EXPECT_EQ(o.field("paidJob"), "true");

  hub.on("POST", "/api/pindrel/paid",
         Reply::json({{"paid", {{"cid", "x"}, {"canSay", true}, {"dispute", {{"by", "B"}, {"posterSays", std::string(500, 'p')}}}}}}));
  // A guest may speak in a dispute, unlike the acts kept for the server's own game. The whole body
  // is compared, so values the request lacks must go out as empty strings and the guest's identity
  // must stay out of it.
  o = paid(asGuest({{"act", "say"}, {"id", "abcdef"}, {"text", "t"}}));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("has"), "true");
  EXPECT_EQ(o.field("canSay"), "true");
  EXPECT_EQ(o.field("disputeBy"), "B");
  EXPECT_EQ(o.field("posterSays"), std::string(399, 'p') + "…");
  EXPECT_EQ(onlyBody("POST", "/api/pindrel/paid"),
            (json{{"action", "say"}, {"id", "abcdef"}, {"who", ""}, {"amount", ""}, {"task", ""}, {"text", "t"}}));
}

TEST_F(Accounts, SavingsRefusalsAndAmounts) {
  EXPECT_EQ(ask(handleSavings, "savingsInfo", {{"game", "ats"}}).error, "Savings is for Farming Simulator");
  EXPECT_EQ(ask(handleSavings, "savingsInfo", asGuest({})).error, "Open Ostrevane Vorn on your own PC to use Savings");
  // Ten digits at most: the eleven-digit amount is refused, as are a leading zero, a sign, a
  // fraction and an inner space. Spaces around the number are fine, as " 250 " shows further down.
  for (const char* amount : {"0", "01", "-5", "1.5", "12345678901", "", "1 0"})
    EXPECT_EQ(ask(handleSavings, "savingsDeposit", {{"amount", amount}}).error, "Type a whole-dollar amount from $1.") << amount;
  EXPECT_EQ(ask(handleSavings, "savingsCommit", {{"id", std::string(24, 'A')}}).error, "bad id");
  EXPECT_EQ(hubCalls(), 0u);
  // ask passes the fixture's signed-in settings, so this case calls the handler directly with a
  // copy whose token is empty.
  shell::Config signedOut = c;
  signedOut.HubToken = "";
  bridge::Request req;
  req.Kind = "savingsInfo";
  bridge::Response r;
  try {
    handleSavings(r, signedOut, req);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Sign in to Ostrevane Vorn to use Savings");
  }

  // The same answer without an id serves both steps. A deposit needs the move id to be committed
  // later, so it fails although the Hub was already called; the commit needs none and succeeds.
  hub.on("POST", "/api/savings", Reply::json({{"balance", 5}}));
  EXPECT_EQ(ask(handleSavings, "savingsDeposit", {{"amount", " 250 "}, {"gameName", "My\nFarm " + std::string(100, 'g')}}).error,
            "the server's answer had no move id");
  json body = onlyBody("POST", "/api/savings");
  EXPECT_EQ(body["amount"], 250);
  EXPECT_EQ(body["action"], "deposit");
  // The line break turns into a space and the name is cut to 60 characters: "My Farm " is 8, then
  // 51 g and the ellipsis.
  EXPECT_EQ(body["game"], "My Farm " + std::string(51, 'g') + "…");
  auto o = ask(handleSavings, "savingsCommit", {{"id", " " + std::string(24, 'a') + " "}});
  ASSERT_EQ(o.error, "");
  EXPECT_FALSE(has(o, "id"));
  EXPECT_EQ(o.field("balance"), "5");
  EXPECT_EQ(o.names().front(), "balance");
  EXPECT_EQ(o.names().back(), "why");
}

TEST_F(Accounts, SavingsHistory) {
  json h = json::array();
  // Every fourth entry has a kind that is skipped, so 60 of the 80 are usable and the cap of 50 is
  // really reached.
  for (int i = 0; i < 80; ++i)
    h.push_back({{"kind", i % 4 == 3 ? "other" : (i % 2 ? "out" : "in")}, {"amount", i}, {"note", "a\tb\n c"}});
  hub.on("GET", "/api/savings/history", Reply::json({{"history", h}, {"balance", 42}}));
  auto o = ask(handleSavings, "savingsHistory");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("h0_amount"), "0");
  EXPECT_EQ(o.field("h2_amount"), "2");
  EXPECT_EQ(o.field("h3_amount"), "4");  // entry 3 is skipped without a gap
  // A run of white space becomes one space: the line break and the blank after it count once.
  EXPECT_EQ(o.field("h0_note"), "a b c");
  EXPECT_TRUE(has(o, "h49_kind"));
  EXPECT_FALSE(has(o, "h50_kind"));
  EXPECT_EQ(o.field("n"), "50");
  EXPECT_EQ(o.field("balance"), "42");
}

TEST_F(Accounts, Invites) {
  EXPECT_EQ(ask(handleInviteOp, "inviteInfo", asGuest({})).error, "only the game running Ostrevane Vorn can do this");
  EXPECT_EQ(ask(handleInviteOp, "inviteRedeem", {{"code", "  "}}).error, "Type your friend's invite code");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("GET", "/api/invite", Reply::json({{"on", false}, {"code", "X"}}));
  auto o = ask(handleInviteOp, "inviteInfo");
  // With invites off, the code in the answer must not be passed on; the phone gets on and nothing
  // else.
  EXPECT_EQ(o.names(), std::vector<std::string>{"on"});
  json friends = json::array();
  // Entries 2, 5, 8 and so on are "gone", which leaves 14 of 20, enough to reach the cap of 12.
  // Names are renumbered without gaps, so F3 lands in f2.
  for (int i = 0; i < 20; ++i) friends.push_back({{"name", "F" + std::to_string(i)}, {"state", i % 3 == 2 ? "gone" : "counted"}});
  hub.on("GET", "/api/invite", Reply::json({{"on", true}, {"code", "ABCDEFGHIJKLMN"}, {"by", nullptr}, {"friends", friends}}));
  o = ask(handleInviteOp, "inviteInfo");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("code"), "ABCDEFGHIJK…");
  EXPECT_EQ(o.field("by"), "");
  EXPECT_EQ(o.field("f0_n"), "F0");
  EXPECT_EQ(o.field("f2_n"), "F3");
  EXPECT_TRUE(has(o, "f11_n"));
  EXPECT_FALSE(has(o, "f12_n"));
  EXPECT_EQ(o.field("n"), "12");
  hub.on("POST", "/api/invite/redeem", Reply::json({{"by", "Bo\u0001b"}}));
  o = ask(handleInviteOp, "inviteRedeem", {{"code", " " + std::string(20, 'c') + " "}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("by"), "Bob");
  EXPECT_EQ(o.field("reward"), "true");
  // The code is trimmed before it is cut to 16 characters, otherwise the leading blank would take
  // one of the places.
  EXPECT_EQ(onlyBody("POST", "/api/invite/redeem"), (json{{"code", std::string(15, 'c') + "…"}}));
}

// Digits are dropped, not rounded up: 3.46 of play gives 3.4 and $12,500.99 gives $12,500. The
// negative value goes to -1,235, where cutting toward zero would give -1,234. A value of 1e300
// stops at INT64_MAX, and a play value without tenths shows no decimal.
TEST(SeasonNum, Table) {
  struct Case {
    bool money, play;
    double v;
    const char* want;
  } cases[] = {{false, true, 3.46, "3.4"},  {false, true, 10, "10"},        {true, false, 12500.99, "$12,500"},
               {true, false, 50000, "$50,000"}, {false, false, 999, "999"}, {false, false, 1000, "1,000"},
               {false, false, -1234.5, "-1,235"}, {false, false, 1e300, "9,223,372,036,854,775,807"}, {false, true, 0.05, "0"}};
  for (auto& cs : cases) EXPECT_EQ(seasonNum(cs.money, cs.play, cs.v), cs.want) << cs.v;
}

// Part of a day counts as a whole one, so 90 minutes give 1 while exactly two days give 2. An end
// that is now, past, zero or negative gives 0.
TEST(SeasonDays, RoundsUpAndSaturates) {
  const int64_t now = 1700000000000, day = 86400000;
  struct Case {
    int64_t ends, want;
  } cases[] = {{now + 90 * 60000, 1}, {now - day, 0}, {now + 2 * day, 2}, {0, 0}, {-5, 0},
               {INT64_MAX, (INT64_MAX - now) / day + 1}, {now, 0}};
  for (auto& cs : cases) EXPECT_EQ(seasonDays(cs.ends, now), cs.want) << cs.ends;
  // The true difference does not fit in 64 bits and must stop at INT64_MAX instead of wrapping to
  // a negative number. The + 1 is the rounding up, as that odd number cannot be a multiple of the
  // even day length.
  EXPECT_EQ(seasonDays(INT64_MAX, INT64_MIN + 1), INT64_MAX / day + 1);
}

// A season that is off answers with on alone. Otherwise goals become text: the metric "play" keeps
// one decimal, money gets a dollar sign, and a finished goal reads "Done" whatever its numbers.
TEST_F(Accounts, Season) {
  hub.on("GET", "/api/season", Reply::json({{"on", false}}));
  EXPECT_EQ(ask(handleSeasonOp, "seasonGet").names(), std::vector<std::string>{"on"});
  json goals = json::array();
  for (int i = 0; i < 13; ++i) goals.push_back({{"text", "G\u0001" + std::to_string(i)}, {"cur", 3.46}, {"target", 10}, {"metric", "play"}});
  goals[1] = {{"cur", 12500.99}, {"target", 50000}, {"money", true}};
  goals[2] = {{"done", true}};
  // Two rewards of tier 2 share one field, joined by ", ", with the bar in a label replaced by a
  // slash. Owning one of them is enough for t2_h. Tier 9 lies beyond the 5 tiers that are
  // reported.
  json rewards = {{{"tier", 2}, {"label", "Barn|red"}, {"have", false}}, {{"tier", 2}, {"label", "Hat"}, {"have", true}}, {{"tier", 9}, {"label", "x"}}};
  hub.on("GET", "/api/season", Reply::json({{"on", true}, {"tiers", 7}, {"need", {10, 20}}, {"goals", goals}, {"rewards", rewards}}));
  auto o = ask(handleSeasonOp, "seasonGet");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("tiers"), "5");
  EXPECT_EQ(o.field("g0_t"), "G0");
  EXPECT_EQ(o.field("g0_c"), "3.4 / 10");
  EXPECT_EQ(o.field("g1_c"), "$12,500 / $50,000");
  EXPECT_EQ(o.field("g2_c"), "Done");
  EXPECT_FALSE(has(o, "g12_t"));
  EXPECT_EQ(o.field("n"), "12");
  EXPECT_EQ(o.field("t2"), "Barn/red, Hat");
  EXPECT_EQ(o.field("t2_n"), "20");
  EXPECT_EQ(o.field("t2_h"), "true");
  // need has two entries, so tier 3 has no threshold and reads 0.
  EXPECT_EQ(o.field("t3_n"), "0");
  EXPECT_EQ(o.field("t5"), "");
  EXPECT_FALSE(has(o, "t6"));
}
}  // namespace
}  // namespace ov::phone::commerce
