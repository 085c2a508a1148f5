// A built tile as the viewer sees it: tile.i3d's materials and shape nodes, the meshes of
// the shapes file it names and the textures its materials use, all read from the tile
// folder (and the shared sheet folder of a detail-3 tile beside it), nowhere else.
#pragma once
#include <array>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shapes_reader.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/kit/texture_rows.h"
namespace tileview {
namespace fs = std::filesystem;

// A decoded texture with its box-filtered mip chain (level 0 first).
struct Texture {
  std::string file;
  std::vector<ov::tile::ddsImage> levels;
};

struct ViewMaterial {
  std::string name;
  std::array<float, 4> color{1, 1, 1, 1};  // diffuseColor, for materials without a texture
  bool textured = false;
  std::shared_ptr<const Texture> tex;   // null on a textured material: drawn magenta
  bool lit = false;                     // has an emissive map: drawn at night
  std::shared_ptr<const Texture> glow;  // null on a lit material: drawn magenta
  bool blend = false;
};

struct ViewNode {
  std::string name;
  const ShapeMesh* mesh = nullptr;
  size_t material = 0;
  std::array<double, 3> at{0, 0, 0};  // world translation, parents included
  bool hidden = false;                // itself or a parent has visibility="false"
};

struct TileScene {
  std::vector<ShapeMesh> meshes;
  std::vector<ViewMaterial> mats;
  std::vector<ViewNode> nodes;  // renderable shapes in file order
  std::vector<std::string> notes;  // what is drawn magenta, and why
  // The texture families that the way of counting v the scene was read with draws
  // mirrored top to bottom (their rows in the texture table say so), one line each:
  // the family and its textures in this scene.
  std::vector<std::string> mirrored;
  // The ground's extent in world x and z (the top view's square) and its heights.
  double x0 = 0, x1 = 0, z0 = 0, z1 = 0, y0 = 0, y1 = 0;
};

// Throws ov::Error "<file>: <problem>" for the first problem found: a missing or bad
// tile.i3d, a missing, cut or garbled shapes file, a shape id that is not in it, a texture
// named outside the tile folder, a DDS that does not decode. A texture that is simply not
// there (or a game file) is no error: it is drawn magenta and noted.
// scene names the scene file in the folder: "tile.i3d" for a tile, or a far folder's
// "far.i3d", "fbld.i3d" or "fhouse.i3d" (the messages say tile.i3d for any of them).
// Every texture is read by one way of counting v over its stored rows, the game's as
// the viewer takes it (kGameV) unless another is asked for: no family is read its own way,
// so a family whose files and meshes disagree under that way shows mirrored, as it would
// in such a game.
inline constexpr ov::tile::wtGameV kGameV = ov::tile::wtGameV::upFromLastRow;
TileScene loadTile(const fs::path& dir, const std::string& scene = "tile.i3d", ov::tile::wtGameV rule = kGameV);

// Adds the nodes of another scene laid over the same ground (a far tile's buildings over
// the far tile): the frame stays the first scene's, its heights widened to hold both.
void addScene(TileScene& into, TileScene&& more);

// Moves every node of a scene by (dx, dy, dz) metres, its frame with it: a neighbouring
// tile laid beside another (dx its edge for the one east), or one lifted by its hmin.
void shift(TileScene& scene, double dx, double dy, double dz);

// A far tile with its far buildings, placed as the mod places them: the far tile's mesh is
// built relative to its base height, so it stands at the hmin its reply gives; the far
// buildings' heights are the Hub's own ground heights, so their scenes stand at 0. farDir
// holds far.i3d; bldDir (empty for none) fbld.i3d and fhouse.i3d, each drawn when it is there.
TileScene loadFarView(const fs::path& farDir, double farHmin, const fs::path& bldDir,
                      ov::tile::wtGameV rule = kGameV);

// "ground", or a piece of it cut by the big-mesh split ("ground2", …): the terrain.
bool groundPiece(std::string_view name);
// The ground's cover (the meshes named "lawn…"), taken as one surface.
bool coverPiece(std::string_view name);
// The triangles of the ground's cover where the scene places them, as the T-junction
// count takes them.
std::vector<ov::tile::testutil::WorldTri> coverTriangles(const TileScene& scene);
// The same, mesh by mesh: the pieces of one that the big-mesh split cut (lawnA, lawnA2,
// …) taken together under the name without the number.
std::map<std::string, std::vector<ov::tile::testutil::WorldTri>> coverTrianglesByMesh(const TileScene& scene);
// The cover's triangles that repeat one of their mesh (testutil::repeatedTris, mesh by
// mesh), with the first few where they stand.
struct CoverRepeats {
  size_t tris = 0, repeated = 0;  // (tris: those counted)
  std::string first;
  double share() const { return tris ? 100.0 * double(repeated) / double(tris) : 0.0; }
};
CoverRepeats coverRepeats(const TileScene& scene);

// One line on a node: name, triangles, material and its texture, hidden or lit, extent.
std::string describe(const TileScene& scene, const ViewNode& n);

}  // namespace tileview
