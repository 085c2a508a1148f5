// Seasons of the ground.
#include "world/tile/ground/seasons.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>

#include "base/error.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
struct SeasonSheet {
  const char* shape;
  const char* sheet;
};
// The position is the cover number minus one. The first six entries get fall and winter versions
// in seasonShared, the remaining five only weather versions, so the order matters.
const SeasonSheet kSeasonCover[11] = {{"lawnA", "m3_lawn_a"},  {"lawnB", "m3_lawn_b"},      {"lawnP", "m3_lawn_p"},
                               {"lawnS", "m3_lawn_s"},  {"lawnSoil", "m3_soil"},     {"lawnGravel", "m3_gravel"},
                               {"lawnRock", "m3_rock"}, {"lawnRockR", "m3_rockr"},   {"lawnScree", "m3_scree"},
                               {"lawnRockF", "m3_rockf"}, {"lawnRockRF", "m3_rockrf"}};
bool seasonEndsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }
bool seasonWeatherOn(const wtTileIn& t) { return t.V >= 2 && t.detail() >= 3; }
}  // namespace

// Shifts green pixels towards a tinted grey and leaves others alone; t measures how far green
// exceeds the mean of red and blue. For (60, 100, 40) the excess is 50, so t is 1 and L is 81.4;
// season 1 then moves each channel 30 percent of the way, giving about (69.4, 95.2, 43.1).
wg3RGBs wg3SeasonPix(int season, double r, double g, double b) {
  const double t = w3Smooth(5, 16, g - (r + b) / 2);
  // Written as a negated test so that a NaN weight also returns the colour unchanged, as does any
  // season other than 1 or 2.
  if (!(t > 0) || (season != 1 && season != 2)) return {r, g, b};
  const double L = 0.3 * r + 0.59 * g + 0.11 * b;
  const double tr = season == 1 ? 1.12 * L : 1.08 * L, tg = season == 1 ? 1.03 * L : L,
               tb = season == 1 ? 0.62 * L : 0.86 * L, k = t * (season == 1 ? 0.3 : 0.7);
  return {r + (tr - r) * k, g + (tg - g) * k, b + (tb - b) * k};
}

// Works on a copy, shrinking before recolouring so that fewer pixels are processed. Halving stops
// once the width is below 8, and a pixel buffer that is too short is returned without recolouring.
ddsImage wg3SeasonImg(const ddsImage& pic, int season, int halvings) {
  ddsImage o = pic;
  for (int i = 0; i < halvings && o.W >= 8; ++i) o = wg3Half(o, 2);
  if (o.Pix.size() < size_t(o.W) * size_t(o.H) * 4) return o;
  for (size_t k = 0; k + 3 < o.Pix.size(); k += 4) {
    const auto c = wg3SeasonPix(season, o.Pix[k], o.Pix[k + 1], o.Pix[k + 2]);
    o.Pix[k] = clampU8(c.r), o.Pix[k + 1] = clampU8(c.g), o.Pix[k + 2] = clampU8(c.b);
  }
  return o;
}

// Adds the fall and winter ground pictures and writes one seasons line naming every texture that
// changes. The weather names are only written here, so the three pictures themselves have to come
// from another step.
void wg3Seasons(const wtTileIn& t, wl2Out& out, const ddsImage& picture, int limit, const wl3SharedSet* set) {
  if (picture.W <= 0 || picture.H <= 0) return;
  const std::string base = fmt::format("ground_{}_{}", t.X, t.Y);
  const int lim = limit > 256 ? limit : 256;
  int halvings = 0;
  // Halves until the width fits a limit of at least 256: 4096 with a limit of 1024 takes two
  // halvings.
  for (int w = picture.W; w > lim; w /= 2) ++halvings;
  out.texs[base + "_fall"] = wg3SeasonImg(picture, 1, halvings);
  out.texs[base + "_winter"] = wg3SeasonImg(picture, 2, halvings);
  std::string line = "  <seasons>";
  const std::string weather =
      seasonWeatherOn(t) ? fmt::format(" snow=\"{0}_snow.dds\" dust=\"{0}_dust.dds\" frost=\"{0}_frost.dds\"", base) : "";
  line += fmt::format("<part match=\"^ground\" fall=\"{0}_fall.dds\" winter=\"{0}_winter.dds\"{1}/>", base, weather);
  if (out.texs.count("wflower3"))
    line += "<part match=\"^wildflowers3\" fall=\"wflower3_fall.dds\" winter=\"wflower3_winter.dds\"/>";
  const auto& part = wg3SeasonPartHook();
  // An empty hook is an error, because the seasons line would otherwise silently lack its parts.
  // It must be filled before this function runs, and by now the two pictures are already stored.
  if (!part) throw Error("tile build: the ground's season-part hook is not filled (wtInstallStages)");
  line += part(t, out, set);
  // The fall version of the first lawn sheet stands for the whole group: without it no shared
  // sheet is named.
  if (!t.NoShare && set && set->files.count("m3_lawn_a_fall")) {
    const std::string& S = set->name;
    // Weather attributes for one shared sheet, or an empty string when weather is off or the set
    // has no snow version. Only the snow file is looked up; dust and frost are taken to come with
    // it.
    const auto wx = [&](const std::string& sheet) -> std::string {
      if (!seasonWeatherOn(t) || !set->files.count(sheet + "_snow")) return "";
      return fmt::format(" snow=\"../{0}/{1}_snow.dds\" dust=\"../{0}/{1}_dust.dds\" frost=\"../{0}/{1}_frost.dds\"", S,
                         sheet);
    };
    for (int c = 1; c <= 11; ++c) {
      const auto& cs = kSeasonCover[c - 1];
      const std::string w = wx(cs.sheet);
      // Covers 1 to 6 are always written since they have seasonal sheets. The others have only
      // weather versions, so without those no part is written.
      if (c <= 6)
        line += fmt::format("<part match=\"^{0}$\" fall=\"../{1}/{2}_fall.dds\" winter=\"../{1}/{2}_winter.dds\"{3}/>",
                            cs.shape, S, cs.sheet, w);
      else if (!w.empty())
        line += fmt::format("<part match=\"^{}$\"{}/>", cs.shape, w);
    }
    for (const auto& [shape, sheet] : {std::pair{"rocks3", "m3_rock"}, std::pair{"rocksR3", "m3_rockr"}})
      if (const std::string w = wx(sheet); !w.empty()) line += fmt::format("<part match=\"^{}\"{}/>", shape, w);
    if (const std::string w = wx("bld3_surf"); !w.empty()) line += fmt::format("<part match=\"^bld3_roofs\"{}/>", w);
    if (seasonWeatherOn(t) && set->files.count("lx3_snow"))
      line += fmt::format("<part match=\"^bld3_flat\" snow=\"../{}/lx3_snow.dds\"/>", S);
  }
  line += "</seasons>";
  out.xmlMore.push_back(std::move(line));
}

namespace {
// The sheet's bytes, where the files hold it.
std::optional<std::string> seasonSheet(const wtFiles& files, const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}
// Overload for a set whose contents are read through bytes(), letting seasonShared serve both
// containers.
std::optional<std::string> seasonSheet(const wtSetFiles& files, const std::string& name) {
  if (!files.count(name)) return std::nullopt;
  return files.bytes(name);
}

template <class Files>
std::vector<std::string> seasonShared(Files& files) {
  // The six sheets at the same time on the pool's workers, each into its own slot, joined
  // in the sheets' order.
  std::vector<std::vector<std::pair<std::string, std::string>>> slots(6);
  // The range excludes 7. Workers only read from files and fill their own slot, so no lock is
  // needed and the result does not depend on which finishes first.
  m3Par(1, 7, [&](int64_t cc) {
    const int c = int(cc);
    const std::string sheet = kSeasonCover[c - 1].sheet;
    const std::optional<std::string> bytes = seasonSheet(files, sheet);
    if (!bytes) return;
    ddsImage pic;
    try {
      pic = decodeDDS(*bytes);
    } catch (const std::exception&) {
      return;  // not a readable sheet: no seasonal versions
    }
    if (pic.W <= 0 || pic.H <= 0) return;
    for (int season : {1, 2}) {
      // Sheets 2048 or wider are halved once, so a 2048 sheet gives 1024 versions.
      ddsImage s = wg3SeasonImg(pic, season, pic.W >= 2048 ? 1 : 0);
      // Only the fall version of cover 4 gets leaves, scattered after the recolouring so that they
      // keep their own colours.
      if (season == 1 && c == 4) lx3FallLeaves(s, 8);
      slots[size_t(c - 1)].emplace_back(sheet + (season == 1 ? "_fall" : "_winter"), encodeDDSBC1(s));
    }
  });
  std::vector<std::string> names;
  for (auto& slot : slots)
    for (auto& [name, bytes] : slot) {
      // Writing starts only once all workers are done, because inserting while others read the
      // container would be a data race.
      files[name] = std::move(bytes);
      names.push_back(name);
    }
  return names;
}
}  // namespace

std::vector<std::string> wg3SeasonShared(wtFiles& files) { return seasonShared(files); }
std::vector<std::string> wg3SeasonShared(wtSetFiles& files) { return seasonShared(files); }

// Scatters small elliptical leaves over a picture that spans the given metres. Positions, sizes
// and colours come from hashes of the leaf number, so the same picture size always gets the same
// leaves.
void lx3FallLeaves(ddsImage& pic, double metres) {
  if (pic.W <= 0 || pic.H <= 0 || !(metres > 0) || pic.Pix.size() < size_t(pic.W) * size_t(pic.H) * 4) return;
  static const double kLeafCol[6][3] = {{176, 60, 32}, {206, 112, 34}, {214, 168, 58},
                                    {146, 92, 48}, {120, 70, 40},  {188, 140, 50}};
  const double p = double(pic.W) / metres;
  // Enough leaves of 0.0045 square metres each to equal 55 percent of the area, overlaps not
  // counted. At 1024 by 1024 over 8 metres p is 128, which gives 7822 leaves.
  const double count = std::floor(double(pic.W) * double(pic.H) / (p * p * 0.0045) * 0.55);
  const int64_t n = std::clamp<int64_t>(w3TruncI(count), 0, 1 << 20);
  constexpr int64_t kLeafSeed = 7411;
  for (int64_t i = 0; i < n; ++i) {
    // The limit of 5 keeps the index inside the table even if the hash reaches 1.
    const auto& base = kLeafCol[std::min<int64_t>(5, w3TruncI(6 * m3H(i, 0, kLeafSeed)))];
    const double sc = 0.8 + 0.3 * m3H(i, 1, kLeafSeed);
    const double cx = m3H(i, 2, kLeafSeed) * pic.W, cy = m3H(i, 3, kLeafSeed) * pic.H;
    const double ang = m3H(i, 4, kLeafSeed) * 3.14159265358979323846;
    const double a = (0.025 + 0.02 * m3H(i, 5, kLeafSeed)) * p, b = a * std::sqrt(0.32);
    const double ca = std::cos(ang), sa = std::sin(ang);
    // The search square reaches past the longer half axis, so no rotation of the leaf is cut off.
    const int64_t r = w3TruncI(std::ceil(a)) + 1;
    for (int64_t dy = -r; dy <= r; ++dy)
      for (int64_t dx = -r; dx <= r; ++dx) {
        // Offset from the leaf's centre to the pixel's centre, measured before wrapping so that a
        // leaf across the edge keeps its shape.
        const double px = std::floor(cx) + double(dx) + 0.5 - cx, py = std::floor(cy) + double(dy) + 0.5 - cy;
        const double u = px * ca + py * sa, v = -px * sa + py * ca;
        if ((u * u) / (a * a) + (v * v) / (b * b) > 1) continue;
        // Wrapping draws the overhanging part on the opposite side, which keeps the sheet
        // repeating without a seam.
        const int64_t X = w3Mod(w3FloorI(cx) + dx, pic.W), Y = w3Mod(w3FloorI(cy) + dy, pic.H);
        uint8_t* q = pic.at(int(X), int(Y));
        q[0] = clampU8(base[0] * sc), q[1] = clampU8(base[1] * sc), q[2] = clampU8(base[2] * sc);
      }
  }
}

// Matches by file name alone, so any new kind of seasonal texture has to be added here as well.
bool wg3IsSeasonTex(std::string_view f) {
  return seasonEndsWith(f, "_fall.dds") || seasonEndsWith(f, "_winter.dds") || seasonEndsWith(f, "_snow.dds") || seasonEndsWith(f, "_dust.dds") ||
         seasonEndsWith(f, "_frost.dds") || f.substr(0, 5) == "lx3c_" || f == "lx3_puddle_ice.dds";
}

// Returned by reference so that the hook can be assigned through this call. As a function-local
// static it exists from the first call on, whatever the order in which other statics are
// initialised.
std::function<std::string(const wtTileIn&, const wl2Out&, const wl3SharedSet*)>& wg3SeasonPartHook() {
  static std::function<std::string(const wtTileIn&, const wl2Out&, const wl3SharedSet*)> hook;
  return hook;
}

}  // namespace ov::tile
