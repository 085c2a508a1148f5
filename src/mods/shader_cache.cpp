/*
 * Measures the shader cache folder and empties it on request, behind two HTTP routes. Both routes
 * take the game folder from modDoctorGame() and start from scScan, which sorts the entries into
 * cache files and others. scClear scans anew for each request, checks every path once more and
 * then either recycles or deletes. A failed recycle is reported as ScNeedDelete, and deleting
 * takes a second request with mode "delete". Whether the game runs and how a file is removed go
 * through replaceable function values.
 */
#include "mods/shader_cache.h"

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/text.h"
#include "mods/log_helpers.h"
#include "mods/mod_list.h"
#include "mods/services.h"
#include "shell/desktop_helpers.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
#include "shell/reply.h"
#include "updates/mods_folder.h"
namespace ov::mods {
std::function<bool()> scGameRunning = [] { return updates::gameRunning(); };
std::function<bool(const fs::path&)> scRemoveFile = [](const fs::path& p) { return ::unlink(p.c_str()) == 0; };

namespace {
constexpr size_t kClearBodyLimit = 1024;
// Caps the names sent to the page; further entries are dropped without being counted.
constexpr size_t kMaxOther = 20;
}  // namespace

nlohmann::ordered_json scInfo::toJSON() const {
  nlohmann::ordered_json j = {{"found", Found}, {"dir", Dir}, {"files", Files}, {"size", Size}};
  if (!Other.empty()) j["other"] = Other;
  j["running"] = Running;
  return j;
}

// Looks at the text from the last dot, so "a.SHARC" matches and "a.sharc.bak" doesn't. It judges
// the name alone: a folder or link can match too, so callers check the file type themselves.
bool scIsCacheFile(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && toLowerASCII(name.substr(dot)) == ".sharc";
}

// Never throws for a folder that is missing, linked or unreadable: Found just stays false. Dir is
// set in those cases, and empty only when no game folder is known.
scInfo scScan(const std::string& game) {
  scInfo r;
  if (game.empty()) return r;
  const fs::path dir = fs::path(game) / "shader_cache";
  r.Dir = dir.string();
  std::error_code ec;
  // a linked cache folder is not the game's own: nothing in it is ours to touch
  if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return r;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return r;
  r.Found = true;
  // Stepping with an error code ends the loop on a failure and keeps what was counted so far,
  // instead of throwing.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    // Asks about the entry itself and not a link's target, so a link named "x.sharc" lands in
    // Other and is never cleared.
    const auto st = it->symlink_status(e2);
    if (!e2 && fs::is_regular_file(st) && scIsCacheFile(name)) {
      auto n = it->file_size(e2);
      if (e2) continue;  // details unreadable: skipped
      r.Files++;
      r.Size += int64_t(n);
      r.paths.push_back(it->path());
    } else if (r.Other.size() < kMaxOther) {
      r.Other.push_back(name);
    }
  }
  return r;
}

// The order of the checks shapes the answers: no game folder, then a running game, then an empty
// cache. An unknown mode is refused only at the end, so with an empty cache it still gets the
// "already empty" reply.
std::string scClear(const std::string& game, const std::string& mode) {
  if (game.empty()) throw Error(shell::kNoGameFolderHelp);
  if (scGameRunning()) throw Error("close Farming Simulator 25 first: it uses the shader cache while it runs");
  const scInfo info = scScan(game);
  if (!info.Found || info.paths.empty()) return "The shader cache is already empty.";
  // All paths are checked before the first one is touched. A file that was swapped for a link or
  // folder since the scan stops the whole job with nothing removed.
  for (const auto& p : info.paths) {
    std::error_code ec;
    if (!mpSamePath(p.parent_path().string(), info.Dir) || !scIsCacheFile(p.filename().string()) ||
        !fs::is_regular_file(fs::symlink_status(p, ec)))
      throw Error("unexpected file, nothing was changed");
  }
  const std::string size = mpHuman(info.Size);
  if (mode == "delete") {
    // One failure doesn't stop the loop; the rest are still tried, and the error then tells how
    // many went.
    int gone = 0;
    for (const auto& p : info.paths)
      if (scRemoveFile(p)) gone++;
    if (gone < int(info.paths.size()))
      throw Error(fmt::format("cleared {} of {} cache files; the rest are in use (is the game still closing?)", gone,
                              info.paths.size()));
    return "Cleared the shader cache (" + size +
           "). The game builds a new one on the next start, so that start takes a bit longer.";
  }
  if (mode.empty() || mode == "recycle") {
    try {
      shell::recycleFiles(info.paths);
    } catch (const std::exception&) {
      // nothing is deleted in its place: the user decides on the page
      throw ScNeedDelete();
    }
    return "Moved the shader cache (" + size +
           ") to the Recycle Bin. The game builds a new one on the next start, so that start takes a bit longer.";
  }
  throw Error("bad request");
}

void shaderCacheRoutes(http::Mux& mux) {
  mux.handle("/api/shadercache", [](const http::Request&, http::Response& res) {
    scInfo info = scScan(modDoctorGame());
    info.Running = scGameRunning();
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("Content-Type", "application/json");
    // File names may hold bytes that aren't valid UTF-8, on which a plain dump() would throw;
    // "replace" substitutes them.
    res.body = info.toJSON().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  });
  mux.handle(
      "/api/shadercache/clear",
      [](const http::Request& req, http::Response& res) {
        std::string mode;
        // With exceptions off, a body that isn't JSON gives a discarded value, which is no object.
        // The mode then stays empty, and scClear takes that as "recycle", never as "delete".
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_object())
          if (auto it = body.find("mode"); it != body.end() && it->is_string()) mode = it->get<std::string>();
        res.setHeader("Content-Type", "application/json");
        nlohmann::ordered_json out;
        try {
          out = {{"ok", true}, {"result", scClear(modDoctorGame(), mode)}};
        } catch (const ScNeedDelete& e) {
          out = {{"ok", false}, {"needDelete", true}, {"error", e.what()}};
        } catch (const std::exception& e) {
          out = {{"ok", false}, {"error", e.what()}};
        }
        res.body = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      },
      shell::postRule(kClearBodyLimit));
}
}  // namespace ov::mods
