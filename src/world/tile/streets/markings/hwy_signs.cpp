/*
 * Builds a tile's motorway signs from the input's sign records and the diverging gores of the lane
 * plan, as boxes and plates in one mesh whose faces share one atlas. The stage at the end plans
 * the gantries first, then walks the records: an exit record may give its texts to a gantry, a
 * gore record marks its gore as signed, and the others stand at the roadside. Gantries and
 * unsigned gores follow, because both depend on what the records claimed. Positions are in metres
 * with y up, and (fx, fz) is the way a plate faces.
 */
#include "world/tile/streets/markings/hwy_signs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/text.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/markings/border_signs.h"
#include "world/tile/streets/markings/hwy_atlas.h"
#include "world/tile/streets/road_fit.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
namespace {

// Every text a sign record carries is cut before it reaches layout.
constexpr size_t kWhTextMax = 1000;

// Parts of `s` between the separators, as they are.
std::vector<std::string> whPartsOf(const std::string& s, const std::string& sep) {
  // The result has at least one part, so an empty string gives one empty part. The separator must
  // not be empty, or the position would stand still and the loop would not end.
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t e = s.find(sep, at);
    out.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + sep.size();
  }
  return out;
}

std::string whJoin(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) out += (i ? sep : "") + parts[i];
  return out;
}

bool whStarts(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// Route numbers kept on one line, then the destinations, one line each.
std::string whBoardText(const std::string& refs, const std::string& dests) {
  // Board rows are separated by " / ", so the route numbers are rejoined with two spaces to count
  // as one row: "CA 2 / US 9" with "NORTH PARK / ZOO" gives "CA 2  US 9 / NORTH PARK / ZOO".
  std::vector<std::string> ls{whJoin(whPartsOf(refs, " / "), "  ")};
  for (auto& d : whSplit(dests)) ls.push_back(d);
  return whJoin(ls, " / ");
}

// A slot's rectangle shrunk by one half-scale unit, as plate texture coordinates.
std::array<float, 4> whUV(std::array<int, 4> r) {
  // The inset keeps texture filtering at the plate's edge from picking up the neighbouring slot.
  return {float(r[0] + 1) / 512, float(r[1] + 1) / 1024, float(r[2] - 1) / 512, float(r[3] - 1) / 1024};
}

void whPlateUV(wsMesh& m, double x, double y, double z, double fx, double fz, double w, double h, std::array<float, 4> uv) {
  whPlate(m, x, y, z, fx, fz, w, h, uv[0], uv[1], uv[2], uv[3]);
}

void whGreyBox(wsMesh& m, double cx, double cy, double cz, double hx, double hy, double hz, double yaw) {
  // Only the vertices added by this box are recoloured; plates already in the mesh keep their
  // texture coordinates.
  const size_t from = m.UV.size();
  wl2Box(m, cx, cy, cz, hx, hy, hz, yaw, 1);
  for (size_t i = from; i < m.UV.size(); i++) m.UV[i] = {kWhPostU, kWhPostV};
}

// Whether the exit number goes onto a tab above the board.
bool whTabbed(const std::string& top, const std::string& text) {
  // Without other text the number stays on the board itself, which would otherwise be blank under
  // its tab.
  return top.size() >= 5 && whStarts(top, "EXIT ") && !text.empty();
}

// A roadside exit guide board, on two posts or, beside a road of three or more lanes
// each way, hanging from a cantilever; false when its faces found no slots.
bool whExitSign(wsMesh& m, whAtlas& at, const wtTileIn& t, const wtGround& grid, double mpu, const wl3HwyIn& r,
                double x, double z, double y, double fx, double fz) {
  const std::string top = upperText(clip(r.T, kWhTextMax));
  const std::string refs = trimSpace(upperText(clip(r.R, kWhTextMax)));
  const std::string dests = upperText(clip(r.T2, kWhTextMax));
  const std::string text = refs.empty() ? dests : whBoardText(refs, dests);
  const bool tabbed = whTabbed(top, text);
  auto [n, ok] = tabbed ? at.exit("", text) : at.exit(top, text);
  if (!ok) return false;
  int tn = 0;
  if (tabbed) {
    bool tok;
    // Both faces are secured before any geometry is added, so a sign that finds no slot leaves no
    // bare posts behind.
    std::tie(tn, tok) = at.tab(top);
    if (!tok) return false;
  }
  // (ax, az) points to the reader's left, which is towards the road for a sign on its right side.
  const double ax = -fz, az = fx;
  double cx = x, cz = z, Y = y + 5.4;
  const whLanes near = whLanesAt(t, mpu, x, z);
  if (near.found && near.lanes > 2) {
    const double L = std::max(2.5, near.dist - near.hw + 2.6);
    cx = x + L * ax, cz = z + L * az;
    // The lower edge of the 2.5 m high board clears the higher of the two ground points, at the
    // post and under the board, by 5.4 m.
    Y = std::max(y, grid.at(cx, cz)) + 5.4 + 1.25;
    // The post stands behind the sign's own position, and the arms run from it to the far edge of
    // the board, half its width beyond L.
    const double px = x - 0.25 * fx, pz = z - 0.25 * fz, reach = 2.5 + L;
    whPost(m, px, y - 0.3, Y + 1.75, pz, 0.16);
    for (double h : {Y + 0.9, Y - 0.6})
      whGreyBox(m, px + reach / 2 * ax, h, pz + reach / 2 * az, reach / 2, 0.09, 0.09, std::atan2(az, ax));
  } else {
    for (double s : {-1.9, 1.9}) whPost(m, x + s * ax - 0.14 * fx, y - 0.3, y + 6.6, z + s * az - 0.14 * fz, 0.11);
  }
  whPlateUV(m, cx, Y, cz, fx, fz, 5, 2.5, whUV(whExitRect(n)));
  // Half the board's height plus half the tab's puts the tab on the upper edge, and 1.7 + 0.8 =
  // 2.5 makes it flush with the reader's right end.
  if (tabbed) whPlateUV(m, cx - 1.7 * ax, Y + 1.25 + 0.32, cz - 1.7 * az, fx, fz, 1.6, 0.64, whUV(whTabRect(tn)));
  return true;
}

// Distance boards, mile markers and route shields: the face, its posts and its plate.
bool whSmallSign(wsMesh& m, whAtlas& at, const wl3HwyIn& r, double x, double z, double y, double fx, double fz) {
  const double ax = -fz, az = fx;
  auto post = [&](double s, double b, double lo, double hi, double hw) {
    whPost(m, x + s * ax - b * fx, y + lo, y + hi, z + s * az - b * fz, hw);
  };
  if (r.K == "dist") {
    auto [n, rows, ok] = at.dist(upperText(clip(r.T, kWhTextMax)));
    if (!ok) return false;
    const double H = 0.8 * rows + 0.4;
    for (double s : {-1.7, 1.7}) post(s, 0.12, -0.3, 2.4 + H, 0.09);
    auto uv = whUV(whDistRect(n));
    // The plate shows only the upper part of the slot, in proportion to its height, so the letters
    // are not stretched. One row gives 1.5 / 3.5 of the slot on a board 1.2 m high; three rows
    // show it whole at 2.8 m.
    uv[3] = uv[1] + float(std::min(1.0, (rows + 0.5) / 3.5)) * (uv[3] - uv[1]);
    whPlateUV(m, x, y + 2.4 + H / 2, z, fx, fz, 4.8, H, uv);
    return true;
  }
  if (r.K == "mile") {
    auto [n, ok] = at.mile(upperText(clip(r.T, kWhTextMax)), upperText(clip(r.T2, kWhTextMax)));
    if (!ok) return false;
    post(0, 0.05, -0.2, 2, 0.035);
    whPlateUV(m, x, y + 1.6, z, fx, fz, 0.45, 0.9, whUV(whMileRect(n)));
    return true;
  }
  // Whatever is neither a distance board nor a mile marker is treated as a route shield, so the
  // caller must have filtered the kinds.
  auto [n, ok] = at.route(upperText(clip(r.T, kWhTextMax)));
  if (!ok) return false;
  post(0, 0.06, -0.2, 2.65, 0.04);
  whPlateUV(m, x, y + 2.35, z, fx, fz, 1.2, 0.6, whUV(whRouteRect(n)));
  return true;
}

// The route shield and exit board of a gantry (or the plain EXIT board).
void whGantryBoards(wsMesh& m, whAtlas& at, const wtTileIn& t, const hw3Gantry& g, const hw3Frame& f) {
  // The faces look against the direction of travel and hang 0.6 m before the gantry's middle, just
  // clear of the chords, whose front lies at 0.53 m.
  const double fx = -f.d[0], fz = -f.d[1], bx = -0.6 * f.d[0], bz = -0.6 * f.d[1];
  const hw3Ln& ln = *g.m;
  const std::string refs =
      ln.i >= 0 && size_t(ln.i) < t.Roads.size() ? whRefs(clip(t.Roads[size_t(ln.i)].Ref, kWhTextMax), 1) : "";
  if (!refs.empty()) {
    // The shield's centre is 4 m left of the outer lane's: half the exit board and half the shield
    // take 3.7 m, which leaves a gap of 0.3 m. The shield is dropped when it would reach past the
    // carriageway's left edge.
    const double w = ln.rightExtent() - ln.lp.lw / 2 - 4;
    if (w - 1.2 > -ln.hw) {
      auto [n, ok] = at.route(refs);
      if (ok) {
        const hw3P p = ln.off(g.st, w);
        whPlateUV(m, p[0] + bx, f.Y + 7.45, p[1] + bz, fx, fz, 2.4, 1.2, whUV(whRouteRect(n)));
      }
    }
  }
  const double lx = f.lane[0] + bx, lz = f.lane[1] + bz;
  auto [top, text] = whGantryText(t, g);
  if (!top.empty() || !text.empty()) {
    const bool tabbed = whTabbed(top, text);
    auto [n, ok] = tabbed ? at.exit("", text) : at.exit(top, text);
    if (ok) {
      whPlateUV(m, lx, f.Y + 6.85, lz, fx, fz, 5, 2.5, whUV(whExitRect(n)));
      if (tabbed) {
        auto [tn, tok] = at.tab(top);
        const double rx = -f.d[1], rz = f.d[0];  // the reader's right
        if (tok)
          whPlateUV(m, lx + 1.7 * rx, f.Y + 6.85 + 1.25 + 0.32, lz + 1.7 * rz, fx, fz, 1.6, 0.64, whUV(whTabRect(tn)));
      }
      return;
    }
  }
  // Reached when there is no text at all or the exit board found no slot, so the gantry still
  // carries a face.
  at.generic();
  whPlate(m, lx, f.Y + 7.45, lz, fx, fz, 4.4, 1.1, 3.0f / 512, 963.0f / 1024, 253.0f / 512, 1021.0f / 1024);
}

// A gore exit sign beside the ramp of a diverging gore that the input gave none for.
bool whPlanGoreSign(wsMesh& m, whAtlas& at, const wtTileIn& t, const wtGround& grid, const hw3Gore& g, double E) {
  const hw3Ln &r = *g.r, &mn = *g.m;
  // Tries stations every 6 m from 12 m past the ramp's gore point, ending before 40 m past it or 5
  // m before the ramp's end. The first one that fits decides, even if the atlas then has no slot.
  for (double s = g.s1 + 12; s < std::min(r.L - 5, g.s1 + 40); s += 6) {
    // The offset is opposite to the gore's side, which puts the sign between ramp and motorway;
    // the next test skips stations where that wedge is still too narrow.
    const hw3P p = r.off(s, (r.hw + 2.2) * -g.side);
    if (mn.proj(p[0], p[1]).dist < mn.hw + 1.5) continue;
    // Written as a negation so that a NaN position is rejected too.
    if (!(p[0] >= 1 && p[1] >= 1 && p[0] <= E - 1 && p[1] <= E - 1)) continue;
    const auto a = r.at(s);
    std::string text = std::get<0>(whRoadSign(t, r.i));
    // The gore face takes at most six characters, and the prefix would use up five of them.
    if (text.size() > 4 && whStarts(text, "EXIT ")) text = text.substr(5);
    return whGoreSign(m, at, text, g.side < 0, p[0], p[1], grid.at(p[0], p[1]), -a.d[0], -a.d[1]);
  }
  return false;
}

}  // namespace

std::vector<hw3Gantry> hw3Gantries(const hw3Plan& plan) {
  std::vector<hw3Gantry> out;
  for (const auto& g : plan.gores) {
    if (!g.diverge || g.m->kind != "motorway" || !g.m->oneWay) continue;
    // A gore at 300 m gets its gantry at 20 m; one at 200 m falls back to 60 m; one at 150 m would
    // need 10 m, too near the line's start, and gets none.
    double st = g.m0 - 280;
    if (st < 15) st = g.m0 - 140;
    if (!(st >= 15)) continue;
    // The gantry keeps pointers to the gore and its line, so the plan must outlive the result and
    // its gores must not move.
    out.push_back({g.m, st, &g, -1});
  }
  return out;
}

// Finds the first unclaimed gantry whose motorway has the point on its right, less than 20 m
// beyond the edge, and between 800 m before and 20 m past the gore. The caller claims it by
// setting its sign; the pointer holds only while the vector is unchanged.
hw3Gantry* hw3SignFor(std::vector<hw3Gantry>& gs, double x, double z) {
  for (auto& g : gs) {
    if (g.sign != -1) continue;
    const auto pr = g.m->proj(x, z);
    if (pr.signedOff > 0 && pr.dist < g.m->hw + 20 && pr.s > g.g->m0 - 800 && pr.s < g.g->m0 + 20) return &g;
  }
  return nullptr;
}

hw3Frame hw3GantryFrame(wsMesh& m, const hw3Gantry& g, const std::vector<std::unique_ptr<hw3Ln>>& lns,
                        const wtGround& grid) {
  const hw3Ln& ln = *g.m;
  const auto a = ln.at(g.st);
  hw3Frame f;
  f.d = a.d;
  // The higher of road and ground, so that the clearance under the boards also holds where the
  // terrain rises above the road.
  f.Y = std::max(ln.yAt(g.st), grid.at(a.p[0], a.p[1]));
  const double outer = ln.hw + 1.6;
  const auto opp = hw3Opposite(lns, ln, g.st);
  // With an opposite carriageway near enough, the inner post stands half the gap beyond this one's
  // left edge instead of the usual 1.6 m.
  const double inner = opp.found && opp.gap < 2 * outer ? opp.gap / 2 + ln.hw : outer;
  const hw3P A = ln.off(g.st, outer), B = ln.off(g.st, -inner);
  // Each foot goes below the lower of its own ground and the road level, while the tops share one
  // height to keep the chords level.
  for (const hw3P& p : {A, B}) whPost(m, p[0], std::min(grid.at(p[0], p[1]), f.Y) - 0.4, f.Y + 8.3, p[1], 0.2);
  const double S = std::hypot(B[0] - A[0], B[1] - A[1]), yaw = std::atan2(B[1] - A[1], B[0] - A[0]);
  for (double h : {f.Y + 6.9, f.Y + 8.0})
    for (double k : {-0.45, 0.45})
      whGreyBox(m, (A[0] + B[0]) / 2 + k * f.d[0], h, (A[1] + B[1]) / 2 + k * f.d[1], S / 2, 0.08, 0.08, yaw);
  // Verticals stand every 3 m from the outer post, and their half height of 0.55 m joins the
  // chords at 6.9 m and 8.0 m. The test of S avoids dividing by a zero span.
  for (double c = 0; S > 0 && c <= S; c += 3)
    for (double k : {-0.45, 0.45})
      whGreyBox(m, A[0] + c / S * (B[0] - A[0]) + k * f.d[0], f.Y + 7.45, A[1] + c / S * (B[1] - A[1]) + k * f.d[1], 0.05,
                0.55, 0.05, yaw);
  f.lane = ln.off(g.st, ln.rightExtent() - ln.lp.lw / 2);
  return f;
}

void whPost(wsMesh& m, double x, double bottom, double top, double z, double hw) {
  wbPost(m, x, bottom, top, z, hw, {kWhPostU, kWhPostV});
}

void whPlate(wsMesh& m, double x, double y, double z, double fx, double fz, double w, double h, float u0, float v0,
             float u1, float v1) {
  wbPlate(m, x, y, z, fx, fz, w, h, {u0, v0, u1, v1}, {kWhPostU, kWhPostV});
}

bool whGoreSign(wsMesh& m, whAtlas& at, const std::string& text, bool left, double x, double z, double y, double fx,
                double fz) {
  // The cut comes before the slot lookup and counts characters, not bytes.
  auto [n, ok] = at.gore(charCount(text) > 6 ? clip(text, 6) : text, left);
  if (!ok) return false;
  const double ax = -fz, az = fx;
  for (double s : {-0.6, 0.6}) whPost(m, x + s * ax - 0.08 * fx, y - 0.3, y + 3.4, z + s * az - 0.08 * fz, 0.05);
  whPlateUV(m, x, y + 2.55, z, fx, fz, 1.6, 1.6, whUV(whGoreRect(n)));
  return true;
}

std::pair<std::string, std::string> whGantryText(const wtTileIn& t, const hw3Gantry& g) {
  // The ramp's own texts are the default. Each non-empty field of a claimed record replaces just
  // its counterpart, so a record with only a number keeps the ramp's destinations.
  auto [exit, dests, refs] = whRoadSign(t, g.g->r->i);
  if (g.sign >= 0 && size_t(g.sign) < t.Hwy.size()) {
    const auto& r = t.Hwy[size_t(g.sign)];
    if (auto s = upperText(clip(r.T, kWhTextMax)); !s.empty()) exit = s;
    if (auto s = upperText(clip(r.T2, kWhTextMax)); !s.empty()) dests = s;
    if (auto s = upperText(trimSpace(clip(r.R, kWhTextMax))); !s.empty()) refs = s;
  }
  if (refs.empty()) return {exit, dests};
  return {exit, whBoardText(refs, dests)};
}

std::tuple<std::string, std::string, std::string> whRoadSign(const wtTileIn& t, int64_t road) {
  if (road < 0 || size_t(road) >= t.Roads.size()) return {};
  const auto& r = t.Roads[size_t(road)];
  std::string exit = trimSpace(clip(r.JRef, kWhTextMax));
  if (!exit.empty()) exit = "EXIT " + upperText(charCount(exit) > 8 ? clip(exit, 8) : exit);
  std::vector<std::string> ds;
  // Blank entries do not count towards the limit of two: "Springfield; ;Shelbyville;Ogdenville"
  // gives "SPRINGFIELD / SHELBYVILLE".
  for (auto& p : whPartsOf(clip(r.Dest, kWhTextMax), ";")) {
    std::string d = trimSpace(p);
    if (d.empty()) continue;
    ds.push_back(upperText(charCount(d) > 40 ? clip(d, 40) : d));
    if (ds.size() == 2) break;
  }
  return {exit, whJoin(ds, " / "), whRefs(clip(r.DRef, kWhTextMax), 2)};
}

std::string whRefs(const std::string& text, size_t most) {
  std::vector<std::string> out;
  for (auto& p : whPartsOf(text, ";")) {
    if (out.size() >= most) break;
    std::string s = trimSpace(upperText(p));
    // Upper case and trimming come first, so "i 95" matches as well, and extra spaces after the
    // letter vanish: "I   90" becomes "I-90".
    if (whStarts(s, "I ")) s = "I-" + trimSpace(s.substr(2));
    if (s.empty()) continue;
    out.push_back(charCount(s) > 12 ? clip(s, 12) : s);
  }
  return whJoin(out, " / ");
}

std::vector<std::string> whSplit(const std::string& text) {
  std::vector<std::string> out;
  for (auto& p : whPartsOf(text, " / "))
    if (auto s = trimSpace(p); !s.empty()) out.push_back(s);
  return out;
}

whLanes whLanesAt(const wtTileIn& t, double mpu, double x, double z) {
  whLanes best;
  const wtRoadIn* win = nullptr;
  for (const auto& r : t.Roads) {
    if ((r.Kind != "motorway" && r.Kind != "trunk") || r.Bridge == 1 || r.Pts.size() < 2) continue;
    std::vector<wl2P> pts;
    for (auto& q : r.Pts) pts.push_back({q[0] * mpu, q[1] * mpu});
    const double d = wl2Dist(pts, x, z);
    // The distance starts at 30 m and so doubles as the search radius. On a tie the earlier road
    // stays.
    if (d < best.dist) best.dist = d, win = &r;
  }
  if (!win) return {};
  // A two-way road's lanes are halved in whole numbers, so five lanes count as two each way.
  best.lanes = win->OneWay == 1 ? win->Lanes : win->Lanes / 2;
  best.hw = win->Width / 2;
  best.found = best.lanes > 0;
  return best;
}

void wl3HwySigns(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  if (t.detail() <= 2 || !newMesh) return;
  auto plan = hw3PlanOf(&t, mpu);
  std::vector<hw3Gantry> gantries;
  if (plan) gantries = hw3Gantries(*plan);
  // Leaves before an atlas or mesh is made when there is neither a record nor a gore to sign.
  if (t.Hwy.empty() && (!plan || plan->gores.empty())) return;
  whAtlas at = newHwyAtlas();
  auto m = newMesh("hwySigns3");
  const auto fitted = w3FitRoads(t, mpu);
  const double E = t.Units * mpu;
  int64_t placed = 0;
  std::set<const hw3Gore*> ownGore;
  for (size_t k = 0; k < t.Hwy.size(); k++) {
    const auto& r = t.Hwy[k];
    double x = r.U * mpu, z = r.V * mpu;
    const double dl = std::hypot(r.DU, r.DV);
    // The negated comparisons also drop NaN. A direction shorter than 0.5 or of infinite length is
    // refused because it is divided by its length below.
    if (!(x >= 0 && z >= 0 && x <= E && z <= E) || !(dl >= 0.5) || !std::isfinite(dl)) continue;
    if (r.K != "exit" && r.K != "gore" && r.K != "dist" && r.K != "mile" && r.K != "route") continue;
    if (plan) {
      if (r.K == "exit") {
        // The record's given position is compared, before any shift away from the road. A claimed
        // record gets no roadside sign, and a later one for the same gantry stands at the
        // roadside.
        if (hw3Gantry* g = hw3SignFor(gantries, x, z)) {
          g->sign = int64_t(k);
          continue;
        }
      } else if (r.K == "gore") {
        for (const auto& g : plan->gores) {
          if (!g.diverge) continue;
          const hw3P q = g.r->off(g.s1, 0);
          // The gore counts as signed by the input even if the record's own face later finds no
          // slot.
          if (std::hypot(q[0] - x, q[1] - z) < 60) ownGore.insert(&g);
        }
      }
    }
    const double clear = r.K == "exit" ? 2.2 : r.K == "gore" ? 1.2 : r.K == "dist" ? 2 : 0.8;
    if (auto [found, q] = w3FitOut(fitted, false, clear, {x, z}); found) x = q[0], z = q[1];
    // The ground height must be read after the shift, or the sign would stand at the height of its
    // old place.
    const double y = grid.at(x, z), fx = r.DU / dl, fz = r.DV / dl;
    bool ok;
    if (r.K == "exit") {
      ok = whExitSign(*m, at, t, grid, mpu, r, x, z, y, fx, fz);
    } else if (r.K == "gore") {
      std::string text = upperText(clip(r.T, kWhTextMax));
      // "EXIT 4", "exit 4 " and "4" all come down to "4", so they ask for the same face.
      if (text.size() >= 4 && whStarts(text, "EXIT")) text = text.substr(4);
      ok = whGoreSign(*m, at, trimSpace(text), r.T2 == "L", x, z, y, fx, fz);
    } else {
      ok = whSmallSign(*m, at, r, x, z, y, fx, fz);
    }
    if (ok) placed++;
  }
  // Runs after the record loop, when each gantry's sign index is final. A gantry counts as placed
  // whatever its boards found, since its frame is built.
  for (const auto& g : gantries) {
    whGantryBoards(*m, at, t, g, hw3GantryFrame(*m, g, plan->lns, grid));
    placed++;
  }
  if (plan)
    for (const auto& g : plan->gores)
      if (g.diverge && !ownGore.count(&g) && g.m->kind == "motorway" && whPlanGoreSign(*m, at, t, grid, g, E)) placed++;
  // With nothing placed, the mesh and atlas are dropped and the output stays untouched.
  if (placed == 0) return;
  wbAtlasNode(out, m, "hwy3_atlas", std::move(at.img));
}

}  // namespace ov::tile
