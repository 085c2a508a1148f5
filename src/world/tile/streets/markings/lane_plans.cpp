/*
 * Derives lane counts, lane widths and carriageway widths from road tags. w3LaneInOf gathers the
 * tags, w3LaneCounts splits them into lanes and side strips, and w3LanePlan fits that result to a
 * width. wl3LaneWidths stores new widths and lane totals in the tile's roads and then evens them
 * along each street, so plans taken from the tile by w3PlanOf match only if made afterwards. The
 * last two functions ease lane lines sideways toward the offsets stored for a road's joints.
 */
#include "world/tile/streets/markings/lane_plans.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {

double round2(double x) { return double(w3RoundI(x * 100)) / 100; }

std::string trimmed(const std::string& s) {
  // Text of blanks alone leaves both positions at npos, so a is tested before b is used.
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Empty parts are kept and the result has at least one entry: "a||b" gives three. Turn lists need
// this, because the position of a part is its lane.
std::vector<std::string> splitAt(const std::string& s, char c) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(c, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// A kind outside the table falls back to the width passed in.
double classWidth(const std::string& kind, double own) {
  static const std::map<std::string, double> table = {
      {"motorway", 15.0},      {"trunk", 14.0},        {"primary", 10.0},        {"secondary", 9.0},
      {"tertiary", 8.0},       {"unclassified", 6.5},  {"residential", 7.0},     {"living_street", 5.0},
      {"service", 4.5},        {"track", 3.5},         {"motorway_link", 6.0},   {"trunk_link", 6.0},
      {"primary_link", 6.0},   {"secondary_link", 6.0}, {"tertiary_link", 6.0}};
  auto it = table.find(kind);
  return it == table.end() ? own : it->second;
}

double parkWidth(int64_t bits) { return bits == 1 ? 2.4 : bits == 2 ? 4.8 : 0.0; }

}  // namespace

bool w3HwyKind(const std::string& kind) { return kind == "motorway" || kind == "motorway_link"; }

w3LaneIn w3LaneInOf(const wtRoadIn& r) {
  w3LaneIn in;
  in.kind = r.Kind, in.surface = r.Surface;
  in.width = r.Width, in.speed = r.Speed, in.wtag = r.WTag;
  in.lanes = r.Lanes, in.lanesF = r.LanesF, in.lanesB = r.LanesB;
  // Only the value 1 sets these flags; another non-zero number counts as two-way or as not in
  // town.
  in.oneWay = r.OneWay == 1, in.town = r.Town == 1;
  in.bus = r.Bus, in.park = r.Park;
  in.turn = r.Turn, in.turnB = r.TurnB;
  in.cy = r.Cy;
  return in;
}

// With n = 2 the text "left;through|right" gives the masks 3 and 4. Unknown words add nothing, and
// a text that yields no mask in any lane is treated as no text at all.
std::optional<std::vector<int>> w3ParseTurns(const std::string& text, int64_t n) {
  if (text.empty() || n <= 0) return std::nullopt;
  // No more parts than lanes can ever match, so a long text is refused unsplit.
  if (std::count(text.begin(), text.end(), '|') != n - 1) return std::nullopt;
  std::vector<int> masks;
  bool any = false;
  for (const auto& part : splitAt(text, '|')) {
    int m = 0;
    for (const auto& raw : splitAt(part, ';')) {
      std::string w = trimmed(raw);
      if (w == "left" || w == "sharp_left" || w == "slight_left" || w == "reverse") m |= 1;
      else if (w == "through") m |= 2;
      else if (w == "right" || w == "sharp_right" || w == "slight_right") m |= 4;
    }
    any = any || m != 0;
    masks.push_back(m);
  }
  if (!any) return std::nullopt;
  return masks;
}

// Counts lanes without looking at the width. Every total is clamped to 1..8, and a two-way road
// ends up with at least one lane each way.
w3Lanes w3LaneCounts(w3LaneIn in) {
  w3Lanes p;
  p.gut = 0.3;
  p.oneWay = in.oneWay;
  int64_t n = std::clamp<int64_t>(in.lanes, 1, 8);
  if (p.oneWay) {
    p.nF = n;
  } else {
    int64_t f = std::clamp<int64_t>(in.lanesF, 0, 8), b = std::clamp<int64_t>(in.lanesB, 0, 8);
    if (f > 0 && b > 0) {
      // A surplus over the two given counts becomes a single middle lane however large it is: 7
      // lanes with 2 and 2 give 2 + 1 + 2.
      p.nF = f, p.nB = b, p.nC = n > f + b ? 1 : 0;
    } else if (f > 0) {
      p.nF = f, p.nB = std::max<int64_t>(n - f, 1);
    } else if (b > 0) {
      // With one direction known the other takes the rest, but no less than one lane: 3 lanes with
      // 2 backward leave 1 forward.
      p.nF = std::max<int64_t>(n - b, 1), p.nB = b;
    } else if (n >= 3 && n % 2 == 1) {
      // An odd total without a split puts the spare lane in the middle, so 5 becomes 2 + 1 + 2.
      p.nF = p.nB = n / 2, p.nC = 1;
    } else {
      p.nF = p.nB = std::max<int64_t>(n / 2, 1);
    }
  }
  p.pR = parkWidth(in.park & 3);
  p.pL = parkWidth((in.park >> 2) & 3);
  if (in.cy & 1) p.bkR = 1.5;
  if (in.cy & 2) p.bkL = 1.5;
  p.busR = (in.bus & 1) != 0;
  p.busL = (in.bus & 2) != 0;
  if (p.oneWay) {
    // A bus lane must leave a lane for other traffic in its direction. On a one-way road with two
    // lanes and both flags the right one wins.
    if (p.nF < 2) p.busR = p.busL = false;
    else if (p.nF == 2 && p.busR && p.busL) p.busL = false;
  } else {
    if (p.nF < 2) p.busR = false;
    if (p.nB < 2) p.busL = false;
  }
  // Lane counts given for either direction rule this out even when they come to one lane each way,
  // which changes how the centre is painted.
  p.shared = !p.oneWay && p.nF == 1 && p.nB == 1 && p.nC == 0 && in.lanesF == 0 && in.lanesB == 0;
  if (w3HwyKind(in.kind)) {
    if (in.kind == "motorway_link") {
      p.shL = 1.2, p.shR = 2.4;
    } else {
      p.shL = p.oneWay && p.n() < 3 ? 1.2 : 3.0;
      p.shR = 3.0;
    }
    p.gut = 0, p.shared = false;
  }
  // Parsed last because the number of parts must equal the final lane count, bus lanes included.
  p.turnF = w3ParseTurns(in.turn, p.nF);
  if (!p.oneWay) p.turnB = w3ParseTurns(in.turnB, p.nB);
  return p;
}

// Decides whether a width tag includes the shoulders. For two one-way motorway lanes the shoulders
// take 4.2 and the default is 11.52. A tag of 11.5 leaves 3.65 per lane and is kept; 7.5 fits only
// as bare lanes and becomes 11.7; 5 fits neither way and yields the default.
double w3HwyWidth(const w3Lanes& c, const w3LaneIn& in) {
  double n = double(std::max<int64_t>(c.n(), 1));
  double lw = in.kind == "motorway_link" && c.n() == 1 ? 4.3 : 3.66;
  double e = c.shL + c.shR, f = lw * n + e;
  double a = in.wtag;
  if (!(a > 0 && a <= 40)) a = f;
  else if ((a - e) / n >= 3) {
  } else if (a / n >= 2.7) a = a + e;
  else a = f;
  return round2(std::min(40.0, a));
}

double w3LaneWidth(const w3LaneIn& in) {
  // Plain roads, widths outside 0 to 60 and surfaces other than asphalt keep the width they came
  // with.
  if (!w3HwyKind(in.kind) && in.plain()) return in.width;
  if (!(in.width > 0 && in.width <= 60)) return in.width;
  if (!in.surface.empty() && in.surface != "asphalt") return in.width;
  w3Lanes c = w3LaneCounts(in);
  if (w3HwyKind(in.kind)) return w3HwyWidth(c, in);
  // These are prefix tests, so trunk_link gets the wider lanes too.
  bool fast = in.kind.rfind("motorway", 0) == 0 || in.kind.rfind("trunk", 0) == 0 || in.speed >= 24;
  double lw = fast ? 3.6 : 3.3;
  double side = c.pL + c.pR + c.bkL + c.bkR, g = 2 * c.gut, n = double(c.n());
  double need = lw * n + side + g;
  // The tag is used only if it leaves 2.7 per lane beside bays, bike lanes and gutters. With four
  // lanes, 12 leaves 2.85 and is taken; otherwise the summed need applies.
  double l = in.wtag > 0 && in.wtag <= 40 && (in.wtag - side - g) / n >= 2.7 ? in.wtag : need;
  // The class width is a floor: a two-lane primary at 3.3 per lane needs 7.2 but still gets 10.
  double base = classWidth(in.kind, in.width);
  return round2(std::min(40.0, std::max(base, l)));
}

// Gives up side space in a fixed order when lanes get too narrow: parking, bike lanes, then
// gutters. Each test sees what the earlier ones removed. At 7 m, two lanes with a 2.4 bay would
// have 2.0 each, so the bay goes and lanes become 3.2.
w3Lanes w3LanePlan(double W, const w3LaneIn& in) {
  w3Lanes p = w3LaneCounts(in);
  double n = double(p.n());
  if ((W - 2 * p.gut - p.pL - p.pR - p.bkL - p.bkR) / n < 2.6) p.pL = p.pR = 0;
  if ((W - 2 * p.gut - p.bkL - p.bkR) / n < 2.6) p.bkL = p.bkR = 0;
  if ((W - 2 * p.gut) / n < 2.4) p.gut = 0;
  double sh = p.shL + p.shR;
  if (sh > 0 && (W - sh) / n < 3) {
    // Shoulders shrink in proportion until lanes reach 3: with W = 9, two lanes and 4.2 of
    // shoulder, 3 m of shoulder remain.
    double k = std::max(0.0, W - 3 * n) / sh;
    p.shL *= k, p.shR *= k;
  }
  // The floor of 1 means that on a very narrow road the lanes can add up to more than W.
  p.lw = std::max(1.0, (W - 2 * p.gut - p.pL - p.pR - p.bkL - p.bkR - p.shL - p.shR) / n);
  return p;
}

// An index outside the tile is planned as a default road, so callers get a plan in either case.
w3Lanes w3PlanOf(const wtTileIn& t, int64_t road) {
  static const wtRoadIn none;
  const auto& r = road >= 0 && size_t(road) < t.Roads.size() ? t.Roads[size_t(road)] : none;
  return w3LanePlan(r.Width, w3LaneInOf(r));
}

w3CarLanes w3Lanes::carLanes(double x) const {
  w3CarLanes c;
  c.right = xR(x);
  int64_t f = nF;
  // A bus lane is the outermost, so dropping it also moves the usable edge inwards by one lane
  // width.
  if (busR) f -= 1, c.right -= lw;
  if (oneWay) {
    if (busL) f -= 1;
    c.fwd = std::max<int64_t>(f, 1);
    return c;
  }
  // Both edges are given as positive distances from the axis, hence the sign change on the left.
  c.left = -xL(x);
  int64_t b = nB;
  if (busL) b -= 1, c.left -= lw;
  c.fwd = std::max<int64_t>(f, 1);
  c.back = std::max<int64_t>(b, 1);
  return c;
}

std::string w3RoadXMLExtra(const wtTileIn& t, int64_t road) {
  if (t.detail() < 3 || road < 0 || size_t(road) >= t.Roads.size()) return "";
  w3Lanes p = w3PlanOf(t, road);
  w3CarLanes c = p.carLanes(t.Roads[size_t(road)].Width / 2);
  return fmt::format(" lf=\"{}\" lb=\"{}\" ef=\"{:.2f}\" eb=\"{:.2f}\" lw=\"{:.2f}\"", c.fwd, c.back, c.right, c.left,
                     p.lw);
}

wtTileIn wl3LaneTile(const wtTileIn& t) {
  wtTileIn c = t;
  wl3LaneWidths(c);
  return c;
}

void wl3LaneWidths(wtTileIn& c) {
  if (c.V < 2 || c.detail() < 3) return;
  for (auto& r : c.Roads) {
    w3LaneIn in = w3LaneInOf(r);
    if (!w3HwyKind(in.kind) && in.plain()) continue;
    r.Width = w3LaneWidth(in);
    // Stores the counted total in place of the tag, so a two-way road tagged with one lane now
    // says 2.
    r.Lanes = w3LanePlan(r.Width, in).n();
  }
  wl3EvenWidths(c);
}

void wl3EvenWidths(wtTileIn& t) {
  struct End {
    size_t road;
    double x, z;
  };
  std::vector<End> ends;
  for (size_t i = 0; i < t.Roads.size(); i++) {
    const auto& r = t.Roads[i];
    // A tagged width is left alone, as are bridges and unnamed roads; the negated tests also skip
    // NaN.
    if (r.Name.empty() || r.Pts.size() < 2 || r.Bridge != 0 || !(r.WTag <= 0) || !(r.Width > 0)) continue;
    ends.push_back({i, r.Pts.front()[0], r.Pts.front()[1]});
    ends.push_back({i, r.Pts.back()[0], r.Pts.back()[1]});
  }
  // The ends that can pair never change, so they are found once through 0.5-unit cells
  // and kept in the order the plain pair scan would meet them.
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
  // Ends at most 0.5 apart are in the same cell or in neighbouring ones, so searching 3 by 3 cells
  // finds every partner.
  for (size_t k = 0; k < ends.size(); k++) cells[{w3FloorI(ends[k].x / 0.5), w3FloorI(ends[k].z / 0.5)}].push_back(k);
  std::vector<std::pair<size_t, size_t>> pairs;
  constexpr size_t kMaxPairs = 200000;
  for (size_t k = 0; k < ends.size() && pairs.size() < kMaxPairs; k++) {
    const End& a = ends[k];
    int64_t cx = w3FloorI(a.x / 0.5), cz = w3FloorI(a.z / 0.5);
    std::vector<size_t> found;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dz = -1; dz <= 1; dz++) {
        auto it = cells.find({cx + dx, cz + dz});
        if (it == cells.end()) continue;
        for (size_t m : it->second) {
          const End& b = ends[m];
          // Looking only at later ends lists each pair once, and a closed loop is not paired with
          // itself.
          if (m <= k || b.road == a.road) continue;
          if (!(std::fabs(a.x - b.x) <= 0.5 && std::fabs(a.z - b.z) <= 0.5)) continue;
          const auto& ra = t.Roads[a.road];
          const auto& rb = t.Roads[b.road];
          if (ra.Name != rb.Name || ra.Kind != rb.Kind || ra.OneWay != rb.OneWay || ra.Layer != rb.Layer) continue;
          found.push_back(m);
        }
      }
    // Widths change while the pairs are processed, so their order can affect the result; the cells
    // yield them out of order.
    std::sort(found.begin(), found.end());
    for (size_t m : found) {
      if (pairs.size() >= kMaxPairs) break;
      pairs.push_back({k, m});
    }
  }
  // Repeated so that a width can travel along a chain. Widths 7, 8.5 and 10 become 8.5, 10, 10 and
  // then 10, 10, 10, although 7 and 10 joined directly are too far apart to be evened. Roads only
  // ever get wider.
  for (int pass = 0; pass < 8; pass++) {
    bool changed = false;
    for (auto [k, m] : pairs) {
      auto& ra = t.Roads[ends[k].road];
      auto& rb = t.Roads[ends[m].road];
      double d = std::fabs(ra.Width - rb.Width);
      if (!(d >= 0.05 && d <= 1.8)) continue;
      if (ra.Width < rb.Width) ra.Width = rb.Width;
      else rb.Width = ra.Width;
      changed = true;
    }
    if (!changed) break;
  }
}

std::optional<w3Shift> w3LaneShift(const w3Rd& rd, const w3Lanes& lp) {
  if (rd.oneWay || (!rd.cJok[0] && !rd.cJok[1])) return std::nullopt;
  double m = lp.split(rd.hw) + double(lp.nC) * lp.lw / 2;
  // Distance from the road's own divider to the agreed one at each end; an end without a joint
  // stays put.
  double d0 = rd.cJok[0] ? rd.cJ[0] - m : 0, d1 = rd.cJok[1] ? rd.cJ[1] - m : 0;
  if (!(std::fabs(d0) > 0.05 || std::fabs(d1) > 0.05)) return std::nullopt;
  // At 0.3 of the length the two ease zones cannot overlap, and a road shorter than about 3.3 m
  // gets no shift.
  double len = rd.length, r = std::min(15.0, 0.3 * len);
  if (!(r >= 1)) return std::nullopt;
  // Captures by value because the returned function can outlive rd and lp.
  return w3Shift([=](double s) { return (1 - w3Smooth(0, r, s)) * d0 + w3Smooth(len - r, len, s) * d1; });
}

void w3ShiftRun(const w3Shift& shift, const std::function<void(double, double, double)>& paint, double s0, double s1) {
  while (s0 < s1 - 0.000001) {
    double m = std::min(s1, s0 + 2);
    // Where the shift stays under 5 mm the 2 m pieces are merged, so the straight middle of a road
    // is painted in one go.
    if (std::fabs(shift(s0) - shift(m)) < 0.005 && std::fabs(shift(s0)) < 0.005) {
      while (m < s1 && std::fabs(shift(std::min(s1, m + 2))) < 0.005) m = std::min(s1, m + 2);
    }
    // Each piece has one constant offset, taken at its middle. Pieces follow each other without
    // gaps, and the loop's small margin avoids a sliver at the end.
    paint(s0, m, shift((s0 + m) / 2));
    s0 = m;
  }
}

}  // namespace ov::tile
