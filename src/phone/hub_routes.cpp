#include "phone/hub_routes.h"

#include "phone/hub_handlers.h"

namespace ov::phone {
void setPhoneHubRoutes(hub::HubRoutes& to) {
  to.phone2 = &handlePhone2;
  to.phone3 = &handlePhone3;
  to.calls9 = &handleCalls9;
  to.calls2 = &handleCalls2;
  to.party = &handleParty;
  to.paintPost = &handlePaintPost;
  to.clipPost = &clipPost;
  to.photoTag = &handlePhotoTag;
  to.postInsights = &handlePostInsights;
  to.savedFolder = &handleSavedFolder;
  to.petPage = &handlePetPage;
  to.storyHighlight = &handleStoryHighlight;
  to.storySticker = &handleStorySticker;
  to.social4 = &handleSocial4;
}
}  // namespace ov::phone
