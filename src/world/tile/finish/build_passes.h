// Night extras, minimap, wet look and the size passes that the build runs after the
// content stages. Each pass decides itself whether it acts at the tile's detail level.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace fs = std::filesystem;
using wtTexTable = std::map<std::string, ddsImage>;
using wtMatsNodes = std::pair<std::vector<wsMaterial>, std::vector<wsNode>>;

void wu3Night(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// The wet streaks under the street lights; run by the night pass.
void wu3Streaks(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
void wl3MiniMap(wtTileIn& t, wl2Out& out, double mpu);
// The wet and decor lines of tile.xml; `set` is the shared set the tile uses, or empty.
std::vector<std::string> wu3MoreXML(const wtTileIn& t, const std::string& set, const std::vector<wsMaterial>& mats,
                                    const std::vector<wsNode>& nodes);
// The wet look; throws on a failed write.
wtMatsNodes wl3EnvLook(wtTileIn& t, const fs::path& dir, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                       double mpu, const NewMeshFn& newMesh);
void wu3Finish(wtTileIn& t, std::vector<wsNode>& nodes);
void wl3Dedupe(wtTileIn& t, std::vector<wsNode>& nodes);
void wl3Diet(wtTileIn& t, std::vector<wsNode>& nodes);
wtMatsNodes wl3LitMerge(wtTileIn& t, const fs::path& dir, wtTexTable& texs, std::vector<wsMaterial> mats,
                        std::vector<wsNode> nodes);
wtMatsNodes wl3DropUnusedMats(wtTileIn& t, std::vector<wsMaterial> mats, std::vector<wsNode> nodes);
void wl3AtlasPack(wtTileIn& t, const fs::path& dir, wtTexTable& texs, std::vector<wsMaterial>& mats,
                  std::vector<wsNode>& nodes);
void wl3Clips(wtTileIn& t, std::vector<wsNode>& nodes);
std::vector<wsNode> wl3ColPieces(wtTileIn& t, std::vector<wsNode> nodes, int64_t maxTris);
std::vector<wsNode> wtSplitSolid(std::vector<wsNode> nodes, int64_t maxTris);
std::vector<wsNode> wl3SplitBig(wtTileIn& t, std::vector<wsNode> nodes);
}  // namespace ov::tile
