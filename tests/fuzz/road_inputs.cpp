// Road baking on any saved roads, any scene and any piece script: it ends with one of its
// messages or writes exactly the pieces it reports, each placement three finite numbers
// with eight decimals per triple; the sandbox keeps hostile scripts inside.
// Input: roadBuilder.xml, then the scene, then optionally RoadPieces.lua and
// RoadGeometry.lua (the stand-in road mod's otherwise), split by lines "==".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "road_mod.h"
#include "saves/export/roads.h"

namespace {
// The views point into the input, so it must outlive them. There is always one more part than
// separators found: empty input gives one empty part. A separator needs its own newline on both
// sides, so "a\n==\n==\nb" splits once, into "a" and "==\nb".
std::vector<std::string_view> split(std::string_view in) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = in.find("\n==\n");
    if (at == std::string_view::npos) break;
    parts.push_back(in.substr(0, at));
    in.remove_prefix(at + 4);
  }
  parts.push_back(in);
  return parts;
}

// In "1.00000000" the dot is at 1 and the size is 10, so 10 - 1 - 1 = 8 decimals pass. A double
// blank yields an empty number and fails; empty text counts no numbers and fails too.
bool isTriple(std::string_view t) {
  int numbers = 0;
  while (!t.empty()) {
    size_t end = t.find(' ');
    std::string_view n = t.substr(0, end);
    const size_t dot = n.find('.');
    if (dot == std::string_view::npos || n.size() - dot - 1 != 8) return false;
    double v;
    if (!ov::parseDouble(n, v) || !std::isfinite(v)) return false;
    ++numbers;
    if (end == std::string_view::npos) break;
    t.remove_prefix(end + 1);
  }
  return numbers == 3;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::saves;
  // Built on the first call and kept, so later inputs don't pay for them again.
  static const std::vector<testzip::File> standIn = testroad::standInFiles();
  static const std::string geometry = testroad::content(standIn, testroad::kGeometry);
  static const std::string pieces = testroad::content(standIn, testroad::kPieces);
  static const heightmap terrain = [] {
    heightmap m;
    m.w = m.h = 4;
    // Sixteen samples for the 4 by 4 grid, with 0 and 65535 side by side for the steepest steps.
    m.img = {0, 100, 200, 300, 65535, 0, 65535, 0, 1, 2, 3, 4, 40000, 30000, 20000, 10000};
    m.units = 2;
    m.scale = 255;
    return m;
  }();

  const auto parts = split(fuzz::asText(data, size));
  if (parts.size() < 2) return 0;
  xnode roads, scene;
  try {
    roads = parseXML(parts[0]);
    scene = parseXML(parts[1]);
  } catch (const Error&) {
    return 0;
  }
  roadScripts scripts{geometry, pieces};
  if (parts.size() > 2 && !parts[2].empty()) scripts.pieces = parts[2];
  if (parts.size() > 3 && !parts[3].empty()) scripts.geometry = parts[3];
  nlohmann::ordered_json figures;
  try {
    figures = bakeRoadTree(roads, scripts, terrain, scene, kRoadPrefabFile, 200'000);
  } catch (const Error& e) {
    // Only Error counts as a refusal; an exception of another type is not caught here.
    fuzz::check(std::string_view(e.what()).size() > 0, "failures say why");
    return 0;
  }
  // The default of -1 can equal no size, so a missing figure fails too.
  fuzz::check(figures.value("roads", int64_t(-1)) == int64_t(roads.Children.size()), "every road counted");
  const xnode* sceneNode = nullptr;
  for (const auto& c : scene.Children)
    if (c.Tag == "Scene") {
      sceneNode = &c;
      break;
    }
  fuzz::check(sceneNode && !sceneNode->Children.empty(), "the pieces' group is in the scene");
  // The emptiness check must come first, since back() on an empty list is undefined.
  const xnode& group = sceneNode->Children.back();
  fuzz::checkEq(attrText(group, "name"), "Ostrevane_exportedRoads", "the group is the last scene node");
  fuzz::check(int64_t(group.Children.size()) == figures.value("pieces", int64_t(-1)), "pieces written as reported");
  for (const auto& p : group.Children)
    for (const char* a : {"translation", "rotation", "scale"})
      if (!isTriple(attrText(p, a))) fuzz::fail("placements are three finite fixed-point numbers", attrText(p, a));
  return 0;
}
