// What the Hub client calls of the phone's messaging, calls and parties and of the
// social apps: the handlers the Hub dispatcher offers a request to, and the facts
// the Hub request and poll read. Neutral until their owners land (pending_hub.cpp).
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

// Social apps: delegated kinds and the last handler of the chain.
void handlePaintPost(const fs::path& G, bool host, Response& reply, const Config& c, const Request& req);
void clipPost(const fs::path& G, bool host, Response& reply, const Config& c, const Request& req);
void handlePhotoTag(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c, const Request& req);
void handlePostInsights(Response& reply, const Config& c, const Request& req);
void handleSavedFolder(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c, const Request& req);
void handlePetPage(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const PictureFn& pic, const Config& c,
                   const Request& req);
void handleStoryHighlight(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const Config& c,
                          const Request& req);
void handleStorySticker(const fs::path& D, bool host, Response& reply, hub::IdRun& run, const PictureFn& pic,
                        const Config& c, const Request& req);
// Pages, groups, pokes, the about block and the feed shuffle; any other kind is offered
// in turn to handleMail, handleHedgetalk, handleMsgPhoto and handleSocial6, and one none
// of them takes fails with "unknown request %q".
void handleSocial4(const fs::path& D, bool host, const PictureFn& pic, Response& reply, const Config& c,
                   const Request& req);
// Hedgetalk: every kind beginning with "ht" (served or refused); true when taken.
bool handleHedgetalk(const fs::path& D, bool host, const PictureFn& pic, Response& reply, const Config& c,
                     const Request& req);
// htSpot, htPeople and htSpotView, handed on by handleHedgetalk.
void handleHedgetalk2(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req);
// Hidden and blocked people, hides, post follows, unblocks and saving post photos.
bool handleSocial6(const fs::path& D, bool host, Response& reply, const Config& c, const Request& req);
}  // namespace ov::phone
