// A small stand-in of the game's install folder with the base map mapUS, and savegames
// of that map as the game and the exporter mod leave them, for the map export's tests
// and benchmark. Everything is made at test time; sizes are small unless asked for.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
namespace testmap {
namespace fs = std::filesystem;

struct Install {
  bool rotatedFieldGroup = false;  // the base fields' group turned (no drawn field can be placed)
  bool guidedTours = true;
  std::string extraFiles;          // more <File> elements of the scene
};
// install/data/maps/mapUS (scene, shapes, map file, fields and environment files) and
// install/sdk/maps/mapUS (icon and preview). Returns the scene file's path.
fs::path buildInstall(const fs::path& install, const Install& opt = {});

struct Save {
  std::string mapId = "MapUS";
  int heightmapSide = 65;         // 16-bit grey PNG
  int cacheSide = 9;              // terrain.lod.type.cache side
  size_t densityBytes = 4096;     // each .gdm / .grle
  int placeables = 3;             // the first owned by farm 2 and naming data/
  bool drawnFields = true;        // ovme_fields.xml with two fields
  bool settings = true;           // ovme_mapsettings.xml: sunny, start hour 6
  std::vector<std::string> extra;  // more file names (content "x")
};
// A savegame folder of the map, using the mod FS25_Silo 1.0.0.0 for one placed object.
void buildSave(const fs::path& save, const Save& opt = {});
// FS25_Silo.zip (version 1.0.0.0) in the mods folder.
void buildMods(const fs::path& mods);

// A 16-bit grey PNG of one value, or with noise around it when seed is not 0.
void writeGrey16(const fs::path& p, int width, int height, uint16_t value, uint32_t seed = 0);
// terrain.lod.type.cache of the layout the export knows (mark, version 1, side n).
std::string paintCache(uint32_t side);
}  // namespace testmap
