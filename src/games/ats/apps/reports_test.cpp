/*
 * Runs the three report functions against a fake Hub and compares both the answer to the phone and
 * the exact JSON the Hub received. The first test is a table of refused and accepted inputs; the
 * second follows screenshots from the game's folder through the upload to the ids in the posted
 * report.
 */
#include "games/ats/apps/reports.h"
#include <gtest/gtest.h>
#include <atomic>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
#include "shell/version.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using fakehub::Reply;
using testing::KV;
using testing::ShotsEnv;

// Gives the answer with an empty error, or null with the error's text, so one table can hold both
// outcomes. Only Error is caught; another exception type fails the test.
std::pair<json, std::string> report(json (*f)(const std::vector<bridge::Field>&), const KV& kv) {
  try {
    return {f(testing::fields(kv)), ""};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}

TEST(AtsReports, Reports) {
  // No game is connected here, which is why the expected bug report names an empty plugin and game
  // version.
  ShotsEnv env;
  env.hub.on("POST", "/api/report", Reply::json({{"id", "r1"}}));
  struct Case {
    json (*fn)(const std::vector<bridge::Field>&);
    KV in;
    std::string err;
    json body;
  } cases[] = {
      {atsXReport, {{"kind", "Post"}, {"target", "p1"}}, "what are you reporting?", nullptr},
      {atsXReport, {{"kind", "post"}}, "what are you reporting?", nullptr},
      {atsXReport,
       {{"kind", "atscb"}, {"target", "m1"}},
       "",
       {{"kind", "atscb"}, {"target", "m1"}, {"reason", "reported from the ATS phone"}, {"extra", ""}, {"category", ""}}},
      {atsXBugReport, {{"text", " oops "}}, "say a little about what went wrong", nullptr},
      {atsXSuggest, {{"text", "idea"}}, "write your idea first", nullptr},
      {atsXSuggest,
       {{"text", std::string(250, 'i')}},
       "",
       {{"kind", "suggestion"},
        {"target", "ats"},
        {"reason", std::string(199, 'i') + "\u2026"},
        {"extra", std::string(250, 'i')},
        {"category", "suggestion"}}},
      {atsXBugReport,
       {{"text", "it broke"}},
       "",
       {{"kind", "bug"},
        {"target", "ats"},
        {"reason", "it broke"},
        {"extra", std::string("Vorn ") + shell::kVersion + ", plugin , ATS "},
        {"category", "bug"},
        {"shots", nullptr}}},
  };
  for (const auto& c : cases) {
    // Forgets the requests of the previous case so that the count below covers this one alone; the
    // reply set up for /api/report stays in force.
    env.hub.clear();
    auto [data, err] = report(c.fn, c.in);
    EXPECT_EQ(err, c.err) << json(c.in).dump();
    auto seen = env.hub.requests("POST", "/api/report");
    if (!c.err.empty()) {
      // A refused input must not reach the Hub at all.
      EXPECT_TRUE(seen.empty());
      continue;
    }
    EXPECT_EQ(data["ok"], true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].json, c.body);
  }
  EXPECT_EQ(report(atsXBugReport, {{"text", "it broke"}}).first, (json{{"ok", true}, {"shots", 0}}));
  EXPECT_TRUE(env.logged("ATS: bug report sent to the team"));
}

TEST(AtsReports, BugReportScreenshots) {
  ShotsEnv env;
  // Five real pictures, though only three ids fit in a report.
  for (int i = 0; i < 5; ++i) env.shot("s" + std::to_string(i) + ".png", 1700000000000 + i, testing::shotPNG(4, 4));
  std::atomic<int> uploads{0};
  env.hub.on("POST", "/api/report/shot", [&](const fakehub::Seen&) {
    int n = uploads++;
    // The second upload gets an empty id. The ids are then h0, h2 and h3, the third of them
    // arrives with the fourth upload, and s4.png is never sent.
    return Reply::json({{"shot", n == 1 ? "" : "h" + std::to_string(n)}});
  });
  env.hub.on("POST", "/api/report", Reply::json(json::object()));
  KV in = {{"text", "the map is blank"}};
  for (int i = 0; i < 5; ++i) in.push_back({"shots", "s" + std::to_string(i) + ".png"});
  auto [data, err] = report(atsXBugReport, in);
  ASSERT_EQ(err, "");
  EXPECT_EQ(data, (json{{"ok", true}, {"shots", 3}}));
  EXPECT_EQ(uploads.load(), 4);
  EXPECT_EQ(env.hub.requests("POST", "/api/report")[0].json["shots"], (json{"h0", "h2", "h3"}));
  // A screenshot that isn't there ends the report before it is sent.
  env.hub.clear();
  // The first report was cleared just above, so the empty list at the end can only mean that this
  // one was not posted.
  auto [d2, e2] = report(atsXBugReport, {{"text", "the map is blank"}, {"shots", "gone.png"}});
  EXPECT_EQ(e2, "that screenshot isn't there any more");
  EXPECT_TRUE(env.hub.requests("POST", "/api/report").empty());
}
}  // namespace
}  // namespace ov::ats
