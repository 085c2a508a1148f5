/*
 * Asks the Hub for AI answers, weather and pictures. JSON requests go through hubDo, whose errors
 * reach the caller; picture bytes go through download, which is handed no token and turns every
 * failure into an empty result, so a bad picture is skipped and the rest goes on. The AI call also
 * updates the shared Hub status under its lock, the weather call changes the feed record it is
 * given, and the wallpaper sync, which hubLoop registers, works on the disk alone.
 */
#include "hub/hub_ai_weather.h"
#include "bridge/live.h"
#include <cmath>
#include <cstdio>
#include <set>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "shell/config.h"
#include "shell/reply.h"
namespace ov::hub {
namespace {
using nlohmann::json;

// The id becomes part of a file name and a URL, so just 16 lowercase hex digits pass: "../../x"
// fails on its length, "ABCDEF0123456789" on its first letter.
bool pictureID(std::string_view s) {
  if (s.size() != 16) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

// The name is joined to the exchange folder, so a separator or ".." could lead out of it;
// "../evil" is refused for its slash.
bool plainName(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\\') == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

std::optional<std::string> download(const std::string& url, std::chrono::seconds timeout, size_t cap) {
  http::FetchOptions opt;
  opt.timeout = timeout;
  opt.maxBody = cap;
  opt.failOverMax = true;  // a cut picture is no picture
  try {
    auto r = http::fetch(url, opt);
    if (r.status != 200) return std::nullopt;
    return std::move(r.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

HubAIAnswer askHubAILeft(const shell::Config& c, const bridge::Request& req) {
  std::string as = req.get("as");
  bool host = isHostKey(as);
  shell::Config acting = host ? c : identCfg(as, req.get("asName"), req.get("asFarm"), c);
  std::string path = req.get("mode") == "family" ? "/api/aiFamily" : "/api/ai";
  // The first push_back turns null into an array; a request without a history field sends null,
  // not an empty list.
  json history = nullptr;
  for (auto& f : req.Fields)
    if (f.name == "history") history.push_back(f.value);
  json body{{"question", req.get("question")}, {"context", req.get("context")}, {"history", history},
            {"persona", req.get("persona")},   {"game", req.get("game")}};
  json rep;
  hubDo(acting, "POST", path, body, &rep);
  HubAIAnswer out;
  readJSON(rep, "answer", out.answer);
  // Replaces the default of -1, so a reply without a count gives 0.
  out.left = 0;
  readJSON(rep, "left", out.left);
  if (host && path == "/api/ai") {
    auto& s = hubStatusRecord();
    std::scoped_lock l(s.mu);
    s.aiLeft = out.left;
  }
  return out;
}

void hubWeather(shell::Live& live, const fs::path& V, const shell::Config& c) {
  char q[96];
  // A NaN or infinite coordinate is sent as 0, and four decimals are kept: 52.123456 goes out as
  // 52.1235.
  std::snprintf(q, sizeof q, "/api/weather?lat=%.4f&lon=%.4f", std::isfinite(c.Lat) ? c.Lat : 0.0,
                std::isfinite(c.Lon) ? c.Lon : 0.0);
  json rep;
  hubDo(c, "GET", q, NoBody{}, &rep);
  // Must come before weatherFromJSON, which changes the record: a throw here leaves it as it was.
  if (!rep.is_object()) throw Error("the server sent no weather");
  shell::weatherFromJSON(rep, live);
  auto rit = rep.find("radar");
  if (rit == rep.end() || !rit->is_object()) return;
  const json& radar = *rit;
  std::vector<std::string> frames;
  std::string base = hubURL(c);
  if (auto fit = radar.find("frames"); fit != radar.end() && fit->is_array()) {
    for (auto& f : *fit) {
      if (!f.is_string()) continue;
      std::string name = f.get<std::string>();
      if (!plainName(name)) continue;
      fs::path file = V / name;
      // A file of that name counts as the frame already fetched; its content is not compared with
      // the Hub's.
      if (!fileExists(file)) {
        auto body = download(base + "/radar/" + http::pathEscape(name), std::chrono::seconds(30), 8u << 20);
        if (!body) continue;
        try {
          writeFileAtomic(file, *body, fs::perms(0644));
        } catch (const std::exception&) {
          continue;  // skipped: the frame list only gets shorter
        }
      }
      frames.push_back(name);
    }
  }
  if (frames.empty()) return;  // the feed keeps the radar it had
  auto text = [&](const char* k) {
    auto it = radar.find(k);
    return it != radar.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  shell::WxRadar r;
  r.Station = text("station");
  r.Time = text("time");
  // Taken before the move below, which leaves nothing dependable in frames.
  r.File = frames.back();
  r.Frames = std::move(frames);
  live.Radar = std::move(r);
}

void syncWallpapers(const fs::path& V, const std::vector<std::string>& ids, const shell::Config& c) {
  fs::path dir = V.lexically_normal();
  // A path ending in a slash has no file name: "mod/vorn/" first becomes "mod/vorn", or the
  // wallpapers would land inside the exchange folder.
  if (!dir.has_filename()) dir = dir.parent_path();
  dir = dir.parent_path() / "wallpapers";
  std::set<std::string> wanted;
  for (auto& id : ids)
    if (pictureID(id)) wanted.insert(id);
  std::set<std::string> present;
  std::error_code ec;
  shell::keepRealFolder(dir, false);  // never swept through a link: a link there goes
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string n = it->path().filename().string();
    // Eight is "web_" plus ".png"; the length test comes first because n.size() - 4 would wrap
    // around on a shorter name.
    if (n.size() < 8 || n.rfind("web_", 0) != 0 || n.substr(n.size() - 4) != ".png") continue;
    std::string id = n.substr(4);
    if (auto us = id.find('_'); us != std::string::npos && us > 0) id = id.substr(0, us);
    // The size in the name plays no part. With an empty id list every web_ picture here is
    // removed.
    if (wanted.count(id)) {
      present.insert(id);
    } else {
      std::error_code rm;
      fs::remove(it->path(), rm);  // failures are silent; tried again next sync
    }
  }
  std::string base = hubURL(c);
  for (auto& id : wanted) {
    if (present.count(id)) continue;
    auto body = download(base + "/img/" + http::pathEscape(id + "_full.jpg"), std::chrono::seconds(40), 16u << 20);
    if (!body) continue;
    try {
      // Decoded before the folder is touched, so bytes that are no picture write nothing; the file
      // name takes its size from the result.
      auto pic = decodePicture(*body);
      shell::keepRealFolder(dir);
      shell::writePNG(dir / ("web_" + id + "_" + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ".png"),
                      pic);
    } catch (const std::exception&) {
      // Silent: the id is tried again at the next sync.
    }
  }
}
}  // namespace ov::hub
