// The model tables, the kit test and the choice of a model for a footprint.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <iterator>
#include <numbers>
#include <string_view>
#include <system_error>

#include "base/zip.h"
#include "bridge/game_folder.h"
#include "shell/state.h"
#include "world/tile/buildings/game_models.h"
#include "world/tile/kit/style_regions.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace fs = std::filesystem;

namespace {
// gbIsKit tells kit rows from base rows by this prefix alone, so a kit row with another path start
// would pass for a base-game model.
constexpr const char* kGbKitPrefix = "$ovmod/world_buildkit/";
constexpr const char* kGbKitMod = "QM25_Ostrevane_Mod";
constexpr const char* kGbCatalog = "world_buildkit/catalog.json";

// Columns: id, path, x0, z0, x1, z1, front, levels, kind, minS, maxS. The box is in the model's
// own coordinates and need not be centred on its origin; gbPickPrepared makes up for that. Row
// order matters: the seed indexes the fitting rows in table order, so moving or inserting a row
// can change which model a building gets.
const std::vector<gbModel> kGbBase = {
    {"res01", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding01.i3d", -4.99, -8.24, 7.02, 8.34, "+z", 2, "house", 0.85, 1.18},
    {"res02", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding02.i3d", -5.62, -11.05, 6.45, 11.98, "+z", 2, "house", 0.85, 1.18},
    {"res03", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding03.i3d", -8.93, -10.29, 10.13, 8.81, "+z", 2, "house", 0.85, 1.15},
    {"res04", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding04.i3d", -7.41, -5.03, 11.77, 6.19, "+x", 2, "house", 0.85, 1.15},
    {"res05", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding05.i3d", -4.38, -6.5, 4.84, 8.46, "+z", 1.5, "house", 0.88, 1.2},
    {"res06", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding06.i3d", -8.47, -7.01, 7.64, 7.07, "-z", 1, "house", 0.85, 1.18},
    {"res07", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding07.i3d", -11.66, -4.72, 6.98, 7.23, "+z", 1, "house", 0.85, 1.15},
    {"res08", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding08.i3d", -7.11, -9.66, 5.52, 9.99, "+z", 1, "house", 0.85, 1.18},
    {"res09", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding09.i3d", -5.74, -11.22, 6.72, 10.67, "+z", 1.5, "house", 0.85, 1.18},
    {"res11", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding11.i3d", -6.21, -7.03, 6.4, 6.23, "+z", 1, "house", 0.85, 1.2},
    {"res12", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding12.i3d", -17.14, -13.61, 10.36, 17.99, "-z", 2, "house", 0.85, 1.12},
    {"res13", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding13.i3d", -10.13, -7.72, 10.13, 8.86, "+z", 1, "house", 0.85, 1.15},
    {"res14", "$data/maps/mapUS/textures/buildings/residentialBuildings/residentialBuilding14.i3d", -11.14, -6.38, 12.42, 4.76, "-z", 2, "house", 0.85, 1.15},
    {"town01", "$data/maps/mapUS/textures/buildings/townBuilding01/townBuilding01.i3d", -6.02, -13.74, 6.07, 17.1, "+z", 2, "shop", 0.85, 1.15},
    {"post", "$data/maps/mapUS/textures/buildings/postOffice/postOffice.i3d", -13.98, -14.73, 14.01, 11.68, "+z", 1, "post", 0.8, 1.25},
    {"grocery", "$data/maps/mapUS/textures/buildings/groceryStore/groceryStore.i3d", -7.55, -3.71, 8.48, 6.39, "-z", 1, "grocery", 0.85, 1.2},
    {"fire", "$data/maps/mapUS/textures/buildings/fireStation/firestationUS.i3d", -8.39, -7.84, 8.28, 7.83, "+z", 1, "fire", 0.8, 1.25},
    {"school", "$data/maps/mapUS/textures/buildings/highSchool/highschool.i3d", -26.87, -11.31, 22.59, 12.62, "+z", 1, "school", 0.8, 1.25},
    {"bank", "$data/maps/mapUS/textures/buildings/bank/bank.i3d", -5.83, -10.93, 10.53, 11.09, "-x", 1, "bank", 0.85, 1.2},
    {"autorep", "$data/maps/mapUS/textures/buildings/carRepairService/carRepairService.i3d", -10.56, -4.75, 7.17, 10.19, "+z", 1, "auto", 0.85, 1.2},
    {"wh01", "$data/maps/mapUS/textures/buildings/warehouse/warehouse.i3d", -20, -11.83, 22.61, 12.75, "+z", 1, "warehouse", 0.8, 1.3},
    {"wh02", "$data/maps/mapUS/textures/buildings/warehouse02/warehouse02.i3d", -14.62, -6.15, 14.53, 6.15, "+z", 1, "warehouse", 0.8, 1.3},
    {"gar01", "$data/maps/mapUS/textures/buildings/garages/garage01.i3d", -2.22, -8.14, 2.11, 3.94, "+z", 1, "garage", 0.85, 1.2},
    {"gar02", "$data/maps/mapUS/textures/buildings/garages/garage02.i3d", -4.11, -8.77, 4.11, 3.94, "+z", 1, "garage", 0.85, 1.2},
    {"shed01", "$data/maps/mapUS/textures/buildings/gardenSheds/gardenShed01.i3d", -2.27, -2.5, 2.28, 2.84, "+z", 1, "shed", 0.8, 1.25},
    {"shed02", "$data/maps/mapUS/textures/buildings/gardenSheds/gardenShed02.i3d", -3.01, -1.91, 3.01, 2.69, "+z", 1, "shed", 0.8, 1.25},
    {"shed03", "$data/maps/mapUS/textures/buildings/gardenSheds/gardenShed03.i3d", -2.12, -2.43, 3.27, 3.06, "+z", 1, "shed", 0.8, 1.25},
    {"farm01", "$data/placeables/mapUS/farmHouse01/farmHouse01.i3d", -8.07, -8.64, 8.93, 8.59, "+x", 2, "farm", 0.85, 1.15},
    {"farm02", "$data/placeables/mapUS/farmHouse02/farmHouse02.i3d", -12.73, -10.39, 12.55, 11.54, "+z", 1.5, "farm", 0.85, 1.15},
    {"farm03", "$data/placeables/mapUS/farmHouse03/farmHouse03.i3d", -16.67, -9.68, 25.66, 15.05, "-z", 2, "farm", 0.85, 1.12},
    {"trailer", "$data/placeables/mapUS/trailerHouse/trailerHouse.i3d", -7.13, -3.1, 8.73, 2.44, "+z", 1, "trailer", 0.85, 1.3},
    {"barn01", "$data/placeables/mapUS/barn01/barn01.i3d", -9.33, -15.4, 9.25, 15.65, "+z", 2, "barn", 0.8, 1.25},
    {"quonset", "$data/placeables/mapUS/quonsetHut/quonsetHut.i3d", -6.2, -25.26, 6.08, 30.33, "+z", 1, "barn", 0.8, 1.25},
    {"oldbarn", "$data/placeables/mapUS/decoration/farmBarnSmallOld/farmBarnSmallOld.i3d", -4.35, -1.7, 3.75, 1.9, "+z", 1, "barn", 0.85, 1.25},
    {"tiny01", "$data/placeables/mapUS/tinySheds/tinyShed01.i3d", -4.21, -4.25, 4.46, 4.26, "+z", 1, "garage", 0.85, 1.2},
    {"tiny02", "$data/placeables/mapUS/tinySheds/tinyShed02.i3d", -3.67, -2.49, 3.93, 2.61, "+z", 1, "shed", 0.85, 1.2},
    {"oldshed", "$data/placeables/mapUS/decoration/farmShedSmallOld/farmShedSmallOld.i3d", -2.59, -3.9, 2.59, 3.16, "+z", 1, "shed", 0.85, 1.2},
};

// Same columns as kGbBase. Ids must differ from the base ids too, because the avoid list names
// models by id alone. The shop rows are kept out of the choice by gbPrepare.
const std::vector<gbModel> kGbKit = {
    {"bk_house_bungalow_a", "$ovmod/world_buildkit/house_bungalow_a.i3d", -4.65, -5.3, 6.65, 5.3, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_ranch_a", "$ovmod/world_buildkit/house_ranch_a.i3d", -5, -8, 5, 8, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_ranch_b", "$ovmod/world_buildkit/house_ranch_b.i3d", -5.3, -9.25, 5.3, 9.25, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_ranch_c", "$ovmod/world_buildkit/house_ranch_c.i3d", -5, -6.8, 7.3, 6.8, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_ranch_d", "$ovmod/world_buildkit/house_ranch_d.i3d", -5.6, -8.6, 7.3, 8.6, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_ranch_big", "$ovmod/world_buildkit/house_ranch_big.i3d", -6.2, -11.05, 8.2, 11.05, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_two_a", "$ovmod/world_buildkit/house_two_a.i3d", -4.65, -5.6, 6.65, 5.6, "+x", 2, "house", 0.88, 1.15},
    {"bk_house_two_b", "$ovmod/world_buildkit/house_two_b.i3d", -5.3, -6.8, 7, 6.8, "+x", 2, "house", 0.88, 1.15},
    {"bk_house_two_c", "$ovmod/world_buildkit/house_two_c.i3d", -5.6, -8, 5.6, 8, "+x", 2, "house", 0.88, 1.15},
    {"bk_house_cape_a", "$ovmod/world_buildkit/house_cape_a.i3d", -4.35, -5.3, 4.35, 5.3, "+x", 1.5, "house", 0.88, 1.15},
    {"bk_house_cape_b", "$ovmod/world_buildkit/house_cape_b.i3d", -4.65, -6.2, 6.95, 6.2, "+x", 1.5, "house", 0.88, 1.15},
    {"bk_house_bungalow_b", "$ovmod/world_buildkit/house_bungalow_b.i3d", -6.2, -4.65, 7.9, 4.65, "+x", 1, "house", 0.88, 1.15},
    {"bk_house_split_a", "$ovmod/world_buildkit/house_split_a.i3d", -6.25, -9.26, 5.75, 9.26, "+x", 1.5, "house", 0.88, 1.15},
    {"bk_house_split_b", "$ovmod/world_buildkit/house_split_b.i3d", -5, -8.01, 6.4, 8.01, "+x", 1.5, "house", 0.88, 1.15},
    {"bk_shop_brick_narrow", "$ovmod/world_buildkit/shop_brick_narrow.i3d", -4.2, -9.25, 4.2, 9.25, "+z", 1, "shop", 0.88, 1.15},
    {"bk_shop_brick_two", "$ovmod/world_buildkit/shop_brick_two.i3d", -5.3, -10.75, 5.3, 10.75, "+z", 2, "shop", 0.88, 1.15},
    {"bk_shop_stucco_a", "$ovmod/world_buildkit/shop_stucco_a.i3d", -7.1, -8.1, 7.1, 8.1, "+z", 1, "shop", 0.88, 1.15},
    {"bk_shop_tiltup_strip", "$ovmod/world_buildkit/shop_tiltup_strip.i3d", -10.1, -9.1, 10.1, 9.1, "+z", 1, "shop", 0.88, 1.15},
    {"bk_shop_brick_two_b", "$ovmod/world_buildkit/shop_brick_two_b.i3d", -6.2, -11.1, 6.2, 11.1, "+z", 2, "shop", 0.88, 1.15},
    {"bk_shop_stucco_wide", "$ovmod/world_buildkit/shop_stucco_wide.i3d", -8.35, -6.35, 8.35, 6.35, "+z", 1, "shop", 0.88, 1.15},
    {"bk_shop_brick_wide", "$ovmod/world_buildkit/shop_brick_wide.i3d", -9.85, -10.1, 9.85, 10.1, "+z", 1, "shop", 0.88, 1.15},
    {"bk_shop_brick_two_wide", "$ovmod/world_buildkit/shop_brick_two_wide.i3d", -9.1, -12.1, 9.1, 12.1, "+z", 2, "shop", 0.88, 1.15},
    {"bk_metal_shop_30x40", "$ovmod/world_buildkit/metal_shop_30x40.i3d", -4.67, -6.2, 4.67, 6.2, "+z", 1, "barn", 0.85, 1.2},
    {"bk_metal_barn_40x60", "$ovmod/world_buildkit/metal_barn_40x60.i3d", -6.2, -9.24, 6.2, 9.24, "+z", 1, "barn", 0.85, 1.2},
    {"bk_metal_shop_50x80", "$ovmod/world_buildkit/metal_shop_50x80.i3d", -7.72, -12.29, 7.72, 12.29, "+z", 1, "warehouse", 0.85, 1.2},
    {"bk_warehouse_tiltup_a", "$ovmod/world_buildkit/warehouse_tiltup_a.i3d", -15.1, -22.6, 15.1, 22.6, "+z", 1, "warehouse", 0.85, 1.2},
    {"bk_warehouse_tiltup_b", "$ovmod/world_buildkit/warehouse_tiltup_b.i3d", -12.1, -18.1, 12.1, 18.1, "+z", 1, "warehouse", 0.85, 1.2},
    {"bk_garage_two_car", "$ovmod/world_buildkit/garage_two_car.i3d", -3.75, -3.75, 3.75, 3.75, "+x", 1, "garage", 0.85, 1.2},
    {"bk_shed_garden", "$ovmod/world_buildkit/shed_garden.i3d", -1.95, -2.55, 1.95, 2.55, "+x", 1, "shed", 0.85, 1.2},
};

std::vector<gbModel> gbJoinTables() {
  std::vector<gbModel> all = kGbBase;
  all.insert(all.end(), kGbKit.begin(), kGbKit.end());
  return all;
}

// Leaves modsFolder unset, and gbKitInstalled answers false until a caller supplies it.
gbKitEnv gbDefaultKitEnv() {
  gbKitEnv e;
  e.now = [] { return std::chrono::steady_clock::now(); };
  e.gameFolder = [] { return bridge::findGameFolder(shell::c0()); };
  return e;
}

// tested tells "no answer yet" from a remembered false, and at is the time of the last real look,
// not of the last question.
struct gbKitCache {
  std::mutex mu;
  bool tested = false, result = false;
  std::chrono::steady_clock::time_point at{};
  gbKitEnv env = gbDefaultKitEnv();
};
gbKitCache& gbKitState() {
  static gbKitCache c;
  return c;
}

// A path component that exists as a link (or cannot be looked at) does not count.
bool gbNoLink(const fs::path& p) {
  // symlink_status describes the link itself, where status would follow it. The error_code form
  // turns a failed look into false instead of an exception.
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::symlink;
}

bool gbHas(const std::string& list, const char* what) { return list.find(what) != std::string::npos; }
// The whole entry between "|" separators (or the list's ends).
bool gbHasEntry(const std::string& list, std::string_view what) {
  // Goes on one character past each hit, since a partial match may come before a whole one: for
  // "bank" in "banking|bank" the hit at 0 is followed by "i" and fails, while the hit at 8 has a
  // bar before it and the end after it.
  for (size_t at = list.find(what); at != std::string::npos; at = list.find(what, at + 1)) {
    const size_t end = at + what.size();
    if ((at == 0 || list[at - 1] == '|') && (end == list.size() || list[end] == '|')) return true;
  }
  return false;
}
bool gbIs(const std::string& k, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return k == n; });
}

// A name's position is its bit number, so a 32-bit mask has room for 32 names. A kind used in a
// table or returned by gbKindOf has to be listed here, or its bit is 0 and it matches nothing.
constexpr const char* kGbKinds[] = {"house", "shop",   "post",   "grocery", "fire", "school", "bank",
                                    "auto",  "warehouse", "garage", "shed",   "farm", "trailer", "barn"};
uint32_t gbKindBit(std::string_view k) {
  for (size_t i = 0; i < std::size(kGbKinds); i++)
    if (k == kGbKinds[i]) return 1u << i;
  return 0;
}
// The model kinds a building's model kind takes, as bits of kGbKinds.
uint32_t gbAcceptMask(const std::string& kind, int64_t tier) {
  // Not symmetric: a barn may get a shed model but a shed gets no barn, and a farm takes house
  // models at any tier while a house takes farm models only at tier 0.
  if (kind == "barn") return gbKindBit("barn") | gbKindBit("shed");
  if (kind == "farm") return gbKindBit("farm") | gbKindBit("house");
  if (kind == "shed" || kind == "garage") return gbKindBit("garage") | gbKindBit("shed");
  if (kind == "house") return gbKindBit("house") | gbKindBit("trailer") | (tier == 0 ? gbKindBit("farm") : 0);
  return gbKindBit(kind);
}

// What the choice reads of a model, worked out once per table.
struct gbPrepared {
  uint32_t kindBit = 0;
  bool never = false;  // a kit shop
  double mw = 0, md = 0;
};
// Entry i describes cands[i]; gbPickPrepared walks both lists with one index, so they must come
// from the same table in the same order.
std::vector<gbPrepared> gbPrepare(const std::vector<gbModel>& cands) {
  std::vector<gbPrepared> out;
  out.reserve(cands.size());
  for (const auto& m : cands) {
    // An entrance on an x side runs along z, so width and depth swap: bk_house_ranch_a faces "+x"
    // with x from -5 to 5 and z from -8 to 8, giving mw 16 and md 10.
    const bool side = m.front == "+x" || m.front == "-x";
    out.push_back({gbKindBit(m.kind), m.kind == "shop" && gbIsKit(m), side ? m.z1 - m.z0 : m.x1 - m.x0,
                   side ? m.x1 - m.x0 : m.z1 - m.z0});
  }
  return out;
}
}  // namespace

const std::vector<gbModel>& gbBaseModels() { return kGbBase; }
const std::vector<gbModel>& gbKitModels() { return kGbKit; }
bool gbIsKit(const gbModel& m) { return m.path.rfind(kGbKitPrefix, 0) == 0; }

bool gbKitIn(const fs::path& modsFolder, const std::string& mod) {
  // Another process writes the mods folder: the catalog counts only as a regular file
  // reached through no link.
  const fs::path dir = modsFolder / mod, kit = dir / "world_buildkit", cat = kit / "catalog.json";
  std::error_code ec;
  // Each level is looked at separately because symlink_status still follows links in the earlier
  // parts of a path and spares only the last one.
  if (gbNoLink(dir) && gbNoLink(kit) && gbNoLink(cat) && fs::symlink_status(cat, ec).type() == fs::file_type::regular)
    return true;
  // Reached whenever the unpacked folder does not qualify. An absent, empty or truncated archive
  // has to mean "no kit", so an exception here ends in false.
  try {
    zip::Reader z(modsFolder / (mod + ".zip"));
    // Only the listing is read, so a catalog with no content counts too. The name must match
    // exactly, case included.
    for (const auto& e : z.entries())
      if (e.name == kGbCatalog && !e.backslash) return true;
  } catch (const std::exception&) {
  }
  return false;
}

// Gives out the live hooks without taking the lock, so they must be set before other threads call
// gbKitInstalled. Changing one does not drop a remembered answer.
gbKitEnv& gbKitHooks() { return gbKitState().env; }

// Puts the default hooks back as well as forgetting the answer, so hooks have to be set after a
// reset, not before.
void gbKitReset() {
  auto& c = gbKitState();
  std::scoped_lock lk(c.mu);
  c.tested = false, c.result = false;
  c.env = gbDefaultKitEnv();
}

// Holds the lock through the whole look, so callers arriving together share one answer. The hooks
// run under that lock and must not call gbKitInstalled, gbCands, gbPick or gbKitReset, which would
// lock the same mutex again.
bool gbKitInstalled() {
  auto& c = gbKitState();
  std::scoped_lock lk(c.mu);
  const auto now = c.env.now();
  // An answer stands for less than 60 seconds: at 59 it is reused, at 60 the folders are looked at
  // anew.
  if (c.tested && now - c.at < std::chrono::seconds(60)) return c.result;
  // Storing false before the lookups lets the early returns below leave a remembered "no", so a
  // missing game folder is not searched for again within the minute either.
  c.tested = true, c.at = now, c.result = false;
  auto [game, ok] = c.env.gameFolder();
  if (!ok || game.empty() || !c.env.modsFolder) return false;
  const fs::path mods = c.env.modsFolder(game);
  // An empty path joined with the mod's name would be looked up relative to the working directory.
  if (mods.empty()) return false;
  c.result = gbKitIn(mods, kGbKitMod);
  return c.result;
}

const std::vector<gbModel>& gbAllModels() {
  static const std::vector<gbModel> all = gbJoinTables();
  return all;
}

// Returns one of two fixed tables by reference; gbPick relies on comparing their addresses.
const std::vector<gbModel>& gbCands() { return gbKitInstalled() ? gbAllModels() : kGbBase; }

// The first rule that matches wins, and "" means no model suits. Post offices and groceries are
// tested before the kind, so a "house" named "Main Post Office" gives "post". A building over a
// storey limit mostly drops to the later rules: a bank of 3 can still become a shop.
std::string gbKindOf(const std::string& kind, int64_t storeys, const std::string& shopK, const std::string& shopN,
                     bool shop) {
  std::string upper = shopN;
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  if (gbHas(shopK, "post_office") || gbHas(upper, "POST OFFICE")) return "post";
  if (gbHas(shopK, "supermarket") || gbHas(shopK, "convenience") || gbHas(shopK, "grocery")) return "grocery";
  if (kind == "fire_station") return "fire";
  if (gbIs(kind, {"school", "college"}) && storeys <= 3) return "school";
  if (gbHasEntry(shopK, "bank") && storeys <= 2) return "bank";
  if (gbHasEntry(shopK, "auto") && storeys <= 1) return "auto";
  if (kind == "static_caravan") return "trailer";
  if (gbIs(kind, {"farm", "farmhouse"})) return "farm";
  if (gbIs(kind, {"barn", "farm_auxiliary", "stable", "cowshed"})) return "barn";
  // Returns "" at once above two storeys, so a tall warehouse does not reach the shop rule even
  // when shop is set.
  if (gbIs(kind, {"warehouse", "industrial", "storage"})) return storeys <= 2 ? "warehouse" : "";
  if (gbIs(kind, {"garage", "garages"})) return "garage";
  if (gbIs(kind, {"shed", "hut"})) return "shed";
  if (gbIs(kind, {"house", "detached", "residential", "semidetached_house", "bungalow"}) && storeys <= 2)
    return "house";
  // With shop set the kind is not asked for, so apartments of 2 storeys become a shop. A storey
  // count of 0 is refused here, though the rules above let it through.
  if ((shop || kind == "retail" || kind == "commercial") && storeys >= 1 && storeys <= 3) return "shop";
  return "";
}

namespace {
// Measures the footprint in a frame laid along the door wall, scales each accepted model to the
// same area, keeps those with a small misfit, lets the seed choose among the near-best and turns
// the chosen one to face out through the door wall. prep must be gbPrepare(cands).
std::optional<gbFit> gbPickPrepared(const std::vector<gbModel>& cands, const std::vector<gbPrepared>& prep,
                                    const std::vector<wl2P>& poly, int64_t doorWall, int64_t seed,
                                    const gbRequest& req) {
  const std::string mk = gbKindOf(req.kind, req.levels, req.shopK, req.shopN, req.shop);
  const int64_t n = int64_t(poly.size());
  if (mk.empty() || n < 3 || doorWall < 0 || doorWall >= n) return std::nullopt;
  const wl2P A = poly[size_t(doorWall)], B = poly[size_t((doorWall + 1) % n)];
  const double L = std::hypot(B[0] - A[0], B[1] - A[1]);
  // The negated >= refuses a NaN length too, and it keeps the divisions by L away from zero.
  if (!(L >= 2)) return std::nullopt;
  const double ux = (B[0] - A[0]) / L, uz = (B[1] - A[1]) / L;
  double nx = uz, nz = -ux;
  double cx = 0, cz = 0;
  for (const auto& p : poly) cx += p[0], cz += p[1];
  cx /= double(n), cz /= double(n);
  const double mx = (A[0] + B[0]) / 2, mz = (A[1] + B[1]) / 2;
  // Turns the normal away from the middle, so the polygon may wind either way. For the wall from
  // (16, 10) to (0, 10) of a 16 by 10 rectangle the normal starts as (0, 1), the middle lies at z
  // 5, the product is -5 and the normal stays.
  if ((cx - mx) * nx + (cz - mz) * nz > 0) nx = -nx, nz = -nz;
  double s0 = INFINITY, s1 = -INFINITY, t0 = INFINITY, t1 = -INFINITY, area = 0;
  for (int64_t i = 0; i < n; i++) {
    const wl2P &p = poly[size_t(i)], &q = poly[size_t((i + 1) % n)];
    // s runs along the door wall and t along the outward normal, so their extremes give the box as
    // seen from the door, however the building is turned on the map.
    const double s = p[0] * ux + p[1] * uz, t = p[0] * nx + p[1] * nz;
    s0 = std::min(s0, s), s1 = std::max(s1, s), t0 = std::min(t0, t), t1 = std::max(t1, t);
    area += p[0] * q[1] - q[0] * p[1];
  }
  area = std::abs(area) / 2;
  const double W = s1 - s0, D = t1 - t0;
  // At least half the box must be filled, because the model's size is fitted to the whole
  // rectangle and would suit a thin L badly.
  if (!(W >= 2.5) || !(D >= 2.5) || area < 0.5 * W * D) return std::nullopt;
  const bool houseLike = mk == "house" || mk == "farm";
  struct Kept {
    const gbModel* m;
    double s, misfit;
  };
  std::vector<Kept> kept;
  double best = INFINITY;
  const uint32_t accepts = gbAcceptMask(mk, req.tier);
  for (size_t i = 0; i < cands.size(); i++) {
    const gbModel& m = cands[i];
    const gbPrepared& p = prep[i];
    if (!(p.kindBit & accepts) || p.never) continue;
    const double mw = p.mw, md = p.md;
    const double s = std::sqrt(W * D / (mw * md));
    if (s < m.minS || s > m.maxS) continue;
    // With the areas made equal, the two side terms are the same size and together measure how far
    // the proportions are off; the last term charges for scaling. For 9.5 by 19 and res04 (11.22
    // by 19.18), s is about 0.916, the sides cost 0.157 and the scale 0.044.
    double misfit = std::abs(std::log(W / (mw * s))) + std::abs(std::log(D / (md * s))) + 0.5 * std::abs(std::log(s));
    // A level count of 0 adds nothing. res04 has 2 levels, so a request for 1 adds 0.12 and the
    // total above becomes 0.32, within the limit of 0.42.
    if (houseLike && req.levels > 0) misfit += 0.12 * std::abs(double(req.levels) - m.levels);
    if (misfit <= 0.42) {
      kept.push_back({&m, s, misfit});
      best = std::min(best, misfit);
    }
  }
  if (kept.empty()) return std::nullopt;
  // A second pass, because best is known only once the whole table has been read.
  std::vector<Kept> near;
  for (const auto& k : kept)
    if (k.misfit <= best + 0.2) near.push_back(k);
  if (!req.avoid.empty()) {
    // Bars on both sides make ids match whole, so avoiding "res0" leaves "res04" alone.
    std::string ids = "|";
    for (const auto& a : req.avoid) ids += a + "|";
    std::vector<Kept> fresh;
    for (const auto& k : near)
      if (ids.find("|" + k.m->id + "|") == std::string::npos) fresh.push_back(k);
    // When each near model is to be avoided, the wish is set aside: a repeat is preferred to no
    // model.
    if (!fresh.empty()) near = std::move(fresh);
  }
  const int64_t k = int64_t(near.size());
  // In C++ % keeps the sign of the dividend, so a negative seed needs the second step: with k 3,
  // seed -1 gives -1 and then 2.
  const Kept& c = near[size_t(((seed % k) + k) % k)];
  const gbModel& m = *c.m;
  double fx = 0, fz = 1;
  if (m.front == "+x") fx = 1, fz = 0;
  else if (m.front == "-x") fx = -1, fz = 0;
  else if (m.front == "-z") fx = 0, fz = -1;
  constexpr double kPi = std::numbers::pi;
  // Both angles are measured from +z towards +x, so their difference turns the model's front onto
  // the outward normal: a "+x" front on a wall facing +z gives 0 - π/2. The loops bring the result
  // into -π to π.
  double ry = std::atan2(nx, nz) - std::atan2(fx, fz);
  while (ry > kPi) ry -= 2 * kPi;
  while (ry < -kPi) ry += 2 * kPi;
  const double bx = (m.x0 + m.x1) / 2 * c.s, bz = (m.z0 + m.z1) / 2 * c.s;
  const double qx = ux * (s0 + s1) / 2 + nx * (t0 + t1) / 2, qz = uz * (s0 + s1) / 2 + nz * (t0 + t1) / 2;
  const double co = std::cos(ry), si = std::sin(ry);
  // Subtracts the turned and scaled offset of the box's middle, so that this middle, not the
  // model's origin, lands on the middle of the footprint's box.
  return gbFit{m, qx - (co * bx + si * bz), qz - (-si * bx + co * bz), ry, c.s};
}

}  // namespace

std::optional<gbFit> gbPickAmong(const std::vector<gbModel>& cands, const std::vector<wl2P>& poly, int64_t doorWall,
                                 int64_t seed, const gbRequest& req) {
  return gbPickPrepared(cands, gbPrepare(cands), poly, doorWall, seed, req);
}

std::optional<gbFit> gbPick(const std::vector<wl2P>& poly, int64_t doorWall, int64_t seed, const gbRequest& req) {
  // Asked once per pick: a second call could return the other table if the remembered kit answer
  // ran out in between, and the prepared list would not match.
  const auto& cands = gbCands();
  static const std::vector<gbPrepared> base = gbPrepare(kGbBase), all = gbPrepare(gbAllModels());
  return gbPickPrepared(cands, &cands == &kGbBase ? base : all, poly, doorWall, seed, req);
}

double gbSegDist(double px, double pz, double ax, double az, double bx, double bz) {
  const double dx = bx - ax, dz = bz - az, dd = dx * dx + dz * dz;
  // h is the nearest point's place on the segment, 0 at a and 1 at b. From (5, 0) to the segment
  // (0, 0)-(2, 0) it is 10 / 4 = 2.5, held to 1, so the distance is 3. A segment of no length
  // takes 0 instead of dividing by zero.
  const double h = dd == 0 ? 0 : std::clamp(((px - ax) * dx + (pz - az) * dz) / dd, 0.0, 1.0);
  return std::hypot(px - ax - h * dx, pz - az - h * dz);
}

// poly is already in metres, while the tile's road points are multiplied by mpu before the two are
// compared.
std::optional<gbFarm> gbFarmFit(const wtTileIn& t, const wtGround& g, const std::string& kind,
                                const std::vector<wl2P>& poly, double mpu) {
  if (g.n < 2 || g.h.empty() || poly.size() < 3 || w3RegionOf(&t, mpu) != "us") return std::nullopt;
  std::vector<wl2P> p = poly;
  double area = 0;
  for (size_t i = 0; i < p.size(); i++) area += p[i][0] * p[(i + 1) % p.size()][1] - p[(i + 1) % p.size()][0] * p[i][1];
  // The same ring given in exactly reverse order becomes the same list, first corner included, so
  // it yields the same seed.
  if (area < 0) std::reverse(p.begin(), p.end());
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& c : p) {
    const double y = g.at(c[0], c[1]);
    lo = std::min(lo, y), hi = std::max(hi, y);
  }
  if (!(hi - lo <= 1)) return std::nullopt;
  const size_t n = p.size();
  int64_t front = -1, longest = -1;
  // Starting at 150 makes that the limit within which a road can decide the front wall.
  double nearest = 150, longLen = 0;
  for (size_t i = 0; i < n; i++) {
    const wl2P &a = p[i], &b = p[(i + 1) % n];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (!(len >= 3)) continue;
    if (len > longLen) longLen = len, longest = int64_t(i);
    const double mx = (a[0] + b[0]) / 2, mz = (a[1] + b[1]) / 2;
    for (const auto& r : t.Roads)
      for (size_t j = 0; j + 1 < r.Pts.size(); j++) {
        const double d = gbSegDist(mx, mz, r.Pts[j][0] * mpu, r.Pts[j][1] * mpu, r.Pts[j + 1][0] * mpu,
                                   r.Pts[j + 1][1] * mpu);
        if (d < nearest) nearest = d, front = int64_t(i);
      }
  }
  if (longest < 0) return std::nullopt;
  // With no road in range the longest wall serves as the front.
  if (front < 0) front = longest;
  gbRequest req;
  req.kind = kind;
  // The seed comes from the first corner, so the same footprint gives the same seed on each build:
  // (10, 10) gives 30 + 70 = 100.
  auto fit = gbPick(p, front, w3TruncI(3 * p[0][1] + 7 * p[0][0]), req);
  if (!fit) return std::nullopt;
  return gbFarm{*fit, lo};
}

}  // namespace ov::tile
