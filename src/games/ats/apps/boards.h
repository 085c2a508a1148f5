// The truck phone's community boards: each board is a hashtag on the Hub, some keyed by
// city or trucking company. Reading a board reads the tag's view; posting makes a photo
// post whose caption carries the tag.
#pragma once
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// The tag of a board and key; throws "which board?" or "which city?".
std::string atsBoardTag(const std::string& board, const std::string& key);
nlohmann::json atsXBoard(const std::vector<bridge::Field>& fields);
nlohmann::json atsXBoardPost(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
