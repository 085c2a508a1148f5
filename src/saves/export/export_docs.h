// What an exported map says about itself: the mod description the game reads, the
// required-mods list for the player and the export report.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "saves/export/deps.h"
#include "saves/export/fields.h"
#include "saves/export/map_settings.h"
#include "saves/export/snapshot.h"
#include "saves/export/xml_tree.h"
namespace ov::saves {

inline constexpr std::string_view kExporterName = "Ostrevane Map Exporter";
inline constexpr std::string_view kExporterAuthor = "Ostrevane";
inline constexpr std::string_view kExporterVersion = "0.5.0.0";

// title: the map's title; folder: the base map's folder ("mapUS", "mapEU", "mapAS").
xnode exportModDesc(const std::string& title, const std::string& folder, const meSettings& settings,
                    const meDeps& deps);

// One line feed after every line.
std::string requiredModsText(const std::string& title, const meDeps& deps);

struct meReport {
  std::string sourceMap;   // the save's map id
  std::string sourceSave;  // the save folder's name
  std::string mapModName;
  int64_t placeables = 0;
  nlohmann::ordered_json roads = nlohmann::ordered_json::object();
  FieldsAdded fields;
  meEnvResult environment;
  std::vector<std::string> retainedWorldFiles;
  std::vector<std::string> notImported;  // the snapshot's other files
  meDeps dependencies;
  std::map<std::string, meFileInfo> sourceFiles;
  std::string archiveSha256;  // left out while empty
};

// Two blanks per level, no final line break, < > & escaped inside texts.
std::string reportJSON(const meReport& r);

// Creates a new file (never replacing one) with mode 0644 and the data. Throws
// ov::Error; an existing name gives the system's "File exists".
void writeNewFile(const std::filesystem::path& path, std::string_view data);
}  // namespace ov::saves
