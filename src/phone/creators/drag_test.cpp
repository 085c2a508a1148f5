/*
 * Tests the setup code and distance checks directly, and the handler through a fake Hub that
 * records what it was sent. The handler tests cover both directions: which requests are refused
 * before a call, what body or query goes out, and how the answer comes back as fields.
 */
#include "phone/creators/drag.h"
#include <gtest/gtest.h>
#include "base/text.h"
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

struct Drag : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleDrag(r, c, q); }, "utDrag", std::move(f));
  }
  // Adds the distance and the action, so callers pass only the fields of the run.
  Outcome submit(std::vector<bridge::Field> f) {
    f.push_back({"dist", "quarter"});
    f.push_back({"act", "submit"});
    return ask(std::move(f));
  }
};

TEST(DragForms, SetupCodes) {
  // The limit is tested from both sides: 4 bytes of head and 1396 letters make the 1400 allowed,
  // and one letter more is refused.
  struct Case {
    std::string code;
    bool ok;
  } cases[] = {
      {"UT1:abc_-Z9", true},
      {"UT1:" + std::string(1396, 'a'), true},
      {"UT1:" + std::string(1397, 'a'), false},
      {"UT1:", false},
      {"UT2:abc", false},
      {"ut1:abc", false},
      {"UT1:a b", false},
      {"UT1:a/b", false},
      {"", false},
  };
  for (auto& k : cases) EXPECT_EQ(isDragSetupCode(k.code), k.ok) << k.code.substr(0, 20);
  for (const char* d : {"eighth", "ft1000", "quarter", "half", "mile"}) EXPECT_TRUE(isDragDistance(d));
  // Matching is exact, so a different case or a trailing space is enough to be refused.
  for (const char* d : {"Quarter", "QUARTER", "km", "", "quarter "}) EXPECT_FALSE(isDragDistance(d));
}

TEST_F(Drag, RefusalsBeforeTheHub) {
  // The "km" case carries a valid et, yet the distance is what gets reported, because it is
  // checked first. An empty et reads as 0 and fails the same test as "0" and "-3", while "fast",
  // "inf" and "1e400", which is too large for a double, fail as numbers.
  struct Case {
    std::vector<bridge::Field> f;
    const char* err;
  } cases[] = {
      {{{"dist", "Quarter"}, {"act", "list"}}, "unknown distance"},
      {{{"dist", "km"}, {"act", "submit"}, {"et", "9"}}, "unknown distance"},
      {{{"act", "list"}}, "unknown distance"},
      {{{"dist", "mile"}, {"act", "LIST"}}, "unknown request"},
      {{{"dist", "mile"}}, "unknown request"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", ""}}, "bad run"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", "0"}}, "bad run"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", "-3"}}, "bad run"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", "9"}, {"rt", "fast"}}, "bad run"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", "inf"}}, "bad run"},
      {{{"dist", "mile"}, {"act", "submit"}, {"et", "1e400"}}, "bad run"},
  };
  for (auto& k : cases) EXPECT_EQ(ask(k.f).error, k.err);
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(Drag, SubmitSendsTheRun) {
  hub.on("POST", "/api/drag", Reply::json(json{{"rank", 3}, {"best", true}}));
  // Each field exercises one conversion: the spaces around 9.5 are trimmed, a vehicle of 70
  // letters is clipped, "true" is not the "1" that pro needs, and the code is valid.
  auto o = submit({{"et", " 9.5 "}, {"vehicle", std::string(70, 'v')}, {"pro", "true"}, {"code", "UT1:x"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"rank", "best"}));
  EXPECT_EQ(o.field("rank"), "3");
  EXPECT_EQ(o.field("best"), "true");
  json b = onlyBody("POST", "/api/drag");
  EXPECT_EQ(b["dist"], "quarter");
  EXPECT_EQ(b["et"], 9.5);
  // Times and speeds that weren't given are sent as the number 0, not left out.
  for (const char* k : {"trap", "rt", "ft60"}) EXPECT_EQ(b[k], 0) << k;
  // Characters are counted, not bytes, because the ellipsis that ends a clipped name takes three
  // bytes in UTF-8.
  EXPECT_EQ(charCount(b["vehicle"].get<std::string>()), 60u);
  EXPECT_EQ(b["pro"], false);
  EXPECT_EQ(b["code"], "UT1:x");

  // The code is one byte too long, yet the run is still posted, with an empty code.
  submit({{"et", "9"}, {"pro", "1"}, {"code", "UT1:" + std::string(1397, 'a')}});
  json b2 = hub.requests("POST", "/api/drag").at(1).json;
  EXPECT_EQ(b2["pro"], true);
  EXPECT_EQ(b2["code"], "");
}

TEST_F(Drag, ListQueryAndRows) {
  json a = {{"runs", json::array()}};
  // Of these 80 runs 50 are kept, so r49 is the last row and r50 must not exist.
  for (int i = 0; i < 80; ++i) a["runs"].push_back({{"name", "N"}, {"et", 9.87654}, {"trap", 150.26}, {"rt", 0.5}, {"mine", i == 0}});
  // Written in fixed form this value has more than 300 digits; the fields after it in the same
  // row, such as r1_mine, must still come out right.
  a["runs"][1]["et"] = 1e308;
  hub.on("GET", "/api/drag", Reply::json(a));
  auto o = ask({{"dist", "quarter"}, {"act", "list"}, {"vehicle", "Big Rig"}});
  ASSERT_EQ(o.error, "");
  // The space in the vehicle's name is sent as a plus sign.
  EXPECT_EQ(hub.requests("GET", "/api/drag").at(0).target, "/api/drag?dist=quarter&vehicle=Big+Rig");
  EXPECT_EQ(o.field("n"), "50");
  EXPECT_TRUE(has(o, "r49_mine"));
  EXPECT_FALSE(has(o, "r50_name"));
  EXPECT_EQ(o.field("r0_et"), "9.877");
  EXPECT_EQ(o.field("r0_trap"), "150.3");
  EXPECT_EQ(o.field("r0_rt"), "0.500");
  EXPECT_EQ(o.field("r0_mine"), "true");
  EXPECT_EQ(o.field("r1_mine"), "false");
  EXPECT_EQ(o.field("r0_pro"), "false");
  auto names = o.names();
  // Eight fields make up a row, so the first eight names show the order within r0.
  std::vector<std::string> first(names.begin(), names.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::string>{"r0_name", "r0_vehicle", "r0_et", "r0_trap", "r0_rt", "r0_pro", "r0_code",
                                             "r0_mine"}));

  ask({{"dist", "half"}, {"act", "list"}});
  // Without a vehicle the parameter is left out altogether, not sent empty.
  EXPECT_EQ(hub.requests("GET", "/api/drag").at(1).target, "/api/drag?dist=half");
}

TEST_F(Drag, AFailedHubCallAddsNothing) {
  hub.on("POST", "/api/drag", Reply::error(500, "board closed"));
  // The run itself is valid, so the error can only come from the Hub's answer.
  auto o = submit({{"et", "9"}});
  EXPECT_EQ(o.error, "board closed");
  EXPECT_TRUE(o.reply.Fields.empty());
}
}  // namespace
}  // namespace ov::phone::creators
