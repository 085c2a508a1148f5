// The Hub dispatcher's own kinds and the farm-control relay against the real
// program, the fake mod and the fake Hub.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fake_hub.h"
#include "fake_hub_appctl.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// Each test starts the real program on a config that already holds a Hub sign-in, speaks to it as
// the game's mod through ask, and compares the mod's answer with the requests the fake Hub
// recorded. The second test also goes the other way: a command queued at the Hub has to turn up in
// a file in the mod's exchange folder. The fake Hub comes first in both, because its address goes
// into the config the program starts with.
json signedIn(const FakeHub& hub) {
  return {{"hubURL", hub.url()}, {"hubToken", "host-tok"}, {"hubFor", hub.url()}, {"hubID", "p1"},
          {"hubCode", "HOST1"},  {"hubName", "Tess"},      {"openWithGame", false}};
}

TEST(HubSocial, KindsReachTheHubAndAnswerTheMod) {
  FakeHub hub;
  hub.on("POST", "/api/posts/like", Reply::json({}));
  hub.on("POST", "/api/messages/forward", Reply::json({}));
  GameHome g(signedIn(hub));
  e2e::Program p(g.opts());

  auto like = g.mod.ask("l1", "crofLike", {{"id", "p/9"}, {"on", "1"}});
  ASSERT_TRUE(like);
  EXPECT_TRUE(like->ok) << like->error;
  ASSERT_EQ(hub.count("POST", "/api/posts/like"), 1u);
  EXPECT_EQ(hub.requests("POST", "/api/posts/like")[0].json, json({{"id", "p/9"}, {"on", false}}));

  auto hello = g.mod.ask("h1", "hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->get("code"), "HOST1");

  // Six fields share the name "to", c0 to c5, one over the limit of 5. The route above would
  // accept a forward, so the count of 0 shows that the refusal comes before the Hub is asked.
  fakemod::Fields six;
  for (int i = 0; i < 6; ++i) six.push_back({"to", "c" + std::to_string(i)});
  auto fwd = g.mod.ask("f1", "msgForward", six);
  ASSERT_TRUE(fwd);
  EXPECT_EQ(fwd->error, "pick 1 to 5 chats");
  EXPECT_EQ(hub.count("POST", "/api/messages/forward"), 0u);

  auto guest = g.mod.ask("d1", "listingBuy", {{"as", "nobody"}});
  ASSERT_TRUE(guest);
  EXPECT_FALSE(guest->ok);
}

TEST(HubSocial, FarmControlCommandsReachTheModAndResultsGoBack) {
  FakeHub hub;
  fakehub::AppCtlQueue q(hub);
  q.setHoldLimit(300ms);
  hub.on("POST", "/api/appctl/result", Reply::json({}));
  // The line break in the text is deliberate: "wheat\nnow" has to arrive in the XML attribute as
  // "wheat now".
  q.push({{"id", "c1"}, {"act", "plant"}, {"target", "field 3"}, {"text", "wheat\nnow"}});
  GameHome g(signedIn(hub));
  e2e::Program p(g.opts());

  const fs::path cmds = fakemod::FakeMod::exchangeOf(g.game) / "appctl" / "cmds.xml";
  std::string doc;
  // Waits at most 150 times 100 ms, about 15 s. On a timeout doc keeps the last read, which the
  // checks below print.
  for (int i = 0; i < 150 && doc.find("\"c1\"") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    doc = e2e::readBytes(cmds);
  }
  EXPECT_NE(doc.find("<cmd id=\"c1\" act=\"plant\" target=\"field 3\" text=\"wheat now\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("seq=\"1\""), std::string::npos) << doc;

  auto r = g.mod.ask("r1", "appCtlResult", {{"id", "c1"}, {"state", "applied"}, {"text", "done"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->error;
  ASSERT_EQ(hub.count("POST", "/api/appctl/result"), 1u);
  EXPECT_EQ(hub.requests("POST", "/api/appctl/result")[0].json, json({{"id", "c1"}, {"state", "applied"}, {"text", "done"}}));
  // "done" passed above as free text, but it is refused as a state.
  auto bad = g.mod.ask("r2", "appCtlResult", {{"id", "c1"}, {"state", "done"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "bad state");
}
}  // namespace
