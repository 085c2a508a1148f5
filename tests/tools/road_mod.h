// A stand-in for the outside road mod whose roads the map export bakes: the two geometry
// scripts (small, but they place pieces through the scene stubs the way the real ones
// do), the never-run main script, a one-Shape prefab and its shapes file; hostile
// variants of it; the save's roadBuilder.xml and 16-bit terrain height map.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "test_zip.h"
namespace testroad {
namespace fs = std::filesystem;

inline constexpr std::string_view kZipName = "FS25_RoadBuilder.zip";
inline constexpr std::string_view kGeometry = "scripts/RoadGeometry.lua";
inline constexpr std::string_view kPieces = "scripts/RoadPieces.lua";
inline constexpr std::string_view kBuilder = "scripts/RoadBuilder.lua";
inline constexpr std::string_view kPrefab = "data/roadPiece.i3d";
inline constexpr std::string_view kShapes = "data/roadPiece.i3d.shapes";

// What a hostile release does instead of its job (in RoadPieces.lua).
enum class Hostile {
  none,
  endlessLoop,       // never returns
  endlessMemory,     // doubles a string until memory runs out
  osExecute,         // calls os.execute
  bytecode,          // the script is a precompiled chunk
  recordedReplaced,  // places each road's pieces, then sets recorded to a number
};

// The archive's entries: modDesc.xml and the five road files. The stand-in samples every
// road at each whole metre along its centre line (points without a finite x and z are
// dropped) and places one piece between each two samples: translated to the middle at
// the terrain's height + pieceHeightOffset, scaled (width, 1, length + overlap), pointing
// from one sample to the next with up (0, 1, 0).
std::vector<testzip::File> standInFiles(Hostile h = Hostile::none);
// One entry's content from such a list (empty when missing).
std::string content(const std::vector<testzip::File>& files, std::string_view name);
void buildRoadMod(const fs::path& zipPath, Hostile h = Hostile::none);

// SHA-256 as 64 lower-case hex digits.
std::string sha256Hex(std::string_view data);
// Entry name -> digest for the four digest-tested entries of the list.
std::map<std::string, std::string> digestsOf(const std::vector<testzip::File>& files);

struct Point {
  std::string x, z;  // attribute texts; "-" leaves the attribute out
};
struct Road {
  std::string width;  // "-" leaves the attribute out
  std::vector<Point> points;
};
// <roadBuilder><road width=".."><point x=".." z=".."/>...</road>...</roadBuilder>
std::string roadBuilderXML(const std::vector<Road>& roads);
// A straight road along x from (x0, z) to (x1, z): with the stand-in, |x1 - x0| pieces.
Road straightRoad(double x0, double x1, double z = 0, std::string width = "6");

// A 16-bit grey PNG, rows top to bottom; throws std::runtime_error.
void writeHeightmap(const fs::path& path, int w, int h, const std::vector<uint16_t>& samples);
}  // namespace testroad
