// The mods an exported map needs: what its placed objects come from or take assets
// from, what the caller adds (the road prefab's mod), and what those mods declare in
// turn, each with its installed form, versions and archive digest.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "saves/export/xml_tree.h"
namespace ov::saves {

// The exporter mod itself is never a dependency of what it exports.
inline constexpr std::string_view kExporterMod = "FS25_OstrevaneMapExporter";
inline constexpr std::string_view kDepsCompleteness =
    "World-reference dependencies and declared transitive dependencies are scanned. Undeclared script "
    "dependencies require compatibility review.";
// modDesc.xml files are inflated or read at most this far.
inline constexpr size_t kMaxModDesc = 16 << 20;

struct meReason {
  std::string mod;
  std::string why;
};

struct ModDesc {
  std::optional<xnode> tree;
  std::string source;  // "folder", "zip" or "missing"
  std::optional<std::string> sha256;
};
// The description of mods/<name> (a folder wins over <name>.zip). Throws ov::Error.
ModDesc readModDesc(const std::filesystem::path& modsFolder, const std::string& name);

struct meModRecord {
  std::string modName, title;
  std::optional<std::string> savedVersion, installedVersion, sha256, author;
  std::string source;
  std::vector<std::string> reasons;  // sorted
  std::optional<bool> versionMismatch;  // set when the description was read
};

struct meDeps {
  std::vector<meModRecord> required;  // by lower-cased name
  // One attribute map per mod the save lists (first entry of a name); empty: null.
  std::vector<std::map<std::string, std::string>> savedModInventory;
  std::vector<std::string> missing;
};
nlohmann::ordered_json depsJSON(const meDeps& d);

// Reads careerSavegame.xml and placeables.xml of the snapshot, then the mods. Throws
// ov::Error with the first problem.
meDeps dependencyReport(const std::filesystem::path& snapshot, const std::filesystem::path& modsFolder,
                        const std::vector<meReason>& extra);
}  // namespace ov::saves
