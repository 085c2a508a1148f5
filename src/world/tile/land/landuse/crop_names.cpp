/*
 * The standing height decides which sheets a crop has: lx3CropStageNames adds top and side names
 * only when lx3CropHeight is above 0, and spells them through lx3CropTex.
 */
#include "world/tile/land/landuse/crop_names.h"

namespace ov::tile {

double lx3CropHeight(std::string_view crop) {
  if (crop == "corn") return 2.4;
  if (crop == "soy") return 0.8;
  if (crop == "wheat") return 0.9;
  if (crop == "cotton") return 1.1;
  return 0;
}

std::string lx3CropTex(std::string_view crop, std::string_view layer, std::string_view stage) {
  // The crop is dropped for layer g alone; wheat with t and soil still gives lx3c_wheat_t_soil.
  if (layer == "g" && stage == "soil") return "lx3c_soil";
  std::string s = "lx3c_";
  s.append(crop).append("_").append(layer).append("_").append(stage);
  return s;
}

std::vector<std::string> lx3CropStageNames(std::string_view crop) {
  std::vector<std::string> out{lx3CropTex(crop, "g", "soil")};
  for (std::string_view st : {"rows", "green", "stubble"}) out.push_back(lx3CropTex(crop, "g", st));
  if (lx3CropHeight(crop) > 0)
    for (std::string_view layer : {"t", "s"})
      for (std::string_view st : {"green", "ripe"}) out.push_back(lx3CropTex(crop, layer, st));
  return out;
}

}  // namespace ov::tile
