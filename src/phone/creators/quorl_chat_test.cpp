/*
 * Tests the chat through handleCreator, the way a phone request arrives, with a fake Hub behind
 * it. The cases sit at the limits: more messages than are shown, texts one character too long and
 * ids with a forbidden character or one character too many.
 */
#include "phone/creators/quorl_chat.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

struct QuorlChat : CommerceTest {
  // kind is the full request name, such as "quorlChatSend", so the way from that name to
  // quorlChatOp is tested too.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleCreator(G, r, c, q); }, kind, std::move(f));
  }
};

TEST(QuorlChatState, FourWordsElseDown) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"ok", "ok"}, {"off", "off"}, {"down", "down"}, {"setup", "setup"}, {"OK", "down"}, {"", "down"}, {"busy", "down"}};
  for (auto& k : cases) EXPECT_EQ(quorlChatState(k.in), k.want) << k.in;
}

TEST_F(QuorlChat, ReadsTheLastSixtyValidMessages) {
  json msgs = json::array();
  // Messages 20 and 70 get an id with a dot, which is not valid. Both lie among the newest 60, so
  // they take up places there without being shown.
  for (int i = 0; i < 75; ++i)
    msgs.push_back({{"id", (i == 20 || i == 70) ? "a." + std::to_string(i) : "m" + std::to_string(i)},
                    {"text", i == 74 ? std::string(601, 'x') : "t"}, {"time", 1700000000123}, {"mine", i == 74}});
  hub.on("GET", "/api/quorl/chat", Reply::json({{"on", true}, {"state", "off"}, {"messages", msgs}, {"me", "Me"}}));
  auto o = ask("quorlChat");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("state"), "off");
  // Indexes 15 to 74 are 60 messages; less the two with bad ids, 58 remain, numbered m0 to m57.
  EXPECT_EQ(o.field("n"), "58");
  EXPECT_EQ(o.field("m0_id"), "m15");
  EXPECT_EQ(o.field("m57_id"), "m74");
  // The cut text is 600 characters with the ellipsis counted in, so 599 of the original remain.
  EXPECT_EQ(o.field("m57_text"), std::string(599, 'x') + "…");
  // The time is too large for 32 bits, so a narrower integer on the way would show here.
  EXPECT_EQ(o.field("m57_time"), "1700000000123");
  EXPECT_EQ(o.field("m57_mine"), "true");
  EXPECT_FALSE(has(o, "m58_id"));
  auto names = o.names();
  std::vector<std::string> head(names.begin(), names.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"on", "state", "canSend", "why", "me", "m0_id"}));
}

TEST_F(QuorlChat, SendAndReport) {
  hub.on("POST", "/api/quorl/chat/send", Reply::json({{"id", std::string(30, 'i')}}));
  hub.on("POST", "/api/quorl/chat/report", Reply::json(json::object()));
  EXPECT_EQ(ask("quorlChatSend", {{"text", "   "}}).error, "write a message");
  // The blank message must be refused without a request to the Hub.
  EXPECT_EQ(hubCalls(), 0u);
  auto o = ask("quorlChatSend", {{"text", " " + std::string(601, 'y') + " "}});
  ASSERT_EQ(o.error, "");
  // The returned id is clipped to 24 characters, again with the ellipsis included.
  EXPECT_EQ(o.field("id"), std::string(23, 'i') + "…");
  EXPECT_EQ(onlyBody("POST", "/api/quorl/chat/send"), (json{{"text", std::string(599, 'y') + "…"}}));
  EXPECT_EQ(ask("quorlChatReport", {{"id", "a.b"}}).error, "bad message");
  EXPECT_EQ(ask("quorlChatReport", {{"id", std::string(25, 'a')}}).error, "bad message");
  EXPECT_EQ(ask("quorlChatReport", {{"id", "Ab_-9"}}).error, "");
  EXPECT_EQ(onlyBody("POST", "/api/quorl/chat/report"), (json{{"id", "Ab_-9"}}));
}
}  // namespace
}  // namespace ov::phone::creators
