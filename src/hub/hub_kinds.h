// The Hub dispatcher's own request kinds, one handler per family, and what each
// of them is handed.
#pragma once
#include <filesystem>
#include <string_view>
#include "bridge/bus.h"
#include "hub/identity.h"
#include "phone/hub_handlers.h"
namespace ov::hub {

struct HubCall {
  const fs::path& G;  // the game's user folder
  const fs::path& D;  // the acting player's exchange folder
  bridge::Response& reply;
  const Config& settings;  // acting for the player
  const bridge::Request& req;
  IdRun& run;
  bool host;
  const phone::PictureFn& picture;
};

enum class KindFamily { None, Posting, PostActions, Messages, Profile, Dealer, Moderation };
// The family of an own kind, matched whole and case-sensitively.
KindFamily ownKindFamily(std::string_view kind);
// True when the kind goes to a social-apps handler.
bool delegatedKind(std::string_view kind);

void handlePosting(HubCall& c);      // crofPost, folvPost, stories, comparisons
void handlePostActions(HubCall& c);  // edit, like, react, comment, collaborations
void handleMessages(HubCall& c);     // messages and calls
void handleProfile(HubCall& c);      // profile, friends and account
void handleDealer(HubCall& c);       // online dealer and bot stock
void handleModeration(HubCall& c);   // reports and moderation

// Every handler the dispatcher hands a request to. The program uses the defaults;
// tests put recording stand-ins in their place to see where a request goes.
struct HubRoutes {
  decltype(&phone::handlePhone2) phone2 = &phone::handlePhone2;
  decltype(&phone::handlePhone3) phone3 = &phone::handlePhone3;
  decltype(&phone::handleCalls9) calls9 = &phone::handleCalls9;
  decltype(&phone::handleCalls2) calls2 = &phone::handleCalls2;
  decltype(&phone::handleParty) party = &phone::handleParty;
  decltype(&handlePosting) posting = &handlePosting;
  decltype(&handlePostActions) postActions = &handlePostActions;
  decltype(&handleMessages) messages = &handleMessages;
  decltype(&handleProfile) profile = &handleProfile;
  decltype(&handleDealer) dealer = &handleDealer;
  decltype(&handleModeration) moderation = &handleModeration;
  decltype(&phone::handlePaintPost) paintPost = &phone::handlePaintPost;
  decltype(&phone::clipPost) clipPost = &phone::clipPost;
  decltype(&phone::handlePhotoTag) photoTag = &phone::handlePhotoTag;
  decltype(&phone::handlePostInsights) postInsights = &phone::handlePostInsights;
  decltype(&phone::handleSavedFolder) savedFolder = &phone::handleSavedFolder;
  decltype(&phone::handlePetPage) petPage = &phone::handlePetPage;
  decltype(&phone::handleStoryHighlight) storyHighlight = &phone::handleStoryHighlight;
  decltype(&phone::handleStorySticker) storySticker = &phone::handleStorySticker;
  decltype(&phone::handleSocial4) social4 = &phone::handleSocial4;
};
// handleHub with the given handlers.
void handleHubWith(const HubRoutes& to, const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req);
}  // namespace ov::hub
