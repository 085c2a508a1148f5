/*
 * Drives the assistant's answering code against a fake HTTP server and compares the exact requests
 * it receives with the answers or errors that come back. A fixture holds a settings record and
 * points both services at one server, so the path of a request shows which service was asked. Most
 * cases call askAI, which builds the prompt, posts it and cleans the answer; the routing cases go
 * through serveAIWith, which first chooses between the user's own key and the Hub. The question
 * count and the Hub's AI flag live outside the fixture, so tests compare the count before and
 * after, and the flag is reset around each test.
 */
#include "bridge/ai.h"
#include "services/ai_answers.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "bridge/bus_loop.h"
#include "bridge/services.h"
#include "fake_hub.h"
#include "hub/hub_request.h"
#include "hub/hub_test_util.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// The fixed ID may repeat from test to test: the answering functions are called directly, so no
// outbox scan drops it as already seen.
Request aiReq(std::vector<Field> f) {
  Request r;
  r.ID = "q1";
  r.Kind = "ai";
  r.Fields = std::move(f);
  return r;
}

// The server is declared before the addresses taken from it, and SetUp fills those in once it
// exists. Tests change c and bases freely, since each test gets a fresh fixture.
struct AITest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub peer;  // both AI services, and the Hub where a case needs one
  shell::Config c;
  AIBases bases;
  void SetUp() override {
    c = shell::defaultConfig();
    c.AIOn = true;
    // The blanks around the key are deliberate: the header checks expect it trimmed, and a key
    // sent with them would fail there.
    c.AIKey = "  sk-secret-123  ";
    bases = {peer.url(), peer.url()};
    peer.on("POST", "/v1/messages", Reply::json({{"content", {{{"type", "text"}, {"text", "Hello **farmer**"}},
                                                               {{"type", "tool"}, {"text", "x"}},
                                                               {{"type", "text"}, {"text", " \u2014 done\u2026"}}}}}));
    // The single underscore goes as a markdown marker too, so this answer is expected back as
    // "Surething".
    peer.on("POST", "/v1/chat/completions", Reply::json({{"choices", {{{"message", {{"content", "Sure_thing"}}}}}}}));
    setHubAI(false);
  }
  void TearDown() override { setHubAI(false); }
  void setHubAI(bool on) { hub::testing::setHubFeature("ai", on); }
  // Needs at least one earlier POST to that path, because back() on an empty list is undefined.
  json lastBody(const char* path) { return peer.requests("POST", path).back().json; }
};

TEST_F(AITest, ClaudeRequestHeadersBodyAndCleanAnswer) {
  // The count belongs to the whole process, so only its growth by one can be checked, not its
  // value.
  int before = aiCount();
  std::string ans = askAI(c, aiReq({{"question", "  how are my cows? "}, {"context", "Money: 5"}}), bases);
  EXPECT_EQ(ans, "Hello farmer - done...");
  EXPECT_EQ(aiCount(), before + 1);
  auto seen = peer.requests("POST", "/v1/messages").back();
  EXPECT_EQ(seen.header("x-api-key"), "sk-secret-123");
  EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen.header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_FALSE(seen.hasHeader("authorization"));
  EXPECT_EQ(seen.json["model"], "claude-haiku-4-5-20251001");
  EXPECT_EQ(seen.json["max_tokens"], 350);
  std::string sys = seen.json["system"];
  EXPECT_TRUE(sys.rfind("You are OV AI", 0) == 0);
  EXPECT_NE(sys.find("Keep answers short: 1-4 sentences, under 80 words, plain text only (no markdown, no lists, no emoji).\n"),
            std::string::npos);
  // The context travels at the very end of the system prompt; the messages hold the question
  // alone, trimmed.
  const std::string tail = "\n\nGame facts right now:\nMoney: 5";
  EXPECT_TRUE(sys.size() > tail.size() && sys.substr(sys.size() - tail.size()) == tail) << sys;
  EXPECT_EQ(seen.json["messages"], json::parse(R"([{"role":"user","content":"how are my cows?"}])"));
}

TEST_F(AITest, HistoryMergingPerProvider) {
  // The first service gets turns that alternate and start with the user: "one" and "two" join with
  // a line break, and the question joins a last user turn, giving "three\nQ". The second gets each
  // turn as its own message, leading assistant lines included. The prefixes match by exact letter
  // case, so "AI:nope" is dropped for both.
  struct Case {
    const char* name;
    std::vector<std::string> history;
    json claude;  // messages sent to the first service
    json openai;  // messages after the system one
  } cases[] = {
      {"leading assistant lines dropped, user lines merged, question appended",
       {"ai:hello", "me: one", "me:two", "ai: yes ", "me:three"},
       json::parse(R"([{"role":"user","content":"one\ntwo"},{"role":"assistant","content":"yes"},
                       {"role":"user","content":"three\nQ"}])"),
       json::parse(R"([{"role":"assistant","content":"hello"},{"role":"user","content":"one"},{"role":"user","content":"two"},
                       {"role":"assistant","content":"yes"},{"role":"user","content":"three"},{"role":"user","content":"Q"}])")},
      {"other prefixes skipped, last turn the assistant's",
       {"you:x", "me:hi", "AI:nope", "ai:ok"},
       json::parse(R"([{"role":"user","content":"hi"},{"role":"assistant","content":"ok"},{"role":"user","content":"Q"}])"),
       json::parse(R"([{"role":"user","content":"hi"},{"role":"assistant","content":"ok"},{"role":"user","content":"Q"}])")},
      {"only assistant lines",
       {"ai:a", "ai:b"},
       json::parse(R"([{"role":"user","content":"Q"}])"),
       json::parse(R"([{"role":"assistant","content":"a"},{"role":"assistant","content":"b"},{"role":"user","content":"Q"}])")},
  };
  for (auto& cs : cases) {
    std::vector<Field> f{{"question", "Q"}};
    // History is a repeated field name in order, oldest first. Request::get would return only the
    // first of them.
    for (auto& h : cs.history) f.push_back({"history", h});
    c.AIProvider = "anthropic";
    askAI(c, aiReq(f), bases);
    EXPECT_EQ(lastBody("/v1/messages")["messages"], cs.claude) << cs.name;
    c.AIProvider = "openai";
    EXPECT_EQ(askAI(c, aiReq(f), bases), "Surething");
    json msgs = lastBody("/v1/chat/completions")["messages"];
    // Stops the test before the indexing and the erase below, which need a first message to work
    // on.
    ASSERT_GE(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]["role"], "system") << cs.name;
    msgs.erase(msgs.begin());
    EXPECT_EQ(msgs, cs.openai) << cs.name;
  }
  // Twelve history lines: only the last ten are sent.
  std::vector<Field> f{{"question", "Q"}};
  for (int i = 0; i < 12; ++i) f.push_back({"history", "me:h" + std::to_string(i)});
  c.AIProvider = "openai";
  askAI(c, aiReq(f), bases);
  json msgs = lastBody("/v1/chat/completions")["messages"];
  ASSERT_EQ(msgs.size(), 12u);  // system, ten turns, question
  // Of h0 to h11 the two oldest are dropped, so the first turn after the system message is h2.
  EXPECT_EQ(msgs[1]["content"], "h2");
}

TEST_F(AITest, ContextPersonaGameAndModel) {
  // The second text has 3001 characters in 3003 bytes, as each accented letter takes two. Cut, it
  // keeps 2999 characters and gains an ellipsis, which makes 3000 again.
  const std::string ctx3000(3000, 'x'), ctx3001 = std::string(2999, 'y') + "\u00e9\u00e9";
  struct Case {
    const char* name;
    std::vector<Field> fields;
    std::string provider, model;
    std::string wantEnd, wantModel, wantStart;
  } cases[] = {
      {"3000 characters whole", {{"context", ctx3000}}, "anthropic", "", "\n" + ctx3000, "claude-haiku-4-5-20251001", "You are OV AI, the assistant app on a phone"},
      {"3001 characters cut", {{"context", ctx3001}}, "anthropic", "", "\n" + std::string(2999, 'y') + "\u2026", "claude-haiku-4-5-20251001", "You are OV AI"},
      {"beamng prompt", {{"context", "map: x"}, {"game", "beamng"}}, "anthropic", "", "Game facts right now:\nmap: x", "claude-haiku-4-5-20251001", "You are OV AI, the assistant app on OV Phone inside the video game BeamNG.drive"},
      {"persona replaces the facts", {{"context", "SECRETFACTS"}, {"persona", "  A grumpy goat  "}}, "anthropic", "", "A grumpy goat\nStay in character. Plain text only, no markdown. Never produce sexual or explicit content.", "claude-haiku-4-5-20251001", "A grumpy goat"},
      {"provider in other letter case asks the first service", {}, "OpenAI", "", "Game facts right now:\n", "claude-haiku-4-5-20251001", "You are OV AI"},
      {"own model trimmed", {}, "anthropic", "  my-model ", "Game facts right now:\n", "my-model", "You are OV AI"},
  };
  for (auto& cs : cases) {
    std::vector<Field> f = cs.fields;
    f.push_back({"question", "Q"});
    c.AIProvider = cs.provider;
    c.AIModel = cs.model;
    // Counting this path proves the choice of service: only the exact lower-case "openai" selects
    // the other one, so "OpenAI" must still add one here.
    size_t before = peer.count("POST", "/v1/messages");
    askAI(c, aiReq(f), bases);
    ASSERT_EQ(peer.count("POST", "/v1/messages"), before + 1) << cs.name;
    json body = lastBody("/v1/messages");
    std::string sys = body["system"];
    EXPECT_EQ(body["model"], cs.wantModel) << cs.name;
    EXPECT_TRUE(sys.size() >= cs.wantEnd.size() && sys.substr(sys.size() - cs.wantEnd.size()) == cs.wantEnd) << cs.name;
    EXPECT_EQ(sys.rfind(cs.wantStart, 0), 0u) << cs.name;
    // Carries weight in the persona case alone, where the game facts must not slip into the prompt
    // beside the character.
    EXPECT_EQ(sys.find("SECRETFACTS"), std::string::npos) << cs.name;
  }
  c.AIProvider = "openai";
  // A model name of blanks counts as none, so the service's default is used.
  c.AIModel = " ";
  askAI(c, aiReq({{"question", "Q"}}), bases);
  auto seen = peer.requests("POST", "/v1/chat/completions").back();
  EXPECT_EQ(seen.json["model"], "gpt-4o-mini");
  EXPECT_EQ(seen.header("authorization"), "Bearer sk-secret-123");
  EXPECT_FALSE(seen.hasHeader("x-api-key"));
}

TEST_F(AITest, ProviderFailuresKeepTheKeyOut) {
  // The error text is built from the status and, where the reply has error.message, that message.
  // With "error" as a bare string there is none to take, so 429 gives just "HTTP 429". The key is
  // cut out in its trimmed form, leaving "key [key] is bad".
  struct Case {
    const char* name;
    Reply reply;
    std::string want;
  } cases[] = {
      {"401 with a message", Reply::json({{"error", {{"message", "invalid x-api-key"}}}}, 401), "HTTP 401: invalid x-api-key"},
      {"message naming the key", Reply::json({{"error", {{"message", "key sk-secret-123 is bad"}}}}, 403), "HTTP 403: key [key] is bad"},
      {"500 empty", Reply::make(500, "", "text/plain"), "HTTP 500"},
      {"error of another shape", Reply::json({{"error", "nope"}}, 429), "HTTP 429"},
      {"redirect not followed", Reply::redirect("/elsewhere"), "HTTP 302"},
  };
  for (auto& cs : cases) {
    peer.once("POST", "/v1/messages", cs.reply);
    try {
      askAI(c, aiReq({{"question", "Q"}}), bases);
      // Reached only when no error came; without it a case that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << cs.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), cs.want) << cs.name;
    }
  }
  // Both methods are counted because a client following a 302 may turn the POST into a GET.
  EXPECT_EQ(peer.count("POST", "/elsewhere") + peer.count("GET", "/elsewhere"), 0u);
  // Not JSON, cut at 4 MiB, wrong types: an error or an empty answer, never a crash.
  peer.once("POST", "/v1/messages", Reply::make(200, "<html>", "text/html"));
  EXPECT_THROW(askAI(c, aiReq({{"question", "Q"}}), bases), Error);
  // 5 << 20 is 5242880 letters against the 4194304 bytes read, so the closing quote and brace
  // never arrive and the decoding fails.
  peer.once("POST", "/v1/messages", Reply::make(200, "{\"content\":\"" + std::string(5 << 20, 'a') + "\"}", "application/json"));
  EXPECT_THROW(askAI(c, aiReq({{"question", "Q"}}), bases), Error);
  // Parts that are no object, or whose text is no string, are passed over, which leaves an empty
  // answer rather than an error.
  peer.once("POST", "/v1/messages", Reply::json({{"content", {1, "x", nullptr, {{"type", "text"}, {"text", 5}}}}}));
  EXPECT_EQ(askAI(c, aiReq({{"question", "Q"}}), bases), "");
  c.AIProvider = "openai";
  peer.once("POST", "/v1/chat/completions", Reply::json({{"choices", json::array()}}));
  EXPECT_THROW(
      {
        try {
          askAI(c, aiReq({{"question", "Q"}}), bases);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "no answer");
          // Thrown on so that EXPECT_THROW still sees the error after its text was checked.
          throw;
        }
      },
      Error);
  // The key goes to https or this machine only.
  bases.openai = "http://192.0.2.1:9";
  // The provider is still "openai" here, so the changed address is the one used. Nothing has to
  // listen there, as the refusal comes before any connection.
  try {
    askAI(c, aiReq({{"question", "Q"}}), bases);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).find("sk-secret"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("not https"), std::string::npos);
  }
}

TEST_F(AITest, Routing) {
  // A server apart from the services' one, with a different answer, so the text of the reply shows
  // who gave it.
  FakeHub hubSrv;
  hubSrv.on("POST", "/api/ai", Reply::json({{"answer", "From the hub"}, {"left", 4}}));
  c.HubURL = hubSrv.url();
  c.HubToken = "tok";
  c.HubFor = hubSrv.url();
  // The own key wins even while the Hub's AI is on, and a key of blanks counts as none. A guest,
  // marked by the field "as", never falls back on the owner's key: with the Hub's AI off the
  // request fails although "k" is set.
  struct Case {
    const char* name;
    bool aiOn;
    std::string key;
    bool hubAI;
    std::vector<Field> fields;
    std::string answer, left, error;
  } cases[] = {
      {"own key asks the service", true, "k", true, {{"question", "Q"}}, "Hello farmer - done...", "", ""},
      {"no key, Hub AI answers", false, "k", true, {{"question", "Q"}}, "From the hub", "4", ""},
      {"blank key, Hub AI answers", true, "  ", true, {{"question", "Q"}}, "From the hub", "4", ""},
      {"guest without Hub AI", true, "k", false, {{"question", "Q"}, {"as", "p2"}}, "", "", "the server has no AI switched on"},
      {"no key, no Hub AI", false, "", false, {{"question", "Q"}}, "", "", std::string(kAIOff)},
      {"empty question", true, "k", false, {{"question", "  "}}, "", "", "empty question"},
  };
  for (auto& cs : cases) {
    c.AIOn = cs.aiOn;
    c.AIKey = cs.key;
    setHubAI(cs.hubAI);
    // Declared outside the try because the fields put in before a throw are checked too: a failed
    // request must still carry an "answer" field, empty and in first place.
    Response reply;
    std::string err;
    try {
      serveAIWith(reply, c, aiReq(cs.fields), bases);
    } catch (const Error& e) {
      err = e.what();
    }
    EXPECT_EQ(err, cs.error) << cs.name;
    ASSERT_FALSE(reply.Fields.empty()) << cs.name;
    EXPECT_EQ(reply.Fields[0].name, "answer") << cs.name;
    EXPECT_EQ(reply.Fields[0].value, cs.answer) << cs.name;
    // Searched by name, since only the answer's place is fixed; it stays empty when the reply has
    // no such field, as with the own key.
    std::string left;
    for (auto& f : reply.Fields)
      if (f.name == "left") left = f.value;
    EXPECT_EQ(left, cs.left) << cs.name;
  }
}

TEST(Plain, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"**bold** and __under__", "bold and under"},
      {"> quote\n# head\n`code`", "quote head code"},
      {"\u2018a\u2019 \u201Cb\u201D", "'a' \"b\""},
      {"x \u2014 y", "x - y"},
      {"1\u20132", "1-2"},
      {"wait\u2026", "wait..."},
      {"  line\n\n  two\t ", "line two"},
      {"", ""},
  };
  for (auto& cs : cases) EXPECT_EQ(plain(cs.in), cs.out) << cs.in;
}
}  // namespace
}  // namespace ov::bridge
