// "My BeamNG" content from the Hub brought into BeamNG's user folder: load screens,
// decals and licence plates. Each kind's pictures are cached, its folder is built in a
// build area and moved in whole; a folder without our marker file is never touched.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/image.h"
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

struct BlsKind {
  std::string_view name;
  size_t max;
  PictureFormat format;
  std::string_view ext;
  int minW, minH, maxW, maxH;
  std::string_view folder;  // below the user folder
  std::string_view marker;
};
const std::vector<BlsKind>& blsKinds();  // loadscreens, decals, plates
const BlsKind* blsKind(std::string_view name);

struct BlsItem {
  std::string id, title, color;
};
struct BlsList {
  bool on = false;
  std::vector<BlsItem> list;
};
// The Hub's list. Throws ov::Error for a reply that is not an object or whose "list"
// is not a list; entries of the wrong shape keep empty fields (and so are skipped).
BlsList blsDecodeList(const nlohmann::json& j);

// The cached picture's path; throws ov::Error.
using BlsFetchFn = std::function<fs::path(const std::string& kind, const std::string& id, const shell::Config&)>;

void blsTick(const shell::Config& settings);  // the bridge loop's pass, at most once a minute
// Brings one kind in the user folder in line with the list. Throws ov::Error.
void blsApply(const fs::path& userFolder, const std::string& kind, bool on, const std::vector<BlsItem>& list,
              const shell::Config& settings, const BlsFetchFn& fetch);
fs::path blsFetch(const std::string& kind, const std::string& id, const shell::Config& settings);
void blsCheckPic(const std::string& kind, std::string_view bytes);  // throws ov::Error
// Takes the kind's folder out (only one we made). Throws ov::Error.
void blsRemove(const std::string& kind, const fs::path& folder);
void blsCacheClean(const std::string& kind, const std::set<std::string>& keep);
void blsCleanBuild(const fs::path& buildArea);
fs::path blsBuildDirFor(const fs::path& folder);
fs::path blsCacheDir(const std::string& kind);
std::string blsSafeName(std::string_view text, std::string_view fallback);
// "rgb(r, g, b)" of a plate's text colour ("#" and six lower-case hex digits, else
// #1a1a1a), scaled down to brightness 219 when it is 220 or more.
std::string blsTextColor(std::string_view color);
// An opaque flat normal map, every pixel (128, 128, 255), as PNG bytes. Throws ov::Error.
std::string blsFlatNormal(int width, int height);
void blsCopy(const fs::path& from, const fs::path& to);  // throws ov::Error
void blsBuildLoad(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics);
void blsBuildDecals(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics);
void blsBuildPlates(const fs::path& dir, const std::vector<BlsItem>& items, const std::vector<fs::path>& pics);
// {"<kind>": {"count", "error"}, ..., "count", "error"} (the top level: loadscreens).
nlohmann::json blsStatus();
void resetBls();  // tests: the state map and the last-pass time cleared
}  // namespace ov::beamng
