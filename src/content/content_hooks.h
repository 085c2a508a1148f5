// What shared game content asks of modules that stand above it (the World tiles' DDS
// writer, the mods and their folder, the savegames' path test, the live map's picture
// decoder): filled once at start-up by the program (app/wiring.cpp), before any loop or
// bus request runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/hooks.h"
#include "base/image.h"
namespace ov::content {

struct ContentHooks {
  // Writes the straight-alpha picture as a DXT5 DDS file with the program's stamp,
  // through a temporary file renamed over the path. Throws ov::Error.
  std::function<void(const std::filesystem::path&, const Picture&)> writeDDS;
  // The stamp of one of the program's DDS files from its first 40 bytes, else 0.
  std::function<uint32_t(std::string_view first40)> ddsStamp;
  // Whether the game folder is the stand-in folder of another game (no farm game).
  std::function<bool(const std::filesystem::path&)> isBeamFallback;
  // The game's mods folder.
  std::function<std::filesystem::path(const std::filesystem::path& G)> modsFolder;
  // At most limit bytes of a file inside a mod of the mods folder (a folder or a zip).
  // Throws ov::Error.
  std::function<std::string(const std::filesystem::path& mods, const std::string& mod, const std::string& inner,
                            size_t limit)>
      readModFile;
  // "$moddir$Mod/inner" → ("Mod", "inner"); ("", "") for any other text.
  std::function<std::pair<std::string, std::string>(std::string_view)> modRel;
  // Whether the path lies inside the folder, links resolved.
  std::function<bool(const std::filesystem::path& path, const std::filesystem::path& folder)> isUnder;
  // Whether Farming Simulator 25 runs (true also when that cannot be told).
  std::function<bool()> gameRunning;
  // A DDS, PNG, JPEG or GIF picture decoded. Throws ov::Error.
  std::function<Picture(std::string_view)> liveDecode;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("writeDDS", writeDDS, "ddsStamp", ddsStamp, "isBeamFallback", isBeamFallback, "modsFolder",
                        modsFolder, "readModFile", readModFile, "modRel", modRel, "isUnder", isUnder, "gameRunning",
                        gameRunning, "liveDecode", liveDecode);
  }
};
ContentHooks& contentHooks();
}  // namespace ov::content
