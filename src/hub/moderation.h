// Reports and the moderation view: the list of moderated players as mod.xml.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "hub/social_records.h"
namespace ov::hub {
// Avatars fetched for a moderation list, however many players the Hub sends.
inline constexpr size_t kModAvatars = 80;
// The mod element with the role, the players and the time of writing; `now` is
// asked for each player and once more for the document. Throws BadReply for a
// reply of the wrong shape before any picture is fetched.
XmlElem modPlayersDoc(const json& reply, const Picker& pk, const std::function<int64_t()>& now);
}  // namespace ov::hub
