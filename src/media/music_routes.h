// The local routes behind the desktop page's music card, and the two helpers that the
// music and radio pages share: the game folder they work on and their JSON replies.
#pragma once
#include <filesystem>
#include <string>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
#include "shell/config.h"
namespace ov::media {
namespace fs = std::filesystem;

struct MusicGame {
  shell::Config cfg;  // a copy of the settings
  fs::path folder;    // empty unless ok
  bool ok = false;    // found, not empty and not the BeamNG stand-in folder
};
MusicGame musicGame();

// "application/json", "no-store", the status, the value and a line end.
void musicJSON(http::Response& res, int status, const nlohmann::json& v);
// {"ok": false, "error": msg}
nlohmann::json musicFail(std::string_view msg);

// The largest song part an upload takes.
inline constexpr size_t kMaxUploadSong = 314572800;
inline constexpr int kMaxUploadParts = 200;
}  // namespace ov::media
