/*
 * Points five slots of the caller's HubRoutes at the phone's handlers and touches nothing else.
 */
#include "phone/hub_routes.h"

#include "phone/hub_handlers.h"

namespace ov::phone {
void setPhoneHubRoutes(hub::HubRoutes& to) {
  to.phone2 = &handlePhone2;
  to.phone3 = &handlePhone3;
  to.calls9 = &handleCalls9;
  to.calls2 = &handleCalls2;
  to.party = &handleParty;
}
}  // namespace ov::phone
