/*
 * Decides which of eight surface kinds a road shows and what its XML says about it. Free-form tags
 * are reduced to a kind name by ws3Norm; ws3SurfOf then adds the road's grade and its plain
 * Surface as a fallback, while the XML functions report kind and grade separately. The position in
 * the kind table is the index that painters and sheet cells go by, so its order matters. Below
 * detail 3 the finer surface data is left out.
 */
#include "world/tile/streets/surfaces.h"

#include <algorithm>
#include <cctype>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/road_ops.h"
namespace ov::tile {
namespace {

// The road's surface tag and grade when the surface list has one entry per road.
const wl3RSurf* wsSurfEntry(const wtTileIn& t, int64_t road) {
  // A list of another length cannot be matched to roads, so it is ignored as a whole: 9 entries
  // for 10 roads give null for every road.
  if (road < 0 || t.RSurf.size() != t.Roads.size() || size_t(road) >= t.RSurf.size()) return nullptr;
  return &t.RSurf[size_t(road)];
}

bool wsStarts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

const std::array<ws3Kind, 8>& ws3Kinds() {
  static const std::array<ws3Kind, 8> kinds{{
      {"asphalt_bad", 6.8, 27.2, false, {66, 65, 63}},
      {"concrete", 7.2, 28.8, false, {176, 174, 168}},
      {"concrete_bad", 7.2, 28.8, false, {160, 157, 150}},
      {"paving_stones", 6.0, 24.0, false, {146, 142, 136}},
      {"bricks", 6.0, 24.0, false, {140, 70, 54}},
      {"sett", 6.0, 24.0, false, {118, 117, 116}},
      {"gravel", 5.0, 20.0, true, {166, 150, 120}},
      {"dirt", 5.0, 20.0, true, {122, 98, 72}},
  }};
  return kinds;
}

int ws3KindIndex(std::string_view kind) {
  const auto& ks = ws3Kinds();
  for (size_t i = 0; i < ks.size(); i++)
    if (kind == ks[i].name) return int(i);
  return -1;
}

std::string ws3Norm(std::string_view tag) {
  // Only ASCII blanks and letters change: other bytes (control, invalid UTF-8) stay
  // and simply match no tag.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!tag.empty() && blank(tag.front())) tag.remove_prefix(1);
  while (!tag.empty() && blank(tag.back())) tag.remove_suffix(1);
  std::string s(tag);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  auto any = [&](std::initializer_list<const char*> l) {
    return std::any_of(l.begin(), l.end(), [&](const char* k) { return s == k; });
  };
  // Matching by prefix also takes tags such as concrete:plates. The worn kinds are not produced
  // here, since they depend on the grade.
  if (wsStarts(s, "concrete") || s == "cement") return "concrete";
  if (s == "paving_stones" || wsStarts(s, "paving_stones:") || s == "grass_paver") return "paving_stones";
  if (any({"bricks", "brick", "clay"})) return "bricks";
  if (any({"sett", "cobblestone", "unhewn_cobblestone"}) || wsStarts(s, "cobblestone:")) return "sett";
  if (any({"gravel", "fine_gravel", "compacted", "pebblestone", "chipseal_loose"})) return "gravel";
  if (any({"dirt", "ground", "earth", "unpaved", "mud", "sand", "soil"})) return "dirt";
  // Asphalt and unknown tags both end up empty, which callers read as no special surface.
  return "";
}

std::string ws3SurfOf(const wtTileIn& t, int64_t road) {
  if (t.detail() < 3 || road < 0 || size_t(road) >= t.Roads.size()) return "";
  const wl3RSurf* e = wsSurfEntry(t, road);
  const std::string tag = e ? e->S3 : "";
  const int64_t grade = e ? e->Rough : 0;
  std::string kind = ws3Norm(tag);
  // The plain Surface counts only when there is no tag at all; a road tagged asphalt stays asphalt
  // even if its Surface says gravel.
  if (tag.empty()) {
    const std::string& sf = t.Roads[size_t(road)].Surface;
    if (sf == "dirt") kind = "dirt";
    else if (sf == "gravel") kind = "gravel";
  }
  // Only asphalt and concrete have worn kinds: asphalt with grade 1 becomes asphalt_bad, while
  // sett with grade 2 stays sett.
  if (kind.empty() && grade > 0) return "asphalt_bad";
  if (kind == "concrete" && grade > 0) return "concrete_bad";
  return kind;
}

std::string ws3XMLSurf(const wtTileIn& t, int64_t road) {
  if (road < 0 || size_t(road) >= t.Roads.size()) return "";
  const std::string& sf = t.Roads[size_t(road)].Surface;
  if (t.detail() < 3) return sf;
  const wl3RSurf* e = wsSurfEntry(t, road);
  const std::string kind = ws3Norm(e ? e->S3 : "");
  if (!kind.empty()) return kind;
  return sf.empty() ? "asphalt" : sf;
}

std::string ws3XMLRough(const wtTileIn& t, int64_t road) {
  const wl3RSurf* e = wsSurfEntry(t, road);
  const int64_t grade = e ? e->Rough : 0;
  if (t.detail() < 3 || grade <= 0) return rl3RoadXML(t, road);
  // Grades above 2 are written as 2.
  return std::string(" rough=\"") + std::to_string(std::min<int64_t>(grade, 2)) + "\"" + rl3RoadXML(t, road);
}

void ws3Textures(std::map<std::string, ddsImage>& texs, const wl2Has& has) {
  for (const auto& k : ws3Kinds())
    if (has(std::string("roads_surf3_") + k.name))
      texs[std::string("surf3_") + k.name] = wtFlatTexture(k.flat[0], k.flat[1], k.flat[2], 255, 8);
}

}  // namespace ov::tile
