// Custom wear sync: the player's own and saved designs from the Hub, listed for the
// game mod in designs/designs.xml beside the DDS textures of every approved design.
// The community designs reuse the texture set and the picture fetch for their folder.
#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
#include "base/image.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

// A design as the Hub sends it.
struct cwItem {
  std::string id, name, ownerName, kind, mode, zone, placement, color, status, note, ver;
  bool mine = false, saved = false;
  int64_t w = 0, h = 0;
};
// Throws hub::BadReply when a field has the wrong type.
cwItem cwItemOf(const nlohmann::json& v);

bool cwIdOk(std::string_view id);
// The local time of writing as the lists give it: "YYYY-MM-DD HH:MM:SS".
std::string cwNowText();
// Whether a download's head announces more than cap bytes (a Content-Length that is
// no number leaves the decision to the body's own size).
bool cwLengthOver(const http::Headers& head, uint64_t cap);
bool cwVerOk(std::string_view ver);
// "<id>_<ver>_<key>.dds", the names the sync manages.
bool cwTextureName(std::string_view name);

struct cwSet {
  std::map<std::string, std::string> files;  // texture key -> file name
  int written = 0;
};
// Makes sure the design's textures exist in the folder, drawing the whole set from a
// fresh picture when one is missing (or a sleeve's stamp is old). Throws ov::Error.
cwSet cwEnsure(const fs::path& folder, const shell::Config& c, const cwItem& d);
// The design's picture from the Hub; size "f" (full) or "t" (small). Throws ov::Error.
Picture cwDownloadPic(const std::string& id, const std::string& size, const shell::Config& c);

// The ids of want.xml that count (at most 32, valid and distinct, in file order).
std::vector<std::string> cwWanted(const fs::path& designs);
// Writes the note into designs.xml, keeping the last list. Throws ov::Error.
void cwOffline(const fs::path& designs, const std::string& note);
// The Hub sync of one pass. Throws ov::Error.
void cwSync(const fs::path& designs, const shell::Config& c);
// One pass of the loop; passes run one at a time.
void cwTick();
// Puts the loop on the shared ticker: a first pass 12 s after the start, then one every
// 60 s (returns at once).
void cwLoop();
// Starts one extra pass in a task of its own (after a save or a colour change).
void cwTickSoon();
}  // namespace ov::content
