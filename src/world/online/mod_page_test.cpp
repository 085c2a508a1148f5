/*
 * Checks the address rules of worldModURLOk and the choice between the Hub's page and the search
 * address. The cases of SearchAndHub run in order against one shared download record, so a later
 * case can depend on what an earlier one left there.
 */
#include "world/online/mod_page.h"
#include <gtest/gtest.h>
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
// Written out again because kModSearchBase is local to mod_page.cpp; the two must match.
const std::string kSearch = "https://www.farming-simulator.com/mods.php?title=fs2025&filter=latest&searchMod=";

TEST(WorldModPage, AddressOk) {
  // The limit of 300 bytes includes the scheme: 8 + 292 passes, 8 + 293 doesn't.
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"https://a.example/m", true},  {"http://a.example/m", false}, {"https://a b", false},
      {"https://a\"b", false},        {"https://a<b", false},        {"https://a\nb", false},
      {"", false},                    {"https://" + std::string(292, 'a'), true},
      {"https://" + std::string(293, 'a'), false},
  };
  for (auto& k : cases) EXPECT_EQ(worldModURLOk(k.url), k.ok) << k.url;
}

TEST(WorldModPage, SearchAndHub) {
  OnlineEnv e;
  // The four cow cases share the key "fs25_cow". The 500 answer changes nothing, so dl stays true
  // from the case before; the last answer names no download, which sets it to false. Its page
  // address has 10 + 300 = 310 bytes, over the limit, so the search address is used.
  struct Case {
    std::string hub;
    Fields req;
    int status;
    std::string answer;
    size_t hubCalls;
    std::string url;
    bool dl;
  } cases[] = {
      {"", {{"name", "FS25_Big_Tractor"}}, 200, "{}", 0, kSearch + "Big+Tractor", false},
      {"", {{"name", "FS25_fs25_x"}, {"title", "   "}}, 200, "{}", 0, kSearch + "x", false},
      {"h", {{"title", " Tiny Plough "}}, 200, "{}", 0, kSearch + "Tiny+Plough", false},
      {"h", {{"name", "FS25_Cow"}}, 200, R"({"url":"https://hub/mods/cow","download":"https://c.example/Cow.zip"})", 1,
       "https://hub/mods/cow", true},
      {"h", {{"name", "fs25_cow"}}, 200, R"({"url":"http://hub/mods/cow","download":"https://c.example/Cow.zip"})", 1,
       kSearch + "cow", true},
      {"h", {{"name", "FS25_COW"}}, 500, "{}", 1, kSearch + "COW", true},
      {"h", {{"name", "FS25_Cow"}}, 200, R"({"url":"https://x/)" + std::string(300, 'a') + R"("})", 1, kSearch + "Cow",
       false},
  };
  for (auto& k : cases) {
    e.c.HubURL = k.hub;
    e.seen.clear();
    e.opened.clear();
    e.answersInTurn({{k.status, k.answer}});
    bridge::Request q = ask("worldModPage");
    for (auto& [n, v] : k.req) q.Fields.push_back({n, v});
    bridge::Response r;
    handleWorldModPage(r, e.c, q);
    EXPECT_EQ(e.seen.size(), k.hubCalls) << k.answer;
    EXPECT_EQ(valuesOf(r, "url"), std::vector<std::string>{k.url}) << k.answer;
    EXPECT_EQ(e.opened, std::vector<std::string>{k.url});
    EXPECT_EQ(valuesOf(r, "dl").size(), k.dl ? 1u : 0u) << k.answer;
  }
  bridge::Response r;
  EXPECT_EQ(errorOf([&] { handleWorldModPage(r, e.c, ask("worldModPage")); }), "which mod?");
}
}  // namespace
}  // namespace ov::world
