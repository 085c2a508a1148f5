/*
 * Builds a generation-1 tile in three forms: triangles appended to wsMesh buffers, small textures
 * painted pixel by pixel, and the road lines of tile.xml. Record points are multiplied by mpu to
 * give plan positions, and heights come from wtGround::at. Roads and buildings give nothing when V
 * is 2 or more; water makes no such check. The texture coordinates written into the meshes and the
 * marks painted into the textures are chosen together, so a change of scale on one side needs the
 * same change on the other.
 */
#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/i3d_writer.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
constexpr double kTwoPi = 6.283185307179586;

// Painters pass colours as doubles, free to leave the byte range once noise is added; clampU8
// bounds them here. Alpha is written as 255, so a painter has to put every pixel once and never
// deals with opacity.
struct Paint {
  ddsImage im;
  Paint(int w, int h) : im(w, h) {}
  void put(int x, int y, double r, double g, double b) {
    uint8_t* p = im.at(x, y);
    p[0] = clampU8(r);
    p[1] = clampU8(g);
    p[2] = clampU8(b);
    p[3] = 255;
  }
};

std::array<float, 3> f3(double x, double y, double z) { return {float(x), float(y), float(z)}; }
}  // namespace

std::string wtXmlAttr(std::string_view s) { return xmlAttr(s); }

// Adds a four-sided trunk, then a six-sided cone for the crown. The trunk starts 0.3 below y and
// ends 0.5 above the cone's base, so no gap shows on uneven ground or under the crown. With y = 2
// and h = 12 the trunk runs from 1.7 to 5.5, the cone from 5 to 14.
void wtAddTree(wsMesh& m, double x, double y, double z, double h) {
  double r = std::max(0.15, 0.025 * h);
  double yb = y - 0.3, t = y + 0.25 * h + 0.5;
  for (int i = 0; i < 4; i++) {
    // The normal points along the middle angle of the side, and each side has four vertices of its
    // own, so the trunk is lit as flat faces with hard edges.
    double a0 = i * 0.25 * kTwoPi, a1 = (i + 1) * 0.25 * kTwoPi, am = (a0 + a1) / 2;
    auto n = f3(std::cos(am), 0, std::sin(am));
    auto v0 = uint32_t(m.addVert(f3(x + r * std::cos(a0), yb, z + r * std::sin(a0)), n, {0.75f, 1}));
    auto v1 = uint32_t(m.addVert(f3(x + r * std::cos(a1), yb, z + r * std::sin(a1)), n, {0.9f, 1}));
    auto v2 = uint32_t(m.addVert(f3(x + r * std::cos(a1), t, z + r * std::sin(a1)), n, {0.9f, 0}));
    auto v3 = uint32_t(m.addVert(f3(x + r * std::cos(a0), t, z + r * std::sin(a0)), n, {0.75f, 0}));
    wsFaceTowards(m, v0, v1, v2, v3, n);
  }
  // The crown keeps u below 0.5, the green half of wtTreeTexture, while the trunk's 0.75 to 0.9
  // falls in the bark half.
  auto tip = uint32_t(m.addVert(f3(x, y + h, z), {0, 1, 0}, {0.25f, 0}));
  uint32_t ring[6];
  for (int k = 0; k < 6; k++) {
    double th = k / 6.0 * kTwoPi;
    ring[k] = uint32_t(m.addVert(f3(x + 0.32 * h * std::cos(th), y + 0.25 * h, z + 0.32 * h * std::sin(th)),
                                 f3(0.8 * std::cos(th), 0.6, 0.8 * std::sin(th)), {float(0.05 + 0.4 * k / 6.0), 1}));
  }
  for (int k = 0; k < 6; k++) {
    uint32_t ip = ring[k], iq = ring[(k + 1) % 6];
    // The x and z parts of the triangle's cross product are compared with the direction from the
    // trunk's axis to the base edge's middle; the order that faces outwards is kept. The y part is
    // not needed, since that direction is level.
    auto P = m.P[ip], Q = m.P[iq], T = m.P[tip];
    float ax = Q[0] - P[0], ay = Q[1] - P[1], az = Q[2] - P[2];
    float bx = T[0] - P[0], by = T[1] - P[1], bz = T[2] - P[2];
    float cx = ay * bz - az * by, cz = ax * by - ay * bx;
    float mx = (P[0] + Q[0]) / 2, mz = (P[2] + Q[2]) / 2;
    if (double(cx) * (double(mx) - x) + double(cz) * (double(mz) - z) >= 0) m.Idx.insert(m.Idx.end(), {ip, iq, tip});
    else m.Idx.insert(m.Idx.end(), {ip, tip, iq});
  }
  // A fan from ring[0] closes the cone from below with four triangles on the existing ring
  // vertices. s is the height component of the cross product, so s <= 0 means the order already
  // faces down.
  for (int k = 1; k <= 4; k++) {
    uint32_t ia = ring[0], ib = ring[k], ic = ring[k + 1];
    auto A = m.P[ia], B = m.P[ib], C = m.P[ic];
    double s = double(B[2] - A[2]) * double(C[0] - A[0]) - double(B[0] - A[0]) * double(C[2] - A[2]);
    if (s <= 0) m.Idx.insert(m.Idx.end(), {ia, ib, ic});
    else m.Idx.insert(m.Idx.end(), {ia, ic, ib});
  }
}

ddsImage wtFlatTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t, double amplitude) {
  Paint p(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // One offset goes to all three channels, so the noise changes brightness and hardly the hue.
      // With amplitude 7, a noise value of 0.75 adds 3.5.
      double d = (wtNoise(x, y, 3) - 0.5) * amplitude * 2;
      p.put(x, y, r + d, g + d, b + d);
    }
  // A member of a local is not moved implicitly on return, so without std::move the image would be
  // copied.
  return std::move(p.im);
}

ddsImage wtRoadTexture(int64_t lanes) {
  Paint p(128, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 128; x++) {
      // u runs across the road and v along it. wtGen1Roads advances v by 0.125 per metre, so the
      // 256 rows cover 8 m and a dash with v < 0.375 is 3 m of paint and 5 m of gap.
      double u = (x + 0.5) / 128, v = y / 256.0, n = wtNoise(x, y, lanes);
      double r = 64 + 14 * (n - 0.5), g = r, b = r + 3;
      auto paint = [&](double R, double G, double B) { r = R, g = G, b = B; };
      // The edge lines fall on columns 2 to 4 and 123 to 125, leaving a little asphalt outside
      // them.
      if ((u < 0.04 || u > 0.96) && u >= 0.015 && u <= 0.985) paint(220, 220, 214);
      if (lanes == 2) {
        if (std::fabs(u - 0.5) < 0.012 && v < 0.375) paint(222, 178, 40);
      } else if (lanes == 3) {
        if (std::fabs(u - 0.5) < 0.01 && v < 0.375) paint(220, 220, 214);
      } else if (lanes == 4) {
        if (std::fabs(u - 0.488) < 0.007 || std::fabs(u - 0.512) < 0.007) paint(222, 178, 40);
        if ((std::fabs(u - 0.25) < 0.008 || std::fabs(u - 0.75) < 0.008) && v < 0.375) paint(220, 220, 214);
      }
      p.put(x, y, r, g, b);
    }
  return std::move(p.im);
}

ddsImage wtGravelTexture() {
  Paint p(64, 128);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 64; x++) {
      double v = (wtNoise(x, y, 9) - 0.5) * 50 + 150;
      // Two darker wheel tracks, columns 15 to 24 and 40 to 49.
      if (std::fabs(x / 64.0 - 0.3) < 0.08 || std::fabs(x / 64.0 - 0.7) < 0.08) v -= 18;
      p.put(x, y, v, 0.88 * v, 0.7 * v);
    }
  return std::move(p.im);
}

ddsImage wtWallTexture() {
  Paint p(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double d = (wtNoise(x, y, 5) - 0.5) * 10;
      double r = 196 + d, g = 186 + d, b = 168 + d;
      // One window per repeat. wtGen1Buildings maps a repeat to 4 m of wall by 3.2 m of height, so
      // this gives a window for each such cell. The pane and its bars take fixed colours without
      // noise.
      if (x >= 18 && x <= 45 && y >= 16 && y <= 43) {
        if (x == 32 || y == 30) r = 210, g = 210, b = 205;
        else r = 58, g = 72, b = 86;
      }
      // v grows downwards on the walls, so these last four rows form a dark band at the foot of
      // each storey.
      if (y >= 60) r *= 0.8, g *= 0.8, b *= 0.8;
      p.put(x, y, r, g, b);
    }
  return std::move(p.im);
}

ddsImage wtTreeTexture() {
  Paint p(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double n = wtNoise(x, y, 11);
      if (x < 32) p.put(x, y, 44 + 20 * n, 78 + 30 * n, 38 + 12 * n);
      else p.put(x, y, 86 + 16 * n, 64 + 12 * n, 44 + 8 * n);
    }
  return std::move(p.im);
}

void wtGen1Textures(std::map<std::string, ddsImage>& table) {
  table["road1"] = wtRoadTexture(1);
  table["road2"] = wtRoadTexture(2);
  table["road4"] = wtRoadTexture(4);
  table["gravel"] = wtGravelTexture();
  table["wall"] = wtWallTexture();
  table["roof"] = wtFlatTexture(88, 86, 84, 255, 7);
  table["tree"] = wtTreeTexture();
  table["water"] = wtFlatTexture(46, 82, 104, 255, 3);
}

std::vector<std::string> wtGen1Roads(const wtTileIn& t, const wtGround& g, double mpu, const wtMeshByName& mesh) {
  std::vector<std::string> lines;
  if (t.V >= 2) return lines;
  for (auto& rd : t.Roads) {
    // Written as !(Width > 0) so that a NaN width is skipped too. A width of exactly 60 is still
    // drawn.
    if (rd.Pts.size() < 2 || !(rd.Width > 0) || rd.Width > 60) continue;
    std::string tex;
    if (rd.Surface.empty() || rd.Surface == "asphalt") tex = rd.Lanes >= 4 ? "road4" : rd.Lanes >= 2 ? "road2" : "road1";
    else tex = "gravel";
    // road2 has a yellow centre line, which a one-way road thus avoids; road4 is kept even when
    // one-way.
    if (rd.OneWay == 1 && tex == "road2") tex = "road1";
    // Asked for only after the checks above, so a skipped record creates no mesh.
    auto m = mesh("roads_" + tex);

    // Densify so points lie at most 4 m apart; the step count is clamped so a
    // hostile far point cannot ask for billions of points.
    std::vector<w3V2> P;
    for (size_t i = 0; i + 1 < rd.Pts.size() && P.size() < kMaxRoadPoints; i++) {
      double px = rd.Pts[i][0] * mpu, pz = rd.Pts[i][1] * mpu;
      double qx = rd.Pts[i + 1][0] * mpu, qz = rd.Pts[i + 1][1] * mpu;
      double steps = std::ceil(std::hypot(qx - px, qz - pz) * 0.25);
      // A NaN step count fails both comparisons and gives 1, as does a zero length. A 10 m segment
      // gives ceil(2.5) = 3 steps.
      int64_t k = steps > double(kMaxRoadSegSteps) ? kMaxRoadSegSteps : steps >= 1 ? int64_t(steps) : 1;
      // The segment's end is left out because the next segment starts with it; the last point of
      // the road is added after the loop, even when the point limit cut it short.
      for (int64_t j = 0; j < k && P.size() < kMaxRoadPoints; j++) {
        double f = double(j) / double(k);
        P.push_back({px + (qx - px) * f, pz + (qz - pz) * f});
      }
    }
    P.push_back({rd.Pts.back()[0] * mpu, rd.Pts.back()[1] * mpu});

    // More lanes lie slightly higher, 0.074 for one and 0.086 for four, so overlapping ribbons of
    // different lane counts do not share a plane.
    double hw = rd.Width * 0.5, lift = 0.07 + 0.004 * double(std::min<int64_t>(rd.Lanes, 9)), s = 0;
    bool havePrev = false;
    uint32_t pa = 0, pb = 0;
    for (size_t j = 0; j < P.size(); j++) {
      // The direction at an inner point is the sum of its two neighbouring steps, which turns the
      // cross-section halfway into a bend; the end points have one step only.
      double tx = 0, tz = 0;
      if (j > 0) tx += P[j][0] - P[j - 1][0], tz += P[j][1] - P[j - 1][1];
      if (j + 1 < P.size()) tx += P[j + 1][0] - P[j][0], tz += P[j + 1][1] - P[j][1];
      double L = std::hypot(tx, tz);
      // Repeated points have no direction. They add no vertices, and the next usable point joins
      // to the last pair drawn.
      if (L == 0 || !std::isfinite(L)) continue;
      tx /= L, tz /= L;
      if (j > 0) s += std::hypot(P[j][0] - P[j - 1][0], P[j][1] - P[j - 1][1]);
      double ax = P[j][0] + hw * tz, az = P[j][1] - hw * tx;
      double bx = P[j][0] - hw * tz, bz = P[j][1] + hw * tx;
      auto a = uint32_t(m->addVert(f3(ax, g.at(ax, az) + lift, az), {0, 1, 0}, {0, float(0.125 * s)}));
      auto b = uint32_t(m->addVert(f3(bx, g.at(bx, bz) + lift, bz), {0, 1, 0}, {1, float(0.125 * s)}));
      if (havePrev) wsQuadUp(*m, pa, pb, b, a);
      pa = a, pb = b, havePrev = true;
    }

    std::string pts;
    // Starting at 99 makes the first point pass the 8 m test. A straight 20 m road, cut into 4 m
    // steps, is written at 0, 8, 16 and 20 m.
    double r = 99;
    for (size_t k = 0; k < P.size(); k++) {
      if (k > 0) r += std::hypot(P[k][0] - P[k - 1][0], P[k][1] - P[k - 1][1]);
      if (r >= 8 || k + 1 == P.size()) {
        if (!pts.empty()) pts += ' ';
        pts += fmt::format("{:.2f},{:.2f},{:.2f}", P[k][0], g.at(P[k][0], P[k][1]), P[k][1]);
        r = 0;
      }
    }
    lines.push_back(fmt::format(
        "  <road kind=\"{}\" name=\"{}\" width=\"{:.2f}\" lanes=\"{}\" oneWay=\"{}\" speed=\"{:.2f}\" sidewalk=\"{}\" "
        "p=\"{}\"/>",
        wtXmlAttr(rd.Kind), wtXmlAttr(rd.Name), rd.Width, rd.Lanes, rd.OneWay == 1 ? "true" : "false", rd.Speed,
        rd.Sidewalk == 1 ? "true" : "false", pts));
  }
  return lines;
}

int64_t wtGen1Buildings(const wtTileIn& t, const wtGround& g, double mpu, wsMesh& walls, wsMesh& roofs) {
  if (t.V >= 2) return 0;
  int64_t count = 0;
  for (auto& b : t.Bld) {
    if (b.Pts.size() < 3 || !(b.Height > 0) || b.Height > 900) continue;
    std::vector<w3V2> ring;
    ring.reserve(b.Pts.size());
    for (auto& p : b.Pts) ring.push_back({p[0] * mpu, p[1] * mpu});
    double area = 0;
    for (size_t i = 0; i < ring.size(); i++) {
      auto& p = ring[i];
      auto& q = ring[(i + 1) % ring.size()];
      area += p[0] * q[1] - p[1] * q[0];
    }
    // With a positive area, the normal (dz, 0, -dx) used below points out of the building: the
    // edge from (0, 0) to (10, 0) of a square lying towards +z gets (0, 0, -1).
    if (area * 0.5 < 0) std::reverse(ring.begin(), ring.end());
    double gmin = INFINITY, gmax = -INFINITY;
    for (auto& p : ring) {
      double h = g.at(p[0], p[1]);
      gmin = std::min(gmin, h);
      gmax = std::max(gmax, h);
    }
    // Walls reach 0.4 below the lowest ground and the roof stands Height above the highest, so a
    // slope neither opens a gap nor buries the building. Storeys of 3.2 m are counted down from
    // the roof.
    double bottom = gmin - 0.4, top = b.Height + gmax, vb = (top - bottom) / 3.2, s = 0;
    for (size_t i = 0; i < ring.size(); i++) {
      auto& p = ring[i];
      auto& q = ring[(i + 1) % ring.size()];
      double dx = q[0] - p[0], dz = q[1] - p[1], L = std::hypot(dx, dz);
      // Skipping tiny edges also keeps the division by L away from zero.
      if (L < 0.01) continue;
      auto n = f3(dz / L, 0, -dx / L);
      float u0 = float(0.25 * s);
      s += L;
      float u1 = float(0.25 * s);
      auto i0 = uint32_t(walls.addVert(f3(p[0], bottom, p[1]), n, {u0, float(vb)}));
      auto i1 = uint32_t(walls.addVert(f3(q[0], bottom, q[1]), n, {u1, float(vb)}));
      auto i2 = uint32_t(walls.addVert(f3(q[0], top, q[1]), n, {u1, 0}));
      auto i3 = uint32_t(walls.addVert(f3(p[0], top, p[1]), n, {u0, 0}));
      wsFaceTowards(walls, i0, i1, i2, i3, n);
    }
    // Taken before the vertices are added: wtEarClip's indices count from the ring's first point,
    // and the mesh may already hold other roofs.
    auto base = uint32_t(roofs.P.size());
    for (auto& p : ring) roofs.addVert(f3(p[0], top, p[1]), {0, 1, 0}, {float(p[0] / 6), float(p[1] / 6)});
    for (auto& tri : wtEarClip(ring)) wsTriUp(roofs, base + tri[0], base + tri[1], base + tri[2]);
    count++;
  }
  return count;
}

void wtGen1Water(const wtTileIn& t, const wtGround& g, double mpu, wsMesh& water) {
  for (auto& w : t.Water) {
    if (w.Pts.size() < 3) continue;
    std::vector<w3V2> ring;
    ring.reserve(w.Pts.size());
    double sum = 0;
    for (auto& p : w.Pts) {
      ring.push_back({p[0] * mpu, p[1] * mpu});
      sum += g.at(ring.back()[0], ring.back()[1]);
    }
    // One level for the whole polygon, 0.35 below the mean ground at its points.
    double level = sum / double(ring.size()) - 0.35;
    auto base = uint32_t(water.P.size());
    for (auto& p : ring) water.addVert(f3(p[0], level, p[1]), {0, 1, 0}, {float(p[0] / 10), float(p[1] / 10)});
    for (auto& tri : wtEarClip(ring)) wsTriUp(water, base + tri[0], base + tri[1], base + tri[2]);
  }
}

}  // namespace ov::tile
