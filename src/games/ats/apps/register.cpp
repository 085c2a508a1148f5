// The truck phone's Hub apps' kinds, registered at start with their calls per minute.
#include "games/ats/apps/community.h"
#include "games/ats/apps/feeds.h"
#include "games/ats/apps/send_queue.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
void atsPhoneAppsReg() {
  atsFeedsReg();
  atsCommunityReg();
  atsQueueReg();
}
}  // namespace ov::ats
