// Lane tags of a road record from hostile bytes: turn texts, counts, widths and plans.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "world/tile/streets/markings/lane_plans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov::tile;
  w3LaneIn in;
  size_t at = 0;
  auto take = [&](void* out, size_t n) {
    std::memset(out, 0, n);
    if (at + n <= size) std::memcpy(out, data + at, n);
    at += n;
  };
  take(&in.width, 8), take(&in.wtag, 8), take(&in.speed, 8);
  take(&in.lanes, 8), take(&in.lanesF, 8), take(&in.lanesB, 8);
  take(&in.bus, 8), take(&in.park, 8), take(&in.cy, 8);
  uint8_t flags = 0;
  take(&flags, 1);
  in.oneWay = flags & 1;
  static const char* kinds[] = {"motorway", "motorway_link", "residential", "primary", "busway", "trunk"};
  in.kind = kinds[(flags >> 1) % 6];
  std::string rest = at < size ? std::string(reinterpret_cast<const char*>(data + at), size - at) : "";
  size_t cut = rest.find('\n');
  in.turn = rest.substr(0, cut);
  in.turnB = cut == std::string::npos ? "" : rest.substr(cut + 1);
  auto p = w3LaneCounts(in);
  if (p.nF < 1 || p.nF > 8 || p.nB < 0 || p.nB > 8 || p.nC < 0 || p.nC > 1) std::abort();
  if (p.turnF && int64_t(p.turnF->size()) != p.nF) std::abort();
  double w = w3LaneWidth(in);
  // A usable width stays usable: the class default, the lanes or a believed tag, at most 60 m.
  if (in.width > 0 && in.width <= 60 && !(w > 0 && w <= 60)) std::abort();
  auto q = w3LanePlan(w, in);
  if (!(q.lw >= 1) && std::isfinite(w)) std::abort();
  auto c = q.carLanes(w / 2);
  if (c.fwd < 1 || c.back < 0) std::abort();
  return 0;
}
