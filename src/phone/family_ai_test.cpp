#include "phone/family_ai.h"
#include <gtest/gtest.h>
#include "bridge/bus_state.h"
#include "hub/hub_request.h"
#include "hub/hub_test_util.h"
#include "phone/phone_test_util.h"
#include "services/ai_answers.h"
namespace ov::phone {
namespace {
using namespace testing;
using bridge::Field;

int aiCountNow() {
  auto& b = bridge::busShared();
  std::scoped_lock l(b.mu);
  return b.aiCount;
}

struct FamilyAITest : PhoneKindTest {
  fakehub::FakeHub provider;  // both AI services
  bridge::AIBases bases;
  void SetUp() override {
    PhoneKindTest::SetUp();
    c.AIOn = true;
    c.AIKey = " sk-family-0123456789 ";
    bases = {provider.url(), provider.url()};
    provider.on("POST", "/v1/messages", Reply::json({{"content", {{{"type", "text"}, {"text", "Hey **kiddo**"}},
                                                                   {{"type", "text"}, {"text", ", all good?"}}}}}));
    provider.on("POST", "/v1/chat/completions", Reply::json({{"choices", {{{"message", {{"content", "Hi \u2014 pal"}}}}}}}));
    hub.on("POST", "/api/aiFamily", Reply::json({{"answer", " From the Hub "}, {"left", 7}}));
    setHubAI(false);
  }
  void TearDown() override { setHubAI(false); }
  void setHubAI(bool on) { hub::testing::setHubFeature("ai", on); }
  static bridge::Request famReq(std::vector<Field> f) {
    bridge::Request r;
    r.Kind = "ai";
    r.Fields = {{"mode", "family"}};
    r.Fields.insert(r.Fields.end(), f.begin(), f.end());
    return r;
  }
  // serveAI's reply for the request: the fields, or the error.
  Outcome serve(std::vector<Field> f) {
    Outcome o;
    try {
      bridge::serveAIWith(o.reply, c, famReq(std::move(f)), bases);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  json lastProviderBody(const char* path) { return provider.requests("POST", path).back().json; }
};

TEST(FamilyNormalise, KindsCharactersAndSwearing) {
  struct K { const char* in; const char* out; } kinds[] = {
      {"Memory ", "memory"}, {"call", "call"}, {"GROUP", "group"}, {"proactive", "proactive"},
      {"story", "chat"}, {"say", "chat"}, {"", "chat"}};
  for (auto& k : kinds) EXPECT_EQ(famKindVorn(k.in), k.out) << k.in;
  struct N { const char* in; const char* out; } npcs[] = {{"Earl", "earl"}, {" pizza ", "pizza"}, {"bob", ""}, {"", ""}};
  for (auto& n : npcs) EXPECT_EQ(famNPCVorn(n.in), n.out) << n.in;
  struct S { const char* swear; const char* kind; bool on; } swears[] = {
      {"1", "chat", true}, {" true ", "call", true}, {"TRUE", "chat", false}, {"yes", "chat", false},
      {"1", "group", false}, {"1", "proactive", false}, {"1", "memory", false}};
  for (auto& s : swears) {
    bridge::Request r;
    r.Fields = {{"swear", s.swear}};
    EXPECT_EQ(famSwearVorn(s.kind, r), s.on) << s.swear << " " << s.kind;
  }
}

TEST(FamilyPrompt, SystemTextAndTurns) {
  bridge::Request r;
  r.Fields = {{"persona", std::string(2000, 'p')}, {"kind", "chat"}, {"memory", "likes\ncows"}, {"context", "Money:\t5"}};
  for (int i = 0; i < 25; ++i) r.Fields.push_back({"history", (i % 2 ? "ai:" : "me:") + std::to_string(i)});
  r.Fields.push_back({"history", "narrator: skipped"});
  FamilyPrompt p = famPrompt(r);
  EXPECT_EQ(p.maxTokens, 150);
  EXPECT_EQ(p.system.substr(0, 1802), std::string(1799, 'p') + "\u2026");
  EXPECT_NE(p.system.find("\n\nRules (always): You are a fictional AI family member or friend"), std::string::npos);
  EXPECT_NE(p.system.find("Stay in character, warm, kind and wholesome, suitable for all ages. Reply with ONE"), std::string::npos);
  EXPECT_NE(p.system.find("\nWhat you remember about the player from earlier chats: likes cows"), std::string::npos);
  EXPECT_EQ(p.system.substr(p.system.size() - 25), "\nGame facts now: Money: 5");
  ASSERT_EQ(p.turns.size(), 20u);
  EXPECT_EQ(p.turns.front().text, "5");
  EXPECT_FALSE(p.turns.front().me);
  EXPECT_EQ(p.turns.back().text, "24");

  bridge::Request m;
  m.Fields = {{"persona", "Gran"}, {"kind", "Memory "}, {"memory", "old note"}, {"context", "Day 3"}, {"npc", "Earl"}};
  p = famPrompt(m);
  EXPECT_EQ(p.maxTokens, 180);
  EXPECT_EQ(p.system.rfind("Gran\n\nTask: ", 0), 0u);
  EXPECT_EQ(p.system.find("old note"), std::string::npos);
  EXPECT_NE(p.system.find("\nGame facts now: Day 3"), std::string::npos);

  bridge::Request f;
  f.Fields = {{"persona", "Earl"}, {"npc", "Earl"}, {"swear", "1"}, {"kind", "call"}};
  p = famPrompt(f);
  EXPECT_NE(p.system.find("You are a fictional AI character, a contact in the player's in-game phone"), std::string::npos);
  EXPECT_NE(p.system.find("casual swearing"), std::string::npos);
}

TEST_F(FamilyAITest, HubPath) {
  setHubAI(true);
  const int before = aiCountNow();
  auto o = serve({{"question", "hi"}, {"persona", " Gran "}, {"context", "c"}, {"memory", "m"}, {"history", "me:a"},
                  {"history", "ai:b"}, {"kind", "Call"}, {"npc", "x"}, {"swear", "1"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"via", "answer", "left"}));
  EXPECT_EQ(o.field("via"), "hub");
  EXPECT_EQ(o.field("answer"), " From the Hub ");
  EXPECT_EQ(o.field("left"), "7");
  EXPECT_EQ(onlyBody("POST", "/api/aiFamily"),
            json({{"question", "hi"}, {"context", "c"}, {"persona", " Gran "}, {"memory", "m"}, {"history", {"me:a", "ai:b"}},
                  {"kind", "call"}, {"npc", ""}, {"swear", true}}));
  EXPECT_EQ(aiCountNow(), before);
  EXPECT_EQ(provider.requests().size(), 0u);
  hub.clear();
  ASSERT_EQ(serve(asGuest({{"question", "hi"}})).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/aiFamily").at(0).header("authorization"), "Bearer a-tok");
  EXPECT_EQ(hub.requests("POST", "/api/aiFamily").at(0).json["history"], nullptr);
}

TEST_F(FamilyAITest, OwnKeyWithEachProvider) {
  const int before = aiCountNow();
  std::vector<Field> f = {{"question", "hello"}, {"persona", "Aunt May"}, {"history", "ai:first"}, {"history", "ai:second"},
                          {"history", "me:hi"}, {"history", "me:are you there"}};
  auto o = serve(f);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), (std::vector<std::string>{"via", "answer"}));
  EXPECT_EQ(o.field("via"), "own");
  EXPECT_EQ(o.field("answer"), "Hey kiddo, all good?");
  EXPECT_EQ(aiCountNow(), before + 1);
  auto seen = provider.requests("POST", "/v1/messages").back();
  EXPECT_EQ(seen.header("x-api-key"), "sk-family-0123456789");
  EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen.json["model"], "claude-haiku-4-5-20251001");
  EXPECT_EQ(seen.json["max_tokens"], 150);
  EXPECT_EQ(seen.json["system"].get<std::string>().rfind("Aunt May\n\nRules (always): ", 0), 0u);
  EXPECT_EQ(seen.json["messages"], json::array({{{"role", "user"}, {"content", "hi\nare you there\nhello"}}}));

  c.AIProvider = "openai";
  f.push_back({"kind", "memory"});
  o = serve(f);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("answer"), "Hi - pal");
  seen = provider.requests("POST", "/v1/chat/completions").back();
  EXPECT_EQ(seen.header("authorization"), "Bearer sk-family-0123456789");
  EXPECT_EQ(seen.json["model"], "gpt-4o-mini");
  EXPECT_EQ(seen.json["max_tokens"], 180);
  const json& msgs = seen.json["messages"];
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0]["role"], "system");
  EXPECT_EQ(msgs[1], json({{"role", "assistant"}, {"content", "first\nsecond"}}));
  EXPECT_EQ(msgs[2], json({{"role", "user"}, {"content", "hi\nare you there\nhello"}}));
}

TEST_F(FamilyAITest, ChoosingThePath) {
  struct Case {
    const char* name;
    bool hubAI, aiOn;
    std::string key;
    Reply hubAnswer;
    std::vector<Field> f;
    std::string via, error;
  } cases[] = {
      {"guest, no Hub AI, own key", false, true, "k", Reply::json({}), {{"as", "anna_2"}}, "", "the server has no AI switched on"},
      {"host, no Hub AI, no key", false, false, "k", Reply::json({}), {}, "", "AI is off (no server AI and no own key in Ostrevane Vorn)"},
      {"host, blank key", false, true, "  ", Reply::json({}), {}, "", "AI is off (no server AI and no own key in Ostrevane Vorn)"},
      {"blank Hub answer, own key takes over", true, true, "k", Reply::json({{"answer", "  "}}), {}, "own", ""},
      {"blank Hub answer, no key", true, false, "", Reply::json({{"answer", ""}}), {}, "", "the server's AI gave no answer"},
      {"Hub fails, guest", true, true, "k", Reply::error(429, "no questions left"), {{"as", "anna_2"}}, "", "no questions left"},
      {"Hub fails, host without key", true, false, "", Reply::error(429, "no questions left"), {}, "", "no questions left"},
      {"Hub answer of the wrong type", true, false, "", Reply::json({{"answer", 5}}), {}, "", "bad"},
  };
  for (auto& cs : cases) {
    setHubAI(cs.hubAI);
    c.AIOn = cs.aiOn;
    c.AIKey = cs.key;
    hub.on("POST", "/api/aiFamily", cs.hubAnswer);
    std::vector<Field> f = {{"question", "hi"}, {"persona", "Gran"}};
    f.insert(f.end(), cs.f.begin(), cs.f.end());
    auto o = serve(f);
    if (cs.error == "bad") {
      EXPECT_EQ(o.error.rfind("bad reply from the server", 0), 0u) << cs.name << ": " << o.error;
    } else {
      EXPECT_EQ(o.error, cs.error) << cs.name;
    }
    EXPECT_EQ(o.field("via"), cs.via) << cs.name;
    if (!cs.error.empty()) {
      EXPECT_EQ(o.names(), std::vector<std::string>{"answer"}) << cs.name;
    }
  }
  // The own key's failure replaces the Hub's.
  setHubAI(true);
  c.AIOn = true;
  c.AIKey = "k";
  hub.on("POST", "/api/aiFamily", Reply::json({{"answer", ""}}));
  provider.on("POST", "/v1/messages", Reply::error(500, "overloaded"));
  EXPECT_EQ(serve({{"question", "hi"}, {"persona", "Gran"}}).error, "HTTP 500");
  EXPECT_EQ(serve({{"question", "hi"}, {"persona", " "}}).error, "empty question");
}

TEST_F(FamilyAITest, ProviderFailuresKeepTheKeyOut) {
  struct Case { Reply answer; std::string error; } cases[] = {
      {Reply::json({{"id", "x"}}), "no answer"},
      {Reply::json({{"content", {{{"type", "text"}, {"text", "  "}}}}}), "no answer"},
      {Reply::json({{"error", {{"message", "bad key sk-family-0123456789"}}}}, 401), "HTTP 401: bad key [key]"},
      {Reply::json({{"error", {{"message", "key ...0123456789 is revoked"}}}}, 401), "HTTP 401: key ...[key] is revoked"},
  };
  for (auto& cs : cases) {
    provider.on("POST", "/v1/messages", cs.answer);
    EXPECT_EQ(serve({{"question", "hi"}, {"persona", "Gran"}}).error, cs.error);
  }
  c.AIProvider = "openai";
  for (json bad : {json{{"choices", json::array()}}, json{{"x", 1}}, json{{"choices", {{{"message", {{"content", ""}}}}}}}}) {
    provider.on("POST", "/v1/chat/completions", Reply::json(bad));
    EXPECT_EQ(serve({{"question", "hi"}, {"persona", "Gran"}}).error, "no answer") << bad;
  }
  // The key never goes to a plain address off this machine.
  bases.openai = "http://example.invalid";
  const std::string err = serve({{"question", "hi"}, {"persona", "Gran"}}).error;
  EXPECT_NE(err.find("not https"), std::string::npos) << err;
  EXPECT_EQ(err.find("0123456789"), std::string::npos);
}
}  // namespace
}  // namespace ov::phone
