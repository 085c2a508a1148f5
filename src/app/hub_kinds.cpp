/*
 * Points the phone entries of the Hub's route set at the phone handlers, so they can be called
 * through the set. Entries not named here keep their values, and a second call changes nothing.
 */
#include "app/hub_kinds.h"

#include "phone/hub_handlers.h"

namespace ov::app {
void setPhoneHubRoutes(hub::HubRoutes& to) {
  to.phone2 = &phone::handlePhone2;
  to.phone3 = &phone::handlePhone3;
  to.calls9 = &phone::handleCalls9;
  to.calls2 = &phone::handleCalls2;
  to.party = &phone::handleParty;
  to.paintPost = &phone::handlePaintPost;
  to.clipPost = &phone::clipPost;
  to.photoTag = &phone::handlePhotoTag;
  to.postInsights = &phone::handlePostInsights;
  to.savedFolder = &phone::handleSavedFolder;
  to.petPage = &phone::handlePetPage;
  to.storyHighlight = &phone::handleStoryHighlight;
  to.storySticker = &phone::handleStorySticker;
  to.social4 = &phone::handleSocial4;
}
}  // namespace ov::app
