// The World's Hub relays of environment facts, navigation and sky places: each asks
// the Hub once through worldHubCall and flattens the answer into reply fields, a
// record as one field of "|"-joined parts, a list as repeated fields of one name.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::world {

// The fields of a 200 answer of "/api/world/env" (the worldEnv reply).
void envFields(const json& a, bridge::Response& reply);
// The fields of a 200 answer of a navigation kind.
void navFields(std::string_view kind, const json& a, bridge::Response& reply);
// The fields of a 200 answer of "/api/world/skyplaces".
void skyFields(const json& a, bridge::Response& reply);

// The parts of one record field joined by "|".
std::string barJoin(std::initializer_list<std::string> parts);
// A World position of a request field: a finite decimal number above zero.
bool worldPosition(std::string_view text, double& out);
// "/api/world/<what>?u=%.3f&v=%.3f".
std::string worldPositionPath(std::string_view what, double u, double v);
}  // namespace ov::world
