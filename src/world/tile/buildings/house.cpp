// Detail-3 houses: the look (form, wall and roof bands by region, era and mapped
// colour, trims, shutters, window styles, garage, porch), the plan of openings, and
// the build: walls, openings, roof, porch, front walk, mailbox, numbers, yard unit
// and core walls.
#include <algorithm>
#include <array>
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// How far (metres) a front walk goes out to meet its street: a front garden's depth. A house
// standing farther back is no street's: a walk across the field would not see the next
// house in its way.
constexpr double kFrontWalkReach = 45;

// One opening in a wall: a0 to a1 runs along the wall and y0 to y1 are absolute heights, in
// metres. The style picks a window picture for kind 0 and a door picture for kind 1, and is not
// read for garage doors. noRight and noLeft mark the sides where the two halves of a paired window
// meet.
struct HouseOpening {
  int64_t wall = 0;
  double a0 = 0, a1 = 0, y0 = 0, y1 = 0;
  int kind = 0;  // 0 window, 1 door, 2 garage door
  int64_t style = 0;
  bool noRight = false, noLeft = false;
};

// The list length comes from the array type, so a list can grow without a count to update. An
// entry written twice is twice as likely: in {5, 6, 7, 5} band 5 holds two of the four places.
template <size_t N>
int64_t housePick(const w3B& b, const int64_t (&list)[N], int64_t salt) {
  return list[size_t(b.pick(salt, int64_t(N)))];
}

// Window styles are columns of 128 pixels in the pane pictures. A house draws all its windows from
// one of these lists, which keeps its front consistent.
const std::vector<int64_t> kListA{0, 1, 2}, kListB{3, 4, 5}, kListC{6, 7};

// Later rules override earlier ones: facade material, then region or sun, then plain or building
// year, then the mapped colour. The result also steers the rest of the house, since bands 0 to 4
// count as siding and 5 to 8 as brick.
int64_t houseWallBand(const w3B& b, bool us) {
  const auto& in = b.in;
  static constexpr int64_t kBrick[] = {5, 6, 7, 5}, kPlaster[] = {9, 10}, kOther[] = {0, 1, 2, 3, 4, 0};
  int64_t c = in.fac == "brick" ? housePick(b, kBrick, 2) : in.fac == "plaster" ? housePick(b, kPlaster, 2) : housePick(b, kOther, 2);
  const int64_t i5 = b.pick(2, 5), i4 = b.pick(2, 4);
  if (!us && in.wmat.empty()) {
    static constexpr int64_t kJp[] = {0, 4, 22, 1, 0}, kEun[] = {5, 6, 22, 10, 8}, kEus[] = {22, 23, 10, 9, 22},
                             kParis[] = {22, 10, 11, 9, 7};
    if (in.reg == "jp") c = kJp[i5];
    else if (in.reg == "eun") c = kEun[i5];
    else if (in.reg == "eus") c = kEus[i5];
    else if (in.reg == "paris") c = kParis[i5];
  } else if (us && in.sun && in.wmat.empty()) {
    static constexpr int64_t kSun[] = {10, 9, 22, 10, 0};
    c = kSun[i5];
  }
  // A plain house always ends with band 10: this branch skips the year table, and the mapped
  // colour below is ignored for it too.
  if (in.plain) {
    c = 10;
  } else if (in.yr > 0 && in.wmat.empty() && us && !in.sun) {
    static constexpr int64_t kEra[4][4] = {{8, 8, 0, 1}, {5, 6, 0, 2}, {7, 6, 3, 0}, {4, 4, 9, 0}};
    // A year of zero or less counts as unknown and never gets here. A house of 1950 takes the
    // second row, so a draw of 1 gives band 6.
    const int row = in.yr < 1930 ? 0 : in.yr <= 1965 ? 1 : in.yr <= 1999 ? 2 : 3;
    c = kEra[row][i4];
  }
  if (auto m = w3WallBandOSM(in.wcol, c); m.ok && !in.plain) c = m.band;
  return c;
}

}  // namespace

// The order of preference is the mapped roof colour, then the colour found in the photo, then a
// draw from the region's row. An unknown region takes band 13 if otherPlain is set, and otherwise
// the first US row.
int64_t w3RoofBandOf(const w3B& b, bool otherPlain) {
  const auto& in = b.in;
  static constexpr int64_t kRows[6][4] = {{13, 14, 15, 13}, {20, 14, 20, 13}, {21, 21, 16, 21},
                                          {20, 15, 20, 13}, {20, 20, 20, 19}, {15, 24, 20, 15}};
  const bool us = in.reg.empty() || in.reg == "us";
  const int row = us ? (in.sun ? 1 : 0) : in.reg == "jp" ? 2 : in.reg == "eun" ? 3 : in.reg == "eus" ? 4 : in.reg == "paris" ? 5 : -1;
  int64_t r = row < 0 && otherPlain ? 13 : kRows[row < 0 ? 0 : row][b.pick(5, 4)];
  if (auto m = w3RoofBandOSM(in.rcol); m.ok) r = m.band;
  else if (auto c = wta3RoofColour(in.photo, b.poly); c.ok) r = w3RoofBandFor(c.r, c.g, c.b);
  return r;
}

// The openings are planned before any wall is made, because the walls are cut around the holes
// they register. The door wall indexes the per-wall lists directly, so it must already be a valid
// wall here.
void w3Ctx::house(w3B& b) {
  const auto& in = b.in;
  const int64_t dw = in.doorWall, n = b.n;
  const bool rect = n == 4 && w3IsRect(b.poly);
  // Only a true rectangle gets form 1 or 2; any other footprint stays at form 0. A draw of 0.5
  // gives form 1, and the minimum keeps the index inside the three-entry tables below.
  const int64_t form = rect ? std::min<int64_t>(w3TruncI(3 * b.h(1)), 2) : 0;
  const double F = b.el[size_t(dw)];
  if (ex) {
    if (!ex->wd) ex->wd = std::make_shared<wd3Notes>();
    ex->wd->front[in.bi] = dw;
  }
  const bool us = in.reg.empty() || in.reg == "us";
  const int64_t c = houseWallBand(b, us);
  const bool siding = c <= 4, brick = c >= 5 && c <= 8;
  static constexpr int64_t kGable[] = {0, 4, 1};
  // About half of the brick houses get a siding band in the gable, and all others continue the
  // wall's band.
  const int64_t gable = brick && b.h(3) < 0.5 ? housePick(b, kGable, 4) : c;
  const int64_t rb = w3RoofBandOf(b, false);
  const w3Cell trim{b.h(6) < 0.2 ? 64 : 0, 960, 64, 64};
  bool shutters = false;
  if (!in.plain && tier < 3) {
    if (us) shutters = (siding && b.h(7) < 0.55) || (brick && b.h(7) < 0.3) || form == 1;
    else shutters = (in.reg == "eus" || in.reg == "paris") && b.h(7) < 0.65;
  }
  static constexpr int64_t kShutter[] = {8, 9, 10, 8};
  const w3Cell shutter{64 * housePick(b, kShutter, 8), 960, 64, 64};
  const std::vector<int64_t>* lists[3] = {&kListA, &kListB, &kListA};
  const std::vector<int64_t>* chosen = lists[form];
  // This is the only way to reach the third list, and the draw may also return the list the form
  // already had.
  if (b.h(9) < 0.3) {
    const std::vector<int64_t>* alt[3] = {&kListA, &kListB, &kListC};
    chosen = alt[b.pick(10, 3)];
  }
  const std::vector<int64_t>& styles = *chosen;
  // On a slope the ground along the walls climbs over the lowest corner: the floor keeps
  // over the highest of it the 0.45 m a level site's floor has at least (more than the
  // cover's rise to a walk beside it), and the walls reach below the lowest, so no ground
  // buries a window and the walls stand on a plinth where the ground falls away.
  const std::array<double, 2> ground = g ? w3WallGround(b, *g) : std::array<double, 2>{in.lo, in.lo};
  // The name in refers to b.in, so the wall calls below read this lowered base through in.base.
  b.in.base = std::min(in.base, ground[0] - 0.4);
  // With in.lo at 10 and a draw of 0.4 the level floor is 10.55. If the highest ground at the
  // walls is 11, the floor w rises to 11.45, while level stays put and still marks the top of the
  // foundation.
  const double level = in.lo + 0.45 + 0.25 * b.h(11), w = std::max(level, ground[1] + 0.45);
  // Zero or negative levels count as one storey, so there is always a ground floor to hold the
  // door.
  const int64_t S = std::max<int64_t>(in.levels, 1);
  const double T = double(S) * 2.75 + w + 0.1;
  const bool garage = form == 0 && S == 1 && rect && F >= 11 && b.h(12) < 0.75 && !in.plain && us;
  const double gw = F >= 15 ? 4.9 : 2.75;
  bool atStart = b.h(13) < 0.5;
  const w3F& front = b.fr[size_t(dw)];
  // The photo can override the drawn side of the garage. Any answer other than 0 or 1 keeps the
  // draw.
  if (garage && in.photo) {
    const int side = wta3DriveSide(in.photo, front, 1, std::min(b.sd[size_t(dw)] - 6, 8.0), 0.5, 0.5 + gw, F - 0.5 - gw, F - 0.5);
    if (side == 0) atStart = true;
    if (side == 1) atStart = false;
  }
  const double gA = atStart ? 0.5 : F - 0.5 - gw, gB = atStart ? 0.5 + gw : F - 0.5;
  bool porchOn = false;
  if (us && rect && !in.plain && F >= 7) {
    const double h14 = b.h(14);
    porchOn = form == 2 ? h14 < 0.9 : form == 1 ? h14 < 0.35 : !garage && h14 < 0.3;
  }

  // The openings, wall by wall.
  std::vector<HouseOpening> ops;
  const int64_t len = int64_t(styles.size());
  for (int64_t i = 0; i < n; i++) {
    const double el = b.el[size_t(i)];
    // Walls under 2.4 m get no openings. If the front is that short the house has no door, and so
    // no walk, mailbox or number either.
    if (!(el >= 2.4)) continue;
    const bool isFront = i == dw;
    // M is the length shared out among the slots and s is where it starts, with 0.6 m kept free at
    // both ends. On a 12 m front with a 2.75 m garage at the start, the slots run from 3.85 to
    // 11.4.
    double M = el - 1.2, s = 0.6;
    if (isFront && garage) M = el - 1.7 - gw, s = atStart ? 1.1 + gw : 0.6;
    int64_t cnt = std::max<int64_t>(1, w3RoundI(M / (isFront ? 3.4 : 4.2)));
    // An odd count puts the door in the middle: a 14 m front gives 4 slots, raised to 5, with the
    // door in slot 2.
    if (isFront && cnt % 2 == 0 && !garage) cnt++;
    int64_t P = -1;
    // Beside a garage the door takes the slot next to it, or the second one from it when there are
    // at least three.
    if (isFront) P = garage ? (cnt < 3 ? (atStart ? 0 : cnt - 1) : (atStart ? 1 : cnt - 2)) : cnt / 2;
    const int64_t pairSlot = P == 0 ? 1 : P - 1;
    for (int64_t j = 0; j < S; j++)
      for (int64_t k = 0; k < cnt; k++) {
        const double x = (double(k) + 0.5) * M / double(cnt) + s, sill = double(j) * 2.75 + w + 0.85;
        if (!isFront && j == 0 && b.h(k + 7 * i + 30) < 0.18) continue;
        // The remainder wraps a draw that reaches the full list length back to the first style, so
        // the index stays in range.
        const int64_t st = styles[size_t(w3TruncI(double(len) * b.h(k + 11 * i + 5 * j + 40)) % len)];
        if (isFront && j == 0 && k == P) {
          ops.push_back({i, x - 0.47, x + 0.47, w, w + 2.05, 1, std::min<int64_t>(w3TruncI(3 * b.h(15)), 2)});
        } else if (isFront && j == 0 && form == 0 && k == pairSlot && M / double(cnt) > 2.4) {
          // The pair leaves a gap of 0.08 m between its halves, which the post added with the left
          // half fills exactly. Change the two together.
          ops.push_back({i, x - 0.86, x - 0.04, sill - 0.1, sill + 1.35, 0, st, true, false});
          ops.push_back({i, x + 0.04, x + 0.86, sill - 0.1, sill + 1.35, 0, st, false, true});
        } else {
          ops.push_back({i, x - 0.43, x + 0.43, sill, sill + 1.35, 0, st});
        }
      }
    if (isFront && garage) {
      // The garage floor meets the ground before its door.
      const double gy = g ? std::max(in.lo, w3GroundRange(*g, {front.ox + front.dx * gA, front.oz + front.dz * gA},
                                                           {front.ox + front.dx * gB, front.oz + front.dz * gB})[1])
                          : in.lo;
      ops.push_back({i, gA, gB, gy + 0.02, gy + 2.15, 2, 0});
    }
  }
  // From tier 2 on the walls stay uncut and the opening pictures lie 12 mm before the wall face.
  // Below that they sit 9 cm inside the holes.
  if (tier < 2)
    for (const auto& o : ops) b.holes[size_t(o.wall)].push_back({o.a0, o.a1, o.y0, o.y1});

  // Walls.
  auto wall = walls();
  auto part = parts();
  for (int64_t j = 0; j < n; j++) {
    const double L = b.el[size_t(j)];
    if (!(L >= 0.05)) continue;
    const w3F& f = b.fr[size_t(j)];
    const auto& holes = b.holes[size_t(j)];
    if (tier < 3) {
      // The foundation shows as high as on a level site; a lifted floor stands on the
      // wall's own band above it.
      std::vector<w3Hole> low;
      // The foundation ends below level, so only openings that start lower, such as a garage door
      // at ground height, need a hole in it.
      for (const auto& h : holes)
        if (h.y0 < level) low.push_back(h);
      w3Wall(*wall, low, 12, f, 0, L, in.base, level - 0.08, -0.03, b.uo[size_t(j)]);
      w3Wall(*wall, holes, c, f, 0, L, level - 0.08, T, 0, b.uo[size_t(j)]);
      if (siding) {
        w3Box(fine(), trim[0], 960, 64, 64, 5, f, 0, L, w - 0.1, w + 0.06, 0, 0.025);
        w3Box(*part, trim[0], 960, 64, 64, 1, f, 0, 0.11, w - 0.1, T, 0, 0.03);
        w3Box(*part, trim[0], 960, 64, 64, 1, f, L - 0.11, L, w - 0.1, T, 0, 0.03);
      }
    } else {
      w3Wall(*wall, holes, c, f, 0, L, in.base, T, 0, b.uo[size_t(j)]);
    }
  }

  // Openings in list order.
  const double e = tier < 2 ? 0.1 : -0.002, pic = 0.01 - e;
  const int64_t revBand = siding ? -1 : c;
  for (size_t o = 0; o < ops.size(); o++) {
    const HouseOpening& op = ops[o];
    const w3F& f = b.fr[size_t(op.wall)];
    const double uo = b.uo[size_t(op.wall)];
    if (op.kind == 1) {
      if (tier < 2) w3Reveal(*part, revBand, trim[0], 960, 64, 64, 52, f, op.a0, op.a1, op.y0, op.y1, e, uo);
      w3Pic(*part, 512 + 128 * op.style, 192, 128, 256, 1024, 2048, f, op.a0, op.a1, op.y0, op.y1, pic);
      windowTrim(b, f, op.a0, op.a1, op.y0, op.y1, brick, trim, false, shutter, false, false);
      w3Box(fine(), 128, 960, 64, 64, 61, f, op.a1 + 0.27, op.a1 + 0.43, op.y0 + 1.65, op.y0 + 1.95, 0.03, 0.17);
      // The lamp box is centred on this same point and ends 0.17 m out, so the glow quad at 0.175
      // m lies just before its face. Moving one means moving the other.
      homePorch(f, op.a1 + 0.35, op.y0 + 1.8, f.at(op.a1 + 0.35, op.y0 + 1.8, 0.45));
      // The porch itself is built only below tier 2, so from there on a house meant to have one
      // still gets a stoop.
      if (!(porchOn && tier < 2)) stoop(b, f, (op.a0 + op.a1) / 2, w, b.h(16) < 0.6 && tier < 2, trim, rb);
      w3Keep(ex, f, op.a0 - 0.6, op.a1 + 0.6, -0.3, 1.9);
    } else if (op.kind == 2) {
      if (tier < 2) w3Reveal(*part, revBand, trim[0], 960, 64, 64, 52, f, op.a0, op.a1, op.y0, op.y1, e, uo);
      w3Pic(*part, 512, 448, 256, 256, 1024, 2048, f, op.a0, op.a1, op.y0, op.y1, pic);
      w3Box(*part, trim[0], 960, 64, 64, 49, f, op.a0 - 0.12, op.a0, op.y0, op.y1 + 0.12, 0, 0.03);
      w3Box(*part, trim[0], 960, 64, 64, 49, f, op.a1, op.a1 + 0.12, op.y0, op.y1 + 0.12, 0, 0.03);
      w3Box(*part, trim[0], 960, 64, 64, 13, f, op.a0, op.a1, op.y1, op.y1 + 0.12, 0, 0.03);
      driveway(b, f, op.a0 - 0.3, op.a1 + 0.3);
      w3Keep(ex, f, op.a0 - 0.6, op.a1 + 0.6, -0.3, 40);
      w3Box(fine(), 128, 960, 64, 64, 61, f, op.a1 + 0.35, op.a1 + 0.5, op.y1 - 0.5, op.y1 - 0.2, 0.03, 0.15);
      homePane(f, op.a1 + 0.36, op.a1 + 0.49, op.y1 - 0.48, op.y1 - 0.22, 0.155);
    } else {
      // The mask 60 stands for all sides of the reveal. A missing right side takes off 32 and a
      // missing left side 16, which gives 28, 44 or 12.
      const int64_t sides = op.noRight && op.noLeft ? 12 : op.noRight ? 28 : op.noLeft ? 44 : 60;
      w3Reveal(*part, revBand, trim[0], 960, 64, 64, sides, f, op.a0, op.a1, op.y0, op.y1, e, uo);
      if (tier <= 1) {
        w3PaneIn({128 * op.style, 1504, 128, 192}, {128 * op.style, 0, 128, 192}, f, op.a0, op.a1, op.y0, op.y1, pic);
        roomBox(b, int64_t(o), -1, f, op.a0, op.a1, op.y0, op.y1, -e, 0.8);
        b.setDeep(op.wall);
      } else {
        w3Pic(*part, 128 * op.style, 0, 128, 192, 1024, 2048, f, op.a0, op.a1, op.y0, op.y1, pic);
      }
      // The home's glow sits 5 mm before an ordinary lit pane, so the two do not share a plane
      // when a window has both.
      homePane(f, op.a0 + 0.06, op.a1 - 0.06, op.y0 + 0.06, op.y1 - 0.06, 0.035 - e);
      if (op.noRight && !op.noLeft) w3Box(*part, trim[0], 960, 64, 64, 49, f, op.a1, op.a1 + 0.08, op.y0, op.y1, -e, 0.025);
      windowTrim(b, f, op.a0, op.a1, op.y0, op.y1, brick, trim, shutters && !op.noRight && !op.noLeft, shutter, op.noRight,
                 op.noLeft);
      // The draw hangs on the opening's place in the list, so adding or reordering openings
      // changes which windows are lit.
      if (b.h(300 + int64_t(o)) < 0.45) litPane(f, op.a0 + 0.06, op.a1 - 0.06, op.y0 + 0.06, op.y1 - 0.06, 0.03 - e);
    }
  }

  static constexpr double kPitch[3] = {0.42, 0.78, 0.47};
  houseRoof(b, rect, form, dw, c, rb, gable, brick, T, kPitch[form], trim, styles);
  if (porchOn && tier < 2) porch(b, dw, form, trim, rb, w, T, gA, gB, garage);

  // The front of the house: walk, mailbox and numbers.
  for (const auto& op : ops) {
    if (op.kind != 1) continue;
    const w3F& f = b.fr[size_t(op.wall)];
    // The walk goes out to the street in front, to 6 m short of its middle (its sidewalk),
    // however deep the front garden: one cut short in the lawn leads nowhere. A house with
    // no street that near keeps a short walk of its own.
    const double toStreet = b.sd[size_t(op.wall)] - 6;
    const double R = toStreet <= kFrontWalkReach ? toStreet : 18.0, m0 = (op.a0 + op.a1) / 2;
    // The mailbox stands 0.9 m to the side of the walk's middle, or the same distance past the end
    // of the garage door.
    const double m = garage ? gB + 0.9 : m0 + 0.9;
    const double L = b.offStreetL(f, m, R);
    if (!garage && L > 2) {
      flatStrip(f, m0 - 0.55, m0 + 0.55, 0.6, L);
      w3Keep(ex, f, m0 - 0.85, m0 + 0.85, -0.3, L + 0.3);
    }
    if (L > 2) {
      w3Keep(ex, f, m - 0.5, m + 0.5, L - 0.9, L + 0.3);
      const w3V3 p = f.at(m, 0, L - 0.3);
      const double gy = g ? g->at(p[0], p[2]) : in.lo;
      w3Mailbox(fine(), f, m, L, gy, b.h(61));
      // The number goes on both faces of the mailbox: the sign flips the offset and the reading
      // direction together.
      for (double s : {1.0, -1.0}) {
        const w3V3 q = f.at(m + 0.125 * s, 0, L - 0.3);
        houseNumber(in.hn, q[0], gy + 1.16, q[2], s * f.dx, s * f.dz, 0.075);
      }
    }
    if (!in.hn.empty()) {
      // The number sits after the door unless less than 0.6 m of wall is left there; then it moves
      // to the other side.
      const double cx = op.a1 + 0.6 > b.el[size_t(op.wall)] ? op.a0 - 0.3 : op.a1 + 0.3;
      const w3V3 q = f.at(cx, 0, 0.03);
      houseNumber(in.hn, q[0], op.y1 - 0.3, q[2], f.nx, f.nz, 0.11);
    }
  }

  // A yard air-conditioning unit beside the house.
  if (b.h(19) < 0.55 && n == 4 && tier == 0) {
    // Adding 1 or 3 around four walls always gives a neighbour of the front, never the front or
    // the back. This is why the unit needs exactly four walls.
    const int64_t O = (dw + 2 * std::min<int64_t>(w3TruncI(2 * b.h(20)), 1) + 1) % 4;
    const w3F& f = b.fr[size_t(O)];
    // The unit stands between 30 and 70 percent of the way along the wall.
    const double K = (0.4 * b.h(21) + 0.3) * b.el[size_t(O)];
    const w3V3 p = f.at(K, 0, 1);
    const double gy = g ? g->at(p[0], p[2]) : in.lo;
    w3Box(*part, 384, 960, 64, 64, 61, f, K - 0.42, K + 0.42, gy, gy + 0.08, 0.45, 1.35);
    w3Keep(ex, f, K - 0.8, K + 0.8, -0.3, 1.9);
    w3Box(*part, 768, 960, 64, 64, 51, f, K - 0.36, K + 0.36, gy + 0.08, gy + 0.8, 0.5, 1.25);
    w3Box(*part, 704, 960, 64, 64, 4, f, K - 0.36, K + 0.36, gy + 0.8, gy + 0.83, 0.5, 1.25);
  }
  coreWalls(b, T);
}

}  // namespace ov::tile
