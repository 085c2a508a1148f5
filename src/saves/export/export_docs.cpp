/*
 * Builds the texts that go with an exported map and puts text on disk. exportModDesc fills an
 * xnode tree, while requiredModsText and reportJSON turn the dependency list and the gathered
 * results into strings; none of the three touches a file. writeNewFile then stores finished text
 * under a name that must still be free. exportMap calls reportJSON twice, first for the copy
 * inside the zip and again once the zip's digest is known, so the output has to depend on the
 * report value alone.
 */
#include "saves/export/export_docs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/error.h"

namespace ov::saves {
namespace {

// reportJSON copies these in this order, and the tests pin both the count of six and the text of
// the last one.
const char* const kLimitations[] = {
    "Only the three base maps are supported; the Riverbend Springs path is the tested one.",
    "Road Builder roads are static scenery; original mod remains required for assets.",
    "Roads use sampled saved terrain; inspect road elevation and orientation in game.",
    "Runtime/custom ground effects and undeclared script dependencies are not certified.",
    "Overview image is the original map image; regeneration is not implemented.",
    "No FS25 runtime validation has been performed by this tool.",
};

// Returns the new child so the caller can go on with it. The reference points into parent, so use
// it before parent gets another child.
xnode& addText(xnode& parent, std::string_view tag, std::string text) {
  xnode& n = parent.Add(tag);
  n.Text = std::move(text);
  return n;
}

// Wraps the text in a language element: tag "title" with "Big Farm" gives <title><en>Big
// Farm</en></title>.
void addEnglish(xnode& parent, std::string_view tag, std::string text) {
  addText(parent.Add(tag), "en", std::move(text));
}

// The separator goes between parts only: {"a", "b"} with ", " gives "a, b", one part comes back
// unchanged and no parts give "".
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Builds the tree in the order it will be written. Paths in it are relative to the root of the zip
// and must match where exportMap puts the files.
xnode exportModDesc(const std::string& title, const std::string& folder, const meSettings& s, const meDeps& deps) {
  xnode root;
  root.Tag = "modDesc";
  root.Attrs.push_back({"descVersion", "114"});
  // The Has flags decide here, not the text, so an author or version that is set but empty is kept
  // as it is.
  addText(root, "author", s.HasAuthor ? s.Author : std::string(kExporterAuthor));
  addText(root, "version", s.HasVersion ? s.Version : std::string(kExporterVersion));
  addEnglish(root, "title", title + " (Test Export)");
  // The player's own words come first, set off by an empty line; without them the text starts
  // directly with the export notice.
  std::string desc = s.Description.empty() ? std::string() : s.Description + "\n\n";
  desc += "Test export created by Ostrevane from an in-game build. ";
  desc += "Base map and assets: GIANTS Software. Requires the mods listed in REQUIRED_MODS.txt. ";
  desc += "Fresh-save validation required before sharing. Exporter ";
  desc += kExporterVersion;
  addEnglish(root, "description", std::move(desc));
  addText(root, "iconFilename", "icon.dds");
  root.Add("multiplayer", {"supported", s.Multiplayer ? "true" : "false"});
  // The loop is done with this reference before root gets its next child, "maps".
  xnode& dependencies = root.Add("dependencies");
  for (const auto& m : deps.required) addText(dependencies, "dependency", m.modName);
  // With folder "mapUS" the config path becomes "maps/mapUS/mapUS.xml" and the placeables path
  // "maps/mapUS/config/placeables.xml".
  const std::string base = "maps/" + folder + "/";
  const std::string config = base + folder + ".xml";
  const std::string placeables = base + "config/placeables.xml", vehicles = base + "config/vehicles.xml",
                    items = base + "config/items.xml", handTools = base + "config/handTools.xml";
  // reportJSON repeats the id "OstrevaneMap" when it forms mapId, so the two literals have to
  // change together.
  xnode& map = root.Add("maps").Add("map", {"id", "OstrevaneMap", "className", "Mission00", "filename",
                                            "$dataS/scripts/mission00.lua", "configFilename", config,
                                            "defaultPlaceablesXMLFilename", placeables,
                                            "defaultVehiclesXMLFilename", vehicles, "defaultItemsXMLFilename",
                                            items, "defaultHandToolsXMLFilename", handTools});
  addEnglish(map, "title", title + " (Test Export)");
  addEnglish(map, "description", "Built in game. Exported by Ostrevane.");
  addText(map, "iconFilename", "preview.dds");
  return root;
}

// Collects single lines and joins them at the end; the extra "\n" there closes the last line.
std::string requiredModsText(const std::string& title, const meDeps& deps) {
  std::vector<std::string> lines = {"OSTREVANE MAP EXPORTER -- REQUIRED MODS", title, "",
                                    "Install these original ZIP files alongside the exported map:", ""};
  for (const auto& m : deps.required) {
    // A mod without a known version or digest still gets its entry, with the word None in that
    // place.
    lines.push_back(fmt::format("{} | {} | version {}", m.modName + ".zip", m.title,
                                m.installedVersion.value_or("None")));
    lines.push_back("  Needed for: " + joined(m.reasons, ", "));
    lines.push_back("  SHA-256: " + m.sha256.value_or("None"));
    lines.push_back("  Download URL: not supplied; use the original author's release.");
    lines.push_back("");
  }
  if (deps.required.empty()) lines.push_back("No external dependencies detected in the exported world references.");
  // A mod's block already ends in an empty line, so a list with mods has two empty lines here and
  // one without mods has just one.
  lines.push_back("");
  lines.push_back(std::string(kDepsCompleteness));
  lines.push_back(fmt::format("The save lists {} active mods. This is not a requirement to install all of them.",
                              deps.savedModInventory.size()));
  lines.push_back("See EXPORT_REPORT.json for the saved inventory and compatibility limits.");
  return joined(lines, "\n") + "\n";
}

// The ordered JSON type keeps keys in the order they are set below, which is the order a reader
// sees and the tests compare.
std::string reportJSON(const meReport& r) {
  using oj = nlohmann::ordered_json;
  oj j;
  j["exporter"] = kExporterName;
  j["author"] = kExporterAuthor;
  j["version"] = kExporterVersion;
  j["status"] = "CANDIDATE_REQUIRES_IN_GAME_TEST";
  j["universalExportSupported"] = false;
  j["sourceMap"] = r.sourceMap;
  j["sourceSave"] = r.sourceSave;
  j["mapModName"] = r.mapModName;
  j["mapId"] = r.mapModName + ".OstrevaneMap";
  j["placeables"] = r.placeables;
  j["roads"] = r.roads;
  oj fields;
  fields["added"] = r.fields.added;
  fields["firstId"] = r.fields.firstId;
  // The key is left out when there are no warnings; notes below follow the same rule.
  if (!r.fields.warnings.empty()) fields["warnings"] = r.fields.warnings;
  j["fields"] = std::move(fields);
  oj env;
  env["snow"] = r.environment.Snow;
  env["weather"] = r.environment.Weather;
  if (!r.environment.Notes.empty()) env["notes"] = r.environment.Notes;
  j["environment"] = std::move(env);
  // Works on a copy because the report is const. Sorting has to come before unique, which drops
  // only neighbouring duplicates.
  std::vector<std::string> retained = r.retainedWorldFiles;
  std::sort(retained.begin(), retained.end());
  retained.erase(std::unique(retained.begin(), retained.end()), retained.end());
  j["retainedWorldFiles"] = retained;
  if (r.notImported.empty()) {
    // An empty list is written as null, not as [].
    j["savedFilesNotImportedAsMapDefaults"] = nullptr;
  } else {
    std::vector<std::string> other = r.notImported;
    std::sort(other.begin(), other.end());
    j["savedFilesNotImportedAsMapDefaults"] = other;
  }
  j["ownershipPolicy"] = "Positive farm ownership becomes available with farmland; source multiplayer farms are not imported.";
  j["gameplayStart"] = "Fresh career; vehicles, players, money, missions, weather, and custom gameplay XML are not imported.";
  j["limitations"] = oj::array();
  for (const char* l : kLimitations) j["limitations"].push_back(l);
  j["dependencies"] = depsJSON(r.dependencies);
  // Starts as an object so that a report without source files shows {} and not null. The map
  // iterates by name, so the entries come out sorted.
  oj files = oj::object();
  for (const auto& [name, info] : r.sourceFiles) files[name] = {{"size", info.Size}, {"sha256", info.SHA256}};
  j["sourceFiles"] = std::move(files);
  // Has to stay the last key: the copy beside the zip then differs from the inner one only at its
  // end.
  if (!r.archiveSha256.empty()) j["archiveSha256"] = r.archiveSha256;

  // Outside texts JSON has no < > &, so escaping them everywhere escapes them in texts.
  std::string text = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Bytes that aren't valid UTF-8 were replaced during the dump, so an odd file name can't make
  // the report throw.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // One character becomes six, and a JSON parser turns them back into the same character.
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

void writeNewFile(const std::filesystem::path& path, std::string_view data) {
  // O_EXCL makes the check for an existing name and the creation one step, and it also refuses a
  // name held by a dangling link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // newExportFile in export_map.cpp recognises a taken name by the system text at the end of this
  // message, so that text has to stay last.
  if (fd < 0) throw Error(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  // The umask may have taken bits away; the file is the player's to read.
  ::fchmod(fd, 0644);
  size_t done = 0;
  // write may take only part of the data; done marks where the next call goes on. Empty data skips
  // the loop and leaves an empty file.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, otherwise the loop could spin without progress.
    if (n <= 0) {
      // Kept aside because close may change errno.
      int e = errno;
      ::close(fd);
      throw Error(fmt::format("write {}: {}", path.string(), std::strerror(e)));
    }
    done += size_t(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) throw Error(fmt::format("close {}: {}", path.string(), std::strerror(errno)));
}
}  // namespace ov::saves
