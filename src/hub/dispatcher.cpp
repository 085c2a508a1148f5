// The Hub dispatcher: works out the acting player, offers the request to the phone
// handlers, then serves the own kinds, the social-apps kinds and the fallback.
#include <array>
#include <map>
#include "base/error.h"
#include "base/text.h"
#include "hub/bus_handlers.h"
#include "hub/hub_kinds.h"
#include "hub/sync.h"
namespace ov::hub {
namespace {
using F = KindFamily;
// Built once on first use. The keys are views of string literals, which live as long as the
// program; a name made at run time could not be stored this way. Lookups are whole and
// case-sensitive, so "crofpost" finds nothing.
const std::map<std::string_view, F>& ownKinds() {
  static const std::map<std::string_view, F> m = [] {
    std::map<std::string_view, F> k;
    for (auto n : {"crofPost", "folvPost", "folvComparePost", "folvCompareInfo", "folvCompareFeed", "storyPost",
                   "storyView", "storyDelete"})
      k[n] = F::Posting;
    for (auto n : {"postEdit", "crofDelete", "crofLike", "react", "share", "crofComment", "commentPin",
                   "commentReact", "reactors", "folvCollab", "folvCollabInfo", "folvCollabOwned"})
      k[n] = F::PostActions;
    for (auto n : {"msgSend", "msgEdit", "msgUnsend", "msgForward", "msgEmoji", "callStart", "callAnswer", "callEnd"})
      k[n] = F::Messages;
    for (auto n : {"hello", "profile", "search", "follow", "bioSet", "nameSet", "avatarSet", "coverSet",
                   "avatarRemove", "friendAdd", "friendAccept", "friendDecline", "friendRemove", "friendBlock",
                   "webcode", "notifRead", "stats", "gameScore"})
      k[n] = F::Profile;
    for (auto n : {"listingPost", "listingBuy", "listingUnbuy", "listingCancel", "dealerAck", "botStock"})
      k[n] = F::Dealer;
    for (auto n : {"report", "modPlayers", "modAct"}) k[n] = F::Moderation;
    return k;
  }();
  return m;
}

enum class To { PaintPost, ClipPost, PhotoTag, PostInsights, SavedFolder, PetPage, StoryHighlight, StorySticker };
// A new kind for an existing handler needs only a row here; a new To value also needs a case in
// delegatedSet and in the switch of handleHubWith.
const std::map<std::string_view, To>& delegated() {
  static const std::map<std::string_view, To> m = {
      {"paintPost", To::PaintPost},
      {"clipPost", To::ClipPost},
      {"photoTag", To::PhotoTag},
      {"photoTagGet", To::PhotoTag},
      {"photoTagInfo", To::PhotoTag},
      {"postView", To::PostInsights},
      {"postInsights", To::PostInsights},
      {"postInsightsInfo", To::PostInsights},
      {"savedFolder", To::SavedFolder},
      {"savedFolderGet", To::SavedFolder},
      {"savedFolderInfo", To::SavedFolder},
      {"petPage", To::PetPage},
      {"petPagesGet", To::PetPage},
      {"petPagesInfo", To::PetPage},
      {"storyHighlight", To::StoryHighlight},
      {"storyHighlightGet", To::StoryHighlight},
      {"storyHighlightInfo", To::StoryHighlight},
      {"storyHighlightList", To::StoryHighlight},
      {"storyStickerInfo", To::StorySticker},
      {"storyStickerPost", To::StorySticker},
      {"storyStickerAnswer", To::StorySticker},
      {"storyStickerAnswers", To::StorySticker},
      {"storyStickerPlaces", To::StorySticker},
      {"storyStickerLayoutPost", To::StorySticker},
  };
  return m;
}
}  // namespace

// None means that no family serves the kind; the delegated table and the fallback may still take
// it.
KindFamily ownKindFamily(std::string_view kind) {
  auto it = ownKinds().find(kind);
  return it == ownKinds().end() ? F::None : it->second;
}
// True for a listed kind even when its handler was not installed; handleHubWith checks that
// separately.
bool delegatedKind(std::string_view kind) { return delegated().count(kind) > 0; }

void handleHub(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  handleHubWith(hubRoutes(), G, reply, settings, req);
}

// One table for the whole program: handlers assigned through this reference are the ones handleHub
// passes on.
HubRoutes& hubRoutes() {
  static HubRoutes r;
  return r;
}

namespace {
// Lets handleHubWith report an unknown request instead of calling an empty handler.
bool delegatedSet(const HubRoutes& to, To t) {
  switch (t) {
    case To::PaintPost: return to.paintPost != nullptr;
    case To::ClipPost: return to.clipPost != nullptr;
    case To::PhotoTag: return to.photoTag != nullptr;
    case To::PostInsights: return to.postInsights != nullptr;
    case To::SavedFolder: return to.savedFolder != nullptr;
    case To::PetPage: return to.petPage != nullptr;
    case To::StoryHighlight: return to.storyHighlight != nullptr;
    case To::StorySticker: return to.storySticker != nullptr;
  }
  return false;
}
}  // namespace

void handleHubWith(const HubRoutes& to, const fs::path& G, bridge::Response& reply, const shell::Config& settings,
                   const bridge::Request& req) {
  std::string key = req.get("as");
  if (key.empty()) key = "host";
  // Runs early because it throws for a malformed or unknown player, which stops the request before
  // runFor or a handler sees the key.
  Config acting = identCfg(key, req.get("asName"), req.get("asFarm"), settings);
  // Set on the copy made for this request, so the shared settings keep their value. Anything but
  // exactly "1" switches it off.
  acting.comparePosts = req.get("compare") == "1";
  IdRun& run = runFor(key);
  {
    // The lock covers just the time stamp and is released before handlers run, so a handler given
    // run can take run.mu itself.
    std::scoped_lock l(run.mu);
    run.lastUse = Clock::now();
  }
  bool host = key == "host";
  fs::path D = idFolder(G, key);
  // Holds G and req by reference, so it must not be kept after this request ends. The host check
  // comes when a handler asks for a picture, which lets a guest's other requests through.
  PictureFn picture = [&G, &req, host](std::string_view field) -> std::pair<std::string, std::string> {
    if (!host) throw Error("pictures only work for the player running Ostrevane Vorn");
    return {gamePicture(G, req.get(field)), req.get("crop")};
  };

  // The first handler to return true ends the request; false passes it on. A handler that is not
  // set is skipped like one that declined.
  if (to.phone2 && to.phone2(G, D, reply, acting, req)) return;
  if (to.phone3 && to.phone3(D, host, reply, acting, req)) return;
  if (to.calls9 && to.calls9(host, reply, acting, req)) return;
  if (to.calls2 && to.calls2(host, reply, acting, req)) return;
  if (to.party && to.party(host, reply, acting, req)) return;

  HubCall call{G, D, reply, acting, req, run, host, picture};
  // Own families come before the delegated table, so a kind entered in both would go to its
  // family. None falls through to the code below.
  switch (ownKindFamily(req.Kind)) {
    case F::Posting: return to.posting(call);
    case F::PostActions: return to.postActions(call);
    case F::Messages: return to.messages(call);
    case F::Profile: return to.profile(call);
    case F::Dealer: return to.dealer(call);
    case F::Moderation: return to.moderation(call);
    case F::None: break;
  }
  // Always throws, so the code after a call to it is not reached.
  auto unset = [&] { throw Error("unknown request " + goQuote(req.Kind)); };
  if (auto it = delegated().find(req.Kind); it != delegated().end()) {
    // A delegated kind whose handler the program did not give is unknown.
    if (!delegatedSet(to, it->second)) unset();
    switch (it->second) {
      case To::PaintPost: return to.paintPost(G, host, reply, acting, req);
      case To::ClipPost: return to.clipPost(G, host, reply, acting, req);
      case To::PhotoTag: return to.photoTag(D, host, reply, run, acting, req);
      case To::PostInsights: return to.postInsights(reply, acting, req);
      case To::SavedFolder: return to.savedFolder(D, host, reply, run, acting, req);
      case To::PetPage: return to.petPage(D, host, reply, run, picture, acting, req);
      case To::StoryHighlight: return to.storyHighlight(D, host, reply, run, acting, req);
      case To::StorySticker: return to.storySticker(D, host, reply, run, picture, acting, req);
    }
  }
  // Whatever no table lists arrives here, for instance "petPages", which matches neither "petPage"
  // nor "petPagesGet". With a fallback set, judging such a kind is left to it.
  if (!to.social4) unset();
  to.social4(D, host, picture, reply, acting, req);
}
}  // namespace ov::hub
