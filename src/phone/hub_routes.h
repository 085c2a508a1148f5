// The Hub dispatcher's routes to the phone: the handlers of the phone's messaging,
// calls, parties and social apps that handleHub offers a request to or delegates it to
// (the program puts them in place at start-up, app/wiring.cpp).
#pragma once
#include "hub/hub_kinds.h"
namespace ov::phone {
void setPhoneHubRoutes(hub::HubRoutes& to);
}  // namespace ov::phone
