// A decoration record over a small street world, for the stage and step tests.
#pragma once
#include <memory>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile::testutil {

struct DecoWorld {
  StreetWorld w;
  std::shared_ptr<w3St> st;
  std::unique_ptr<wd3> d;

  // Call after the world's input is set; paving added to "walks3" before this counts.
  wd3& make() {
    if (!st) st = w.bare();
    d = std::make_unique<wd3>(*st, w.t);
    d->gather();
    return *d;
  }
  // Like make, with a game model of a 10 m square footprint standing in place of
  // building bi at (x, z), turned by ry, its entrance on the side `front` of its frame.
  wd3& makeWithModel(int64_t bi, const std::string& front, double x, double z, double ry) {
    if (!st) st = w.bare();
    d = std::make_unique<wd3>(*st, w.t);
    gbModel m;
    m.x0 = -5, m.z0 = -5, m.x1 = 5, m.z1 = 5, m.front = front;
    d->ownNotes.gb[bi] = gbFit{m, x, z, ry, 1};
    d->gather();
    return *d;
  }
  // A flat walk quad on the ground from (x0, z0) to (x1, z1).
  void walk(double x0, double z0, double x1, double z1) {
    if (!st) st = w.bare();
    auto m = st->get("walks3", "walk3.dds", "0.15 1 0", true, false, 700);
    const auto b = uint32_t(m->P.size());
    for (auto [x, z] : {wl2P{x0, z0}, wl2P{x1, z0}, wl2P{x1, z1}, wl2P{x0, z1}})
      m->addVert({float(x), 0, float(z)}, {0, 1, 0}, {0, 0});
    m->Idx.insert(m->Idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
  }
  int64_t counter(const std::string& name) const { return w.counter(name); }
};

}  // namespace ov::tile::testutil
