#include "saves/export/roads.h"

#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/zip.h"
#include "saves/export/terrain.h"

#ifndef OV_ROAD_DIGESTS
#error "OV_ROAD_DIGESTS (the road mod's digest list) is set by the build"
#endif

namespace ov::saves {
namespace fs = std::filesystem;

namespace {
// Road mod entries are inflated at most this far.
constexpr size_t kMaxRoadEntry = 16u << 20;
constexpr std::string_view kShapesEntry = "data/roadPiece.i3d.shapes";
constexpr const char* kTooLong = "Road Builder scripts ran too long";

// The game's scene functions, replaced by stubs that only record what the scripts do.
constexpr std::string_view kStubPrelude =
    "recorded = {}\n"
    "function createTransformGroup(name) return {name = name} end\n"
    "function link(parent, node) end\n"
    "function clone(...) local n = {} recorded[#recorded + 1] = n return n end\n"
    "function setTranslation(n, x, y, z) n.x, n.y, n.z = x, y, z end\n"
    "function setScale(n, x, y, z) n.sx, n.sy, n.sz = x, y, z end\n"
    "function setDirection(n, x, y, z, ux, uy, uz) n.dx, n.dy, n.dz, n.ux, n.uy, n.uz = x, y, z, ux, uy, uz end\n"
    "function setVisibility(n, value) end\n";

constexpr std::string_view kTestedEntries[4] = {"data/roadPiece.i3d", "scripts/RoadBuilder.lua",
                                                 "scripts/RoadGeometry.lua", "scripts/RoadPieces.lua"};

// Each of the four entries once, each with 64 lower-case hex digits.
bool wellFormed(const roadDigestTable& t) {
  for (std::string_view name : kTestedEntries)
    if (std::count_if(t.begin(), t.end(), [&](const roadDigest& d) { return d.name == name; }) != 1) return false;
  return std::all_of(t.begin(), t.end(), [](const roadDigest& d) {
    return d.sha256.size() == 64 &&
           std::all_of(d.sha256.begin(), d.sha256.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  });
}

// The build's list: "<sha256> <name>" items joined by "|".
roadDigestTable parseDigestList(std::string_view list) {
  roadDigestTable t{};
  size_t n = 0;
  while (!list.empty()) {
    const size_t bar = list.find('|');
    std::string_view item = list.substr(0, bar);
    list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
    const size_t sp = item.find(' ');
    if (sp == std::string_view::npos || n == t.size()) throw Error("road mod digest list is malformed");
    t[n++] = {item.substr(sp + 1), item.substr(0, sp)};
  }
  if (n != t.size() || !wellFormed(t)) throw Error("road mod digest list is malformed");
  return t;
}

// --- the interpreter side -------------------------------------------------------------
// Everything below that touches the state runs inside lua_cpcall: an allocation can fail
// at the memory cap, and outside protected mode Lua would end the program. The
// functions hold only plain data, since Lua leaves them by longjmp.

struct LuaJob {
  // setup
  const heightmap* terrain = nullptr;
  int geometryRef = LUA_NOREF, piecesRef = LUA_NOREF, settingsRef = LUA_NOREF, heightRef = LUA_NOREF;
  int recordedRef = LUA_NOREF;
  bool tablesFound = false;
  // one road
  const double* xz = nullptr;  // x, z pairs
  size_t points = 0;
  bool widthValid = false;
  double width = 0;
  enum Phase { samplesPhase, piecesPhase } phase = samplesPhase;
  bool fewSamples = false, badWidth = false;
  // reading pieces: entries from..from+count-1 into out (12 numbers each)
  size_t total = 0, from = 0, count = 0;
  double* out = nullptr;
  unsigned char* isTable = nullptr;
};

LuaJob* jobOf(lua_State* L) { return static_cast<LuaJob*>(lua_touserdata(L, 1)); }

int heightAt(lua_State* L) {
  const auto* hm = static_cast<const heightmap*>(lua_touserdata(L, lua_upvalueindex(1)));
  const double x = luaL_checknumber(L, 1);
  const double z = luaL_checknumber(L, 2);
  lua_pushnumber(L, hm->sample(x, z));
  return 1;
}

void rawSetNumber(lua_State* L, const char* key, double v) {
  lua_pushstring(L, key);
  lua_pushnumber(L, v);
  lua_rawset(L, -3);
}

int setupJob(lua_State* L) {
  LuaJob* j = jobOf(L);
  lua_createtable(L, 0, 6);
  rawSetNumber(L, "sampleStep", 1);
  rawSetNumber(L, "textureLengthPerWidth", 0.5);
  rawSetNumber(L, "pieceHeightOffset", 0.03);
  rawSetNumber(L, "pieceOverlap", 0.03);
  lua_pushstring(L, "pieceLengthAxis");
  lua_pushstring(L, "x");
  lua_rawset(L, -3);
  rawSetNumber(L, "pieceSize", 1);
  j->settingsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, const_cast<heightmap*>(j->terrain));
  lua_pushcclosure(L, heightAt, 1);
  j->heightRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushstring(L, "RoadGeometry");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "RoadPieces");
  lua_rawget(L, LUA_GLOBALSINDEX);
  j->tablesFound = lua_istable(L, -1) && lua_istable(L, -2);
  j->piecesRef = luaL_ref(L, LUA_REGISTRYINDEX);
  j->geometryRef = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

void pushField(lua_State* L, int ref, const char* key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushstring(L, key);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

int bakeOneRoad(lua_State* L) {
  LuaJob* j = jobOf(L);
  j->phase = LuaJob::samplesPhase;
  pushField(L, j->geometryRef, "sampleCenterline");
  lua_createtable(L, int(std::min<size_t>(j->points, 1 << 20)), 0);
  for (size_t i = 0; i < j->points; ++i) {
    lua_createtable(L, 0, 2);
    rawSetNumber(L, "x", j->xz[2 * i]);
    rawSetNumber(L, "z", j->xz[2 * i + 1]);
    lua_rawseti(L, -2, int(i + 1));
  }
  lua_pushnumber(L, 1);
  lua_call(L, 2, 1);
  if (!lua_istable(L, -1) || lua_objlen(L, -1) < 2) {
    j->fewSamples = true;
    return 0;
  }
  if (!j->widthValid) {
    j->badWidth = true;
    return 0;
  }
  const int samples = lua_gettop(L);
  j->phase = LuaJob::piecesPhase;
  pushField(L, j->piecesRef, "build");
  lua_newtable(L);
  lua_newtable(L);
  lua_pushvalue(L, samples);
  lua_pushnumber(L, j->width);
  lua_rawgeti(L, LUA_REGISTRYINDEX, j->settingsRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, j->heightRef);
  lua_call(L, 6, 0);
  return 0;
}

int findRecorded(lua_State* L) {
  LuaJob* j = jobOf(L);
  lua_pushstring(L, "recorded");
  lua_rawget(L, LUA_GLOBALSINDEX);
  j->total = lua_istable(L, -1) ? lua_objlen(L, -1) : 0;
  j->recordedRef = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

constexpr const char* kPieceFields[12] = {"x", "y", "z", "sx", "sy", "sz", "dx", "dy", "dz", "ux", "uy", "uz"};

int readPieces(lua_State* L) {
  LuaJob* j = jobOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, j->recordedRef);
  const int recorded = lua_gettop(L);
  for (size_t k = 0; k < j->count; ++k) {
    lua_rawgeti(L, recorded, int(j->from + k + 1));
    j->isTable[k] = lua_istable(L, -1);
    for (int f = 0; f < 12; ++f) {
      double v = std::numeric_limits<double>::quiet_NaN();
      if (j->isTable[k]) {
        lua_pushstring(L, kPieceFields[f]);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TNUMBER) v = lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
      j->out[12 * k + f] = v;
    }
    lua_pop(L, 1);
  }
  return 0;
}

// The error value on top of the stack as text (popped).
std::string popError(lua_State* L) {
  std::string text;
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    text.assign(s, n);
  } else {
    text = fmt::format("(error object is a {} value)", lua_typename(L, lua_type(L, -1)));
  }
  lua_pop(L, 1);
  return text;
}

// Runs f protected; the error text when it failed.
std::optional<std::string> protectedRun(lua_State* L, lua_CFunction f, LuaJob& job) {
  const int top = lua_gettop(L);
  if (lua_cpcall(L, f, &job) == 0) {
    lua_settop(L, top);
    return std::nullopt;
  }
  std::string e = popError(L);
  lua_settop(L, top);
  return e;
}

// --- the scene side --------------------------------------------------------------------

xnode* childNamed(xnode& n, std::string_view tag) {
  for (auto& c : n.Children)
    if (c.Tag == tag) return &c;
  return nullptr;
}

// A decimal integer with an optional sign.
bool readId(std::string_view s, int64_t& v) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  }
  return parseInt(s, v);
}

void raiseTo(int64_t& top, const xnode& n, std::string_view name) {
  int64_t v;
  if (const xattr* a = n.attr(name); a && readId(a->Value, v) && v > top) top = v;
}

std::string fixed8(double v) { return fmt::format("{:.8f}", v); }
std::string triple(double a, double b, double c) { return fixed8(a) + " " + fixed8(b) + " " + fixed8(c); }

void checkPrefab(std::string_view bytes) {
  xnode prefab = parseXML(bytes);
  const xnode* scene = childNamed(prefab, "Scene");
  const bool ok = scene && scene->Children.size() == 1 && scene->Children[0].Tag == "Shape" &&
                  !scene->Children[0].attr("translation") && !scene->Children[0].attr("rotation") &&
                  !scene->Children[0].attr("scale");
  if (!ok) throw Error("Road prefab changed; cannot reproduce its transforms.");
}

double length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The reference node's placement from one recorded piece (x y z sx sy sz dx dy dz ux uy uz).
struct Placement {
  double t[3], r[3], s[3];
};
Placement placePiece(const double* p) {
  const double dl = length3(p[6], p[7], p[8]);
  if (dl < 1e-8) throw Error("Invalid road orientation.");
  const double dx = p[6] / dl, dy = p[7] / dl, dz = p[8] / dl;
  const double ux = p[9], uy = p[10], uz = p[11];
  const double Sx = uy * dz - uz * dy, Sy = uz * dx - ux * dz, Sz = ux * dy - uy * dx;
  const double sl = length3(Sx, Sy, Sz);
  if (sl < 1e-8) throw Error("Invalid road orientation.");
  const double sx = Sx / sl, sy = Sy / sl, sz = Sz / sl;
  const double wz = dx * sy - dy * sx;  // the z part of d x s
  double rx = std::atan2(wz, dz);
  const double ry = std::asin(std::clamp(-sz, -1.0, 1.0));
  const double rz = std::atan2(sy, sx);
  if (wz == 0 && dz == 0) {
    // The piece points along world x, so ry is +-90 degrees and atan2(0, 0) would drop
    // its pitch: rx takes what rz leaves of the turn about the up vector.
    const double wx = dy * sz - dz * sy, wy = dz * sx - dx * sz;
    rx = sz < 0 ? rz + std::atan2(wx, wy) : std::atan2(-wx, wy) - rz;
  }
  Placement out{{p[0], p[1], p[2]}, {rx, ry, rz}, {p[3], p[4], p[5]}};
  for (const double* v : {out.t, out.r, out.s})
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(v[i])) throw Error("Road contains a non-finite transform.");
  constexpr double kDegrees = 57.29577951308232;
  for (double& a : out.r) a *= kDegrees;
  return out;
}

nlohmann::ordered_json noRoads() {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["roads"] = 0;
  j["pieces"] = 0;
  return j;
}

// Pieces read from the state at a time, so a huge list never sits twice in memory.
constexpr size_t kPieceBatch = 4096;
}  // namespace

const roadDigestTable& roadBuilderDigests() {
  static const roadDigestTable table = parseDigestList(OV_ROAD_DIGESTS);
  return table;
}

nlohmann::ordered_json bakeRoads(const fs::path& saveFolder, const fs::path& modsFolder, xnode& scene,
                                 std::string_view prefabFile, const roadBakeOptions& options) {

  // Roads.
  const fs::path roadsFile = saveFolder / "roadBuilder.xml";
  if (!fileExists(roadsFile)) return noRoads();
  const xnode roads = readXMLFile(roadsFile);
  if (roads.Children.empty()) return noRoads();
  const roadDigestTable& digests = options.digests ? *options.digests : roadBuilderDigests();
  if (!wellFormed(digests)) throw Error("road mod digest list is malformed");

  // Archive: the four digest-tested entries whole (the later of a repeated name), and
  // whether the compiled shapes are there.
  const fs::path zipPath = modsFolder / (std::string(kRoadModName) + ".zip");
  if (!fileExists(zipPath)) throw Error("Road Builder roads exist, but FS25_RoadBuilder.zip is missing.");
  std::map<std::string_view, std::string> entries;
  bool shapes = false;
  {
    std::optional<zip::Reader> archive;
    try {
      archive.emplace(zipPath);
    } catch (const Error& e) {
      throw Error(fmt::format("FS25_RoadBuilder.zip can't be opened: {}", e.what()));
    }
    for (const zip::Entry& e : archive->entries()) {
      // Names are matched as stored; the reader shows a stored "\" as "/".
      if (e.backslash) continue;
      if (e.name == kShapesEntry) shapes = true;
      for (const roadDigest& d : digests) {
        if (e.name != d.name) continue;
        bool cut = false;
        std::string data = archive->read(e, kMaxRoadEntry, &cut);
        if (cut) throw Error(fmt::format("FS25_RoadBuilder.zip {}: larger than 16 MiB", e.name));
        entries[d.name] = std::move(data);
      }
    }
  }

  // Digests.
  for (const roadDigest& d : digests) {
    auto it = entries.find(d.name);
    if (it == entries.end() || hexLower(sha256(it->second)) != d.sha256)
      throw Error("Road Builder implementation changed; adapter review required: " + std::string(d.name));
  }
  if (!shapes) throw Error("Road Builder prefab has no compiled shapes file.");
  checkPrefab(entries.at("data/roadPiece.i3d"));

  // Terrain.
  auto terrains = scene.FindAll(".//TerrainTransformGroup");
  if (terrains.empty()) throw Error("Source map has no terrain node.");
  const heightmap terrain = loadHeightmap(saveFolder / "terrain.heightmap.png", attrFloat(*terrains[0], "unitsPerPixel", 1),
                                          attrFloat(*terrains[0], "heightScale", 255));

  return bakeRoadTree(roads, {entries.at("scripts/RoadGeometry.lua"), entries.at("scripts/RoadPieces.lua")}, terrain,
                      scene, prefabFile, options.instructionBudget);
}

nlohmann::ordered_json bakeRoadTree(const xnode& roads, const roadScripts& scripts, const heightmap& terrain,
                                    xnode& scene, std::string_view prefabFile, uint64_t instructionBudget) {
  // Sandbox: the stubs, then the mod's two geometry scripts.
  auto box = newSandbox();
  lua_State* L = box->state();
  box->limitInstructions(instructionBudget, kTooLong);
  auto runChunk = [&](std::string_view code, std::string_view name) -> std::optional<std::string> {
    std::string err;
    if (!code.empty() && code[0] == '\x1b') return "precompiled chunks are not loaded";
    if (!box->load(code, name, err)) return err;
    if (lua_pcall(L, 0, 0, 0) != 0) return popError(L);
    return std::nullopt;
  };
  if (auto err = runChunk(kStubPrelude, "stubs")) throw Error(*err);
  for (const auto& [name, code] : {std::pair{"scripts/RoadGeometry.lua", scripts.geometry},
                                   std::pair{"scripts/RoadPieces.lua", scripts.pieces}})
    if (auto err = runChunk(code, name)) throw Error(fmt::format("Road Builder {}: {}", name, *err));

  LuaJob job;
  job.terrain = &terrain;
  if (auto err = protectedRun(L, setupJob, job)) throw Error(*err);
  if (!job.tablesFound) throw Error("Road Builder geometry functions weren't found.");

  // Each road.
  std::vector<double> xz;
  for (const xnode& road : roads.Children) {
    xz.clear();
    for (const xnode& p : road.Children) {
      xz.push_back(attrFloat(p, "x", std::numeric_limits<double>::quiet_NaN()));
      xz.push_back(attrFloat(p, "z", std::numeric_limits<double>::quiet_NaN()));
    }
    job.xz = xz.data();
    job.points = road.Children.size();
    job.width = attrFloat(road, "width", std::numeric_limits<double>::quiet_NaN());
    job.widthValid = job.width > 0;  // false for NaN too
    if (auto err = protectedRun(L, bakeOneRoad, job))
      throw Error((job.phase == LuaJob::samplesPhase ? "road samples: " : "road pieces: ") + *err);
    if (job.fewSamples) throw Error("A saved road has fewer than two valid samples.");
    if (job.badWidth) throw Error("A saved road has no valid width.");
  }

  // Ids for the new file and nodes.
  xnode* files = childNamed(scene, "Files");
  if (!files) throw Error("Source map has no file list.");
  int64_t topFile = 0, topNode = 0;
  for (const xnode& f : files->Children) raiseTo(topFile, f, "fileId");
  scene.Iter([&](xnode& n) { raiseTo(topNode, n, "nodeId"); });
  if (auto err = protectedRun(L, findRecorded, job)) throw Error("road pieces: " + *err);
  const size_t pieces = job.total;
  constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
  if (topFile == kTop || uint64_t(kTop - topNode) < uint64_t(pieces) + 1) throw Error("Source map's ids are too large.");
  const int64_t fileId = topFile + 1;

  files->Add("File", {"fileId", std::to_string(fileId), "filename", prefabFile});
  xnode* sceneNode = childNamed(scene, "Scene");
  if (!sceneNode) throw Error("Source map has no scene.");
  xnode& group =
      sceneNode->Add("TransformGroup", {"name", "Ostrevane_exportedRoads", "nodeId", std::to_string(topNode + 1)});

  // Pieces, a batch at a time.
  std::vector<double> values(12 * std::min(pieces, kPieceBatch));
  std::vector<unsigned char> isTable(std::min(pieces, kPieceBatch));
  const std::string ref = std::to_string(fileId);
  for (size_t from = 0; from < pieces; from += kPieceBatch) {
    job.from = from;
    job.count = std::min(kPieceBatch, pieces - from);
    job.out = values.data();
    job.isTable = isTable.data();
    if (auto err = protectedRun(L, readPieces, job)) throw Error("road pieces: " + *err);
    for (size_t k = 0; k < job.count; ++k) {
      if (!isTable[k]) throw Error("Road contains an invalid piece.");
      const Placement pl = placePiece(&values[12 * k]);
      const size_t i = from + k + 1;
      group.Add("ReferenceNode", {"name", "roadPiece_" + std::to_string(i), "referenceId", ref, "nodeId",
                                  std::to_string(topNode + 1 + int64_t(i)), "translation",
                                  triple(pl.t[0], pl.t[1], pl.t[2]), "rotation", triple(pl.r[0], pl.r[1], pl.r[2]),
                                  "scale", triple(pl.s[0], pl.s[1], pl.s[2])});
    }
  }

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["roads"] = int64_t(roads.Children.size());
  out["pieces"] = int64_t(pieces);
  out["mod"] = kRoadModName;
  out["mode"] = "static scenery referencing original mod prefab";
  out["runtimeValidation"] = "required: road orientation, elevation, and ZIP reference loading";
  return out;
}
}  // namespace ov::saves
