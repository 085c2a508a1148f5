// The phone's chat, look, log, voice-line, play-info and AI-contact requests
// through the real program, the fake mod, the fake Hub and a fake AI service.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_hub.h"
#include "game_home.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// The settings carry the fake Hub's address twice, as hubURL and hubFor, so the Hub has to be
// constructed before the GameHome that writes them.
json phoneConfig(const FakeHub& hub) {
  return {{"hubURL", hub.url()}, {"hubToken", "host-tok"}, {"hubFor", hub.url()}, {"hubID", "p1"},
          {"hubCode", "HOST1"},  {"hubName", "Tess"},      {"openWithGame", false}};
}

TEST(PhoneMessaging, ChatLooksAndLogThroughTheBus) {
  FakeHub hub;
  hub.on("POST", "/api/chats", Reply::json({{"id", "chat7"}}));
  hub.on("GET", "/api/me/style", Reply::json({{"seasonal", ""}, {"badges", {{{"key", "early"}, {"label", "Early"}, {"have", true}}}}}));
  hub.on("POST", "/api/crash", Reply::json({{"id", "LOG-1"}}));
  GameHome g(phoneConfig(hub));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program starts. The line holds a Windows user name and a password on purpose; the sendLog
  // check below looks for both.
  std::ofstream(g.game / "log.txt") << "Loading C:\\Users\\Ann\\mods password=hunter2\n";
  e2e::Program p(g.opts());

  // The member list is split at commas, trimmed and rid of empty pieces: " a, ,b," gives " a", "
  // ", "b" and "", of which only "a" and "b" reach the Hub.
  auto made = g.mod.ask("g1", "groupCreate", {{"name", "Crew"}, {"members", " a, ,b,"}});
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->ok) << made->error;
  EXPECT_EQ(made->get("id"), "chat7");
  // An assertion that stops the test, because the next line indexes the first request and would
  // read past the end if none had come.
  ASSERT_EQ(hub.count("POST", "/api/chats"), 1u);
  EXPECT_EQ(hub.requests("POST", "/api/chats")[0].json, json({{"action", "create"}, {"name", "Crew"}, {"members", {"a", "b"}}}));

  // A social-network group goes on to the social apps.
  hub.on("POST", "/api/groups", Reply::json({{"group", {{"id", "grp3"}}}}));
  // This request has an about text and no members. Its id comes back nested under "group", and the
  // chat count staying at 1 shows that it didn't also create a chat.
  auto social = g.mod.ask("g2", "groupCreate", {{"name", "Club"}, {"about", "farming"}});
  ASSERT_TRUE(social);
  EXPECT_TRUE(social->ok) << social->error;
  EXPECT_EQ(social->get("id"), "grp3");
  EXPECT_EQ(hub.count("POST", "/api/chats"), 1u);

  auto style = g.mod.ask("s1", "styleGet");
  ASSERT_TRUE(style);
  // The reply only names a file; the badges themselves are read from that file in the exchange
  // folder. The Hub's badge has no "on" value, and the document still writes on="false" for it.
  EXPECT_EQ(style->get("file"), "style.xml");
  const std::string doc = e2e::readBytes(fakemod::FakeMod::exchangeOf(g.game) / "style.xml");
  EXPECT_NE(doc.find("<b key=\"early\" label=\"Early\" have=\"true\" on=\"false\"></b>"), std::string::npos) << doc;

  auto log = g.mod.ask("l1", "sendLog", {{"note", "n"}, {"modVersion", "2.0"}, {"gameVersion", "1.4"}});
  ASSERT_TRUE(log);
  EXPECT_EQ(log->get("id"), "LOG-1") << log->error;
  ASSERT_EQ(hub.count("POST", "/api/crash"), 1u);
  const json sent = hub.requests("POST", "/api/crash")[0].json;
  // Ann becomes <user> and hunter2 becomes <hidden>, while the rest of the line, its backslashes
  // and its newline arrive unchanged.
  EXPECT_EQ(sent["log"], "Loading C:\\Users\\<user>\\mods password=<hidden>\n");
  // This is neither the modVersion nor the gameVersion of the request, so it has to be kept in
  // step with the version the program reports.
  EXPECT_EQ(sent["vorn"], "3.43.4");

  auto beam = g.mod.ask("l2", "sendLog", {{"game", "beamng"}});
  ASSERT_TRUE(beam);
  EXPECT_EQ(beam->error, "BeamNG's user folder wasn't found (Ostrevane Vorn > BeamNG.drive)");
}

TEST(PhoneMessaging, VoiceLinesPlayInfoAndAIContacts) {
  FakeHub hub;
  // A second FakeHub plays the AI service, which keeps its requests and counts apart from the
  // Hub's.
  FakeHub provider;
  const std::string ogg = e2e::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/phone/line.ogg");
  ASSERT_FALSE(ogg.empty());
  Reply line = Reply::make(200, ogg, "audio/ogg");
  // The length of the voice line travels in this header, not in the audio, and comes back to the
  // mod as "secs".
  line.headers.emplace_back("X-TTS-Secs", "2.75");
  hub.on("POST", "/api/tts", line);
  hub.on("GET", "/api/me/ai", Reply::json({{"features", json::array()}}));
  provider.on("POST", "/v1/messages", Reply::json({{"content", {{{"type", "text"}, {"text", "Hi *dear*"}}}}}));
  json cfg = phoneConfig(hub);
  cfg["aiOn"] = true;
  cfg["aiKey"] = "sk-e2e-secret-key";
  GameHome g(cfg);
  auto opts = g.opts();
  // The address has to be in the options before the Program is constructed from them, or the AI
  // question would not go to the fake service.
  opts.env.emplace_back("DADERURURARIZ_CLAUDE", provider.url());
  e2e::Program p(opts);

  auto first = g.mod.ask("t1", "ttsGet", {{"who", "ann"}, {"text", "Morning!"}});
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->ok) << first->error;
  EXPECT_EQ(first->get("cached"), "false");
  EXPECT_EQ(first->get("secs"), "2.75");
  const std::string file = first->get("file");
  EXPECT_EQ(file.size(), 4 + 24 + 4u);
  EXPECT_EQ(e2e::readBytes(fakemod::FakeMod::exchangeOf(g.game) / file), ogg);
  // Same speaker and text under a new request id: the answer comes from the cache, and the Hub's
  // count stays at 1.
  auto again = g.mod.ask("t2", "ttsGet", {{"who", "ann"}, {"text", "Morning!"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get("cached"), "true");
  EXPECT_EQ(hub.count("POST", "/api/tts"), 1u);

  // Sent before aiPrefs because the map and server are checked as headers on that later request.
  // The tab in the map name is dropped, not turned into a space: "Elm\tCreek" arrives as
  // "ElmCreek".
  auto play = g.mod.ask("p1", "playInfo", {{"map", "Elm\tCreek"}, {"server", "S1"}});
  ASSERT_TRUE(play);
  EXPECT_TRUE(play->ok);
  auto prefs = g.mod.ask("a1", "aiPrefs");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->get("n"), "0");
  auto seen = hub.requests("GET", "/api/me/ai");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-ov-level"), "ElmCreek");
  EXPECT_EQ(seen[0].header("x-ov-server"), "S1");

  // Taken before the question so that the check below is on the increase by one and not on an
  // absolute count.
  const int64_t before = p.get("/api/status").json()["aiCount"];
  auto ai = g.mod.ask("f1", "ai", {{"mode", "family"}, {"question", "hello"}, {"persona", "Gran"}, {"history", "me:hi"}});
  ASSERT_TRUE(ai);
  ASSERT_TRUE(ai->ok) << ai->error;
  EXPECT_EQ(ai->get("via"), "own");
  // The service said "Hi *dear*"; the asterisks are removed before the text reaches the phone.
  EXPECT_EQ(ai->get("answer"), "Hi dear");
  EXPECT_EQ(ai->get("left"), "");
  EXPECT_EQ(p.get("/api/status").json()["aiCount"], before + 1);
  ASSERT_EQ(provider.count("POST", "/v1/messages"), 1u);
  EXPECT_EQ(provider.requests("POST", "/v1/messages")[0].json["max_tokens"], 150);
  EXPECT_TRUE(e2e::logHas(p, "AI answered a question from the phone"));
  // Runs after the AI call has been logged, so the lines searched for the key include those of
  // that call.
  for (const auto& l : p.logLines()) EXPECT_EQ(l.find("sk-e2e-secret-key"), std::string::npos) << l;

  // The same mode and persona as the question that was just answered, but asked on behalf of
  // another player. The host's own key doesn't serve it, and the error is about the server's AI
  // instead.
  auto guest = g.mod.ask("f2", "ai", {{"mode", "family"}, {"question", "hi"}, {"persona", "Gran"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->error, "the server has no AI switched on");
}
}  // namespace
