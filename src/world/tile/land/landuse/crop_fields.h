// The crop fields of a detail-3 tile: a ground layer on the terrain for every crop and,
// for crops that stand tall, a top layer at crop height and walls along the field's
// edge; the field and crops lines of tile.xml.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Ground;

// One field that got at least one triangle, in the order of the land-use list.
struct lx3Field {
  std::string k;     // crop key
  bool typ = false;  // the place's typical crop (the map gave none that is known)
  std::string raw;   // the map's own tag
  double cx = 0, cz = 0, r = 0;
};

// Outlines of more points than this are skipped like ones that cannot be drawn.
inline constexpr size_t kLx3MaxOutline = 4096;

// Edge of the grid cells the fields are cut into: 8 m, or coarser so that a total field
// area of that many m² stays near 140000 ground triangles.
double lx3CropCell(double totalArea);
// The typical crop at a place; r in 0..1 picks among the region's crops.
std::string lx3TypicalCrop(double lon, double lat, double r);
// The heights of the crops, "%.1f" each, joined by ",".
std::string lx3CropHeights(const std::vector<std::string>& crops);
// One field line per field, then the crops line naming dir (the shared folder as
// "../<set>/", or empty); no lines without fields.
std::vector<std::string> lx3CropXML(const std::vector<lx3Field>& fields, std::string_view dir);
// Builds the crop meshes, their nodes and green-stage textures into out.
std::vector<lx3Field> lx3Crops(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, const NewMeshFn& newMesh,
                               wl2Out& out, double mpu);
}  // namespace ov::tile
