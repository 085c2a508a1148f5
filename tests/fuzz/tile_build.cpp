// The build of a small tile from any input the decoder accepts: it ends in a clear
// ov::Error or in a tile whose tile.xml and tile.i3d are well-formed XML, and two
// builds of the same input give the same bytes in every file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/error.h"
#include "fuzz_check.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/tile_input.h"

namespace {
using namespace ov;
using namespace ov::tile;
namespace fs = std::filesystem;
using fuzz::check;

std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    out[fs::relative(e.path(), root).string()] = ss.str();
  }
  return out;
}

const fs::path& scratch() {
  static const fs::path p = [] {
    fs::path d = fuzz::scratchPath("ov-fuzz-tile-");
    fs::create_directories(d);
    return d;
  }();
  return p;
}

// Builds into root/<name>/tile; "" when the build refused the input.
bool build(const wtTileIn& in, const std::string& name, std::string& err) {
  static const bool installed = (wtInstallStages(), true);  // as the program does at start
  (void)installed;
  fs::path root = scratch() / name;
  fs::remove_all(root);
  fs::create_directories(root);
  try {
    buildTileFiles(in, root / "15_1_1", 0.25);
  } catch (const Error& e) {
    err = e.what();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wtTileIn in;
  try {
    wtDecodeTileIn(fuzz::asText(data, size), in);
  } catch (const Error&) {
    return 0;
  }
  std::string errA, errB;
  const bool a = build(in, "a", errA), b = build(in, "b", errB);
  check(a == b, "two builds of one input agree on success");
  fuzz::checkEq(errA, errB, "two builds of one input fail alike");
  const auto filesA = filesBelow(scratch() / "a"), filesB = filesBelow(scratch() / "b");
  if (!a) {
    // The folder is the caller's to clear; a tile description must not be in it.
    if (fs::exists(scratch() / "a" / "15_1_1" / "tile.xml")) fuzz::fail("a refused build leaves a tile.xml", errA);
    return 0;
  }
  check(filesA.size() == filesB.size(), "two builds write the same files");
  for (const auto& [name, bytes] : filesA) {
    auto it = filesB.find(name);
    if (it == filesB.end()) fuzz::fail("second build lacks a file", name);
    if (it->second != bytes) fuzz::fail("two builds differ in a file", name);
    if (name.ends_with(".xml") || name.ends_with(".i3d")) {
      pugi::xml_document d;
      if (!d.load_buffer(bytes.data(), bytes.size())) fuzz::fail("tile file is not XML", name);
    }
  }
  check(filesA.count("15_1_1/tile.xml") == 1, "the tile has its tile.xml");
  return 0;
}
