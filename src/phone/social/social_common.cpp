/*
 * Groundwork shared by the social handlers: Hub paths are put together from escaped segments, Hub
 * answers are reduced to JSON objects, and picture files are found and decoded from the game
 * folder. Time is taken through one replaceable function, so whatever calls socialNow follows a
 * clock set by a test. The game folder is copied out of the shell state under its mutex, which is
 * released before the path is used.
 */
#include "phone/social/social_common.h"
#include <ctime>
#include <mutex>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "shell/state.h"
namespace ov::phone::social {

std::string hubSeg(std::string_view s) {
  if (s.empty() || s == "." || s == "..") throw Error("bad id");
  return http::pathEscape(s);
}

json hubCall(const Config& c, std::string_view method, std::string_view path) {
  json r;
  hub::hubDo(c, method, path, hub::NoBody{}, &r);
  return hub::replyObject(r);
}
json hubCall(const Config& c, std::string_view method, std::string_view path, const json& body) {
  json r;
  hub::hubDo(c, method, path, body, &r);
  return hub::replyObject(r);
}

WallClock& socialClock() {
  static WallClock clock = [] { return std::chrono::system_clock::now(); };
  return clock;
}
std::chrono::system_clock::time_point socialNow() { return socialClock()(); }

std::string localStamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024, 07:08:09 gives 20240305_070809.
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

fs::path gameFolderNow() {
  std::string g;
  {
    std::scoped_lock l(shell::state().mu);
    g = shell::state().game;
  }
  if (g.empty()) throw Error(kNoGameFolder);
  return fs::path(g);
}

fs::path photosFolder(const fs::path& G) { return shell::modDataFolder(G) / "camera"; }

bool starMatch(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The length test keeps the two ends from sharing characters: "aba" fails "ab" + "ba" as 3 < 4.
  // It also keeps the subtraction below from wrapping.
  return name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
         name.substr(name.size() - suffix.size()) == suffix;
}

std::optional<std::string> firstFile(const fs::path& dir, const std::function<bool(std::string_view)>& match) {
  std::optional<std::string> best;
  std::error_code ec;
  // An error ends the walk without a throw, so a missing folder gives nullopt.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!match(name)) continue;
    std::error_code sec;
    // symlink_status looks at the link itself, so a link to a regular file is skipped.
    if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
    if (!best || name < *best) best = std::move(name);
  }
  return best;
}

std::optional<Picture> readPictureFile(const fs::path& p, size_t cap) {
  RegularRead r = readRegularFile(p, cap);
  switch (r.outcome) {
    case ReadOutcome::ok: break;
    case ReadOutcome::tooLarge: throw Error("too large");
    case ReadOutcome::notRegular:
    case ReadOutcome::failed: return std::nullopt;
  }
  return decodePicture(r.data);
}
}  // namespace ov::phone::social
