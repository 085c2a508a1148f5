// The truck phone's Hub views (feed, trending, hashtags, saved posts, memories, reels,
// showcase, known issues, the public chat feed, events and contests) and its actions on
// events, contests, message reactions and the radio shows: each one Hub call.
#pragma once
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// A view: GET path with the given query keys taken from the fields (trimmed, cut to 80).
nlohmann::json atsXHubView(const std::string& path, const std::vector<std::string>& keys,
                           const std::vector<bridge::Field>& fields);
nlohmann::json atsXEventAct(const std::vector<bridge::Field>& fields);
nlohmann::json atsXContestAct(const std::vector<bridge::Field>& fields);
nlohmann::json atsXMsgReact(const std::vector<bridge::Field>& fields);
// The radio shows with episode addresses made absolute on the Hub.
nlohmann::json atsXRadioShows();
// Registers the kinds above with their calls per minute.
void atsFeedsReg();
}  // namespace ov::ats
