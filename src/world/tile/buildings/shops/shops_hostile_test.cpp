// Bad shop records through the building entry with the tile's name atlas:
// hostile names and kind lists, shop lighting and years at the limits, tiny and
// huge walls, broken footprints and cover lists. Nothing crashes, positions
// stay finite, the bytes repeat.
#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/streets/blades.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Puts one retail building through the normal build with a different kind of damaged input per
// case and checks the result. Each round makes a fresh site, name atlas and input with sound
// defaults, lets the case's edit overwrite some of them, builds, then walks the meshes and
// finished textures. The vertex count and one sum over coordinates and pixel bytes stand for the
// whole output when rounds are compared. An Error saying "tile too large" is accepted, and
// whatever was emitted before it is still checked.
TEST(W3ShopsHostile, BadShopRecordsBuildQuietly) {
  // Doubling this value already leaves the signed 64-bit range, while its negation still fits, so
  // both signs can be passed in.
  const int64_t big = int64_t(1) << 62;
  struct Case {
    const char* what;
    std::function<void(wl3In&)> edit;
  } cases[] = {
      {"1 MB name", [](wl3In& in) { in.shopN = std::string(1 << 20, 'Q'); }},
      {"control characters", [](wl3In& in) { in.shopN = std::string("\x01\x02\x1b[31m\x7f|\n\t", 11); }},
      {"invalid UTF-8", [](wl3In& in) { in.shopN = "\xff\xfe\xc3|\xe2\x82|\xf0\x9f"; }},
      {"combining marks only", [](wl3In& in) { in.shopN = "\xcc\x81\xcc\x82\xcc\x83"; }},
      {"unsupported script only", [](wl3In& in) { in.shopN = "\xe4\xb8\xad\xe6\x96\x87|\xd8\xb9\xd8\xb1\xd8\xa8"; }},
      {"more kinds than names, bar runs", [](wl3In& in) { in.shopK = "food|||bar|cafe|bank||||", in.shopN = "||A||"; }},
      {"kinds in capitals", [](wl3In& in) { in.shopK = "FOOD|BAR", in.shopN = "One|Two"; }},
      {"lighting +2^62", [big](wl3In& in) { in.sl = big, in.sc = big; }},
      {"lighting −2^62", [big](wl3In& in) { in.sl = -big, in.sc = -big; }},
      {"year −1", [](wl3In& in) { in.yr = -1; }},
      {"year 99999", [](wl3In& in) { in.yr = 99999; }},
      {"wall of 0.01 m", [](wl3In& in) { in.poly = rectAt(0, 0, 0.01, 9); }},
      {"two points",
       [](wl3In& in) {
         in.poly = {{0, 0}, {12, 0}};
       }},
      {"zero area",
       [](wl3In& in) {
         // The ring runs out to x = 12 and back along y = 0: four points, but nothing enclosed.
         in.poly = {{0, 0}, {6, 0}, {12, 0}, {6, 0}};
       }},
      {"self-crossing",
       [](wl3In& in) {
         // The edges (0,0)-(12,9) and (12,0)-(0,9) cross at (6, 4.5).
         in.poly = {{0, 0}, {12, 9}, {12, 0}, {0, 9}};
       }},
      {"covers too short", [](wl3In& in) { in.covers = {4}, in.near = {}; }},
      {"covers too long", [](wl3In& in) { in.covers.assign(40, 30), in.near.assign(40, -1); }},
  };
  // Tier 0 builds the most; the hostile names are built twice for their bytes.
  for (size_t k = 0; k < std::size(cases); k++) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    std::vector<size_t> sizes;
    std::vector<double> sums;
    // Indices 0 to 6 are the name and kind cases and get two rounds, so the 7 must move when a
    // case is added among them. After a single round, front and back are the same element.
    for (int run = 0; run < (k < 7 ? 2 : 1); run++) {
      Site s(0);
      w3ShopNames names;
      names.tex = "shopnames3";
      names.at = std::make_shared<w3Blades>(newW3Blades());
      names.any = true;
      std::vector<w3Drive> drives;
      auto in = bldIn(rectAt(0, 0, 14, 9), 2, "retail");
      in.drives = &drives;
      in.names = &names;
      in.shopK = "food|bar", in.shopN = "Joe's Diner|The Anchor", in.yr = 1920;
      in.streets = {{{-10, -6}, {30, -6}}}, in.streetHW = {4};
      c.edit(in);
      try {
        s.build(in);
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "tile too large");  // the only refusal a building may raise
      }
      size_t n = 0;
      double sum = 0;
      for (auto& [name, node] : s.getter->nodes())
        for (const auto& p : node.mesh->P) {
          // Checked before summing, because a single NaN would make the two sums unequal without
          // telling which node it came from.
          ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << name;
          sum += double(p[0]) + p[1] + p[2];
          n++;
        }
      wl2Out out;
      names.finish(out);
      for (const auto& [tex, im] : out.texs)
        for (uint8_t v : im.Pix) sum += v;
      sizes.push_back(n);
      sums.push_back(sum);
    }
    EXPECT_EQ(sizes.front(), sizes.back());
    EXPECT_EQ(sums.front(), sums.back());
  }
}

}  // namespace
}  // namespace ov::tile
