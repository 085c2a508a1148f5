// Water surfaces of lakes, sea and rivers with their collision twins, the scene nodes
// that carry them and the water material tinted from the ground photo.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <unordered_map>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Walks the grid cells row by row and feeds them into targets that merge equal flat neighbours
// into one long quad; uneven and split cells go in as quads of their own. wl3Water::meshes leaves
// the results in the model and wl3WaterNodes wraps those with triangles for the scene. An open run
// is not geometry yet, so a target must be flushed before its mesh is complete.
struct Tgt {
  std::shared_ptr<wsMesh> m;
  std::unordered_map<uint64_t, uint32_t> idx;
  struct Run {
    int64_t j = 0, i0 = 0, i1 = 0;
    double y = 0;
  };
  std::optional<Run> run;
};

struct Surfaces {
  wl3Water& w;
  double q;
  Tgt vis, col, visSea, colSea, visRiv, colRiv;

  // Each lattice point gets one vertex per target, and the first height stored for it wins: a
  // later quad that passes another h there still joins the existing vertex, so neighbours meet
  // without a gap.
  uint32_t vert(Tgt& t, int64_t a, int64_t b, double h) {
    const uint64_t key = wl3Water::fineKey(a, b);
    if (auto it = t.idx.find(key); it != t.idx.end()) return it->second;
    const double x = double(a) * q, z = double(b) * q;
    const uint32_t v = uint32_t(t.m->addVert({float(x), float(h), float(z)}, {0, 1, 0}, {float(x / 8), float(z / 8)}));
    t.idx.emplace(key, v);
    return v;
  }
  // Corners A = (x0, z0), B = (x1, z0), C = (x1, z1), D = (x0, z1) with their heights.
  void quad(Tgt& t, int64_t x0, int64_t z0, int64_t x1, int64_t z1, const double h[4]) {
    const uint32_t A = vert(t, x0, z0, h[0]), B = vert(t, x1, z0, h[1]), C = vert(t, x1, z1, h[2]),
                   D = vert(t, x0, z1, h[3]);
    // Both triangles wind so that (C - A) x (B - A) points to +y like the vertex normal; swapping
    // two indices would turn a face downwards.
    t.m->Idx.insert(t.m->Idx.end(), {A, C, B, A, D, C});
  }
  void flush(Tgt& t) {
    if (!t.m || !t.run) return;
    const auto r = *t.run;
    t.run.reset();
    const double h[4] = {r.y, r.y, r.y, r.y};
    quad(t, 4 * r.i0, 4 * r.j, 4 * r.i1, 4 * r.j + 4, h);
  }
  void put(Tgt& t, int64_t i, int64_t j, double y) {
    // The level must match exactly and the cell must continue the run, so a run left open while
    // the row went into another target can't bridge the gap. Cells 3, 4 and 5 of a row at 100
    // become one run with i0 = 3 and i1 = 6.
    if (t.run && t.run->j == j && t.run->i1 == i && t.run->y == y) {
      t.run->i1 = i + 1;
      return;
    }
    flush(t);
    t.run = Tgt::Run{j, i, i + 1, y};
  }
};
}  // namespace

// The cells are walked once for water and collision, then skirts grow from the cells marked on the
// way. Sea outranks river, and what is neither goes to the default target. A vis mesh set
// beforehand is kept and added to.
void wl3Water::meshes(const NewMeshFn& newMesh) {
  if (in.empty() || n < 2) return;
  if (!vis) vis = newMesh("ovwWater");
  col = newMesh("ovwWaterCol");
  Surfaces S{*this, cell / 4, {}, {}, {}, {}, {}, {}};
  S.vis.m = vis;
  S.col.m = col;
  const int64_t C = n - 1;
  const size_t cells = size_t(C * C);
  std::vector<uint8_t> has(cells, 0), sea(cells, 0), river(cells, 0);
  std::vector<double> level(cells, 0);
  // Sea and river meshes are made at the first cell that needs them; until then their pointers
  // stay null, which the skirts below and wl3WaterNodes test for.
  auto makeSea = [&] {
    if (visSea) return;
    visSea = newMesh("ovwWater_sea");
    colSea = newMesh("ovwWaterCol_sea");
    S.visSea.m = visSea;
    S.colSea.m = colSea;
  };
  auto makeRiv = [&] {
    if (visRiv) return;
    visRiv = newMesh("ovwWater_river");
    colRiv = newMesh("ovwWaterCol_river");
    S.visRiv.m = visRiv;
    S.colRiv.m = colRiv;
  };
  for (int64_t j = 0; j < C; ++j) {
    for (int64_t i = 0; i < C; ++i) {
      const size_t c = size_t(j * C + i);
      const int64_t cn[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      bool anyIn = false, isSea = false, isRiv = false;
      int count = 0;
      double mn = kWaterInf, mx = -kWaterInf, sum = 0;
      double lv[4];
      for (int k = 0; k < 4; ++k) {
        const size_t p = size_t(cn[k][1] * n + cn[k][0]);
        lv[k] = lvl[p];
        anyIn = anyIn || in[p];
        if (std::isnan(lvl[p])) continue;
        ++count;
        mn = std::min(mn, lvl[p]), mx = std::max(mx, lvl[p]), sum += lvl[p];
        isSea = isSea || seaPt[p];
        isRiv = isRiv || rivPt[p];
      }
      if (count == 0) {
        S.flush(S.vis), S.flush(S.col);
        if (visSea) S.flush(S.visSea), S.flush(S.colSea);
        continue;
      }
      const double mean = sum / count;
      // Corners without a level take the mean of the others: 100, 100.2 and two NaN put 100.1 in
      // both gaps.
      for (double& v : lv)
        if (std::isnan(v)) v = mean;
      Tgt* tv = &S.vis;
      Tgt* tc = &S.col;
      if (isSea) {
        makeSea();
        tv = &S.visSea, tc = &S.colSea;
      } else if (isRiv) {
        makeRiv();
        tv = &S.visRiv, tc = &S.colRiv;
      }
      const bool rivFlag = isRiv && !isSea;
      auto mark = [&] {
        has[c] = 1, sea[c] = isSea, level[c] = mean, river[c] = rivFlag;
      };
      auto marked = [&](int64_t a, int64_t b) {
        return a >= 0 && b >= 0 && a < C && b < C && !shore.empty() && shore[size_t(b * C + a)];
      };
      // A wet cell that shares an edge with a flagged one takes the quarter-cell path as well, so
      // both sides of that edge can use the same quarter points.
      const bool isShore =
          marked(i, j) || (anyIn && (marked(i - 1, j) || marked(i + 1, j) || marked(i, j - 1) || marked(i, j + 1)));
      const bool flat = count == 4 && mx - mn < 0.001;
      const bool tube = overTube(i, j);
      bool subCells = isShore;
      // A level shore cell can stay one plane if each of its 25 quarter points is either wet or
      // has ground at least 1 cm above the plane, which hides the dry part. With the water at 100,
      // dry ground at 100.005 stops the shortcut and the cell is split.
      if (isShore && flat && (isSea || flatBody(i, j))) {
        bool stop = false, wetAny = false;
        for (int64_t b = 0; b <= 4 && !stop; ++b)
          for (int64_t a = 0; a <= 4 && !stop; ++a) {
            const int64_t A = 4 * i + a, B = 4 * j + b;
            const wl3Fine f = fineAt(A, B);
            if (f.sd < 0 && !std::isnan(f.lvl)) {
              wetAny = true;
              continue;
            }
            double gh = kWaterInf;
            if (auto it = fineH.find(fineKey(A, B)); it != fineH.end()) gh = it->second;
            else if (g) gh = g->at(double(A) * S.q, double(B) * S.q);
            if (gh < mean + 0.01) stop = true;
          }
        if (!stop) {
          subCells = false;
          if (wetAny) {
            S.put(*tv, i, j, mean);
            if (!tube) S.put(*tc, i, j, mean);
            else S.flush(*tc);
            mark();
          } else {
            // A cell without a wet point draws nothing and stays unmarked, so a skirt may still
            // cover it.
            S.flush(*tv), S.flush(*tc);
          }
          continue;
        }
      }
      if (subCells) {
        S.flush(*tv), S.flush(*tc);
        bool drew = false;
        for (int64_t r = 0; r < 4; ++r)
          for (int64_t s = 0; s < 4; ++s) {
            const int64_t xs[4] = {4 * i + s, 4 * i + s + 1, 4 * i + s + 1, 4 * i + s};
            const int64_t zs[4] = {4 * j + r, 4 * j + r, 4 * j + r + 1, 4 * j + r + 1};
            double h[4];
            bool wet = false;
            for (int k = 0; k < 4; ++k) {
              const wl3Fine f = fineAt(xs[k], zs[k]);
              h[k] = std::isnan(f.lvl) ? mean : f.lvl;
              wet = wet || (f.sd < 0 && !std::isnan(f.lvl));
            }
            // Dry quarters are dropped in a flagged cell or one with no corner in the water; an
            // unflagged wet cell draws all sixteen.
            if (!wet && (!anyIn || marked(i, j))) continue;
            S.quad(*tv, xs[0], zs[0], xs[2], zs[2], h);
            drew = true;
          }
        if (drew) {
          // The collision twin takes the whole cell as one quad even where only some quarters are
          // drawn.
          if (!tube) S.quad(*tc, 4 * i, 4 * j, 4 * i + 4, 4 * j + 4, lv);
          mark();
        }
        continue;
      }
      if (anyIn) {
        mark();
        if (!flat) {
          S.flush(*tv), S.flush(*tc);
          S.quad(*tv, 4 * i, 4 * j, 4 * i + 4, 4 * j + 4, lv);
          if (!tube) S.quad(*tc, 4 * i, 4 * j, 4 * i + 4, 4 * j + 4, lv);
        } else {
          S.put(*tv, i, j, mean);
          if (!tube) S.put(*tc, i, j, mean);
          else S.flush(*tc);
        }
        continue;
      }
      S.flush(*tv), S.flush(*tc);
    }
    // Closes the runs still open at the end of the row, also in targets the row left earlier; the
    // last row's runs would otherwise never become quads.
    for (Tgt* t : {&S.vis, &S.col, &S.visSea, &S.colSea, &S.visRiv, &S.colRiv}) S.flush(*t);
  }
  if (!g || g->h.size() != size_t(n * n)) return;
  // Skirts: the water plane runs on under low banks from the seed cells.
  auto skirt = [&](const std::vector<uint8_t>& seed, int64_t maxSteps, Tgt& tv, Tgt& tc, double maxRise) {
    struct Qc {
      int64_t i, j, d;
    };
    std::vector<uint8_t> visited(cells, 0);
    std::vector<double> lev(cells, 0);
    std::vector<Qc> list;
    for (size_t c = 0; c < cells; ++c)
      if (seed[c]) {
        list.push_back({int64_t(c) % C, int64_t(c) / C, 0});
        visited[c] = 1;
        lev[c] = level[c];
      }
    for (size_t k = 0; k < list.size(); ++k) {
      // Taken as a copy, since push_back below may move the list's storage. Reading the list in
      // order makes d the smallest number of edge steps from a seed.
      const Qc e = list[k];
      if (e.d >= maxSteps) continue;
      const double L = lev[size_t(e.j * C + e.i)];
      const int64_t nb[4][2] = {{e.i + 1, e.j}, {e.i - 1, e.j}, {e.i, e.j + 1}, {e.i, e.j - 1}};
      for (const auto& b : nb) {
        if (b[0] < 0 || b[1] < 0 || b[0] >= C || b[1] >= C) continue;
        const size_t c = size_t(b[1] * C + b[0]);
        if (visited[c]) continue;
        // Set before the tests, so a rejected cell is not tried again from another neighbour with
        // another level.
        visited[c] = 1;
        if (has[c]) continue;
        bool ok = true;
        const int64_t cn[4][2] = {{b[0], b[1]}, {b[0] + 1, b[1]}, {b[0] + 1, b[1] + 1}, {b[0], b[1] + 1}};
        for (const auto& p : cn) {
          const double gh = g->h[size_t(p[1] * n + p[0])];
          // The plane must lie at least 2 cm under the ground at all four corners to stay hidden,
          // and no corner may rise more than maxRise above it.
          ok = ok && gh >= L + 0.02 && gh <= L + maxRise;
        }
        if (!ok) continue;
        lev[c] = L;
        const double h[4] = {L, L, L, L};
        S.quad(tv, 4 * b[0], 4 * b[1], 4 * b[0] + 4, 4 * b[1] + 4, h);
        if (!overTube(b[0], b[1])) S.quad(tc, 4 * b[0], 4 * b[1], 4 * b[0] + 4, 4 * b[1] + 4, h);
        list.push_back({b[0], b[1], e.d + 1});
      }
    }
  };
  // Sea skirts run up to 16 cells and river skirts up to 6; the default target gets none.
  if (visSea) skirt(sea, 16, S.visSea, S.colSea, 2.0);
  if (visRiv) skirt(river, 6, S.visRiv, S.colRiv, 1.6);
}

std::vector<wsNode> wl3WaterNodes(const wl3Water& w, int64_t material) {
  std::vector<wsNode> r;
  auto add = [&](const std::shared_ptr<wsMesh>& m, bool isCol, int64_t clip) {
    // A mesh that was never made is null and one without a triangle has under three indices;
    // neither gets a node.
    if (!m || m->Idx.size() < 3) return;
    wsNode nd;
    nd.Mesh = m;
    nd.Material = material;
    nd.Static = isCol;
    nd.Shadows = false;
    nd.ClipDist = clip;
    if (isCol) {
      nd.ColGroup = "0x80000000";
      nd.ColMask = "0x1";
      nd.NonRender = true;
    }
    r.push_back(std::move(nd));
  };
  add(w.vis, false, 2000);
  add(w.col, true, 2000);
  add(w.visSea, false, 2500);
  add(w.colSea, true, 2500);
  add(w.visRiv, false, 2000);
  add(w.colRiv, true, 2000);
  return r;
}

wsMaterial wl3WaterMaterial() {
  wsMaterial m;
  m.Name = "wt3_water";
  m.Color = "0.501961 0.501961 0.501961 1";
  m.Spec = "1 1 1";
  m.Shader = "$data/shaders/oceanShader.xml";
  m.Normal = "$data/maps/textures/shared/water_normal.png";
  m.Refract = "coeff=\"1\" bumpScale=\"0.01\" withSSRData=\"true\"";
  // The fog colour must stay first, because wl3WaterTinted replaces Params[0] by position.
  m.Params = {{"underwaterFogColor", "0.09 0.14 0.11 1"}, {"underwaterFogDepth", "0.5 5 5 1"}};
  return m;
}

void wl3WaterTinted(const wtTileIn& t, const wl3Water& w, wsMaterial& m) {
  // Set before the checks, so each early return below leaves the untinted material.
  m = wl3WaterMaterial();
  const ddsImage& ph = t.Aer;
  const int64_t n = w.n;
  if (ph.W <= 0 || ph.H <= 0 || ph.Pix.size() != size_t(ph.W) * size_t(ph.H) * 4) return;
  if (n <= 2 || w.in.size() != size_t(n * n) || !(double(n - 1) * w.cell > 0)) return;
  double sum[3] = {0, 0, 0};
  int64_t count = 0;
  auto wet = [&](int64_t k, int64_t j) { return w.in[size_t(j * n + k)] != 0; };
  for (int64_t j = 1; j <= n - 2; ++j)
    for (int64_t k = 1; k <= n - 2; ++k) {
      // Only nodes with wet neighbours on all four sides are sampled, which keeps the colour of
      // the banks out of the mean as far as the grid allows.
      if (!wet(k, j) || !wet(k - 1, j) || !wet(k + 1, j) || !wet(k, j - 1) || !wet(k, j + 1)) continue;
      const int64_t px = std::clamp<int64_t>(w3TruncI(double(k) / double(n - 1) * double(ph.W - 1)), 0, ph.W - 1);
      const int64_t py = std::clamp<int64_t>(w3TruncI(double(j) / double(n - 1) * double(ph.H - 1)), 0, ph.H - 1);
      const uint8_t* p = ph.at(int(px), int(py));
      if (int(p[0]) + int(p[1]) + int(p[2]) > 600) continue;
      sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
      ++count;
    }
  if (count < 24) return;
  static const double kDef[3] = {0.09, 0.14, 0.11};
  std::string fog;
  for (int c = 0; c < 3; ++c) {
    const double mean = sum[c] / double(count) / 255.0;
    // The photo's part is held between 0.02 and 0.32 before the blend. A red mean of 60 gives 0.55
    // * 0.235 = 0.129, then 0.027 + 0.091 = 0.118.
    const double v = 0.3 * kDef[c] + 0.7 * std::max(0.02, std::min(0.32, 0.55 * mean));
    const double r = double(w3RoundI(v * 1000)) / 1000;
    fog += fmt::format("{} ", r);
  }
  fog += "1";
  m.Params[0].second = fog;
}

}  // namespace ov::tile
