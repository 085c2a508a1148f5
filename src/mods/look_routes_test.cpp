/*
 * Drives both routes through a Mux, so the rule set at registration runs as well as the handlers.
 * The look tests check a saved look in three places: the reply, the config in memory and
 * config.json in the test's settings folder. They also check that a refused look, or one that
 * cannot be saved, leaves the look in force alone. The font test needs fonts embedded in the build
 * and is skipped without them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/embedded.h"
#include "base/files.h"
#include "base/http.h"
#include "mods/look.h"
#include "shell/config.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
#include "unwritable.h"

namespace ov::mods {
namespace {

// Serves one request in process and returns the response. An Origin header is added only for a
// non-empty origin, so by default the request has none.
http::Response lookCall(const http::Mux& mux, std::string method, std::string path, std::string body = "",
                    std::string origin = "") {
  http::Request req;
  req.method = std::move(method);
  req.path = std::move(path);
  req.body = std::move(body);
  if (!origin.empty()) req.headers.emplace("Origin", origin);
  http::Response res;
  mux.serve(req, res);
  return res;
}

TEST(LookRoute, SavesKnownLooksOnly) {
  shell::testing::ShellEnv env;
  http::Mux mux;
  lookRoutes(mux);
  // A null stored marks a refusal; an empty one means the default look, kept out of the file. The
  // padded bodies are 15 bytes of text, the spaces and the closing brace: 15 + 1008 + 1 = 1024
  // passes, one space more is refused.
  struct Case { std::string body; int status; const char* reply; const char* stored; } cases[] = {
      {R"({"look": "Dusk"})", 200, "dusk", "dusk"},
      {R"({"look": " golden "})", 200, "golden", "golden"},
      {R"({"look": "ovblue"})", 200, "ovblue", ""},
      {R"({"look": "purple"})", 400, "unknown look", nullptr},
      {R"({"look": 5})", 400, "unknown look", nullptr},
      {R"({"look": "dusk")", 400, "bad request", nullptr},
      {"", 400, "bad request", nullptr},
      {R"({"look": "dusk")" + std::string(1024 - 16, ' ') + "}", 200, "dusk", "dusk"},  // 1,024 bytes
      {R"({"look": "dusk")" + std::string(1025 - 16, ' ') + "}", 400, "bad request", nullptr},
  };
  for (const auto& c : cases) {
    {
      // Each case starts from "mono", which no case stores, so a refusal that changed the look
      // would show.
      std::scoped_lock l(shell::state().mu);
      shell::state().cfg.Look = "mono";
    }
    auto res = lookCall(mux, "POST", "/api/look", c.body);
    EXPECT_EQ(res.status, c.status) << c.body;
    if (c.status != 200) {
      // The error text comes back with a line break added.
      EXPECT_EQ(res.body, std::string(c.reply) + "\n") << c.body;
      EXPECT_EQ(shell::c0().Look, "mono") << "unchanged: " << c.body;
      continue;
    }
    auto j = nlohmann::json::parse(res.body);
    EXPECT_EQ(j["ok"], true) << res.body;
    EXPECT_EQ(j["look"], c.reply);
    EXPECT_EQ(shell::c0().Look, c.stored);
    auto saved = nlohmann::json::parse(*readFile(env.cfgDir() / "config.json"));
    if (*c.stored) {
      EXPECT_EQ(saved["look"], c.stored);
    } else {
      EXPECT_FALSE(saved.contains("look")) << "the default look is left out";
    }
  }
  EXPECT_EQ(lookCall(mux, "GET", "/api/look").status, 403);
  auto foreign = lookCall(mux, "POST", "/api/look", R"({"look":"dusk"})", "http://evil.example");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "no\n");
}

// A look the settings folder cannot take is not in force: the page hears it was not
// saved, and the look in force stays the file's.
TEST(LookRoute, ALookThatCannotBeSavedChangesNothing) {
  shell::testing::ShellEnv env;
  http::Mux mux;
  lookRoutes(mux);
  // Gives the file a known content to compare with after the failed saves.
  ASSERT_EQ(lookCall(mux, "POST", "/api/look", R"({"look": "mono"})").status, 200);
  const fs::path file = env.cfgDir() / "config.json";
  const std::string saved = readFile(file).value_or("");
  for (const auto& f : ::testtools::writeFaults()) {
    SCOPED_TRACE(f.what);
    {
      bool ok = false;
      // Lives to the end of this block, so the file is read again after the fault object is gone.
      auto fault = f.make(env.cfgDir(), ok);
      if (!ok) {
        ADD_FAILURE() << "cannot be made here";
        continue;
      }
      auto res = lookCall(mux, "POST", "/api/look", R"({"look": "dusk"})");
      // A failed save is still answered with 200; the ok field tells the page.
      EXPECT_EQ(res.status, 200);
      auto j = nlohmann::json::parse(res.body);
      EXPECT_EQ(j["ok"], false) << res.body;
      EXPECT_NE(j["error"].get<std::string>().find("config.json"), std::string::npos) << res.body;
      EXPECT_EQ(shell::c0().Look, "mono");
    }
    EXPECT_EQ(readFile(file).value_or(""), saved);
  }
}

TEST(FontRoute, ServesBuiltInFontsAndLicences) {
  http::Mux mux;
  lookRoutes(mux);
  if (!embeddedFile("sitefonts/barlow-bold.woff")) GTEST_SKIP() << "built without ui/node_modules (scripts/deps.sh)";
  auto woff = lookCall(mux, "GET", "/fonts/barlow-bold.woff");
  EXPECT_EQ(woff.status, 200);
  EXPECT_EQ(woff.headers.find("Content-Type")->second, "font/woff");
  EXPECT_EQ(woff.headers.find("Cache-Control")->second, "max-age=604800");
  // A WOFF file starts with these four bytes.
  EXPECT_EQ(woff.body.substr(0, 4), "wOFF");
  for (const char* f : {"unbounded-800.woff", "barlow-regular.woff", "barlow-medium.woff", "barlow-semibold.woff",
                        "barlowcondensed-semibold.woff", "barlowcondensed-bold.woff"})
    EXPECT_EQ(lookCall(mux, "GET", std::string("/fonts/") + f).body.substr(0, 4), "wOFF") << f;
  for (const char* f : {"OFL_Unbounded.txt", "OFL_Barlow.txt", "OFL_BarlowCondensed.txt"}) {
    auto lic = lookCall(mux, "GET", std::string("/fonts/") + f);
    EXPECT_EQ(lic.status, 200) << f;
    EXPECT_EQ(lic.headers.find("Content-Type")->second, "text/plain; charset=utf-8");
    EXPECT_NE(lic.body.find("SIL Open Font License"), std::string::npos) << f;
  }
  // The last name has an allowed form but no embedded file; the others fail the checks on the name
  // itself.
  for (const char* bad : {"/fonts/barlow-bold.woff2", "/fonts/OFL_Barlow.md", "/fonts/x..woff", "/fonts/",
                          "/fonts/sub/barlow-bold.woff", "/fonts/..\\barlow-bold.woff", "/fonts/missing.woff"}) {
    auto res = lookCall(mux, "GET", bad);
    EXPECT_EQ(res.status, 404) << bad;
    EXPECT_EQ(res.body, "404 page not found\n") << bad;
  }
}
}  // namespace
}  // namespace ov::mods
