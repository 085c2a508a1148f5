/*
 * Tests how a kind is sorted into a family and how handleHub settles who is acting before it looks
 * at the kind. The second test sends kinds that nothing takes, so an "unknown request" error shows
 * that the player was accepted, while the other errors show where a request stopped. What the fake
 * Hub recorded and what the runs hold then prove the side effects.
 */
#include <gtest/gtest.h>
#include "fake_hub.h"
#include "hub/bus_handlers.h"
#include "hub/hub_kinds.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;

TEST(HubKinds, WholeCaseSensitiveMatches) {
  // Near misses sit beside real kinds: "crofPos" is one letter short and "petPages" one too long,
  // so matching by prefix in either direction would fail.
  struct Case { const char* kind; KindFamily family; bool delegated; } cases[] = {
      {"crofPost", KindFamily::Posting, false},      {"CrofPost", KindFamily::None, false},
      {"folvCollabOwned", KindFamily::PostActions, false}, {"callStart", KindFamily::Messages, false},
      {"gameScore", KindFamily::Profile, false},    {"botStock", KindFamily::Dealer, false},
      {"modAct", KindFamily::Moderation, false},    {"petPage", KindFamily::None, true},
      {"petPages", KindFamily::None, false},        {"storyStickerLayoutPost", KindFamily::None, true},
      {"crofPos", KindFamily::None, false},         {"", KindFamily::None, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ownKindFamily(c.kind), c.family) << c.kind;
    EXPECT_EQ(delegatedKind(c.kind), c.delegated) << c.kind;
  }
}

struct DispatchTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  Config c;
  fs::path G;
  void SetUp() override {
    G = env.dir.path() / "game";
    c = shell::defaultConfig();
    c.HubURL = hub.url();
    c.HubToken = "host-token";
    c.HubFor = hub.url();
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
  }
  // Returns the thrown error's text, or an empty string when handleHub did not throw.
  std::string run(std::vector<bridge::Field> f, const std::string& kind = "zzzKind") {
    bridge::Request req;
    req.ID = "q1";
    req.Kind = kind;
    req.Fields = std::move(f);
    bridge::Response reply;
    try {
      handleHub(G, reply, c, req);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(DispatchTest, ActingPlayerAndFallback) {
  auto before = Clock::now();
  EXPECT_EQ(run({}), "unknown request \"zzzKind\"");
  EXPECT_EQ(run({{"as", "host"}}, "Odd\"Kind\n"), "unknown request \"Odd\\\"Kind\\n\"");
  {
    // Even a request that ends in an error stamps lastUse, which for a guest keeps the Hub loop
    // polling it.
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    EXPECT_GE(r.lastUse, before);
  }
  // An unknown guest without a name, and a key outside the pattern, stop at once.
  EXPECT_EQ(run({{"as", "stranger"}}), "unknown player");
  EXPECT_EQ(run({{"as", "no.dots"}, {"asName", "X"}}), "bad player key");
  for (auto& k : runKeys()) EXPECT_NE(k, "no.dots");
  // Neither refusal above tried to register an account first.
  EXPECT_EQ(hub.requests().size(), 0u);

  hub.on("POST", "/api/register", Reply::json({{"token", "a-tok"}, {"id", "1"}, {"code", "A"}, {"name", "Anna"}}));
  // An unknown key that comes with a name is registered, once, and the request then goes on to its
  // kind.
  EXPECT_EQ(run({{"as", "anna_2"}, {"asName", "Anna"}}), "unknown request \"zzzKind\"");
  EXPECT_EQ(hub.count("POST", "/api/register"), 1u);
  auto& r = runFor("anna_2");
  std::scoped_lock l(r.mu);
  EXPECT_GE(r.lastUse, before);
}
}  // namespace
}  // namespace ov::hub
