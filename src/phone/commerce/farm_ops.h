// Farm sharing: the game at this PC publishes farm snapshots and events, any player
// sends join-me invitations and reads the plates kept on the Hub. The same handler
// serves the radio episodes and the auctions.
#pragma once
#include <string>
#include <string_view>
#include "hub/hub_request.h"
namespace ov::phone::commerce {
// Farm data of the mod: a JSON object text of at most 256 KiB after trimming, passed
// on unchanged. Throws "farm data too big or empty" or "bad farm data".
hub::JsonBody farmJSON(std::string_view text);
// A plate text: upper case, A-Z 0-9 blank and "-" only, at most 10 characters, trimmed.
std::string plateText(std::string_view text);
}  // namespace ov::phone::commerce
