// The Hub dispatcher's own request kinds, one handler per family, and what each
// of them is handed; the handlers of the phone's kinds are the program's to give
// (app/hub_kinds.cpp), so the Hub client names no phone code.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/hooks.h"
#include "bridge/bus.h"
#include "hub/identity.h"
namespace ov::hub {
using bridge::Request;
using bridge::Response;

// Given a request field name: the picture path and crop of the player at this PC;
// throws ov::Error for a guest or a missing picture.
using PictureFn = std::function<std::pair<std::string, std::string>(std::string_view field)>;

struct HubCall {
  const fs::path& G;  // the game's user folder
  const fs::path& D;  // the acting player's exchange folder
  bridge::Response& reply;
  const Config& settings;  // acting for the player
  const bridge::Request& req;
  IdRun& run;
  bool host;
  const PictureFn& picture;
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

// Every handler the dispatcher hands a request to. The Hub's own families have their
// defaults here; the phone's handlers are set by the program at start-up (hubRoutes),
// and one left unset takes nothing (an offered kind goes on, the rest are unknown).
// Tests put recording stand-ins in their place to see where a request goes.
struct HubRoutes {
  // Offered handlers: true when they took the request (then a throw is its error).
  bool (*phone2)(const fs::path& G, const fs::path& D, Response&, const Config&, const Request&) = nullptr;
  bool (*phone3)(const fs::path& D, bool host, Response&, const Config&, const Request&) = nullptr;
  bool (*calls9)(bool host, Response&, const Config&, const Request&) = nullptr;
  bool (*calls2)(bool host, Response&, const Config&, const Request&) = nullptr;
  bool (*party)(bool host, Response&, const Config&, const Request&) = nullptr;
  decltype(&handlePosting) posting = &handlePosting;
  decltype(&handlePostActions) postActions = &handlePostActions;
  decltype(&handleMessages) messages = &handleMessages;
  decltype(&handleProfile) profile = &handleProfile;
  decltype(&handleDealer) dealer = &handleDealer;
  decltype(&handleModeration) moderation = &handleModeration;
  // Delegated kinds, and the last handler of the chain.
  void (*paintPost)(const fs::path& G, bool host, Response&, const Config&, const Request&) = nullptr;
  void (*clipPost)(const fs::path& G, bool host, Response&, const Config&, const Request&) = nullptr;
  void (*photoTag)(const fs::path& D, bool host, Response&, IdRun&, const Config&, const Request&) = nullptr;
  void (*postInsights)(Response&, const Config&, const Request&) = nullptr;
  void (*savedFolder)(const fs::path& D, bool host, Response&, IdRun&, const Config&, const Request&) = nullptr;
  void (*petPage)(const fs::path& D, bool host, Response&, IdRun&, const PictureFn&, const Config&,
                  const Request&) = nullptr;
  void (*storyHighlight)(const fs::path& D, bool host, Response&, IdRun&, const Config&, const Request&) = nullptr;
  void (*storySticker)(const fs::path& D, bool host, Response&, IdRun&, const PictureFn&, const Config&,
                       const Request&) = nullptr;
  void (*social4)(const fs::path& D, bool host, const PictureFn&, Response&, const Config&, const Request&) = nullptr;

  // The handlers above that nobody set, listed by hand: a handler added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("phone2", phone2, "phone3", phone3, "calls9", calls9, "calls2", calls2, "party", party,
                        "posting", posting, "postActions", postActions, "messages", messages, "profile", profile,
                        "dealer", dealer, "moderation", moderation, "paintPost", paintPost, "clipPost", clipPost,
                        "photoTag", photoTag, "postInsights", postInsights, "savedFolder", savedFolder, "petPage",
                        petPage, "storyHighlight", storyHighlight, "storySticker", storySticker, "social4",
                        social4);
  }
};
// The routes handleHub uses; set once at start-up, before the bus and the Hub loop start.
HubRoutes& hubRoutes();
// handleHub with the given handlers.
void handleHubWith(const HubRoutes& to, const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req);
}  // namespace ov::hub
