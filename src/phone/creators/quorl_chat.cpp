/*
 * Relays the website chat between phone and Hub: quorlChatOp reads the messages, sends one or
 * reports one, depending on op. Texts are clipped and message ids checked in both directions, so a
 * message with an unusable id is left out when reading and refused when reporting. Errors from the
 * checks are thrown before the Hub is called.
 */
#include "phone/creators/quorl_chat.h"
#include <string>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "phone/commerce/commerce_read.h"
#include "phone/creators/creators_common.h"
#include "shell/state.h"
namespace ov::phone::creators {
namespace {
constexpr size_t kQuorlMessages = 60, kQuorlTextChars = 600, kQuorlIDChars = 24;
}  // namespace

std::string quorlChatState(std::string_view s) {
  // The match is exact, so "OK" and an empty state both become "down".
  if (s == "ok" || s == "off" || s == "down" || s == "setup") return std::string(s);
  return "down";
}

void quorlChatOp(std::string_view op, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req) {
  json a;
  if (op == "Chat") {
    hub::hubDo(acting, "GET", "/api/quorl/chat", hub::NoBody{}, &a);
    reply.Fields.push_back(bridge::fB("on", jBool(a, "on")));
    reply.add("state", quorlChatState(jText(a, "state")));
    reply.Fields.push_back(bridge::fB("canSend", jBool(a, "canSend")));
    reply.add("why", clip(jText(a, "why"), 120));
    reply.add("me", clip(jText(a, "me"), 40));
    const json& msgs = jList(a, "messages");
    size_t n = 0;
    // Starts at the newest 60: of 75 messages, index 15 is the first. The comparison comes first
    // because the sizes are unsigned and 10 - 60 would wrap to a huge index.
    for (size_t i = msgs.size() > kQuorlMessages ? msgs.size() - kQuorlMessages : 0; i < msgs.size(); ++i) {
      const json& m = msgs[i];
      std::string id = jText(m, "id");
      // Skipping comes before n goes up, so the rows stay numbered without gaps. Older messages
      // don't fill the freed places, so fewer than 60 rows may be sent.
      if (!commerce::isWordID(id, kQuorlIDChars)) continue;
      std::string p = "m" + std::to_string(n++) + "_";
      reply.add(p + "id", id);
      reply.add(p + "by", clip(jText(m, "by"), 40));
      reply.add(p + "text", clip(jText(m, "text"), kQuorlTextChars));
      reply.Fields.push_back(bridge::fI(p + "time", jInt(m, "time")));
      reply.Fields.push_back(bridge::fB(p + "fs25", jBool(m, "fs25")));
      reply.Fields.push_back(bridge::fB(p + "mine", jBool(m, "mine")));
    }
    reply.Fields.push_back(bridge::fI("n", int64_t(n)));
  } else if (op == "ChatSend") {
    // Trimmed before the empty test, so a text of spaces is refused as well.
    std::string text = trimSpace(req.get("text"));
    if (text.empty()) throw Error("write a message");
    hub::hubDo(acting, "POST", "/api/quorl/chat/send", json{{"text", clip(text, kQuorlTextChars)}}, &a);
    reply.add("id", clip(jText(a, "id"), kQuorlIDChars));
    shell::logf("sent a message to the Quorl website chat");
  } else if (op == "ChatReport") {
    std::string id = req.get("id");
    if (!commerce::isWordID(id, kQuorlIDChars)) throw Error("bad message");
    hub::hubDo(acting, "POST", "/api/quorl/chat/report", json{{"id", id}});
  }
}
}  // namespace ov::phone::creators
