// What the building stages give the shared sheet set.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "world/tile/kit/material_map.h"
#include "world/tile/kit/sheet_recipe.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
void wl3Textures(wtPictures& d);  // the building sheets
void ctTextures(wtPictures& d);   // the city facade sheets
// The same one facade sheet and its companion at a time: each pair handed to put as soon
// as it is painted, so the eight are never held together (unless a tile painted them
// before; those are handed over as they are).
void ctTexturesEach(const std::function<void(wtPictures&&)>& put);
std::vector<std::string> wm3AddShared(wtFiles& files);
// The same, each sheet's files handed to sink as soon as that sheet is encoded instead of
// stored in files (with an empty sink, as above).
std::vector<std::string> wm3AddShared(wtFiles& files, const wl3SheetSink& sink);
// The asphalt, walk, paint and roof recipes at size factor n (a fresh list each call).
std::vector<wm3Sheet> wm3OwnSheets(int n);
// The shared list: the own recipes at factor 1, then the ground sheets.
std::vector<wm3Sheet> wm3SheetList();
// name, name_n, name_g, and for the wet sheets name_wd, name_wg.
wtFiles wm3Encode(const wm3Sheet& recipe, const m3Map& map);
bool wm3IsWet(const std::string& name);
// Every shared material file, painted and encoded (two sheets at a time, one on one
// worker), or read from the memo. The set takes them over (wm3AddShared): the process keeps no copy of its own.
wtFiles wm3SharedFiles();
// The sheets the city facades and the room boxes ask the set to encode besides its own
// (wl3ExtraSheetAdd; the interior sheet stored upside down): the build driver asks for
// them once, before any tile is built (wtInstallStages), the city's first.
void ctAddExtraSheets();
void boxAddExtraSheets();
// The normal map of a city facade sheet at 1/s of its 2048 × 4096 size, rows as painted.
wtPicture ctNormalSheetS(const std::string& sheet, double s);
}  // namespace ov::tile
