// The quorl page's website chat as the Hub relays it: the newest messages, sending one
// and reporting one.
#pragma once
#include <string_view>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::creators {
// Chat, ChatSend or ChatReport for the acting player; any other name does nothing.
void quorlChatOp(std::string_view op, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req);
// The chat state the phone knows: "ok", "off", "down" or "setup"; anything else is "down".
std::string quorlChatState(std::string_view hubState);
}  // namespace ov::phone::creators
