// What the Hub client calls of the phone's social apps: the kinds the Hub dispatcher
// delegates to them and the last handler of its chain (setSocialHubRoutes puts them in
// the dispatcher's routes; the program calls it at start, app/wiring.cpp).
#pragma once
#include <filesystem>
#include "hub/hub_kinds.h"
#include "phone/hub_handlers.h"
namespace ov::hub { struct IdRun; }
namespace ov::phone {
void setSocialHubRoutes(hub::HubRoutes& to);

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
