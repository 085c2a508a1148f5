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
}  // namespace ov::hub
