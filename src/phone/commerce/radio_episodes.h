// Community radio episodes: the Ogg copy downloaded into the exchange folder for the
// game to play, or the MP3 opened in the PC's browser.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include "base/error.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::phone::commerce {
namespace fs = std::filesystem;
// The Hub has no usable Ogg copy of the episode.
struct NoOgg : Error {
  NoOgg() : Error("no ogg copy of this episode") {}
};
// The episode file "radio/<id>.ogg" of the exchange folder V, downloaded when missing
// or empty. Throws NoOgg, or ov::Error for every other failure.
std::string radioOgg(const fs::path& V, const std::string& id, const shell::Config& c);
// Opens the MP3 address; holds shell::openBrowser, tests put their own in.
extern std::function<void(const std::string&)> radioOpener;
void radioKind(const fs::path& V, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req);
}  // namespace ov::phone::commerce
