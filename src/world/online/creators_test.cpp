#include "world/online/creators.h"
#include <gtest/gtest.h>
#include <fstream>
#include "base/crypto.h"
#include "base/zip.h"
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
constexpr const char* kCode = "OV-AB12-CD34";

struct CreatorsEnv {
  OnlineEnv e;
  fs::path game = e.dir.path() / "game";
  fs::path mods = e.dir.path() / "mods";
  CreatorsEnv() {
    fs::create_directories(mods);
    onlineHooks().modsFolder = [this](const std::string&) { return mods.string(); };
    e.answers("{}");
  }
  // A zip with the code file holding the code at byte `at`.
  void zipWithCode(const std::string& mod, size_t at) {
    zip::Writer w(mods / (mod + ".zip"));
    w.add("modDesc.xml", "<modDesc/>");
    w.add("ostrevane_creator.txt", std::string(at, ' ') + kCode + "\n");
    w.close();
  }
  bridge::Response report(Fields f) {
    bridge::Request q = ask("worldCreatorReport");
    for (auto& [n, v] : f) q.Fields.push_back({n, v});
    bridge::Response r;
    handleWorldCreators(game, r, e.c, q);
    return r;
  }
};

TEST(WorldCreators, CodeAndDigest) {
  EXPECT_EQ(wcFindCode("my code is ov-ab12-cd34!"), "ov-ab12-cd34");
  EXPECT_EQ(wcFindCode("XOV-AB12-CD34"), "");
  EXPECT_EQ(wcFindCode("OV-AB12-CD345"), "");
  // The same digest as sha256sum of the upper-case code.
  EXPECT_EQ(wcCodeHash("ov-ab12-cd34"), "86787fba92e98559d3cd27c2a21c0d147bd52807498c2bebd3c8ff62813972da");
  EXPECT_EQ(wcCodeHash(" OV-AB12-CD34\n"), hexLower(sha256(kCode)));
}

TEST(WorldCreators, Report) {
  CreatorsEnv c;
  c.zipWithCode("Creator_Mod", 100);
  c.zipWithCode("Late_Mod", 600);
  fs::create_directories(c.mods / "Folder_Mod");
  struct Case {
    Fields req;
    std::string err, found;
    bool sent;
  } cases[] = {
      {{{"mod", "a b"}}, "which mod?", "", false},
      {{{"mod", std::string(81, 'm')}}, "which mod?", "", false},
      {{{"mod", " Creator_Mod "}, {"code", "here: ov-ab12-cd34"}}, "", "1", true},
      {{{"mod", "Creator_Mod"}}, "", "1", true},
      {{{"mod", "Creator_Mod"}, {"dir", "C:/Other/Place"}}, "", "1", true},
      {{{"mod", "Late_Mod"}}, "", "0", false},
      {{{"mod", "Folder_Mod"}}, "", "0", false},
      {{{"mod", "Folder_Mod"}, {"dir", (c.mods / "Folder_Mod").string()}}, "", "0", false},
  };
  for (auto& k : cases) {
    size_t before = c.e.seen.size();
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { r = c.report(k.req); }), k.err) << k.req[0].second;
    EXPECT_EQ(valuesOf(r, "found"), k.found.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.found})
        << k.req[0].second;
    EXPECT_EQ(c.e.seen.size() - before, k.sent ? 1u : 0u) << k.req[0].second;
    if (k.sent) {
      EXPECT_EQ(c.e.seen.back().path, "/api/world/creators/report");
      EXPECT_EQ(c.e.seen.back().body->at("h"), hexLower(sha256(kCode)));
      EXPECT_EQ(c.e.seen.back().body->at("mod"), "Creator_Mod");
    }
  }
  // The code in the mod's own folder counts; the zip is then not tried.
  std::ofstream(c.mods / "Folder_Mod" / "ostrevane_creator.txt") << kCode;
  EXPECT_EQ(valuesOf(c.report({{"mod", "Folder_Mod"}, {"dir", (c.mods / "Folder_Mod").string()}}), "found"),
            std::vector<std::string>{"1"});
  struct VersionCase {
    std::string version, sent;
  } versions[] = {{std::string(30, 'v'), std::string(23, 'v') + "…"}, {std::string(24, 'v'), std::string(24, 'v')}};
  for (auto& v : versions) {
    c.report({{"mod", "Creator_Mod"}, {"version", v.version}});
    EXPECT_EQ(c.e.seen.back().body->at("version"), v.sent);
  }
  c.e.answersInTurn({{500, "{}"}});
  EXPECT_EQ(errorOf([&] { c.report({{"mod", "Creator_Mod"}}); }), "server said 500");
  // No code is ever logged or sent as itself.
  for (auto& s : c.e.seen) EXPECT_EQ(s.body ? s.body->dump().find("AB12") : std::string::npos, std::string::npos);
}

TEST(WorldCreators, Check) {
  CreatorsEnv c;
  c.e.answersInTurn({{200, R"({"mods":["Good_Mod","a b",5,"x-y"]})"}});
  bridge::Response r;
  handleWorldCreators(c.game, r, c.e.c, ask("worldCreatorCheck"));
  EXPECT_EQ(fieldsOf(r), (Fields{{"mods", "Good_Mod,x-y"}}));
  c.e.answersInTurn({{403, "{}"}});
  EXPECT_EQ(errorOf([&] { handleWorldCreators(c.game, r, c.e.c, ask("worldCreatorCheck")); }), "server said 403");
  EXPECT_EQ(errorOf([&] { handleWorldCreators(c.game, r, c.e.c, ask("worldNope")); }), "unknown");
}
}  // namespace
}  // namespace ov::world
