// The digging mini-game's Hub requests.
#pragma once
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::creators {
// zuvoApi: GET or POST to /api/zuvo/<ep> (ep: 1 to 20 lower-case letters) with the
// request's x_ fields as the query or the JSON body; the answer is flattened.
void handleZUVOApi(bridge::Response& reply, const shell::Config& acting, const bridge::Request& req);
}  // namespace ov::phone::creators
