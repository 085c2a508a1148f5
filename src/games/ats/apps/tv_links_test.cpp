/*
 * Checks the shortcut requests end to end through atsXTvLinks, with a real file in the
 * environment's data folder. Edits are judged by the returned list and by the file left behind,
 * while hand-written files test loading.
 */
#include "games/ats/apps/tv_links.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;

struct LinksEnv : testing::AppsEnv {
  json ask(const testing::KV& kv) { return atsXTvLinks(testing::fields(kv))["links"]; }
  std::string err(const testing::KV& kv) {
    return testing::errorOf([&] { ask(kv); });
  }
  // Writes raw text straight to the file, which allows contents that atsXTvLinks itself would
  // never save.
  void store(const std::string& text) {
    fs::create_directories(atsDataDir());
    testing::put(atsTvLinksFile(), text);
  }
};

TEST(AtsTvLinks, Ops) {
  LinksEnv env;
  EXPECT_EQ(env.ask({}).size(), 5u);
  EXPECT_FALSE(fs::exists(atsTvLinksFile()));  // listing writes nothing
  json added = env.ask({{"op", "add"}, {"url", " https://www.example.com:8443/v "}});
  ASSERT_EQ(added.size(), 6u);
  EXPECT_EQ(added[5], (json{{"name", "example.com"}, {"url", "https://www.example.com:8443/v"}, {"own", true}}));
  std::string before = *readFile(atsTvLinksFile());
  // Same address with another name: the count stays at 6 and the file's text must not change.
  EXPECT_EQ(env.ask({{"op", "add"}, {"url", "https://www.example.com:8443/v"}, {"name", "again"}}).size(), 6u);
  EXPECT_EQ(*readFile(atsTvLinksFile()), before);
  // 41 letters exceed the limit of 40, so 39 remain and the ellipsis takes the last place. Index 6
  // follows the five built-ins and example.com.
  EXPECT_EQ(env.ask({{"op", "add"}, {"url", "https://a.example/"}, {"name", std::string(41, 'n')}})[6]["name"],
            std::string(39, 'n') + "…");
  EXPECT_EQ(env.ask({{"op", "remove"}, {"url", " https://a.example/"}}).size(), 7u);  // blanks: no match
  EXPECT_EQ(env.ask({{"op", "remove"}, {"url", "https://a.example/"}}).size(), 6u);
  struct Case {
    testing::KV in;
    const char* err;
  } cases[] = {
      {{{"op", "add"}, {"url", "http://192.168.0.2/"}}, "that isn't a web address"},
      {{{"op", "add"}, {"url", "ftp://example.com/"}}, "that isn't a web address"},
      {{{"op", "drop"}}, "op: list, add, remove or reset"},
  };
  for (const auto& c : cases) EXPECT_EQ(env.err(c.in), c.err) << c.in[0].second;
  EXPECT_EQ(env.ask({{"op", "reset"}}).size(), 5u);
  EXPECT_FALSE(fs::exists(atsTvLinksFile()));
}

TEST(AtsTvLinks, ThirtyIsTheMost) {
  LinksEnv env;
  json full = json::array();
  for (int i = 0; i < 30; i++) full.push_back({{"name", "s"}, {"url", "https://s" + std::to_string(i) + ".example/"}});
  env.store(full.dump());
  EXPECT_EQ(env.err({{"op", "add"}, {"url", "https://new.example/"}}), "30 shortcuts is the most");
  // s3 is already stored, yet the full list is reported: the limit is tested before duplicates.
  EXPECT_EQ(env.err({{"op", "add"}, {"url", "https://s3.example/"}}), "30 shortcuts is the most");
}

TEST(AtsTvLinks, Files) {
  struct Case {
    // "null" means no shortcuts, the three unusable texts fall back on the five built-ins, and an
    // entry without "own" still loads.
    const char* text;
    size_t links;
  } cases[] = {{"null", 0}, {"{broken", 5}, {"[1,2]", 5}, {"{\"a\":1}", 5}, {"[{\"name\":\"x\",\"url\":\"https://x.example/\"}]", 1}};
  for (const auto& c : cases) {
    LinksEnv env;
    env.store(c.text);
    EXPECT_EQ(env.ask({}).size(), c.links) << c.text;
  }
  // Ten thousand entries take under half a megabyte, below the loader's 4 MiB limit, so they all
  // list; just adding is refused.
  LinksEnv big;
  json many = json::array();
  for (int i = 0; i < 10000; i++) many.push_back({{"name", "s"}, {"url", "https://s" + std::to_string(i) + ".example/"}});
  big.store(many.dump());
  EXPECT_EQ(big.ask({}).size(), 10000u);
  EXPECT_EQ(big.err({{"op", "add"}, {"url", "https://new.example/"}}), "30 shortcuts is the most");
}
}  // namespace
}  // namespace ov::ats
