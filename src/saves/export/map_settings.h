// How the exported map should feel, as chosen in the game: read from the save, and
// applied to a copy of the base map's weather file.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include "saves/export/xml_tree.h"
namespace ov::saves {

struct meSettings {
  std::string Snow = "normal";     // normal, off, light, heavy
  std::string Weather = "normal";  // normal, sunny, dry, stormy, rainy
  double TempShift = 0;            // degrees, -10 … 10
  bool Hail = true;
  bool Twister = true;
  int StartHour = 0;  // 0 keeps the base map's hour
  std::string Author;
  std::string Version;
  std::string Description;  // at most 600 bytes
  bool Multiplayer = true;
  bool HasAuthor = false;
  bool HasVersion = false;
};

// The save's ovme_mapsettings.xml; the defaults without the file. Values of the wrong
// form keep their default. Throws ov::Error when the file is there but does not read.
meSettings readSaveSettings(const std::filesystem::path& saveFolder);
meSettings settingsFrom(const xnode& root);

struct meEnvResult {
  std::string Snow;
  std::string Weather;
  std::vector<std::string> Notes;  // for the export report
};

// Edits an environment document in place: start hour, snow presets, the weights of
// each season's weather objects, hazards and temperatures. Never fails: what it cannot
// read it leaves as it is.
meEnvResult applyEnvironment(xnode& root, const meSettings& s);
}  // namespace ov::saves
