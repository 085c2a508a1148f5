// Whole fixture-tile builds shared between test processes. ctest starts one process per
// test case, so a tile several tests check was built once per test; with the tests' memo
// folder (OV_TEST_SHEET_MEMO, sheet_memo.h) the first process stores what the build left
// in the tile's folder and in the set folder beside it, and the others copy those files
// back. The memo is keyed by the fixture's bytes, the detail and the build ids of the
// test binary, so an edited fixture or a rebuilt program never reads another build's
// files; the worker count is not in the key (the determinism tests show it changes no
// byte). A build goes to buildTileFiles itself when the memo would not be the build the
// test asked for: no memo folder, a build step replaced (StageHook or an assignment),
// a tile asking for the Ultra set (that changes the process's state), or a tile folder
// or set folder holding anything already.
//
// Tests that check a built folder call fixtureBuild; tests about determinism (one and
// four workers, a second process) call fixtureBuildFresh, which builds and offers its
// files to the memo for the others. Inside the determinism helpers
// (same_bytes_test_util.h) a fresh build is read from the memo where the memo's build
// is one the test would otherwise make: on the same worker count (the memo records the
// count its build used), or, for the first process's build, made by another process
// (the second process always paints and builds afresh). A build the memo lacks is made
// by one process while the others that want it wait; where the test chose no count it
// is made on four workers, a count of the determinism tests.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile::testutil {

// The driver's own build steps, copied when the test program starts (before any test
// can replace one; only tests do).
inline const std::vector<wtStage> kDriversOwnStages = wtBuildStages();

// True while every build step is the driver's own (no hook, no test's replacement).
inline bool buildStagesAreTheDrivers() {
  const std::vector<wtStage>& own = kDriversOwnStages;
  const std::vector<wtStage>& now = wtBuildStages();
  if (own.size() != now.size()) return false;
  using Fn = void (*)(wtBuildCtx&);
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i].name != now[i].name || own[i].run.target_type() != now[i].run.target_type()) return false;
    const Fn *a = own[i].run.target<Fn>(), *b = now[i].run.target<Fn>();
    if (a && b && *a != *b) return false;
  }
  return true;
}

namespace memo_detail {

namespace fs = std::filesystem;
// Names of the memo's own entries; file paths never start with a control character.
inline constexpr const char* kBuilt = "\x01" "built";
inline constexpr const char* kModes = "\x01" "modes";
inline constexpr const char* kRecipe = "\x01" "recipe";
inline constexpr const char* kSets = "\x01" "sets";
inline constexpr const char* kMaker = "\x01" "maker";
inline constexpr const char* kWorkers = "\x01" "workers";

// This process, as the memo names the maker of a build (a process id can come again).
inline const std::string& processName() {
  static const std::string name = std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
  return name;
}

// The count the memo's builds use where the test chose none: one of the determinism
// tests' own, so their build on four workers can be read back.
inline constexpr int kMemoWorkers = 4;

inline fs::path memoFolder() {
  const char* d = std::getenv("OV_TEST_SHEET_MEMO");
  return d && *d ? fs::path(d) : fs::path();
}

inline std::string bitsOf(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return std::to_string(u);
}
inline double doubleOf(const std::string& s) {
  const uint64_t u = std::stoull(s);
  double v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// wtBuilt without its paths (they name the folder), one value a line.
inline std::string builtText(const wtBuilt& b) {
  std::string out = bitsOf(b.HMin) + "\n" + bitsOf(b.Size) + "\n";
  for (int64_t v : {b.Verts, b.Tris, b.Roads, b.Bld, b.Trees, b.Bytes, int64_t(b.Synth), int64_t(b.Partial), b.Shapes,
                    b.Materials, b.Look})
    out += std::to_string(v) + "\n";
  return out + b.Attr;
}
inline wtBuilt builtOf(const std::string& text, const fs::path& dir) {
  std::vector<std::string> v;
  size_t at = 0;
  for (int i = 0; i < 13; ++i) {
    const size_t nl = text.find('\n', at);
    v.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  wtBuilt b;
  b.HMin = doubleOf(v[0]), b.Size = doubleOf(v[1]);
  b.Verts = std::stoll(v[2]), b.Tris = std::stoll(v[3]), b.Roads = std::stoll(v[4]), b.Bld = std::stoll(v[5]);
  b.Trees = std::stoll(v[6]), b.Bytes = std::stoll(v[7]), b.Synth = v[8] == "1", b.Partial = v[9] == "1";
  b.Shapes = std::stoll(v[10]), b.Materials = std::stoll(v[11]), b.Look = std::stoll(v[12]);
  b.Attr = text.substr(at);
  b.Dir = dir.string();
  b.I3D = (dir / "tile.i3d").string();
  return b;
}

inline bool emptyOrAbsent(const fs::path& p) {
  std::error_code ec;
  return !fs::exists(p, ec) || (fs::is_directory(p, ec) && fs::is_empty(p, ec));
}

// Every file and folder below root: files by relative path with their bytes, and one
// "d|f <mode octal> <path>" line each for the modes.
inline void snapshot(const fs::path& root, const fs::path& under, wtFiles& files, std::string& modes) {
  for (auto& e : fs::recursive_directory_iterator(under)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    const auto st = e.symlink_status();
    const auto mode = unsigned(st.permissions() & fs::perms::mask);
    if (fs::is_directory(st)) {
      modes += "d " + std::to_string(mode) + " " + rel + "\n";
    } else if (fs::is_regular_file(st)) {
      modes += "f " + std::to_string(mode) + " " + rel + "\n";
      files[rel] = readBytes(e.path());
    } else {
      throw std::runtime_error("not a file or folder: " + rel);  // nothing else is memoised
    }
  }
}

// Writes the snapshot below root (which is empty): folders first, then files, then modes.
inline void restore(const fs::path& root, const wtFiles& files, const std::string& modes) {
  std::vector<std::pair<fs::path, unsigned>> dirModes;
  size_t at = 0;
  while (at < modes.size()) {
    const size_t nl = modes.find('\n', at);
    const std::string line = modes.substr(at, nl - at);
    at = nl + 1;
    const size_t sp = line.find(' ', 2);
    const std::string rel = line.substr(sp + 1);
    const fs::path p = rel == "." ? root : root / rel;
    const unsigned mode = unsigned(std::stoul(line.substr(2, sp - 2)));
    if (line[0] == 'd') {
      fs::create_directories(p);
      dirModes.emplace_back(p, mode);
    } else {
      auto it = files.find(line.substr(sp + 1));
      if (it == files.end()) throw std::runtime_error("memo without " + line);
      fs::create_directories(p.parent_path());
      writeBytes(p, it->second);
      fs::permissions(p, fs::perms(mode));
    }
  }
  for (auto it = dirModes.rbegin(); it != dirModes.rend(); ++it) fs::permissions(it->first, fs::perms(it->second));
}

// A set folder (named by its contents) is stored once for every tile that uses it.
inline bool isSetFolder(const std::string& name) { return name.rfind("_s3_", 0) == 0; }

// A build whose folders hold something the memo does not keep (a link, a file beside
// the tile): the test gets the build's result, and nothing is stored.
struct Uncaptured {
  wtBuilt built;
};

// The build into dir, and what it left below dir's parent, as memo entries.
inline wtFiles buildAndCapture(const wtTileIn& t, const fs::path& dir, double mpu, const std::string& recipe,
                               std::vector<std::pair<std::string, wtFiles>>& sets) {
  const int workers = wtWorkers();
  const wtBuilt b = buildTileFiles(t, dir, mpu);
  const fs::path g3 = dir.parent_path();
  wtFiles files;
  try {
    // The tile's files by their path in its folder (the test names the folder), the
    // set folders' by their path in the set folder.
    std::string modes = "d " + std::to_string(unsigned(fs::status(dir).permissions() & fs::perms::mask)) + " .\n";
    std::string setNames;
    for (auto& e : fs::directory_iterator(g3)) {
      const std::string name = e.path().filename().string();
      if (e.path() == dir) {
        snapshot(dir, dir, files, modes);
      } else if (e.is_directory() && isSetFolder(name)) {
        wtFiles set;
        std::string setModes =
            "d " + std::to_string(unsigned(e.status().permissions() & fs::perms::mask)) + " " + name + "\n";
        snapshot(g3, e.path(), set, setModes);
        set[kModes] = setModes;
        sets.emplace_back(name, std::move(set));
        setNames += name + "\n";
      } else {
        throw std::runtime_error("unexpected " + name + " beside the tile");
      }
    }
    files[kModes] = modes;
    files[kSets] = setNames;
  } catch (const std::exception&) {
    sets.clear();
    throw Uncaptured{b};
  }
  files[kBuilt] = builtText(b);
  files[kRecipe] = recipe;
  files[kMaker] = processName();
  files[kWorkers] = std::to_string(workers);
  return files;
}

// Restores the memo's build (its files and the set folders it names, from the memo)
// below dir's parent and returns its result; nullopt, the folders left empty, when a set
// is gone from the memo.
inline std::optional<wtBuilt> restoreBuild(const fs::path& memo, wtFiles files, const fs::path& dir) {
  const fs::path g3 = dir.parent_path();
  const std::string setNames = files[kSets];
  for (size_t at = 0; at < setNames.size();) {
    const size_t nl = setNames.find('\n', at);
    const std::string name = setNames.substr(at, nl - at);
    at = nl + 1;
    wtFiles set;
    try {
      // A set dropped from the memo since is not made here: the tile is built plainly.
      set = wtSheetMemoIn(memo, "tileset", name, []() -> wtFiles { throw std::runtime_error("set gone"); });
    } catch (const std::runtime_error&) {
    }
    if (!set.count(kModes)) {
      for (auto& e : fs::directory_iterator(g3)) fs::remove_all(e.path());
      return std::nullopt;
    }
    const std::string setModes = set[kModes];
    set.erase(kModes);
    restore(g3, set, setModes);
  }
  const std::string modes = files[kModes];
  const wtBuilt b = builtOf(files[kBuilt], dir);
  for (const char* k : {kBuilt, kModes, kRecipe, kSets, kMaker, kWorkers}) files.erase(k);
  restore(dir, files, modes);
  return b;
}

// Whether the memo's build may stand for a fresh build of a determinism test in the
// given role: one made on the count this build would use (one of the builds on each
// worker count), or by another process (the first process's build; on the same count
// unless the test chose none).
inline bool servesAs(SameBytesRole role, const wtFiles& files) {
  const auto w = files.find(kWorkers), maker = files.find(kMaker);
  if (w == files.end() || maker == files.end()) return false;
  const bool sameCount = w->second == std::to_string(wtWorkers());
  if (role == SameBytesRole::onWorkers) return sameCount;
  if (role == SameBytesRole::firstProcess) return maker->second != processName() && (sameCount || !wtWorkersChosen());
  return false;
}

// Runs fn on kMemoWorkers workers where the test chose no count.
template <class Fn>
auto onMemoWorkers(Fn&& fn) {
  if (wtWorkersChosen()) return fn();
  struct Back {
    ~Back() { wtSetWorkers(0); }
  } back;
  wtSetWorkers(kMemoWorkers);
  return fn();
}

// The memo of the build: restores it into dir and returns the build's result, or nullopt
// (nothing written) when the memo cannot serve; stores a build when it has none. A fresh
// build is built whatever the memo holds and offered to it afterwards, but inside a
// determinism helper (SameBytesRole) it is read from the memo where the memo's build
// serves in its role, and made under the memo's lock where the memo has none.
inline std::optional<wtBuilt> throughMemo(const fs::path& memo, const wtTileIn& t, const fs::path& dir,
                                          const std::string& recipe, bool fresh, double mpu) {
  if (memo.empty() || !buildStagesAreTheDrivers() || t.BaseTex.count("_ultra") || !emptyOrAbsent(dir.parent_path()))
    return std::nullopt;
  std::vector<std::pair<std::string, wtFiles>> sets;
  bool built = false;
  wtFiles files;
  // The set folders go into the memo before the tile that names them.
  const auto buildAndStoreSets = [&] {
    built = true;
    wtFiles got = buildAndCapture(t, dir, mpu, recipe, sets);
    for (const auto& s : sets) wtSheetMemoIn(memo, "tileset", s.first, [&s] { return s.second; });
    return got;
  };
  const SameBytesRole role = fresh ? tSameBytesRole : SameBytesRole::none;
  const auto buildAndOffer = [&] {
    files = buildAndStoreSets();
    const wtFiles mine = files;
    wtSheetMemoIn(memo, "tile", recipe, [&mine] { return mine; });
  };
  try {
    if (fresh && role == SameBytesRole::none) {
      buildAndOffer();
    } else {
      // The memo's build made on this build's count (one of a determinism test's counts)
      // or on the memo's own where no count was chosen.
      const auto make = [&] {
        if (role == SameBytesRole::onWorkers) return buildAndStoreSets();
        return onMemoWorkers(buildAndStoreSets);
      };
      files = wtSheetMemoIn(memo, "tile", recipe, make);
      if (!built && role != SameBytesRole::none && (files[kRecipe] != recipe || !servesAs(role, files))) {
        files.clear();
        buildAndOffer();
      }
    }
  } catch (const Uncaptured& u) {
    return u.built;
  }
  if (built) return builtOf(files.at(kBuilt), dir);
  if (files[kRecipe] != recipe) return std::nullopt;  // two recipes of one hash: built plainly
  return restoreBuild(memo, std::move(files), dir);
}

}  // namespace memo_detail

// What a fixture test may change of the fixture before it builds.
struct FixtureBuildOptions {
  bool noShare = false;
  double mpu = 0;  // 0: the fixture's own
  // The tile's zoom, column and row in place of the fixture's own (the world noise of the
  // stages reads the place), when given.
  std::optional<std::array<int64_t, 3>> at;
};

namespace memo_detail {
// The fixture's bytes and everything the test changed; mpu is the one the build uses.
inline std::string fixtureRecipe(const std::string& name, int64_t detail, bool noShare, double mpu,
                                 const std::optional<std::array<int64_t, 3>>& at = std::nullopt) {
  const std::string place =
      at ? "at " + std::to_string((*at)[0]) + " " + std::to_string((*at)[1]) + " " + std::to_string((*at)[2]) + "\n"
         : "";
  return "fixture tile 1\n" + name + "\n" + std::to_string(detail) + "\n" + std::to_string(int(noShare)) + "\n" +
         bitsOf(mpu) + "\n" + place +
         readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / (name + ".json"));
}
}  // namespace memo_detail

// The build of a tile given with the recipe that names it (everything its bytes depend
// on), through the memo in folder `memo` ("" for none).
inline wtBuilt memoBuildIn(const std::filesystem::path& memo, const wtTileIn& t, const std::string& recipe,
                           const std::filesystem::path& dir, bool fresh = false, double mpu = 0) {
  if (!mpu) mpu = t.MPU;
  if (auto b = memo_detail::throughMemo(memo, t, dir, recipe, fresh, mpu)) return *b;
  return buildTileFiles(t, dir, mpu);
}

namespace memo_detail {
inline wtBuilt fixtureBuildVia(const std::string& name, int64_t detail, const fs::path& dir, const FixtureBuildOptions& o,
                               bool fresh) {
  auto t = fixtureTile(name, detail);
  t.NoShare = o.noShare;
  if (o.at) t.Z = (*o.at)[0], t.X = (*o.at)[1], t.Y = (*o.at)[2];
  const double mpu = o.mpu ? o.mpu : t.MPU;
  return memoBuildIn(memoFolder(), t, fixtureRecipe(name, detail, o.noShare, mpu, o.at), dir, fresh, mpu);
}
}  // namespace memo_detail

// The fixture tile tests/fixtures/tile/input/<name>.json built at `detail` into dir, as
// buildTileFiles(fixtureTile(name, detail), dir, mpu) builds it (with the options'
// changes), from the memo where it can.
inline wtBuilt fixtureBuild(const std::string& name, int64_t detail, const std::filesystem::path& dir,
                            const FixtureBuildOptions& o = {}) {
  return memo_detail::fixtureBuildVia(name, detail, dir, o, false);
}
// The same, always built (the determinism tests); the files are offered to the memo afterwards.
inline wtBuilt fixtureBuildFresh(const std::string& name, int64_t detail, const std::filesystem::path& dir,
                                 const FixtureBuildOptions& o = {}) {
  return memo_detail::fixtureBuildVia(name, detail, dir, o, true);
}

}  // namespace ov::tile::testutil
