// tile_pictures OUT_FOLDER [--size N] [--only FIXTURE]: builds every fixture tile (or the one
// named, without the far tile) of tests/fixtures/tile/input
// the way the game gets it (the real program asked over the file bus, the fake Hub
// serving the fixture as tile input), keeps the built folders under OUT_FOLDER/tiles and
// draws each one to OUT_FOLDER/<fixture>.png (day) and <fixture>_night.png, with an
// index.html that shows them. A generation-2 fixture is built at detail 3 (<fixture>) and
// at detail 0 (<fixture>_d0). Then one far tile, the one that holds the first fixtures'
// tiles, is asked for with its far buildings (the far input of tests/fixtures/far) and
// drawn alone (far) and with its buildings (far_buildings). Exits non-zero when the
// viewer cannot read a built folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "fake_hub.h"
#include "fake_mod.h"
#include "fixture_places.h"
#include "harness.h"
#include "render.h"
#include "tile_scene.h"
#include "world/tile/kit/shapes_file.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Fixture {
  std::string name;  // file name without .json
  nlohmann::json input;
  tileview::FixturePlace at;  // where it is asked for
};

std::string html(std::string_view s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '"') o += "&quot;";
    else o += c;
  }
  return o;
}

// The tile folder and the shared sheet folders beside it, copied under dest.
fs::path keep(const fs::path& tile, const fs::path& dest) {
  fs::remove_all(dest);
  fs::create_directories(dest);
  fs::copy(tile, dest / tile.filename(), fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(tile.parent_path()))
    if (e.is_directory() && e.path().filename().string().rfind("_s3", 0) == 0)
      fs::copy(e.path(), dest / e.path().filename(), fs::copy_options::recursive);
  return dest / tile.filename();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tile_pictures OUT_FOLDER [--size N]\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  int size = 1024;
  std::string only;  // --only NAME: that fixture alone (at its own place), and no far tile
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--size") size = std::clamp(std::atoi(argv[i + 1]), 16, 8192);
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }
  std::vector<Fixture> fixtures;
  const fs::path inputs = fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input";
  for (const auto& e : fs::directory_iterator(inputs))
    if (e.path().extension() == ".json") {
      auto text = ov::readFile(e.path());
      fixtures.push_back({e.path().stem().string(), nlohmann::json::parse(text.value_or("{}"))});
    }
  std::sort(fixtures.begin(), fixtures.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (auto& f : fixtures) f.at = tileview::fixturePlace(f.name);
  if (!only.empty())
    std::erase_if(fixtures, [&](const Fixture& f) { return f.name != only; });

  fakehub::FakeHub hub;
  hub.on("GET", "/api/world/tile", [&](const fakehub::Seen& s) {
    const int64_t x = std::stoll(s.query("x"));
    for (const auto& f : fixtures)
      if (f.at.x == x) {
        return fakehub::Reply::json(fakehub::tileAsked(f.input, s));
      }
    return fakehub::Reply::error(404, "no such tile");
  });
  // The far input: the fixture's heights, picture and buildings at whatever tile is asked.
  const fs::path farInputs = fs::path(OV_SOURCE_DIR) / "tests/fixtures/far";
  const auto farJson = [&](const char* file) {
    return nlohmann::json::parse(ov::readFile(farInputs / file).value_or("{}"));
  };
  const nlohmann::json farTile = farJson("far_tile.json"), farBld = farJson("far_bld.json");
  const auto atAsked = [](nlohmann::json j, const fakehub::Seen& s) {
    j["z"] = std::stoll(s.query("z"));
    j["x"] = std::stoll(s.query("x"));
    j["y"] = std::stoll(s.query("y"));
    return fakehub::Reply::json(j);
  };
  hub.on("GET", "/api/world/far", [&](const fakehub::Seen& s) { return atAsked(farTile, s); });
  hub.on("GET", "/api/world/farbld", [&](const fakehub::Seen& s) { return atAsked(farBld, s); });
  hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
  auto home = std::make_shared<e2e::Home>();
  const fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fs::create_directories(game);
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  mod.writeBeacon(1);
  fs::create_directories(home->configDir());
  std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", hub.url()}}.dump();
  e2e::Options o;
  o.home = home;
  e2e::Program prog(o);

  ov::tile::setShapesLog([](std::string_view) {});  // the program wrote with the stand-in table too
  fs::create_directories(out);
  // Generation 2 at detail 3 (the densest tile the stages build) and at detail 0.
  struct Shot {
    std::string source;  // the input's file under tests/fixtures
    std::string stem, label;
    fakemod::Fields ask;
    std::string refused, notes, mirrored;
    bool drawn = false, lit = false;
    bool far = false;  // a far tile, drawn with its buildings when withBuildings
    bool withBuildings = false;
  };
  std::vector<Shot> shots;
  for (const auto& f : fixtures) {
    fakemod::Fields ask{{"z", std::to_string(f.at.z)},
                        {"x", std::to_string(f.at.x)},
                        {"y", std::to_string(f.at.y)},
                        {"mpu", fmt::format("{}", f.at.mpu)}};
    const std::string source = "tile/input/" + f.name + ".json";
    if (f.input.value("v", 1) != 2) {
      shots.push_back({source, f.name, "generation 1", ask});
      continue;
    }
    auto d3 = ask, d0 = ask;
    d3.push_back({"look", "2"});
    d3.push_back({"real", "1"});
    d0.push_back({"look", "2"});
    shots.push_back({source, f.name, "generation 2, detail 3", d3});
    shots.push_back({source, f.name + "_d0", "generation 2, detail 0", d0});
  }
  // The zoom-12 tile that holds the first fixtures' zoom-15 tiles, at a metre per unit.
  const tileview::FixturePlace first = fixtures.empty() ? tileview::FixturePlace{} : fixtures[0].at;
  const fakemod::Fields farAsk{
      {"z", "12"}, {"x", std::to_string(first.x / 8)}, {"y", std::to_string(first.y / 8)}, {"mpu", "1"}};
  if (only.empty()) {
    shots.push_back({"far/far_tile.json", "far", "far tile", farAsk, {}, {}, {}, false, false, true, false});
    shots.push_back({"far/far_bld.json", "far_buildings", "far tile and far buildings", farAsk, {}, {}, {}, false,
                     false, true, true});
  }
  int failed = 0, n = 0;
  for (auto& s : shots) {
    std::fprintf(stderr, "tile_pictures: %s (%s)\n", s.stem.c_str(), s.label.c_str());
    auto r = mod.ask("p" + std::to_string(++n), s.far ? "worldFarNeed" : "worldTileNeed", s.ask, 300s);
    std::optional<fakemod::ModReply> bld;
    if (r && r->ok && s.withBuildings) {
      bld = mod.ask("p" + std::to_string(++n), "worldFarBldNeed", s.ask, 300s);
      if (!bld || !bld->ok || bld->get("state") != "ready") r = bld;
    }
    if (!r || !r->ok) {
      // The program may rightly refuse a fixture (one made for the input decoder, say).
      s.refused = r ? "the program did not build it: " + (r->error.empty() ? "state " + r->get("state") : r->error)
                    : "no reply from the program";
      std::fprintf(stderr, "tile_pictures: %s: %s\n", s.stem.c_str(), s.refused.c_str());
      continue;
    }
    try {
      const fs::path i3d = mod.exchange() / r->get("i3d");
      const fs::path tile = keep(i3d.parent_path(), out / "tiles" / s.stem);
      tileview::TileScene scene;
      if (s.far) {
        // Placed as the mod places them: the far tile at its reply's base height, the far
        // buildings (their reply names the folder of both scenes) at the Hub's heights.
        fs::path kept;
        if (bld) kept = keep((mod.exchange() / bld->get("i3d")).parent_path(), out / "tiles" / (s.stem + "_b"));
        scene = tileview::loadFarView(tile, std::stod(r->get("hmin")), kept);
      } else {
        scene = tileview::loadTile(tile, i3d.filename().string());
      }
      for (const auto& note : scene.notes) s.notes += note + "; ";
      for (const auto& m : scene.mirrored) s.mirrored += m + "; ";
      tileview::RenderOptions opt;
      opt.size = size;
      tileview::writePNG(out / (s.stem + ".png"), tileview::renderTile(scene, opt));
      for (const auto& node : scene.nodes) s.lit = s.lit || scene.mats[node.material].lit;
      opt.night = true;
      if (s.lit) tileview::writePNG(out / (s.stem + "_night.png"), tileview::renderTile(scene, opt));
      s.drawn = true;
    } catch (const std::exception& e) {
      s.refused = std::string("the viewer: ") + e.what();
      std::fprintf(stderr, "tile_pictures: %s: %s\n", s.stem.c_str(), e.what());
      ++failed;
    }
  }

  std::string page =
      "<!doctype html>\n<meta charset=\"utf-8\">\n<title>World fixture tiles</title>\n"
      "<style>body{font-family:sans-serif;background:#222;color:#eee}img{max-width:100%}"
      "figure{margin:0 0 2em}</style>\n<h1>World fixture tiles</h1>\n"
      "<p>Each tile from above (north up) and from the south-west; below it the same at night "
      "(lit materials only). Magenta marks a texture that is missing. Every texture is read with v "
      "counted up from its last stored row (src/world/tile/README.md, \"Which way up\"): a family "
      "whose files and meshes disagree under that rule shows mirrored, as it would in such a game, "
      "and is named under its tile.</p>\n";
  for (const auto& s : shots) {
    page += "<figure>\n<h2>" + html(s.stem) + " <small>(" + html(s.source) + ", " + html(s.label) + ")</small></h2>\n";
    if (!s.drawn) {
      page += "<p>not drawn: " + html(s.refused) + "</p>\n</figure>\n";
      continue;
    }
    if (!s.notes.empty()) page += "<p>drawn magenta: " + html(s.notes) + "</p>\n";
    if (!s.mirrored.empty())
      page += "<p>mirrored top to bottom under this way of counting v: " + html(s.mirrored) + "</p>\n";
    page += "<img src=\"" + html(s.stem) + ".png\" alt=\"" + html(s.stem) + "\">\n";
    if (s.lit)
      page += "<img src=\"" + html(s.stem) + "_night.png\" alt=\"" + html(s.stem) + " at night\">\n";
    else
      page += "<p>nothing lit at night</p>\n";
    page += "</figure>\n";
  }
  ov::writeFileAtomic(out / "index.html", page);
  std::fprintf(stderr, "tile_pictures: %s\n", (out / "index.html").c_str());
  return failed ? 1 : 0;
}
