/*
 * Checks the number filter by itself, then the summary through both the route and perfRead. The
 * fixture registers the route on its own mux with a temporary game folder and a probe that sets
 * whether the game counts as running. Tests put a perf.xml in place, set its file time where age
 * matters, and look at the JSON and at perf_want.xml. Calling perfRead directly lets a test choose
 * the current time, which the route takes from the clock.
 */
#include "saves/perf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/route_test_util.h"
#include "platform/test_env.h"
#include "saves/test_saves.h"
#include "shell/config.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;
using nlohmann::json;

// 1000000 sits on the inclusive bound and is kept, while 2000000 becomes 0, not the bound.
TEST(PerfNum, Table) {
  struct Case {
    const char* in;
    double v;
  } cases[] = {{"16.5", 16.5}, {"-1", 0}, {"2000000", 0}, {"1000000", 1000000}, {"abc", 0}, {"NaN", 0}, {"", 0}, {" 3 ", 3}};
  for (const auto& c : cases) EXPECT_EQ(perfNum(c.in), c.v) << c.in;
}

struct Perf : ::testing::Test {
  platform::testing::TempDir dir;
  RunningProbe probe{false};
  http::Mux mux;
  fs::path game;
  fs::path file() const { return shell::vornFolder(game) / "perf.xml"; }
  void SetUp() override {
    game = dir.path();
    // The lambda reads the game member on each request, so a test can change or clear the folder
    // after SetUp.
    perfRoutesIn(mux, [this] { return game; });
  }
  json call() {
    auto res = http::testing::serveCall(mux, "POST", "/api/perf", "{}");
    // With exceptions off, a body that isn't JSON becomes a discarded value and fails the test's
    // own checks instead of throwing here.
    return json::parse(res.body, nullptr, false);
  }
};

TEST_F(Perf, RowsLabelsFiltersAndShare) {
  std::string parts;
  parts += R"(<p name="OVPhone" upd="0.4" drw="0.26" peak="2"/>)";
  parts += R"(<p name="OVSomethingNew" upd="1" drw="0" peak="1"/>)";
  // None of these three becomes a row: two lack the OV prefix and the third has a hyphen.
  parts += R"(<p name="Fun" upd="9" drw="9"/><p name="L" upd="9"/><p name="OV-dash" upd="9"/>)";
  parts += R"(<p name="Other" upd="-1" drw="2000000" peak="abc"/>)";
  // OVPhone, OVSomethingNew and Other take three of the 100 places, leaving 97 for OVx0 to OVx96.
  // Their highest cost is 0.096, so they sort below the first two.
  for (int i = 0; i < 150; i++) parts += fmt::format(R"(<p name="OVx{}" upd="0.{:03d}"/>)", i, i);
  // The mp value "01" checks that the flag is compared as text with "1", not as a number, and
  // 120.9 frames shows the fraction being dropped.
  putFile(file(), R"(<perf fps="60" frameMs="16.5" worstMs="40" ovMs="1.65" frames="120.9" sampled="60" mp="01">)" + parts + "</perf>");
  fakeRunning() = true;
  json r = call();
  ASSERT_EQ(r["ok"], true);
  EXPECT_EQ(r["running"], true);
  const json& s = r["summary"];
  ASSERT_EQ(s["parts"].size(), 100u);
  EXPECT_EQ(s["parts"][0]["name"], "OVSomethingNew");
  EXPECT_EQ(s["parts"][0]["label"], "OVSomethingNew");
  EXPECT_EQ(s["parts"][1]["label"], "Phone");
  EXPECT_NEAR(s["parts"][1]["total"].get<double>(), 0.66, 1e-9);
  EXPECT_NEAR(s["parts"][1]["share"].get<double>(), 4.0, 1e-9);
  // "Other" reads 0 everywhere; the last of the first 100 rows in file order is OVx96.
  bool sawOther = false, saw96 = false, saw97 = false;
  for (const auto& p : s["parts"]) {
    sawOther |= p["name"] == "Other" && p["total"] == 0 && p["peak"] == 0;
    saw96 |= p["name"] == "OVx96";
    saw97 |= p["name"] == "OVx97";
  }
  EXPECT_TRUE(sawOther);
  EXPECT_TRUE(saw96);
  EXPECT_FALSE(saw97);
  EXPECT_EQ(s["frames"], 120);
  EXPECT_EQ(s["mp"], false);
  EXPECT_NEAR(s["ovShare"].get<double>(), 10.0, 1e-9);
  // The number depends on the clock, so just the text around it is compared.
  const std::string want = readAll(shell::vornFolder(game) / "perf_want.xml");
  EXPECT_TRUE(want.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<want n=\"")) << want;
  EXPECT_TRUE(want.ends_with("\"/>\n"));
}

TEST_F(Perf, FreshnessSizeAndClosedGame) {
  putFile(file(), R"(<perf frameMs="0" mp="1"><p name="OVPhone" upd="1"/></perf>)");
  const auto now = std::chrono::system_clock::now();
  const int64_t t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  setModTime(file(), t - 14);
  // A current time of exactly t seconds makes the ages exact: 14 is still fresh, and 15 is the
  // first that isn't.
  auto s = perfRead(game, std::chrono::system_clock::time_point(std::chrono::seconds(t)));
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["fresh"], true);
  EXPECT_EQ((*s)["mp"], true);
  // A frame time of 0 must give a share of 0, not the result of a division by zero.
  EXPECT_EQ((*s)["parts"][0]["share"], 0);
  setModTime(file(), t - 15);
  EXPECT_EQ((*perfRead(game, std::chrono::system_clock::time_point(std::chrono::seconds(t))))["fresh"], false);
  // The age in whole seconds of the difference, not of the two times: 14.6 s is 14 and fresh.
  struct Case {
    int64_t ms;  // how long before the request the file was written
    int64_t age;
    bool fresh;
  } ages[] = {{14600, 14, true}, {14200, 14, true}, {15000, 15, false}, {15400, 15, false}, {400, 0, true}};
  for (const auto& c : ages) {
    const int64_t at = t * 1000 - c.ms;
    // Splits the time into seconds and nanoseconds. For 14600 ms that is second t - 15 plus
    // 400000000 ns, so "at" reads t - 15 although the age is 14.
    setModTime(file(), at / 1000, long(at % 1000) * 1000000);
    auto got = perfRead(game, std::chrono::system_clock::time_point(std::chrono::seconds(t)));
    ASSERT_TRUE(got) << c.ms;
    EXPECT_EQ((*got)["age"], c.age) << c.ms << " ms";
    EXPECT_EQ((*got)["fresh"], c.fresh) << c.ms << " ms";
    EXPECT_EQ((*got)["at"], at / 1000) << c.ms << " ms";  // the whole seconds of the file's own time
  }

  // Game closed: no request file, the old summary all the same.
  setModTime(file(), t - 15);
  json r = call();
  EXPECT_EQ(r["running"], false);
  EXPECT_EQ(r["summary"]["fresh"], false);
  EXPECT_FALSE(fs::exists(shell::vornFolder(game) / "perf_want.xml"));

  std::string big = R"(<perf frameMs="1"></perf>)";
  // One byte over the cap. Blanks after the root would still parse, so it is the size that refuses
  // the file.
  big.resize(262145, ' ');
  putFile(file(), big);
  EXPECT_FALSE(perfRead(game, now));
  // XML that breaks off makes the route leave out the summary instead of failing the request.
  putFile(file(), "<perf");
  EXPECT_FALSE(call().contains("summary"));
  game.clear();
  EXPECT_EQ(call()["error"], "Ostrevane Vorn hasn't found your game folder yet");
  // The path is registered for POST, and a GET to it is answered with 403.
  EXPECT_EQ(http::testing::serveCall(mux, "GET", "/api/perf").status, 403);
}
}  // namespace
}  // namespace ov::saves
