// Railway tracks: sampling, heights, road running, clipping to the tile, and the
// ballast bed, rails and raised decks with their piers.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/box_kit.h"
#include "world/tile/structures/rail/rail_air.h"
namespace ov::tile {
namespace ra3_tracks_impl {

// Positions, station and heights are interpolated, but the road flags and inRdY cannot be, so they
// come whole from the nearer sample; at f = 0.5 exactly, a wins. A NaN deck stays NaN, so a point
// cut from an undecked track is undecked too.
ra3Sample blend(const ra3Sample& a, const ra3Sample& b, double f) {
  auto mix = [f](double x, double y) { return x + (y - x) * f; };
  ra3Sample s;
  s.p = {mix(a.p[0], b.p[0]), mix(a.p[1], b.p[1])};
  s.s = mix(a.s, b.s);
  s.top = mix(a.top, b.top);
  s.bal = mix(a.bal, b.bal);
  s.deck = mix(a.deck, b.deck);
  const ra3Sample& w = f > 0.5 ? b : a;
  s.road = w.road;
  s.bare = w.bare;
  s.inRdY = w.inRdY;
  return s;
}

// Both edges count as inside, so a sample exactly on 0 or e belongs to the run.
bool inside(const ra3P& p, double e) { return p[0] >= 0 && p[0] <= e && p[1] >= 0 && p[1] <= e; }

// The sample on the border between a (inside) and b (outside).
ra3Sample border(const ra3Sample& a, const ra3Sample& b, double e) {
  // Bisection with lo kept inside and hi outside, which needs a inside and b outside. The tile is
  // convex, so a segment crosses its border just once; 30 halvings bring a 5 m segment to about 5
  // nanometres.
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    double mid = (lo + hi) / 2;
    ra3P p{a.p[0] + (b.p[0] - a.p[0]) * mid, a.p[1] + (b.p[1] - a.p[1]) * mid};
    (inside(p, e) ? lo : hi) = mid;
  }
  ra3Sample s = blend(a, b, lo);
  s.p = {std::clamp(s.p[0], 0.0, e), std::clamp(s.p[1], 0.0, e)};
  return s;
}

// Rings of 4 vertex indices; a flat ring repeats its second index.
using Ring = std::array<uint32_t, 4>;
bool flat(const Ring& r) { return r[1] == r[2]; }

}  // namespace ra3_tracks_impl
using namespace ra3_tracks_impl;

// A track that leaves the tile and returns gives several runs. Each gets an interpolated point
// where it enters and leaves, so the drawn pieces reach the border instead of stopping at the last
// inside sample.
std::vector<ra3Run> ra3Clip(const std::vector<ra3Sample>& samples, double e) {
  std::vector<ra3Run> out;
  ra3Run run;
  bool open = false;
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto& s = samples[i];
    if (inside(s.p, e)) {
      if (!open) {
        run.clear();
        // With no run open, the previous sample was outside, as border requires of its second
        // argument. The very first sample has no predecessor, so a track starting inside begins at
        // that sample.
        if (i > 0) run.push_back(border(s, samples[i - 1], e));
        open = true;
      }
      run.push_back(s);
    } else if (open) {
      run.push_back(border(samples[i - 1], s, e));
      if (run.size() > 1) out.push_back(run);
      open = false;
    }
  }
  // Closes a run whose track ends inside the tile; a single point has no direction and is dropped.
  if (open && run.size() > 1) out.push_back(run);
  return out;
}

// Adds the incoming and outgoing segments before normalising, so the longer one weighs more. For
// (0,0), (3,0), (3,4) the middle point sums to (3,4) and gives (0.6, 0.8); end points use their
// one segment.
ra3P ra3Dir(const ra3Run& run, size_t i) {
  double x = 0, z = 0;
  if (i >= 1) x += run[i].p[0] - run[i - 1].p[0], z += run[i].p[1] - run[i - 1].p[1];
  if (i + 1 < run.size()) x += run[i + 1].p[0] - run[i].p[0], z += run[i + 1].p[1] - run[i].p[1];
  double l = std::hypot(x, z);
  // Written as a negation so that NaN as well as zero length falls back to +z, and a unit vector
  // is still returned.
  if (!(l > 0)) return {0, 1};
  return {x / l, z / l};
}

ra3Sec ra3SecAt(const ra3Run& run, size_t i, double e) {
  ra3Sec f;
  f.p = run[i].p;
  f.d = ra3Dir(run, i);
  f.n = {-f.d[1], f.d[0]};
  // Only run ends can lie on a cut border, so inner points keep a section square to the track. A
  // track that truly ends within the tile fails the 5 cm test and also stays square.
  if (i == 0 || i + 1 == run.size()) {
    const double x = f.p[0], z = f.p[1];
    ra3P c{0, 0};
    bool has = false;
    if (x < 0.05 || x > e - 0.05)
      c = {0, 1}, has = true;
    else if (z < 0.05 || z > e - 0.05)
      c = {1, 0}, has = true;
    if (has) {
      double fd = f.n[0] * c[0] + f.n[1] * c[1];
      // fd is the cosine between the section and the border line. Below 0.33 the track meets the
      // border at less than about 19 degrees, and a section laid along the border would be over
      // three times as wide.
      if (std::fabs(fd) >= 0.33) {
        // Turns the border direction to the side n points to, so that left and right offsets do
        // not swap.
        if (fd < 0) c = {-c[0], -c[1]};
        f.cut = c;
        f.k = std::fabs(fd);
      }
    }
  }
  return f;
}

// Checks the whole line, samples it, sets heights, eases them into roads and clips last. Heights
// must precede clipping because border points get theirs by blending, and because a road beyond
// the border can still lower rails inside it.
std::vector<ra3Track> ra3Tracks(const wtTileIn& t, double mpu, const wtGround& g, const ra3Roads_t& roads,
                                const ra3RoadIndex* index) {
  std::vector<ra3Track> out;
  const double size = t.Units * mpu;
  for (const auto& r : t.RA.Rail) {
    const size_t np = r.Pts.size();
    // Heights are either absent or given for each point. The negated range for G also refuses NaN.
    if (np < 2 || (!r.Y.empty() && r.Y.size() != np) || !(r.G > 0.3 && r.G <= 2)) continue;
    const bool decked = !r.Y.empty();
    std::vector<ra3P> pts;
    std::vector<double> ys;
    bool ok = true;
    int64_t count = 1;
    for (size_t i = 0; i < np && ok; ++i) {
      pts.push_back({r.Pts[i][0] * mpu, r.Pts[i][1] * mpu});
      // NaN marks a track without a deck; later steps test for it with isnan, and interpolation
      // preserves it.
      ys.push_back(decked ? r.Y[i] - t.HMin : std::nan(""));
      ok = ra3Usable(pts[i][0], pts[i][1], size) && (!decked || std::fabs(ys[i]) <= kRa3MaxHeight);
      if (ok && i > 0) {
        double L = std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
        // Must match the step count n used when sampling below, so that the limit holds before
        // samples are built. Points 12 m and then 5 m apart give 1 + 3 + 1 = 5; a zero-length
        // segment still counts as one.
        count += std::max<int64_t>(1, w3FloorI(std::ceil(L / 5)));
        ok = count <= kRa3MaxSamples;
      }
    }
    if (!ok) continue;
    ra3Track tr;
    tr.in = &r;
    tr.g = r.G;
    tr.bt = r.G * 0.5 + 1.1;
    // Samples at most 5 m apart; every input point is one.
    std::vector<ra3Sample> sm;
    double s = r.S0;
    for (size_t i = 0; i + 1 < np; ++i) {
      const auto &a = pts[i], &b = pts[i + 1];
      double L = std::hypot(b[0] - a[0], b[1] - a[1]);
      int64_t n = std::max<int64_t>(1, w3FloorI(std::ceil(L / 5)));
      // Stops short of the segment's end, which the next segment or the final sample supplies, so
      // shared points are not doubled. A 12 m segment gets samples at 0, 4 and 8 m.
      for (int64_t l = 0; l < n; ++l) {
        double f = double(l) / double(n);
        ra3Sample x;
        x.p = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
        x.s = s + f * L;
        x.deck = ys[i] + (ys[i + 1] - ys[i]) * f;
        sm.push_back(x);
      }
      s += L;
    }
    ra3Sample last;
    last.p = pts.back();
    last.s = s;
    last.deck = ys.back();
    sm.push_back(last);
    // Heights: decks, road running, and the approach ramps.
    int64_t roadCount = 0;
    for (auto& x : sm) {
      if (!std::isnan(x.deck)) {
        // A deck at 10 gives ballast at 10.32 and rail tops at 10.48. Decked samples skip the road
        // and ramp steps.
        x.bal = x.deck + 0.32;
        x.top = x.bal + 0.16;
        continue;
      }
      auto hit = index ? index->at(roads, g, tr.bt + 0.9, x.p[0], x.p[1]) : ra3RoadAt(roads, g, tr.bt + 0.9, x.p[0], x.p[1]);
      if (hit.road) {
        x.bare = true;
        // Any road hit suppresses the ballast, but only a depth above 0.15 sinks the rails to the
        // road surface.
        if (hit.depth > 0.15) {
          x.road = true;
          x.inRdY = hit.top;
          ++roadCount;
        }
      }
      double ramp = 0;
      // Each end's raise fades over h / 0.02 metres, a mean grade of 2 percent, held to 30 to 300
      // m. With h = 2 the argument falls from 1 at the end to 0 at 100 m; h = 0.4 would give 20 m
      // and is held at 30.
      for (auto [h, d] : {std::pair{r.R0, x.s}, std::pair{r.R1, r.L - x.s}})
        if (h > 0.05 && h < 12) ramp += h * ra3Smooth(1 - d / std::clamp(h / 0.02, 30.0, 300.0));
      x.bal = g.at(x.p[0], x.p[1]) + ramp + 0.32;
      x.top = x.bal + 0.16;
    }
    // Rails ease into a road over 8 m of station on either side of it.
    std::vector<size_t> roadIdx;
    for (size_t i = 0; i < sm.size(); ++i)
      if (sm[i].road) roadIdx.push_back(i);
    // Needs a second pass, since the nearest road sample may lie ahead. It reads inRdY, which is
    // not changed here, so the order of samples does not affect the result.
    for (auto& x : sm) {
      if (!std::isnan(x.deck)) continue;
      if (x.road) {
        x.top = x.inRdY + 0.012;
        x.bal = x.top - 0.02;
        continue;
      }
      const ra3Sample* near = nullptr;
      double best = 0;
      for (size_t k : roadIdx) {
        double d = std::fabs(sm[k].s - x.s);
        if (!near || d < best) near = &sm[k], best = d;
      }
      if (near && best < 8) {
        // At the road f is based on 0 and the rail sits 12 mm above its surface; 4 m away the
        // argument is 0.5, and at 8 m the rail is back at its own height.
        double w = near->inRdY + 0.012, f = ra3Smooth(best * 0.125);
        x.top = (x.top - w) * f + w;
        x.bal = x.top - 0.16;
      }
    }
    // True when more than a fifth of the whole line's samples run in a road, counted before
    // clipping: of 20 samples, 5 suffice and 4 do not.
    tr.st = int64_t(sm.size()) < 5 * roadCount;
    tr.runs = ra3Clip(sm, size);
    if (!tr.runs.empty()) out.push_back(std::move(tr));
  }
  return out;
}

void ra3Out::track(const ra3Track& tr) {
  const auto& r = *tr.in;
  wsMesh& bed = mesh("rail3Bed", "ra3_bed.dds", "0.05 1 0", false, false, 1700, "");
  wsMesh& rails = mesh("rail3Rails", "ra3_atlas.dds", "0.3 1 0", false, true, 1700, "");
  wsMesh& st = mesh("rail3Struct", "ra3_atlas.dds", "0.3 1 0", true, true, 1700, "");
  const w3UV railUV{0.125f, 0.125f};
  const w3UV structUV = r.Br == 2 ? w3UV{0.625f, 0.125f} : w3UV{0.375f, 0.125f};
  const float up[3] = {0, 1, 0};
  auto vert = [](wsMesh& m, const ra3P& p, double y, std::array<float, 3> n, w3UV uv) {
    return uint32_t(m.addVert({f32(p[0]), f32(y), f32(p[1])}, n, uv));
  };
  for (const auto& run : tr.runs) {
    // Both counters start at half their spacing, so the first pier may come 8 m or 12.5 m into the
    // run.
    double dbl = 8, sgl = 12.5;
    bool prevBed = false, prevDeck = false;
    std::array<uint32_t, 4> bedPrev{};
    std::array<Ring, 2> railPrev{};
    std::array<uint32_t, 8> deckPrev{};
    for (size_t j = 0; j < run.size(); ++j) {
      const ra3Sample& x = run[j];
      const ra3Sec F = ra3SecAt(run, j, size);
      const bool hasDeck = !std::isnan(x.deck);
      const float nx = f32(F.n[0]), nz = f32(F.n[1]);
      // Ballast bed.
      if (x.road || x.bare) {
        prevBed = false;
      } else {
        const double offs[4] = {-(tr.bt + 0.9), -tr.bt, tr.bt, tr.bt + 0.9};
        const float us[4] = {0, 0.1f, 0.9f, 1.0f};
        // The texture follows the station, repeating each 2.4 m, so it does not restart at a new
        // run.
        const float v = f32(x.s / 2.4);
        std::array<uint32_t, 4> ring{};
        for (int l = 0; l < 4; ++l) {
          ra3P q = F.at(offs[l]);
          // The outer feet take the ground at their own position, sunk by 0.05, so a side slope
          // opens no gap beneath the shoulder.
          double y = (l == 1 || l == 2) ? x.bal : (hasDeck ? x.deck : ground->at(q[0], q[1]) - 0.05);
          ring[l] = vert(bed, q, y, {up[0], up[1], up[2]}, {us[l], v});
        }
        if (prevBed)
          for (int l = 0; l < 3; ++l) wsQuadUp(bed, bedPrev[l], bedPrev[l + 1], ring[l + 1], ring[l]);
        bedPrev = ring;
        prevBed = true;
      }
      // Rails.
      for (int side = 0; side < 2; ++side) {
        const double sg = side == 0 ? -1 : 1, rc = tr.g * sg * 0.5;
        Ring ring{};
        // In a road only an 8 cm top strip shows. Elsewhere the rail is a trapezoid with a 7 cm
        // head, a 14 cm foot and a height of 17 cm.
        if (x.road) {
          uint32_t a = vert(rails, F.at(rc - 0.04), x.top, {0, 1, 0}, railUV);
          uint32_t b = vert(rails, F.at(rc + 0.04), x.top, {0, 1, 0}, railUV);
          ring = {a, b, b, b};
        } else {
          ring[0] = vert(rails, F.at(rc - 0.07), x.top - 0.17, {-0.7f * nx, 0.7f, -0.7f * nz}, railUV);
          ring[1] = vert(rails, F.at(rc - 0.035), x.top, {0, 1, 0}, railUV);
          ring[2] = vert(rails, F.at(rc + 0.035), x.top, {0, 1, 0}, railUV);
          ring[3] = vert(rails, F.at(rc + 0.07), x.top - 0.17, {0.7f * nx, 0.7f, 0.7f * nz}, railUV);
        }
        if (j > 0) {
          const Ring& p = railPrev[side];
          // Where the ring kinds differ, only the top strip is joined: the full ring's middle
          // pair, indices 1 and 2, meets the flat ring's pair, indices 0 and 1.
          if (x.road && flat(p))
            wsQuadUp(rails, p[0], p[1], ring[1], ring[0]);
          else if (x.road)
            wsQuadUp(rails, p[1], p[2], ring[1], ring[0]);
          else if (flat(p))
            wsQuadUp(rails, p[0], p[1], ring[2], ring[1]);
          else {
            const std::array<float, 3> fn[3] = {{-nx, 0.6f, -nz}, {0, 1, 0}, {nx, 0.6f, nz}};
            for (int l = 0; l < 3; ++l) wl2Face(rails, p[l], p[l + 1], ring[l + 1], ring[l], fn[l][0], fn[l][1], fn[l][2]);
          }
        }
        railPrev[side] = ring;
      }
      // Deck and piers.
      if (!hasDeck) {
        prevDeck = false;
        continue;
      }
      const double R = x.deck - (r.Br == 2 ? 1.4 : 1.0), S = tr.bt + 0.5;
      // Each corner is stored twice, 0 to 3 for top and bottom and 4 to 7 for the sides, because
      // shared vertices would share a normal and round off the edges.
      std::array<uint32_t, 8> d{};
      d[0] = vert(st, F.at(-S), x.deck, {0, 1, 0}, structUV);
      d[1] = vert(st, F.at(S), x.deck, {0, 1, 0}, structUV);
      d[2] = vert(st, F.at(S), R, {0, -1, 0}, structUV);
      d[3] = vert(st, F.at(-S), R, {0, -1, 0}, structUV);
      d[4] = vert(st, F.at(-S), x.deck, {-nx, 0, -nz}, structUV);
      d[5] = vert(st, F.at(S), x.deck, {nx, 0, nz}, structUV);
      d[6] = vert(st, F.at(S), R, {nx, 0, nz}, structUV);
      d[7] = vert(st, F.at(-S), R, {-nx, 0, -nz}, structUV);
      if (prevDeck) {
        const auto& p = deckPrev;
        for (uint32_t i : {p[0], d[0], p[1], p[1], d[0], d[1], p[3], p[2], d[2], p[3], d[2], d[3]}) st.Idx.push_back(i);
        wl2Face(st, p[5], d[5], d[6], p[6], nx, 0, nz);
        wl2Face(st, p[4], p[7], d[7], d[4], -nx, 0, -nz);
      }
      deckPrev = d;
      prevDeck = true;
      if (j > 0) {
        double step = std::hypot(x.p[0] - run[j - 1].p[0], x.p[1] - run[j - 1].p[1]);
        dbl += step;
        sgl += step;
      }
      const double gy = ground->at(x.p[0], x.p[1]);
      const w3V3 along{F.d[0], 0, F.d[1]}, across{F.n[0], 0, F.n[1]};
      // The spacing is checked only at samples, so with 5 m steps a pier follows the last one at
      // 20 m, not 16. While the deck is too low the counter keeps growing, and a pier is tried as
      // soon as the gap allows.
      if (r.Br == 2 && dbl >= 16 && R - gy > 2) {
        ra3P q[2] = {F.at(-(S - 0.4)), F.at(S - 0.4)};
        if (clear(0.45, q[0][0], q[0][1]) && clear(0.45, q[1][0], q[1][1])) {
          for (const auto& c : q) {
            // Each column uses the ground under itself. The base at gq - 0.3 plus the height R -
            // gq + 0.3 gives R, the deck's underside.
            double gq = ground->at(c[0], c[1]);
            sl3Box(st, 256, 0, 128, 128, 0.32, 0.32, R - gq + 0.3, {c[0], gq - 0.3, c[1]}, along, across);
          }
          sl3Box(st, 256, 0, 128, 128, 0.35, S, 0.7, {x.p[0], R - 0.7, x.p[1]}, along, across);
        }
        // Reset even if clear refused the spot, so that pier is left out rather than moved to the
        // next sample.
        dbl = 0;
      } else if (r.Br == 1 && sgl >= 25 && R - gy > 2.5) {
        ra3P a = F.at(-(S - 0.6)), b = F.at(S - 0.6);
        if (clear(0.7, a[0], a[1]) && clear(0.7, b[0], b[1]) && clear(0.7, x.p[0], x.p[1]))
          sl3Box(st, 128, 0, 128, 128, 0.6, S - 0.3, R - gy + 0.3, {x.p[0], gy - 0.3, x.p[1]}, along, across);
        sgl = 0;
      }
    }
    // The tile.xml line: every second sample and always the last.
    std::string pts;
    for (size_t j = 0; j < run.size(); ++j) {
      if (j % 2 != 0 && j + 1 != run.size()) continue;
      if (!pts.empty()) pts += ' ';
      pts += fmt::format("{:.2f},{:.2f},{:.2f}", run[j].p[0], run[j].top, run[j].p[1]);
    }
    // The points carry the rail top as height. s0 is the station where this run begins, while len
    // is that of the whole line, so several runs of one track share id and len but differ in s0.
    lines.push_back(fmt::format(
        "  <rail id=\"{}\" kind=\"{}\" g=\"{:.3f}\" sv=\"{}\" br=\"{}\" st=\"{}\" s0=\"{:.1f}\" len=\"{:.1f}\" p=\"{}\"/>",
        r.ID, xmlAttr(r.K), tr.g, xmlAttr(r.Sv), r.Br, tr.st ? "true" : "false", run.front().s, r.L, pts));
  }
}
}  // namespace ov::tile
