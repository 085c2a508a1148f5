// 64-bit vector helpers and the triangle measure shared by the fan-based thinning passes.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace ov::tile::fan {

using D3 = std::array<double, 3>;
inline D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double len(const D3& a) { return std::sqrt(dot(a, a)); }

// Area and unit normal of a triangle; a cross product shorter than 1e-12 counts as area 0.
struct Measure {
  double area = 0;
  D3 n{0, 0, 0};
};
inline Measure measure(const D3& A, const D3& B, const D3& C) {
  D3 n = cross(sub(B, A), sub(C, A));
  double l = len(n);
  if (l < 1e-12) return {};
  return {l / 2, {n[0] / l, n[1] / l, n[2] / l}};
}

// Triangles over shared points, with the triangles around each point: the state of the
// passes that fold a point onto one of its neighbours.
struct FanMesh {
  std::vector<D3> pts;
  std::vector<std::array<uint32_t, 3>> tris;
  std::vector<char> removed;
  std::vector<std::vector<uint32_t>> fans;
  // Points whose last try failed with the fan they still have (sized like pts by a pass
  // that uses it). A try that reads nothing but the point's live fan would fail again, so
  // a sweep may pass over them; a fold clears the mark of every corner its triangles had.
  std::vector<char> settled;

  bool names(uint32_t t, uint32_t p) const { return tris[t][0] == p || tris[t][1] == p || tris[t][2] == p; }
  Measure of(const std::array<uint32_t, 3>& t) const { return measure(pts[t[0]], pts[t[1]], pts[t[2]]); }

  // The fan of v without the triangles removed since it was last looked at.
  std::vector<uint32_t>& liveFan(uint32_t v) {
    auto& fan = fans[v];
    fan.erase(std::remove_if(fan.begin(), fan.end(), [&](uint32_t t) { return removed[t] != 0; }), fan.end());
    return fan;
  }

  // Each point's place, to a 1024th of a metre (as the cover's vertex maps tell points
  // apart), and its next at the same place, itself when alone: a ring through its twins
  // (made at the first fold tried; a pass that adds no points keeps them).
  std::vector<std::array<int64_t, 3>> place;
  std::vector<uint32_t> twin;
  void makeTwins() {
    place.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
      for (size_t k = 0; k < 3; ++k) place[i][k] = int64_t(std::llround(pts[i][k] * 1024));
    // The places sorted with their points beside them (each pair is told apart by its
    // point, so the order is the one of (place, point) whatever the sort): a sort through
    // indices would read the places scattered.
    std::vector<std::pair<std::array<int64_t, 3>, uint32_t>> order(pts.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = {place[i], i};
    std::sort(order.begin(), order.end());
    twin.resize(pts.size());
    for (size_t i = 0; i < order.size();) {
      size_t j = i + 1;
      while (j < order.size() && order[j].first == order[i].first) ++j;
      for (size_t k = i; k < j; ++k) twin[order[k].second] = order[k + 1 < j ? k + 1 : i].second;
      i = j;
    }
  }
  // Whether a triangle that stays (not naming v) stands where c would: at the same three
  // places, on its points or on twins of them. Such a one names a point at each corner's
  // place, so the fans of any corner and its twins hold it: those of the corner with the
  // shortest fan are read. (The point a fold moves onto gathers the fans of every point
  // folded onto it; reading its fan for every triangle tried made a pass over a large flat
  // mesh quadratic.)
  bool standsAt(const std::array<uint32_t, 3>& c, uint32_t v) const {
    const auto at = [&](uint32_t g, uint32_t p) {
      for (uint32_t q : tris[g])
        if (place[q] == place[p]) return true;
      return false;
    };
    uint32_t a = c[0];
    for (uint32_t p : {c[1], c[2]})
      if (fans[p].size() < fans[a].size()) a = p;
    for (uint32_t p = a;;) {
      for (uint32_t g : fans[p])
        if (!removed[g] && !names(g, v) && at(g, c[0]) && at(g, c[1]) && at(g, c[2])) return true;
      if ((p = twin[p]) == a) return false;
    }
  }

  // Moves v onto the first candidate for which every moved triangle keeps an area and a
  // normal within minDot of n and does not come onto a triangle already there (where the
  // mesh laps over itself; a second triangle at the same places would be drawn twice);
  // the triangles naming both points go. False when none fits.
  bool foldOnto(uint32_t v, const std::vector<uint32_t>& cands, const D3& n, double minDot) {
    if (twin.size() != pts.size()) makeTwins();
    auto& fan = fans[v];
    for (uint32_t t : cands) {
      bool ok = true;
      for (uint32_t f : fan) {
        if (names(f, t)) continue;
        auto c = tris[f];
        for (auto& x : c)
          if (x == v) x = t;
        Measure m = of(c);
        if (m.area < 1e-6 || dot(m.n, n) < minDot || standsAt(c, v)) {
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      if (!settled.empty()) {
        for (uint32_t f : fan)
          for (uint32_t x : tris[f]) settled[x] = 0;
        settled[t] = 0;
      }
      for (uint32_t f : fan) {
        if (names(f, t)) {
          removed[f] = 1;
        } else {
          for (auto& x : tris[f])
            if (x == v) x = t;
          fans[t].push_back(f);
        }
      }
      fan.clear();
      return true;
    }
    return false;
  }
};

// The bits of a 32-bit float with -0 taken as +0, so that equal numbers give equal keys.
inline uint32_t floatKey(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A position as the keys of its three coordinates, for welding points by position.
struct PosKey {
  uint32_t x, y, z;
  bool operator==(const PosKey&) const = default;
};
inline PosKey posKey(const std::array<float, 3>& p) { return {floatKey(p[0]), floatKey(p[1]), floatKey(p[2])}; }
struct PosHash {
  size_t operator()(const PosKey& k) const {
    uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k.y * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + k.z * 0x94D049BB133111EBull;
    return size_t(h ^ (h >> 32));
  }
};

// Numbers the distinct positions of the corners P[idx[k]] in order of first use (see
// posKey): pointOf[k] becomes corner k's number; the result holds each number's first
// vertex index. One flat table, no allocation per position.
inline std::vector<uint32_t> weldCorners(const std::vector<std::array<float, 3>>& P, const std::vector<uint32_t>& idx,
                                         std::vector<uint32_t>& pointOf) {
  size_t cap = 16;
  while (cap < idx.size() * 2) cap <<= 1;
  std::vector<uint32_t> slot(cap, UINT32_MAX), first;
  std::vector<PosKey> keys;
  pointOf.resize(idx.size());
  for (size_t k = 0; k < idx.size(); ++k) {
    const PosKey key = posKey(P[idx[k]]);
    size_t s = PosHash{}(key) & (cap - 1);
    while (slot[s] != UINT32_MAX && !(keys[slot[s]] == key)) s = (s + 1) & (cap - 1);
    if (slot[s] == UINT32_MAX) {
      slot[s] = uint32_t(first.size());
      first.push_back(idx[k]);
      keys.push_back(key);
    }
    pointOf[k] = slot[s];
  }
  return first;
}

}  // namespace ov::tile::fan
