/*
 * Builds the slideshow reply from the Hub's list or the built-in pictures, and lists and serves
 * the player's screenshots. worldSlides fetches through the replaceable slidesFetch, lets
 * slidesFrom check the answer, and keeps the result for 300 seconds behind one mutex. The
 * screenshot half keeps no state: coverShots and serveCoverShot read the folder on each call and
 * share shotNameOK as their name rule.
 */
#include "world/launcher/slides.h"
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <re2/re2.h>
#include "base/error.h"
#include "base/http_client.h"
#include "bridge/game_folder.h"
#include "shell/state.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
constexpr const char* kBuiltInSlides[] = {
    "slide_market_coupe.jpg",  "slide_impalas.jpg",        "slide_ram_dually.jpg",
    "slide_logging_ford.jpg",  "slide_purple_garage.jpg",  "slide_hanging_eclipse.jpg",
    "slide_lift_brz.jpg",      "slide_blue_eagle.jpg",     "slide_brz_mural.jpg"};

// Any status but 200 throws, as does a body that is no JSON; worldSlides turns both into the
// built-in list.
json fetchSlides(const std::string& url) {
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(6);
  o.maxBody = 1024 * 1024;
  o.maxRedirects = 0;
  auto r = http::fetch(url, o);
  if (r.status != 200) throw Error("HTTP " + std::to_string(r.status));
  return json::parse(r.body);  // a body cut at 1 MiB does not decode: the built-in list stays
}

// mu guards both reply and at; a null reply means nothing is cached, whatever at holds.
struct SlidesCache {
  std::mutex mu;
  std::shared_ptr<const ordered_json> reply;
  std::chrono::steady_clock::time_point at{};
};
SlidesCache& slidesCache() {
  static SlidesCache c;
  return c;
}
}  // namespace

SlidesFetch slidesFetch = fetchSlides;

ordered_json slidesFrom(const std::string& hub, const json* reply) {
  // These defaults go with the built-in list. ordered_json keeps insertion order, so slides and
  // from come last.
  ordered_json out{{"first", "/world/bg_main.jpg"}, {"shuffle", true}, {"seconds", 8}};
  ordered_json slides = ordered_json::array();
  for (const char* s : kBuiltInSlides) slides.push_back({{"url", std::string("/world/") + s}});
  std::string from = "vorn";
  if (reply && reply->is_object()) {
    auto list = reply->find("slides");
    if (list != reply->end() && list->is_array()) {
      // From here the Hub's list replaces the built-in one entirely, even if no entry passes the
      // checks and the array ends up empty.
      slides = ordered_json::array();
      for (const auto& e : *list) {
        if (!e.is_object()) continue;
        auto u = e.find("url");
        if (u == e.end() || !u->is_string()) continue;
        const std::string url = u->get<std::string>();
        // only the Hub's own slide pictures: nothing pointing elsewhere
        if (url.starts_with("/world/slides/")) slides.push_back({{"url", hub + url}});
      }
      auto sh = reply->find("shuffle");
      // With a Hub list, shuffle is true only if the Hub says so; a missing or non-boolean value
      // gives false, not the default true.
      out["shuffle"] = sh != reply->end() && sh->is_boolean() && sh->get<bool>();
      from = "website";
      auto sec = reply->find("seconds");
      if (sec != reply->end() && sec->is_number()) {
        const double v = sec->get<double>();
        // The fraction is cut off: 12.7 gives 12. A value outside 4 to 30, such as 3.9 or 31,
        // leaves the default 8.
        if (v >= 4 && v <= 30) out["seconds"] = static_cast<int64_t>(v);
      }
    }
  }
  out["slides"] = slides;
  out["from"] = from;
  return out;
}

ordered_json worldSlides() {
  auto& c = slidesCache();
  // the whole build runs under the lock: a second request waits and gets the cached reply
  std::scoped_lock l(c.mu);
  // Taken before the fetch, so the time spent waiting for the Hub counts towards the 300 seconds.
  const auto now = launcherHooks().now();
  if (c.reply && now - c.at < std::chrono::seconds(300)) return *c.reply;
  // Trailing slashes go because the paths appended later begin with one.
  std::string hub = shell::c0().HubURL;
  while (hub.ends_with('/')) hub.pop_back();
  std::optional<json> got;
  if (!hub.empty()) {
    try {
      got = slidesFetch(hub + "/api/world/slides");
    } catch (const std::exception&) {
      // the built-in list, cached like any other so the Hub is asked again only later
    }
  }
  auto reply = std::make_shared<const ordered_json>(slidesFrom(hub, got ? &*got : nullptr));
  c.reply = reply;
  c.at = now;
  return *reply;
}

void slidesReset() {
  std::scoped_lock l(slidesCache().mu);
  // Dropping the reply is enough to force a rebuild; at can keep its old value.
  slidesCache().reply.reset();
}

// One to 120 plain characters, then a lower-case extension: "shot 1.png" passes, "shot.PNG" and
// "a/b.png" do not. The pattern is compiled once, on the first call.
bool shotNameOK(const std::string& name) {
  static const RE2 rule(R"(^[A-Za-z0-9_\-. ]{1,120}\.(png|jpg|jpeg)$)");
  return RE2::FullMatch(name, rule);
}

std::vector<std::string> coverShots(size_t n) {
  const fs::path dir = bridge::coverShotDir();
  std::vector<std::string> out;
  if (dir.empty()) return out;
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // only what the picture route serves: regular files, no links
    if (!it->is_symlink(e2) && it->is_directory(e2)) continue;
    // is_regular_file follows links, so the link test has to come first.
    if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
    std::string name = it->path().filename().string();
    if (!shotNameOK(name)) continue;
    auto size = fs::file_size(it->path(), e2);
    // Both bounds are excluded: a file must be larger than 10000 bytes and smaller than 40 MiB. A
    // file whose size can't be read is skipped.
    if (e2 || size <= 10000 || size >= 41943040) continue;
    auto t = fs::last_write_time(it->path(), e2);
    if (e2) continue;
    found.emplace_back(t, name);
  }
  // Newest first, so the cut to n below drops the oldest. Files with equal times come in no fixed
  // order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < found.size() && i < n; ++i) out.push_back(found[i].second);
  return out;
}

void serveCoverShot(const http::Request& req, http::Response& res) {
  const std::string name = req.queryValue("n");
  const fs::path dir = bridge::coverShotDir();
  // The name rule allows dots inside a name, so "a..b.png" would match; the search for ".."
  // refuses it here.
  if (dir.empty() || !shotNameOK(name) || name.find("..") != std::string::npos)
    return res.text(404, "404 page not found");
  const fs::path p = dir / name;
  // a regular file reached without a symbolic link, in the folder itself
  struct stat dst {}, st {};
  // lstat looks at the link itself, not its target, so a linked folder is refused just like a
  // linked picture.
  if (::lstat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode) || ::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return res.text(404, "404 page not found");
  res.setHeader("Cache-Control", "max-age=600");
  res.file(req, p.string());
}
}  // namespace ov::world
