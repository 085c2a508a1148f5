/*
 * Turns a save built on one of the three base maps into a map mod zip, with a report and a mods
 * list beside it. exportMap runs the steps in a fixed order: it copies the save into a work folder
 * inside the output folder, rewrites scene, map file and placeables from that copy and the game's
 * data, then zips, checks and moves the result in. The list K gathers the saved files that went
 * into the map and feeds the report. Problems are thrown as errors, and WorkFolder clears the
 * unfinished tree in that case as well.
 */
#include "saves/export/export_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "saves/export/deps.h"
#include "saves/export/export_docs.h"
#include "saves/export/export_zip.h"
#include "saves/export/field_starts.h"
#include "saves/export/fields.h"
#include "saves/export/map_settings.h"
#include "saves/export/roads.h"
#include "saves/export/xml_tree.h"
#include "saves/services.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

// Shared by the early check, the final move and the files beside the zip, so the player reads the
// same words whenever the clash is noticed.
constexpr std::string_view kNameTaken =
    "This export name already exists. Choose another name; exports are never overwritten.";


// Maps the save's id to the folder and file name in the game's data. The match is exact, including
// case, and "" means the map isn't supported.
std::string baseMapFolder(const std::string& mapId) {
  if (mapId == "MapUS") return "mapUS";
  if (mapId == "MapEU") return "mapEU";
  if (mapId == "MapAS") return "mapAS";
  return "";
}

// Looks at direct children only and returns the first match, or null. The pointer goes stale once
// n's children are added to or removed.
xnode* childTagged(xnode& n, std::string_view tag) {
  for (auto& c : n.Children)
    if (c.Tag == tag) return &c;
  return nullptr;
}

// The work folder and everything in it goes on every way out.
class WorkFolder {
 public:
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and templ holds the real
  // name afterwards. Working under the output folder keeps the finished zip on the file system of
  // its final place.
  explicit WorkFolder(const fs::path& out) {
    std::string templ = (out / "ostrevane_XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw Error(fmt::format("mkdtemp {}: {}", templ, std::strerror(errno)));
    path_ = templ;
  }
  ~WorkFolder() {
    // The error_code form is used because a destructor that threw while another error is on its
    // way would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates missing parents too; a folder that already exists is no error.
void makeFolders(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) throw Error(fmt::format("mkdir {}: {}", p.string(), ec.message()));
}

// A base-map reference resolved and kept inside the game's data folder (links resolved
// first, so neither ".." nor a link leads out); "" otherwise.
fs::path gameFile(std::string_view ref, const fs::path& from, const fs::path& install) {
  // resolveGameRef works on the text alone and may give a path outside the data folder, so the
  // check below is what keeps a reference in.
  std::string r = resolveGameRef(ref, from, install);
  if (r.empty() || !isUnder(r, install / "data")) return {};
  return r;
}

// The terrain paint cache we know: mark, version 1, side n, then n·n 16-bit values.
bool knownPaintCache(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char h[12];
  ssize_t got = ::pread(fd, h, sizeof h, 0);
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  // Also guards the reads below, as h is filled only if all 12 bytes came in.
  if (got != 12 || size < 12) return false;
  // Puts four bytes together with the lowest first, whatever the machine's own order: 01 00 00 00
  // gives 1. The casts come before the shifts so that a high top byte can't overflow a signed int.
  auto word = [&](int i) {
    return uint32_t(h[i]) | uint32_t(h[i + 1]) << 8 | uint32_t(h[i + 2]) << 16 | uint32_t(h[i + 3]) << 24;
  };
  // Held in 64 bits so that the size sum below is done in 64 bits as well.
  uint64_t n = word(8);
  // A side past 65,536 is no cache of a map we know (and would overflow below).
  if (word(0) != 0x10DCAC66u || word(4) != 1 || n > 65536) return false;
  return uint64_t(size) == 12 + 2 * n * n;
}

// A file beside the zip; another export that took the name first keeps it.
void newExportFile(const fs::path& p, std::string_view data) {
  // symlink_status looks at the link itself, so a dangling link counts as a taken name.
  if (fs::exists(fs::symlink_status(p))) throw Error(std::string(kNameTaken));
  try {
    writeNewFile(p, data);
  } catch (const Error& e) {
    // The name can be taken between the check above and the open. That case is known only by the
    // system text at the end of the message; other errors pass through unchanged.
    if (std::string_view(e.what()).ends_with(std::strerror(EEXIST))) throw Error(std::string(kNameTaken));
    throw;
  }
}
}  // namespace

nlohmann::ordered_json meResult::toJSON() const {
  nlohmann::ordered_json j;
  j["zip"] = Zip;
  j["report"] = Report;
  j["requiredMods"] = RequiredMods;
  j["status"] = Status;
  j["placeables"] = Placeables;
  j["roads"] = Roads;
  return j;
}

// Takes 1 to 91 characters: ASCII letters, digits and underscores, with no digit in front. The
// ranges are spelled out so that the locale has no say.
bool validExportId(std::string_view id) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (id.empty() || id.size() > 91 || !letter(id[0])) return false;
  return std::all_of(id.begin(), id.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Turns a reference from a game file into a path without looking at the disk. "$data/" and "data/"
// start at the install folder, any other "$" gives "", and the rest is relative to the folder of
// from. So "../a.png" read from data/maps/mapUS/mapUS.i3d becomes data/maps/a.png under the
// install folder.
std::string resolveGameRef(std::string_view ref, const fs::path& from, const fs::path& install) {
  auto slashes = [](std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  // Drops the six characters of "$data/" before the rest is put under the data folder.
  if (ref.starts_with("$data/")) return (install / "data" / slashes(std::string(ref.substr(6)))).lexically_normal().string();
  if (ref.starts_with("data/")) return (install / slashes(std::string(ref))).lexically_normal().string();
  if (ref.starts_with("$")) return "";
  return (from.parent_path() / slashes(std::string(ref))).lexically_normal().string();
}

// Returns one sentence per kind of edit that the export can't carry over; exportMap stops unless
// the list is empty.
std::vector<std::string> inspectWorldFiles(const fs::path& p) {
  std::vector<std::string> found;
  for (const char* name : {"mapObjectsHider.xml", "treePlant.xml", "destructibleMapObjectSystem.xml"}) {
    if (!fs::exists(p / name)) continue;
    xnode root = readXMLFile(p / name);
    // A file that has only its root element holds no edits.
    if (!root.Children.empty()) found.push_back(std::string(name) + " contains world edits needing an adapter.");
  }
  std::error_code ec;
  auto size = fs::file_size(p / "splitShapes.gmss", ec);
  // A missing file sets ec and passes, as does one of 32 bytes or less; from 33 bytes on it counts
  // as edited.
  if (!ec && size > 32) found.push_back("Saved tree-cutting/split-shape edits need an adapter.");
  return found;
}

// Takes its argument by value, so the caller's list stays as it was: {"b", "a", "b"} gives {"a",
// "b"}.
std::vector<std::string> uniqSorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Returns the paths of the three outputs and the counts, or throws. The save is read through the
// snapshot after step 7, so later changes to the live save can't mix into the map.
meResult exportMap(const fs::path& save0, const fs::path& install0, const fs::path& mods0, const fs::path& out0,
                   const std::string& name, const std::string& title, const exportHooks& hooks) {
  // The hook is optional, and calling an empty std::function would throw.
  auto step = [&](std::string_view s) {
    if (hooks.step) hooks.step(s);
  };
  // 1. Names.
  if (!name.starts_with("FS25_") || !validExportId(name))
    throw Error("Map ZIP name must start FS25_ and contain only letters, numbers, underscores.");
  // A title of blanks alone is refused, but the limit of 100 counts the title as given, blanks
  // included.
  if (trimSpace(title).empty() || charCount(title) > 100) throw Error("Map title must be between 1 and 100 characters.");
  // 2., 3. Canonical folders, and an output apart from everything read.
  const fs::path S = absClean(save0), I = absClean(install0), M = absClean(mods0), O = absClean(out0);
  // Tested both ways, because an output folder that contains the save is as bad as one inside it.
  for (const fs::path* f : {&S, &I, &M})
    if (isUnder(O, *f) || isUnder(*f, O))
      throw Error("Export destination must be separate from save, game, and mods folders.");
  // 4., 5.
  makeFolders(O);
  const fs::path Z = O / (name + ".zip"), R = O / (name + "_REPORT.json"), Q = O / (name + "_REQUIRED_MODS.txt");
  // Looks at the three names before the long work starts. They can still be taken meanwhile, so
  // the final move and newExportFile deal with that again.
  for (const fs::path* f : {&Z, &R, &Q})
    if (fs::exists(fs::symlink_status(*f))) throw Error(std::string(kNameTaken));
  // 6. Everything below is built in W.
  WorkFolder work(O);
  const fs::path& W = work.path();
  // P holds the snapshot of the save; R0 becomes the root of the zip, so whatever is written below
  // it ships.
  const fs::path P = W / "save", R0 = W / "map";
  step("start");
  // 7. Snapshot.
  auto sourceFiles = stableSnapshot(S, P, hooks.snapshot);
  step("snapshot");
  // 8. Map id.
  xnode career = readXMLFile(P / "careerSavegame.xml");
  // Blanks around the id are cut first, as baseMapFolder wants an exact match: "MapUS" leads to
  // the folder "mapUS".
  const std::string mapId = trimSpace(career.FindText("settings/mapId").first);
  const std::string F = baseMapFolder(mapId);
  if (F.empty())
    throw Error(fmt::format("This save uses the map {}. The exporter supports the three base maps (Riverbend Springs, "
                            "Zielonka, Hutan Pantai); mod maps aren't supported yet.",
                            goQuote(mapId)));
  // 9. World edits.
  auto edits = inspectWorldFiles(P);
  // Joins the findings into one message, so the player learns about them together.
  if (!edits.empty()) {
    std::string msg = "Export stopped to avoid losing world edits:";
    for (const auto& e : edits) msg += " " + e;
    throw Error(msg);
  }
  // 10. The base scene.
  const fs::path D = R0 / "maps" / F, B = I / "data" / "maps" / F, V = B / (F + ".i3d");
  const fs::path gameData = I / "data", sdk = I / "sdk" / "maps" / F;
  makeFolders(D / "data");
  if (!fileExists(V)) throw Error(fmt::format("The game's map file wasn't found: {}", V.string()));
  xnode scene = readXMLFile(V);
  step("read scene");
  std::vector<std::string> K;  // saved files that became part of the map
  // 11., 12. Terrain node and file references (pointers valid until the scene grows).
  {
    xnode* files = childTagged(scene, "Files");
    auto terrains = scene.FindAll("/TerrainTransformGroup");
    if (!files || terrains.empty()) throw Error("Source map has no terrain node.");
    const std::string heightMapId = attrText(*terrains.front(), "heightMapId");
    const fs::path dataRoot = absClean(gameData);
    // Points the scene's files to one of three places: a saved copy in the mod, an unchanged "$"
    // reference, or a "$data/" path into the game. The exported scene lies in another folder, so a
    // plain relative reference wouldn't resolve there.
    for (auto& child : files->Children) {
      std::string f = attrText(child, "filename");
      // Gets the bare name from either kind of slash: "x\densityMap_ground.gdm" gives that file
      // name and the stem "densityMap_ground".
      std::string base = f;
      std::replace(base.begin(), base.end(), '\\', '/');
      if (auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
      std::string stem = base;
      if (auto dot = stem.rfind('.'); dot != std::string::npos) stem = stem.substr(0, dot);
      std::string saved;
      const xattr* id = child.attr("fileId");
      // The height map is found by the id that the terrain node names, whatever its file is
      // called. It isn't looked for first, so a save without it fails in the copy below.
      if (id && id->Value == heightMapId) saved = "terrain.heightmap.png";
      else if (stem.starts_with("densityMap_") && fileExists(P / (stem + ".gdm"))) saved = stem + ".gdm";
      else if (stem.starts_with("infoLayer_") && fileExists(P / (stem + ".grle"))) saved = stem + ".grle";
      if (!saved.empty()) {
        try {
          copyFile(P / saved, D / "data" / saved);
        } catch (const Error& e) {
          throw Error(fmt::format("The save has no {}: {}", saved, e.what()));
        }
        // Relative to the scene file, which is written to D beside this data folder.
        setAttr(child, "filename", "data/" + saved);
        K.push_back(saved);
        continue;
      }
      if (f.starts_with("$")) continue;
      fs::path target = gameFile(f, V, I);
      if (target.empty()) throw Error("Unexpected source-map reference: " + f);
      // Both paths went through absClean, so they are comparable and the result has no leading
      // "..". A file at data/maps/a.png becomes "$data/maps/a.png".
      std::string rel = absClean(target).lexically_relative(dataRoot).generic_string();
      setAttr(child, "filename", "$data/" + rel);
    }
  }
  // 13. Shapes.
  {
    xnode* shapes = childTagged(scene, "Shapes");
    if (!shapes) throw Error("Source map has no shapes file.");
    fs::path file = gameFile(attrText(*shapes, "externalShapesFile"), V, I);
    if (file.empty() || !fileExists(file)) throw Error("The game's map shapes file wasn't found.");
    // The shapes go beside the scene under the scene's name, so the reference set next needs no
    // folder.
    copyFile(file, D / (F + ".i3d.shapes"));
    setAttr(*shapes, "externalShapesFile", F + ".i3d.shapes");
  }
  // 14., 15. Terrain caches.
  for (const char* c : {"terrain.lod.type.cache", "terrain.nmap.cache", "terrain.occluders.cache"}) {
    if (!fileExists(P / c)) throw Error(std::string("Missing saved terrain component: ") + c);
    // The copies take the scene's file name as prefix, as in mapUS.i3d.terrain.nmap.cache.
    copyFile(P / c, D / (F + ".i3d." + c));
    K.push_back(c);
  }
  if (!knownPaintCache(P / "terrain.lod.type.cache"))
    throw Error("Unknown terrain paint cache format; export requires adapter review.");
  step("terrain files");
  // 16. Roads.
  auto roads = bakeRoads(P, M, scene, kRoadPrefabFile);
  std::vector<meReason> extra;
  // A missing or non-integer count is treated as no roads, so the road mod isn't demanded without
  // need.
  if (auto it = roads.find("roads"); it != roads.end() && it->is_number_integer() && it->get<int64_t>() > 0) {
    extra.push_back({std::string(kRoadModName), std::string(kRoadPrefabReason)});
    K.push_back("roadBuilder.xml");
  }
  step("roads");
  // 17. Dependencies.
  meDeps deps = dependencyReport(P, M, extra);
  if (!deps.missing.empty()) {
    std::string names;
    for (const auto& m : deps.missing) names += (names.empty() ? "" : ", ") + m;
    throw Error("Missing required mods: " + names);
  }
  // Stops at the first mod that doesn't fit. An unknown version comparison counts as no mismatch,
  // while a mod that isn't a zip is refused.
  for (const auto& r : deps.required) {
    if (r.versionMismatch.value_or(false)) throw Error("Saved and installed mod versions differ: " + r.modName);
    if (r.source != "zip") throw Error("Required mod is not a ZIP: " + r.modName);
  }
  step("dependencies");
  // 18., 19. Fields and settings; the scene is complete.
  auto drawn = readSaveFields(P);
  meSettings settings = readSaveSettings(P);
  // Must run before writeXTree below, which writes the scene as it is then; firstId is needed
  // later for the field starts.
  FieldsAdded fields = addFields(scene, drawn);
  if (!drawn.empty()) K.push_back("ovme_fields.xml");
  if (fileExists(P / "ovme_mapsettings.xml")) K.push_back("ovme_mapsettings.xml");
  writeXTree(scene, D / (F + ".i3d"));
  step("fields and scene");
  // 20.–23. The map file.
  const fs::path mapFile = B / (F + ".xml");
  xnode map = readXMLFile(mapFile);
  if (xnode* fn = childTagged(map, "filename")) fn->Text = "maps/" + F + "/" + F + ".i3d";
  else throw Error("The game's map settings file has no <filename>.");
  // Done before the pointers to fields and environment are looked up, as an erase can make earlier
  // ones stale.
  if (auto it = std::find_if(map.Children.begin(), map.Children.end(), [](const xnode& c) { return c.Tag == "guidedTours"; });
      it != map.Children.end())
    map.Children.erase(it);
  // Without new fields the map keeps its own reference to the game's field file.
  if (fields.added > 0) {
    xnode* fe = childTagged(map, "fields");
    fs::path baseFields;
    // If the map has no fields element one is added, and baseFields stays empty, which tells
    // writeFieldStarts there is no base file.
    if (fe) baseFields = gameFile(attrText(*fe, "filename"), mapFile, I);
    else fe = &map.Add("fields");
    writeFieldStarts(baseFields, D / "config" / "fields.xml", drawn, fields.firstId);
    setAttr(*fe, "filename", "maps/" + F + "/config/fields.xml");
  }
  meEnvResult env;
  if (xnode* ee = childTagged(map, "environment")) {
    fs::path envFile = gameFile(attrText(*ee, "filename"), mapFile, I);
    // If the file can't be found, the map keeps its reference and the report shows the default
    // values of env.
    if (!envFile.empty() && fileExists(envFile)) {
      xnode envDoc = readXMLFile(envFile);
      env = applyEnvironment(envDoc, settings);
      writeXTree(envDoc, D / "config" / "environment.xml");
      setAttr(*ee, "filename", "maps/" + F + "/config/environment.xml");
    }
  }
  writeXTree(map, D / (F + ".xml"));
  step("map file");
  // 24. Placed objects start unowned, new and pointing at the game's own data.
  xnode placeables = readXMLFile(P / "placeables.xml");
  // An object of farm 3 gets farmId 0 and the farmland flag; one with farm 0, or with an id that
  // isn't a number, keeps its ownership attributes.
  for (auto& obj : placeables.Children) {
    int64_t farm = 0;
    if (!parseInt(attrText(obj, "farmId"), farm)) farm = 0;
    if (farm > 0) {
      setAttr(obj, "farmId", "0");
      setAttr(obj, "boughtWithFarmlandOverwrite", "true");
    }
    // Visits nested nodes too. "data/a.i3d" becomes "$data/a.i3d", because inside a mod the plain
    // form would no longer point at the game's data; the loop leaves a node after its filename.
    obj.Iter([](xnode& n) {
      for (auto& a : n.Attrs)
        if (a.Name == "filename") {
          if (a.Value.starts_with("data/")) a.Value = "$" + a.Value;
          break;
        }
    });
    setAttr(obj, "age", "0");
  }
  writeXTree(placeables, D / "config" / "placeables.xml");
  K.push_back("placeables.xml");
  const auto placed = int64_t(placeables.Children.size());
  // 25. A fresh career has none of these.
  for (const char* list : {"vehicles", "items", "handTools"}) {
    xnode empty;
    empty.Tag = list;
    writeXTree(empty, D / "config" / (std::string(list) + ".xml"));
  }
  step("placeables");
  // 26. Description and pictures.
  xnode desc = exportModDesc(title, F, settings, deps);
  // These go to the zip's root, where modDesc.xml refers to them by bare name.
  for (const char* pic : {"icon.dds", "preview.dds"}) {
    if (!fileExists(sdk / pic)) throw Error(fmt::format("The game's {} for this map wasn't found (sdk folder).", pic));
    copyFile(sdk / pic, R0 / pic);
  }
  writeXTree(desc, R0 / "modDesc.xml");
  // 27., 28. Report and list.
  meReport report;
  report.sourceMap = mapId;
  report.sourceSave = S.filename().string();
  report.mapModName = name;
  report.placeables = placed;
  report.roads = roads;
  report.fields = fields;
  report.environment = env;
  report.retainedWorldFiles = K;
  try {
    // A set, as K may name a file twice and is asked once per saved file.
    std::set<std::string> kept(K.begin(), K.end());
    for (const auto& n : listSave(P).names)
      if (!kept.count(n)) report.notImported.push_back(n);
  } catch (const Error&) {
    // The list only informs, so a failed listing doesn't stop the export; a half-filled list is
    // dropped and the report then shows null.
    report.notImported.clear();
  }
  report.dependencies = deps;
  report.sourceFiles = sourceFiles;
  const std::string listText = requiredModsText(title, deps);
  writeNewFile(R0 / "REQUIRED_MODS.txt", listText);
  // Written without the archive digest, which can't be known before the zip that holds this file
  // exists.
  writeNewFile(R0 / "EXPORT_REPORT.json", reportJSON(report));
  step("documents");
  // 29. Zip, check, and move in without replacing anything.
  const fs::path inWork = W / (name + ".zip");
  // The zip is built next to R0 and not inside it, so it can't take itself in.
  zipFolder(R0, inWork);
  step("zip");
  // Runs before the move, so a zip that fails the check never gets the final name.
  checkZip(inWork);
  step("check");
  try {
    moveNoReplace(inWork, Z);
  } catch (const Error&) {
    // If the name exists now, another export was faster and the player gets the usual message;
    // otherwise the cause lies elsewhere and the first error goes on.
    if (fs::exists(fs::symlink_status(Z))) throw Error(std::string(kNameTaken));
    throw;
  }
  // 30. The copies beside the zip.
  report.archiveSha256 = fileSHA(Z);
  // The same report as in the zip plus the digest as its last key. The mods list below is the very
  // text that was zipped.
  newExportFile(R, reportJSON(report));
  newExportFile(Q, listText);
  step("outside copies");
  meResult res;
  res.Zip = Z.string();
  res.Report = R.string();
  res.RequiredMods = Q.string();
  res.Placeables = placed;
  res.Roads = roads;
  return res;
}
}  // namespace ov::saves
