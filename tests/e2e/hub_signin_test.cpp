// The Hub client of the real program against the fake Hub: the host's account,
// the status block, and a password sign-in from the page's route.
#include <fstream>
#include <gtest/gtest.h>
#include "fake_hub.h"
#include "harness.h"
namespace {
using namespace std::chrono_literals;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;
namespace fs = std::filesystem;

// Runs the program with a host account against a fake Hub. prog is declared last and so destroyed
// first: the program is dead before its home folder and the Hub go away.
struct HubProgram {
  FakeHub hub;
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  std::unique_ptr<e2e::Program> prog;

  // makeGame: the game's folder is there from the start (else the test makes it).
  explicit HubProgram(json extra = json::object(), bool makeGame = true) {
    hub.on("GET", "/api/info", Reply::json({{"name", "E2E Hub"}, {"features", {{"ai", true}}}}));
    hub.on("POST", "/api/register",
           Reply::json({{"token", "tok-e2e-secret"}, {"id", "u1"}, {"code", "TS-1"}, {"name", "Tess"}}));
    // The account follows the bearer token, so after a sign-in the Hub names Nika only if the
    // program really sends the new token; with another token it names Tess.
    hub.on("POST", "/api/me", [](const fakehub::Seen& s) {
      bool nika = s.header("Authorization") == "Bearer tok-signed-in";
      return Reply::json({{"me", {{"code", nika ? "NK-9" : "TS-1"}, {"name", nika ? "Nika" : "Tess"}}}, {"aiLeft", 5}});
    });
    hub.on("GET", "/api/poll", Reply::json({{"rev", 1}}));
    hub.fallback(Reply::json(json::object()));
    // The path goes into the config even when makeGame is false, so a test can create the folder
    // later and the program already knows where to look.
    auto game = home->path() / "game";
    if (makeGame) fs::create_directories(game);
    fs::create_directories(home->configDir());
    json cfg = {{"hubURL", hub.url()}, {"gameFolder", game.string()}, {"playerName", "Tess"}};
    // Top-level keys in extra replace the defaults above, and new ones are added.
    cfg.update(extra);
    std::ofstream(home->configFile()) << cfg.dump();
    e2e::Options o;
    o.home = home;
    prog = std::make_unique<e2e::Program>(o);
  }
  // Gives a null value when the status request fails, so callers check is_object() before reading
  // fields.
  json hubBlock() {
    auto r = prog->get("/api/status");
    return r.status == 200 ? r.json()["hub"] : json();
  }
};

TEST(HubE2E, HostRegistersAndTheStatusShowsTheHub) {
  HubProgram p;
  ASSERT_TRUE(p.hub.waitCount("POST", "/api/register", 1, 20s)) << "no registration reached the Hub";
  ASSERT_TRUE(p.hub.waitCount("GET", "/api/poll", 1, 20s));
  json block;
  EXPECT_TRUE(e2e::waitFor(
      [&] {
        // block is captured by reference, so a failure prints the last state polled. is_object()
        // comes first because value() throws on a null.
        block = p.hubBlock();
        return block.is_object() && block["info"].value("name", "") == "E2E Hub" && block["error"] == "";
      },
      10s))
      << block.dump();
  // Registration has no token to send yet; the first poll must then carry the one that the
  // register reply handed out.
  auto reg = p.hub.requests("POST", "/api/register").at(0);
  EXPECT_EQ(reg.json["name"], "Tess");
  EXPECT_FALSE(reg.hasHeader("Authorization"));
  EXPECT_EQ(p.hub.requests("GET", "/api/poll").at(0).header("Authorization"), "Bearer tok-e2e-secret");
  // The token shows nowhere but in the Hub request.
  auto status = p.prog->get("/api/status").body;
  EXPECT_EQ(status.find("tok-e2e-secret"), std::string::npos);
  for (auto& line : p.prog->logLines()) EXPECT_EQ(line.find("tok-e2e-secret"), std::string::npos) << line;
  std::ifstream f(p.home->configFile());
  std::string cfg((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(cfg.find("tok-e2e-secret"), std::string::npos) << "the saved token must be sealed";
  // TS-1 is not in the starting config, so finding it proves the account was saved; without this
  // the check for the token would also pass on a file never rewritten.
  EXPECT_NE(cfg.find("TS-1"), std::string::npos);
}

// With a Hub set and no game folder yet the loop waits for its wake; nothing saves the
// settings when the folder watch finds the folder, and the host still connects.
TEST(HubE2E, TheHostConnectsOnceTheGameFolderAppears) {
  // Only the folder is missing: the Hub URL and the folder's path are already configured.
  HubProgram p(json::object(), false);
  ASSERT_EQ(p.prog->get("/api/status").status, 200);
  EXPECT_EQ(p.hub.count("GET", "/api/info"), 0u) << "no game folder: nothing to connect for";
  fs::create_directories(p.home->path() / "game");
  EXPECT_TRUE(p.hub.waitCount("GET", "/api/info", 1, 30s)) << "the loop never woke for the folder";
  EXPECT_TRUE(p.hub.waitCount("GET", "/api/poll", 1, 20s));
}

TEST(HubE2E, PasswordSignInFromThePageRoute) {
  HubProgram p;
  p.hub.on("POST", "/api/login", [](const fakehub::Seen& s) {
    if (s.json.value("password", "") != "hunter2-pass") return Reply::error(401, "wrong login or password");
    return Reply::json({{"token", "tok-signed-in"}, {"id", "u9"}, {"code", "NK-9"}, {"name", "Nika"}});
  });
  // A refused login is still HTTP 200 from the program; the Hub's 401 shows up as ok = false with
  // the Hub's own error text.
  auto bad = p.prog->post("/api/hub/signin", R"({"login":"nika","password":"nope"})");
  ASSERT_EQ(bad.status, 200);
  EXPECT_EQ(bad.json(), json({{"ok", false}, {"error", "wrong login or password"}}));
  // The 403 must come from the Origin check, since a wrong password alone would give 200 as above.
  auto foreign = p.prog->post("/api/hub/signin", R"({"login":"nika","password":"x"})",
                              {{"Origin", "http://evil.example"}});
  EXPECT_EQ(foreign.status, 403);

  auto ok = p.prog->post("/api/hub/signin", R"({"login":"nika","password":"hunter2-pass"})");
  ASSERT_EQ(ok.status, 200);
  // The whole body is compared, so a token leaking into the reply would fail here.
  EXPECT_EQ(ok.json(), json({{"ok", true}, {"name", "Nika"}}));
  EXPECT_EQ(ok.header("Content-Type"), "application/json");
  // The loop now polls with the signed-in token.
  EXPECT_TRUE(e2e::waitFor(
      [&] {
        // Searches the full list because polls made before the sign-in carry the host's earlier
        // token.
        for (auto& r : p.hub.requests("GET", "/api/poll"))
          if (r.header("Authorization") == "Bearer tok-signed-in") return true;
        return false;
      },
      15s));
  auto cfg = p.prog->configJSON();
  EXPECT_EQ(cfg.value("hubName", ""), "Nika");
  EXPECT_EQ(cfg.value("hubCode", ""), "NK-9");
  for (auto& line : p.prog->logLines()) EXPECT_EQ(line.find("hunter2-pass"), std::string::npos) << line;
}
}  // namespace
