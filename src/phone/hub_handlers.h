// What the Hub client calls of the phone's messaging, calls and parties: the handlers
// the Hub dispatcher offers a request to, and the facts the Hub request and poll read
// (the social apps' are phone/social/hub_handlers.h). Neutral until their owners land
// (pending_hub.cpp).
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <nlohmann/json_fwd.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::hub { struct IdRun; }
namespace ov::phone {
namespace fs = std::filesystem;
using shell::Config;
using bridge::Request;
using bridge::Response;

// Given a request field name: the picture path and crop of the player at this PC;
// throws ov::Error for a guest or a missing picture.
using PictureFn = std::function<std::pair<std::string, std::string>(std::string_view field)>;

struct FSPlay {
  std::string map, server;
  bool fresh = false;
};
// The map and server the mod last reported; fresh within 10 minutes.
FSPlay fsPlayNow();
// After every host poll: the voice-party brief (null when absent).
void partyPollHook(const fs::path& D, const nlohmann::json& party, const Config& c);

// Offered handlers: true when they took the request (then a throw is its error).
bool handlePhone2(const fs::path& G, const fs::path& D, Response& reply, const Config& c, const Request& req);
bool handlePhone3(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req);
bool handleCalls9(bool host, Response& reply, const Config& c, const Request& req);
bool handleCalls2(bool host, Response& reply, const Config& c, const Request& req);
bool handleParty(bool host, Response& reply, const Config& c, const Request& req);

// The mail app's kinds and "msgPhoto", offered by the social fallback.
bool handleMail(Response& reply, const Config& c, const Request& req);
bool handleMsgPhoto(const PictureFn& picture, Response& reply, const Config& c, const Request& req);
}  // namespace ov::phone
