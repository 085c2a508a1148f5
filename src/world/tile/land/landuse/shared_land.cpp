#include "world/tile/land/landuse/shared_land.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <set>

#include "world/tile/land/landuse/crop_names.h"
#include "world/tile/land/landuse/land_atlas.h"
#include "world/tile/land/landuse/land_models.h"
#include "world/tile/land/landuse/picture_memo.h"
#include "world/tile/land/landuse/small_sheets.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/road_look.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/texture_rows.h"
namespace ov::tile {
namespace {
constexpr const char* kSlGround[12] = {"",        "m3_lawn_a", "m3_lawn_b", "m3_lawn_p", "m3_lawn_s", "m3_soil",
                                       "m3_gravel", "m3_rock", "m3_rockr", "m3_scree", "m3_rockf", "m3_rockrf"};
struct SlRoad {
  const char* name;
  bool road;
};
constexpr SlRoad kSlRoads[4] = {{"m3_asph_a", true}, {"m3_asph_b", true}, {"m3_walk", false}, {"m3_walkc", false}};
constexpr const char* kSlLooks[3] = {"snow", "dust", "frost"};

bool slDecoded(const wl3SharedSet& set, const char* name, ddsImage& out) {
  if (!set.files.count(name)) return false;
  const std::string bytes = set.files.bytes(name);  // a file the set can't read back fails
  try {
    out = decodeDDS(bytes);
  } catch (const std::exception&) {
    return false;
  }
  return out.W > 0 && out.H > 0;
}
bool slWeather(const std::string& n) { return n.ends_with("_snow") || n.ends_with("_dust") || n.ends_with("_frost"); }
}  // namespace

ddsImage lx3Look(const ddsImage& src, const std::string& look, int64_t seed) {
  ddsImage out = src;
  const int mode = look == "dust" ? 1 : look == "snow" ? 2 : look == "frost" ? 3 : 0;
  if (mode == 0 || src.W <= 0 || src.H <= 0) return out;
  // Rows on the pool's workers, each writing its own row; the noise only where the look
  // reads it (the dust).
  std::vector<double> us;
  if (mode == 1)
    for (int j = 0; j < src.W; ++j) us.push_back((j + 0.5) / src.W);
  m3Par(0, src.H, [&](int64_t row) {
    const int i = int(row);
    std::vector<double> dust(mode == 1 ? us.size() : 0);  // the row's noise at once
    if (mode == 1) w3FbmRow(6, 6, 3, seed, us.data(), us.size(), (i + 0.5) / src.H, dust.data());
    for (int j = 0; j < src.W; ++j) {
      const uint8_t* s = src.at(j, i);
      const w3RGB c0{double(s[0]), double(s[1]), double(s[2])};
      const double b = 0.9 + 0.12 * (0.3 * c0.r + 0.59 * c0.g + 0.11 * c0.b) / 255;
      const w3RGB target{236 * b, 240 * b, 246 * b};
      w3RGB c;
      if (mode == 1)
        c = w3Mix(0.2 + 0.6 * w3Smooth(0.42, 0.62, dust[size_t(j)]), c0, target);
      else if (mode == 2)
        c = w3Mix(0.88, c0, target);
      else
        c = w3Mix(m3H(j, i, seed) > 0.93 ? 0.73 : 0.38, c0, {206, 214, 220});
      uint8_t* d = out.at(j, i);
      d[0] = clampU8(c.r), d[1] = clampU8(c.g), d[2] = clampU8(c.b);
    }
  });
  return out;
}

void lx3LandSheetsEach(const wl3SharedSet& set, const wl3SheetSink& sink) {
  // The sheets in groups that are drawn at the same time on the pool's workers (each
  // group's own pictures one after another). Each sheet is encoded on its group's worker
  // as soon as it is drawn and handed over, so a group holds one sheet at a time (and the
  // picture its looks start from); the bytes do not depend on the pool's size.
  using Put = std::function<void(std::string, ddsImage, bool)>;
  std::vector<std::function<void(const Put&)>> groups;
  groups.push_back([](const Put& add) {
    add("lx3_atlas", lx3AtlasImg(), false);
    add("lx3_groom", lx3GroomImg(), true);
    add("lx3_snow", lx3SnowImg(), true);
    add("lx3_leaves", lx3LeavesImg(), false);
    add("lx3_puff", lx3PuffImg(), false);
    add("lx3_spray", lx3SprayImg(), false);
    add("lx3_leaf", lx3LeafImg(), false);
  });
  std::set<std::string> crops;
  for (const auto crop : kLx3Crops)
    for (const auto& name : lx3CropStageNames(crop))
      if (crops.insert(name).second) groups.push_back([name](const Put& add) { add(name, lx3CropImg(name), true); });
  for (int i = 1; i <= 11; ++i)
    groups.push_back([i, &set](const Put& add) {
      ddsImage pic;
      if (!slDecoded(set, kSlGround[i], pic)) return;
      if (pic.W >= 2048) pic = wg3Half(pic, 2);
      const bool stone = i >= 7;
      for (int j = 0; j < 3; ++j) {
        const std::string look = kSlLooks[j];
        const std::string paint = !stone ? look : (look == "snow" ? "dust" : "frost");
        add(std::string(kSlGround[i]) + "_" + look, lx3Look(pic, paint, 800 + 7 * i + j), true);
      }
    });
  for (const SlRoad& r : kSlRoads)
    groups.push_back([r, &set](const Put& add) {
      ddsImage pic;
      if (!slDecoded(set, r.name, pic)) return;
      if (pic.W >= 1024) pic = wg3Half(pic, 2);
      for (int i = 0; i < 2; ++i)
        add(std::string(r.name) + "_" + kSlLooks[i], lx3RoadLook(pic, kSlLooks[i], r.road, 950 + i), true);
    });
  if (const auto it = set.src.find("bld3_surf"); it != set.src.end() && it->second.W > 0)
    groups.push_back([&set](const Put& add) {
      ddsImage pic = set.src.picture("bld3_surf");  // held, or read back where the set let it go
      if (pic.W >= 1024) pic = wg3Half(pic, 2);
      for (int j = 0; j < 3; ++j)
        add(std::string("bld3_surf_") + kSlLooks[j], wtStoredRows(wtTex::painterSheet, lx3Look(pic, kSlLooks[j], 900 + j)),
            true);
    });
  wl3PaintEach(groups.size(), wtWorkers(), [&](size_t g, const wl3SheetSink& put) {
    groups[g]([&](std::string name, ddsImage pic, bool bc1) {
      std::string bytes = bc1 ? encodeDDSBC1(pic, 1) : encodeDDS(pic, 1);
      put({std::move(name), std::move(bytes), std::move(pic)});
    });
  }, sink);
  for (auto& [name, b] : lx3ModelFiles()) sink({name, std::move(b), std::nullopt});
}

lx3LandShared lx3LandSheets(const wl3SharedSet& set) {
  lx3LandShared out;
  lx3LandSheetsEach(set, [&](wl3FinishedSheet&& s) {
    out.files[s.name] = std::move(s.bytes);
    if (s.pic) out.src[s.name] = std::move(*s.pic);
  });
  return out;
}

namespace {
// lx3LandSheets as the set keeps them: the weather looks are only files, their pictures
// never go into the set.
lx3LandShared keptLandSheets(const wl3SharedSet& set) {
  lx3LandShared land = lx3LandSheets(set);
  std::erase_if(land.src, [](const auto& kv) { return slWeather(kv.first); });
  return land;
}

// keptLandSheets through the tests' memo (sheet_memo.h) where one is set. The sheets
// depend only on this program and on the set's sheets they start from, which the recipe
// names by their digests; the source pictures go into the memo beside the files.
lx3LandShared landSheetsMemo(const wl3SharedSet& set) {
  if (!wtSheetMemoOn()) return keptLandSheets(set);
  std::string recipe = "land sheets 1\n";
  const auto input = [&](std::string_view name) {
    recipe += fmt::format("{}={}\n", name, set.files.count(name) ? wtMemoDigest(set.files.bytes(name)) : "-");
  };
  for (int i = 1; i <= 11; ++i) input(kSlGround[i]);
  for (const SlRoad& r : kSlRoads) input(r.name);
  if (const auto it = set.src.find("bld3_surf"); it != set.src.end())
    recipe += "bld3_surf picture=" + wtMemoDigest(set.src.picture("bld3_surf")) + "\n";
  // Into the memo's entries and back out of them one at a time, each moved or let go as
  // it is converted: the sheets are never held twice over.
  wtFiles memo = wtSheetMemo("land", recipe, [&set] {
    lx3LandShared land = keptLandSheets(set);
    wtFiles out;
    for (auto& [name, bytes] : land.files) out["file " + name] = std::move(bytes);
    while (!land.src.empty()) {
      auto it = land.src.begin();
      out["picture " + it->first] = wtMemoPictureBytes(it->second);
      land.src.erase(it);
    }
    return out;
  });
  lx3LandShared land;
  while (!memo.empty()) {
    auto it = memo.begin();
    const std::string& key = it->first;
    if (key.starts_with("file ")) {
      land.files[key.substr(5)] = std::move(it->second);
    } else if (auto pic = key.starts_with("picture ") ? wtMemoPicture(it->second) : std::nullopt) {
      land.src[key.substr(8)] = std::move(*pic);
    } else {
      memo.clear();
      land = {};
      return keptLandSheets(set);
    }
    memo.erase(it);
  }
  return land;
}
}  // namespace

std::vector<std::string> lx3AddShared(wl3SharedSet& set) {
  std::vector<std::string> names;
  if (set.handOver) {  // each sheet as it is finished
    lx3LandSheetsEach(set, [&](wl3FinishedSheet&& s) {
      if (slWeather(s.name)) s.pic.reset();
      names.push_back(s.name);
      set.handOver(std::move(s));
    });
    std::sort(names.begin(), names.end());
    return names;
  }
  // The set takes the sheets over: the process keeps no copy of its own.
  lx3LandShared land = landSheetsMemo(set);
  for (auto& [name, b] : land.files) {
    set.files[name] = std::move(b);
    const auto s = land.src.find(name);
    if (s != land.src.end()) set.src[name] = std::move(s->second);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ov::tile
