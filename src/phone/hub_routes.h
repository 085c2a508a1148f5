// The Hub dispatcher's routes to the phone: the handlers of the phone's messaging,
// calls and parties that handleHub offers a request to (the program puts them in place
// at start-up, app/wiring.cpp, beside the social apps' setSocialHubRoutes).
#pragma once
#include "hub/hub_kinds.h"
namespace ov::phone {
void setPhoneHubRoutes(hub::HubRoutes& to);
}  // namespace ov::phone
