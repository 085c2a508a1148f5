// The crops of the fields, their standing heights and the names of their growth-stage
// sheets ("lx3c_<crop>_<layer>_<stage>", the shared bare soil "lx3c_soil").
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>
namespace ov::tile {

// In the order the shared sheets are built.
inline constexpr std::array<std::string_view, 6> kLx3Crops = {"corn", "soy", "wheat", "cotton", "hay", "veg"};

// Metres the crop stands tall; 0 for hay, veg and crops not in the table. Crops above 0
// get a top ("t") and a side ("s") layer besides the ground ("g").
double lx3CropHeight(std::string_view crop);
// Sheet name of a crop's layer at a stage; the ground layer's "soil" is "lx3c_soil".
std::string lx3CropTex(std::string_view crop, std::string_view layer, std::string_view stage);
// "lx3c_soil", the ground stages rows, green, stubble, and for standing crops top green,
// top ripe, side green, side ripe.
std::vector<std::string> lx3CropStageNames(std::string_view crop);

}  // namespace ov::tile
