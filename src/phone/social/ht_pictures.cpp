/*
 * Keeps downloaded pictures as PNGs named after their id and pixel size, and answers from them
 * before asking the Hub. The file names are the only index, so looking up, pruning and forgetting
 * all scan the folder and match names. Those steps do nothing unless the folder is a real
 * directory, while htPicture makes it one before writing. Saving to Photos works from the cached
 * file alone and doesn't contact the Hub.
 */
#include "phone/social/ht_pictures.h"
#include <exception>
#include <vector>
#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "hub/hub_request.h"
#include "phone/social/social_common.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone::social {
namespace {
fs::path cacheDir(const fs::path& D) { return D / "hedgetalk"; }

// The cache folder when it is a real folder (never one reached through a link).
bool realCache(const fs::path& dir) {
  // symlink_status looks at the link itself, where status would follow it. A missing folder also
  // gives false.
  std::error_code ec;
  return fs::symlink_status(dir, ec).type() == fs::file_type::directory;
}

bool sizedOf(std::string_view name, std::string_view id) {
  // <id>_*x*.png
  if (!starMatch(name, std::string(id) + "_", ".png")) return false;
  // Leaves out the id, the underscore and .png: 0123456789ab_30x20.png has 22 characters, and 22 -
  // 12 - 5 leaves the five of 30x20.
  return name.substr(id.size() + 1, name.size() - id.size() - 5).find('x') != std::string_view::npos;
}

std::optional<std::string> cachedOf(const fs::path& D, std::string_view id) {
  const fs::path dir = cacheDir(D);
  if (!realCache(dir)) return std::nullopt;
  return firstFile(dir, [&](std::string_view n) { return sizedOf(n, id); });
}

// Removes the cache's regular files (and stray links) the test picks.
void removeWhere(const fs::path& D, const std::function<bool(const std::string&)>& drop) {
  const fs::path dir = cacheDir(D);
  if (!realCache(dir)) return;
  std::error_code ec;
  // Paths are collected first and removed after the loop, since it is unspecified whether a
  // running directory iterator notices deletions.
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->symlink_status(sec).type() == fs::file_type::directory) continue;
    if (drop(it->path().filename().string())) gone.push_back(it->path());
  }
  for (const auto& p : gone) fs::remove(p, ec);  // a failure is left for the next sync
}
}  // namespace

bool isHtID(std::string_view id) {
  if (id.size() != 12) return false;
  for (char ch : id)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

std::string htPicture(const fs::path& D, std::string_view id, const Config& c) {
  if (!isHtID(id)) throw Error("bad id");
  // The size isn't known before decoding, so a file of any size for this id will do. A hit needs
  // neither a server nor a token.
  if (auto name = cachedOf(D, id)) return "hedgetalk/" + *name;
  const std::string base = hub::hubURL(c);
  if (base.empty()) throw Error("no server set");
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(30);
  o.maxBody = kHtPictureBytes;
  o.failOverMax = true;
  o.maxRedirects = 0;  // the token goes to the Hub's own address and nowhere else
  const std::string tok = hub::hubToken(c);
  if (!tok.empty()) o.headers.emplace_back("Authorization", "Bearer " + tok);
  auto r = http::fetch(base + "/api/hedgetalk/img?id=" + http::queryEscape(id), o);
  if (r.status != 200) throw Error("picture: " + std::to_string(r.status));
  Picture pic = decodePicture(r.body);
  const std::string name =
      std::string(id) + "_" + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ".png";
  const fs::path dir = cacheDir(D);
  shell::keepRealFolder(dir);  // never written through a link
  shell::writePNG(dir / name, pic);
  return "hedgetalk/" + name;
}

void htPrune(const fs::path& D, const std::set<std::string>& keep) {
  // Bare file names are compared, so keep must hold them without the hedgetalk/ that htPicture
  // puts in front. An empty set drops every PNG.
  removeWhere(D, [&](const std::string& n) { return n.ends_with(".png") && !keep.count(n); });
}

void htForget(const fs::path& D, std::string_view id) {
  if (!isHtID(id)) return;
  removeWhere(D, [&](const std::string& n) { return sizedOf(n, id); });
}

std::string htSavePhoto(const fs::path& D, const fs::path& photos, std::string_view id) {
  static constexpr const char* kGone = "the picture isn't on this PC (any more)";
  if (!isHtID(id)) throw Error("that picture can't be saved");
  // Checked before Photos is searched: once the cached picture is gone the call fails, even if a
  // copy was saved earlier.
  const auto cached = cachedOf(D, id);
  if (!cached) throw Error(kGone);
  const std::string mark = "_ht" + std::string(id) + "_";
  if (auto earlier = firstFile(photos, [&](std::string_view n) {
        return starMatch(n, "saved_", ".png") && n.find(mark, 6) != std::string_view::npos;
      }))
    return *earlier;
  std::optional<Picture> pic;
  try {
    pic = readPictureFile(cacheDir(D) / *cached, kHtCopyBytes);
  } catch (const std::exception& e) {
    throw Error(std::string("couldn't read the picture: ") + e.what());
  }
  if (!pic) throw Error(kGone);  // deleted (or replaced by a link) meanwhile
  // mark brings its own underscores, giving for example
  // saved_20231114_221320_ht00000000beef_7x5.png, which the search above finds next time.
  const std::string name = "saved_" + localStamp(socialNow()) + mark + std::to_string(pic->width) + "x" +
                           std::to_string(pic->height) + ".png";
  fs::create_directories(photos);
  shell::writePNG(photos / name, *pic);
  shell::logf("saved a Hedgetalk picture to Photos ({})", name);
  return name;
}
}  // namespace ov::phone::social
