/*
 * Sends chat and call requests through the real dispatcher to a fake Hub, then checks three
 * things: the JSON body the Hub received, the fields answered to the phone and the host's message
 * cache. No request here names a guest, so all of them act as the host, whose run the fixture's
 * helpers read and fill directly. Tests that need a cached message seed it before the request.
 */
#include <gtest/gtest.h>
#include "hub/kinds_test_util.h"
#include "hub/message_cache.h"
#include "hub/social_records.h"
#include "hub/social_sync.h"
namespace ov::hub {
namespace {
using namespace testing;
using bridge::Field;

// Each helper takes the run's lock for itself, as cacheMessage requires of its caller, and
// releases it before returning, so none is held while a request runs.
struct MessagesTest : KindTest {
  // Throws when the id is not cached, which fails the test; use inCache to ask whether it is
  // there.
  HubMessage cached(const std::string& id) {
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    return hubMessageFrom(r.msgs.at(id));
  }
  bool inCache(const std::string& id) {
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    return r.msgs.contains(id);
  }
  void seed(const HubMessage& m) {
    auto& r = runFor("host");
    std::scoped_lock l(r.mu);
    cacheMessage(r, m);
  }
};

TEST_F(MessagesTest, BodiesOfTheOneRequestKinds) {
  for (const char* p : {"/api/messages", "/api/calls/answer", "/api/calls/end", "/api/messages/forward"})
    hub.on("POST", p, Reply::json({}));
  // The table pins the edge cases of the bodies: a missing reply field is sent as an empty text,
  // "yes" does not count as true, and a single blank "to" still counts as one chat.
  struct Case { const char* kind; std::vector<Field> f; const char* path; json body; } cases[] = {
      {"msgSend", {{"to", "u2"}, {"text", "hi"}}, "/api/messages", {{"to", "u2"}, {"text", "hi"}, {"reply", ""}}},
      {"callAnswer", {{"id", "c1"}, {"accept", "yes"}}, "/api/calls/answer", {{"id", "c1"}, {"accept", false}}},
      {"callAnswer", {{"id", "c1"}, {"accept", "true"}}, "/api/calls/answer", {{"id", "c1"}, {"accept", true}}},
      {"callEnd", {{"id", "c1"}}, "/api/calls/end", {{"id", "c1"}}},
      {"msgForward", {{"id", "m1"}, {"to", ""}}, "/api/messages/forward", {{"id", "m1"}, {"to", {""}}}},
  };
  for (auto& cs : cases) {
    // Forgets the requests of the previous case but not the routes; the two callAnswer cases share
    // a path and would otherwise count as two.
    hub.clear();
    auto o = run(cs.kind, cs.f);
    EXPECT_EQ(o.error, "") << cs.kind;
    EXPECT_TRUE(o.reply.Fields.empty()) << cs.kind;
    auto seen = hub.requests("POST", cs.path);
    ASSERT_EQ(seen.size(), 1u) << cs.kind;
    EXPECT_EQ(seen[0].json, cs.body) << cs.kind;
  }
}

// Tries 0, 5, 6 and 10006 chats; only 5 passes.
TEST_F(MessagesTest, ForwardTakesOneToFiveChats) {
  hub.on("POST", "/api/messages/forward", Reply::json({}));
  std::vector<Field> f{{"id", "m1"}};
  EXPECT_EQ(run("msgForward", f).error, "pick 1 to 5 chats");
  for (int i = 0; i < 5; ++i) f.push_back({"to", "c" + std::to_string(i)});
  EXPECT_EQ(run("msgForward", f).error, "");
  EXPECT_EQ(hub.requests("POST", "/api/messages/forward").at(0).json["to"].size(), 5u);
  f.push_back({"to", "c5"});
  // Drops the accepted request, so the zero at the end proves that the oversized lists were
  // refused before any Hub call.
  hub.clear();
  EXPECT_EQ(run("msgForward", f).error, "pick 1 to 5 chats");
  for (int i = 0; i < 10000; ++i) f.push_back({"to", "x"});
  EXPECT_EQ(run("msgForward", f).error, "pick 1 to 5 chats");
  EXPECT_EQ(hubCalls(), 0u);
}

TEST_F(MessagesTest, EditReplacesACachedMessageWhole) {
  HubMessage old{.id = "m1", .from = "me", .to = "u2", .text = "helo", .img = "00000000000000aa", .time = 5};
  seed(old);
  // The answer has no "img", so a merge with the old entry would wrongly keep the picture.
  json edited = {{"id", "m1"}, {"from", "me"}, {"to", "u2"}, {"text", "hello"}, {"time", 5}, {"edited", 9}};
  hub.on("POST", "/api/messages/edit", Reply::json(edited));
  auto o = run("msgEdit", {{"id", "m1"}, {"text", "hello"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("text"), "hello");
  EXPECT_EQ(cached("m1"), hubMessageFrom(edited));  // the picture went with the old entry

  // An old message not in the cache still answers its text and is not added.
  hub.on("POST", "/api/messages/edit", Reply::json({{"id", "m0"}, {"text", "older"}}));
  o = run("msgEdit", {{"id", "m0"}, {"text", "older"}});
  EXPECT_EQ(o.field("text"), "older");
  EXPECT_FALSE(inCache("m0"));

  // A refusal by the Hub and an answer that does not decode both throw before the cache is
  // touched, so the earlier text stays.
  hub.on("POST", "/api/messages/edit", Reply::error(403, "too late to edit"));
  EXPECT_EQ(run("msgEdit", {{"id", "m1"}}).error, "too late to edit");
  EXPECT_EQ(cached("m1").text, "hello");
  hub.on("POST", "/api/messages/edit", Reply::json({{"id", "m1"}, {"text", 7}}));
  EXPECT_NE(run("msgEdit", {{"id", "m1"}}).error, "");
  EXPECT_EQ(cached("m1").text, "hello");
}

TEST_F(MessagesTest, UnsendKeepsTheMessageWithoutItsContent) {
  HubMessage m{.id = "m2", .from = "me", .to = "u2", .text = "secret", .img = "00000000000000aa", .time = 7,
               .voice = "00000000000000bb", .dur = 3.5, .edited = 6, .reply = "m1", .replyText = "q"};
  seed(m);
  hub.on("POST", "/api/messages/unsend", Reply::json({{"id", "m2"}, {"unsent", true}}));
  // Only the content goes: sender, times and the quoted reply stay as they were.
  HubMessage want = m;
  want.unsent = true;
  want.text = "Unsent a message";
  want.img.clear();
  want.voice.clear();
  want.dur = 0;
  // The second round starts from an entry already unsent and must leave it the same.
  for (int i = 0; i < 2; ++i) {
    auto o = run("msgUnsend", {{"id", "m2"}});
    ASSERT_EQ(o.error, "");
    EXPECT_TRUE(o.reply.Fields.empty());
    EXPECT_EQ(cached("m2"), want) << "unsend " << i + 1;
  }
  {
    // The next sync's document shows the unsent message from the cache.
    auto& r = runFor("host");
    bool changed = false;
    // The sync reply carries no messages, so the text found in the document can only come from the
    // cache.
    XmlElem doc = syncDocument(json{{"messages", json::array()}}, r, false, false, Picker{c, hostDir(), false},
                               Clock::now(), changed);
    std::string x = xmlMarshal(doc);
    EXPECT_NE(x.find("text=\"Unsent a message\""), std::string::npos) << x;
    EXPECT_EQ(x.find("secret"), std::string::npos);
  }
  // An id that is not cached is no error, and no entry is made for it.
  EXPECT_EQ(run("msgUnsend", {{"id", "nope"}}).error, "");
  EXPECT_FALSE(inCache("nope"));
  hub.on("POST", "/api/messages/unsend", Reply::error(404, "no such message"));
  // Puts the full message back, so that the refused unsend has content it could have damaged.
  seed(m);
  EXPECT_EQ(run("msgUnsend", {{"id", "m2"}}).error, "no such message");
  EXPECT_EQ(cached("m2"), m);
}

TEST_F(MessagesTest, AnswersWithCaseFreeKeys) {
  // The Hub's keys differ in letter case from the names the handler asks for.
  hub.on("POST", "/api/messages/emoji", Reply::json({{"Emoji", "🌽"}}));
  hub.on("POST", "/api/calls/start", Reply::json({{"ID", "call-1"}}));
  EXPECT_EQ(run("msgEmoji", {{"with", "u2"}, {"emoji", "🌽"}}).field("emoji"), "🌽");
  EXPECT_EQ(hub.requests("POST", "/api/messages/emoji").at(0).json, json({{"with", "u2"}, {"emoji", "🌽"}}));
  auto o = run("callStart", {{"to", "u2"}});
  EXPECT_EQ(o.field("id"), "call-1");
  EXPECT_EQ(hub.requests("POST", "/api/calls/start").at(0).json, json({{"to", "u2"}}));
  // With no emoji in the answer the request still succeeds, and the field is still present in the
  // reply.
  hub.on("POST", "/api/messages/emoji", Reply::json(json::object()));
  o = run("msgEmoji", {{"with", "u2"}});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.names(), std::vector<std::string>{"emoji"});
}
}  // namespace
}  // namespace ov::hub
