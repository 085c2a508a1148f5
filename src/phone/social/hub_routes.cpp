/*
 * Stores the addresses of the social handlers in the caller's route table; nothing is called here
 * and no other field is touched.
 */
#include "phone/social/hub_handlers.h"

namespace ov::phone {
void setSocialHubRoutes(hub::HubRoutes& to) {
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
