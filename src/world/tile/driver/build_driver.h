// The tile build: one decoded tile input in, tile.i3d + shapes + DDS + tile.xml out.
// The steps run from a table in a fixed order; each step is one replaceable operation,
// and a stage whose subsystem has not landed yet adds nothing.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace fs = std::filesystem;

struct wtBuilt {
  std::string Dir, I3D;
  double HMin = 0, Size = 0;
  int64_t Verts = 0, Tris = 0, Roads = 0, Bld = 0, Trees = 0;
  int64_t Bytes = 0;
  bool Synth = false;
  std::string Attr;
  bool Partial = false;
  int64_t Shapes = 0, Materials = 0, Look = 0;
};

// Everything one build holds; it belongs to the call and is never shared.
struct wtBuildCtx {
  wtTileIn t;
  fs::path dir;
  double mpu = 0;
  int64_t gen = 1, detail = 0;
  double size = 0;
  std::string heights;  // decoded samples
  wtGround grid;
  int64_t counter = 0;
  NewMeshFn newMesh;
  std::optional<wtTileIn> marked;  // the core's input when the site marks changed it; lives as long as out
  std::optional<wl2Out> out;       // generation 2 only
  std::shared_ptr<wl3Water> water;
  std::shared_ptr<wsMesh> ground;
  std::vector<std::shared_ptr<wsMesh>> groundList;  // the ground mesh, for stages that refine it
  // Meshes of the driver's own content (roads_*, buildingWalls, buildingRoofs, trees, tree cells, water).
  std::map<std::string, std::shared_ptr<wsMesh>> own;
  std::vector<std::string> ownRoadLines;  // generation-1 road lines of tile.xml
  int64_t ownBld = 0;
  ddsImage photo;
  wtTexTable texs;
  SharedSetPtr setHeld;  // detail 3: the process's set, held from the build's start to its end
  SharedSetPtr shared;
  std::string sharedAs;    // the folder the tile names for the set: its own, or its Ultra variant's
  std::string sharedName;  // set once the tile uses the shared folder
  std::set<std::string> usedShared;
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  std::vector<std::shared_ptr<wsMesh>> distinct;
  int64_t verts = 0, tris = 0;
  wtBuilt built;

  std::shared_ptr<wsMesh> ownMesh(const std::string& name);  // made with newMesh on first use
};

struct wtStage {
  std::string name;
  std::function<void(wtBuildCtx&)> run;
};
// The build's steps in their fixed order. Tests and landing subsystems replace an
// entry's operation by name; the order itself is not to be changed.
std::vector<wtStage>& wtBuildStages();
std::function<void(wtBuildCtx&)>& wtBuildStage(const std::string& name);
void wtResetBuildStages();

// Fills the rows and hooks through which the lower stages reach the later ground stages
// (the street pass's "wildflowers" and "deco" rows, the ground's lawn-patch and
// season-part hooks) and the shared sheet set (its builder, and the sheets the buildings
// ask it to encode besides its own). The program calls it at start (app/wiring.cpp), the
// tile tests, benchmarks and fuzz targets before they build; a stage that reaches one
// left unfilled fails with its name instead of leaving its part out. Calling it again
// fills them again.
void wtInstallStages();
// Those of its rows and hooks that are empty (installed_stages.cpp).
std::vector<std::string> wtStagesMissing();

// Called after every step with its name and duration (benchmarks).
using wtStepTimer = std::function<void(const std::string& step, std::chrono::nanoseconds took)>;

wtBuilt buildTileFiles(const wtTileIn& in, const fs::path& dir, double mpu, const wtStepTimer& timer = {});

// The tile format the build writes into tile.xml's "build": a folder built with an older
// one is built again (its files would disagree with the new rules, e.g. the way up of the
// ground picture's stored rows, or which of two neighbours builds a house on their shared
// edge), never mixed with new ones.
inline constexpr int64_t kWtTileBuild = 5;

// The tile description, from the build's values.
std::string wtTileXML(const wtBuildCtx& c, const std::vector<std::string>& roadLines,
                      const std::vector<std::string>& moreLines);
}  // namespace ov::tile
