// The live map of the farm on the Hub: the positions the mod reports, the map's picture
// sent once (cropped, scaled, JPEG), and the yearly recap, all for the player at this PC.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::commerce {
// The request field as a decimal number within [lowest, highest], else the default
// (also for NaN and the infinities).
double liveNum(const bridge::Request& req, std::string_view name, double def, double lowest, double highest);
// A number in the shortest fixed-point form that reads back ("2048", "0.5").
std::string liveNumText(double v);
// The JPEG of the picture at 85, 70, 55 or 40, the first at most maxBytes. Throws
// "map picture too big".
std::string liveJPEG(int width, int height, const std::vector<uint8_t>& rgba, size_t maxBytes, int* quality = nullptr);
// Forgets which maps the Hub holds (tests).
void liveForgetMaps();

// The recap's fields from the Hub's answer.
std::vector<bridge::Field> wrappedFields(const json& answer, int64_t nowMs);
// "/api/wrapped" with the year asked for. Throws "bad year".
std::string wrappedPath(std::string_view year);
}  // namespace ov::phone::commerce
