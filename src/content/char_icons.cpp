/*
 * Makes small images from game icon files and character pictures and sends them to the Hub.
 * ceIconsFor edits a catalogue in place: it takes out the icon paths, has ceIconBytes and
 * ceIconPNG read, shrink and hash the files, asks the Hub which hashes it lacks, uploads those
 * within its limits and writes hashes into the items. The icon cache and the set of hashes the Hub
 * holds are shared between calls under one mutex, which is released during decoding and Hub
 * requests. charShotOp is a separate path that checks, crops and uploads one picture saved by the
 * game, then deletes it.
 */
#include "content/char_icons.h"
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/image.h"
#include "base/jpeg_writer.h"
#include "base/multipart.h"
#include "base/text.h"
#include "content/char_editor.h"
#include "content/content_hooks.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "hub/sync.h"
#include "shell/reply.h"
namespace ov::content {
namespace {
constexpr size_t kCeIconFileCap = 8388608;
constexpr size_t kCeIconPNGMax = 49152;
constexpr size_t kCeIconCacheMax = 5000;
constexpr uint64_t kCeShotCap = 67108864;

// hash is made from the content of png; both stay empty when failed is set.
struct CeIcon {
  std::string hash, png;
  bool failed = false;
};
// known gains a hash when the Hub doesn't report it missing or has taken its upload, and
// ceIconsReset empties it.
struct CeIcons {
  std::mutex mu;
  std::map<std::string, CeIcon> cache;  // icon path -> record
  std::set<std::string> known;          // hashes the Hub holds
};
CeIcons& ceIcons() {
  static CeIcons i;
  return i;
}

// A list's elements: an array's in order, an object's values by ascending key.
std::vector<nlohmann::json*> ceVals(nlohmann::json& v) {
  // The pointers lead into the caller's JSON and hold while no list is resized. ceIconsFor relies
  // on this: it adds and erases keys inside the items, which doesn't move the items themselves.
  std::vector<nlohmann::json*> out;
  if (v.is_array() || v.is_object())
    for (auto& e : v) out.push_back(&e);
  return out;
}

// Items come from two shapes: the items list of each slot, and the lists held by the tatLists
// object. Values of another type are passed over, so an odd catalogue gives fewer items, not an
// error.
std::vector<nlohmann::json*> ceItemsOf(nlohmann::json& cat) {
  std::vector<nlohmann::json*> items;
  if (auto it = cat.find("slots"); it != cat.end())
    for (nlohmann::json* slot : ceVals(*it))
      if (slot->is_object())
        if (auto in = slot->find("items"); in != slot->end())
          for (nlohmann::json* item : ceVals(*in))
            if (item->is_object()) items.push_back(item);
  if (auto it = cat.find("tatLists"); it != cat.end() && it->is_object())
    for (auto& list : *it)
      for (nlohmann::json* item : ceVals(list))
        if (item->is_object()) items.push_back(item);
  return items;
}

CeIcon ceMakeIcon(const fs::path& G, const std::string& path) {
  CeIcon rec;
  try {
    ceIconMade m = ceIconPNG(ceIconBytes(G, path));
    rec.hash = std::move(m.hash);
    rec.png = std::move(m.png);
  } catch (const std::exception&) {
    rec.failed = true;  // the item goes without an icon; the path is not tried again soon
  }
  return rec;
}

std::string ceLower(std::string s) { return toLowerASCII(s); }
}  // namespace

std::string ceIconBytes(const fs::path& G, const std::string& raw) {
  std::string path = trimSpace(raw);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const size_t dot = last.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : ceLower(last.substr(dot));
  if (path.empty() || path.find("..") != std::string::npos || (ext != ".dds" && ext != ".png"))
    throw Error("not an icon");
  std::string mod, inner;
  const auto& hooks = contentHooks();
  if (path.starts_with("$moddir$")) {
    if (hooks.modRel) std::tie(mod, inner) = hooks.modRel(path);
  } else {
    // The added slash lets a path that begins with "mods/" match too. The last /mods/ counts:
    // C:/Games/mods/MyMod.zip/i/a.dds gives MyMod.zip and i/a.dds. Lowering ASCII letters keeps
    // the length, so the position found also fits full.
    const std::string full = "/" + path;
    const size_t at = ceLower(full).rfind("/mods/");
    if (at != std::string::npos) {
      const std::string rest = full.substr(at + 6);
      const size_t slash = rest.find('/');
      if (slash != std::string::npos && slash > 0) {
        mod = rest.substr(0, slash);
        inner = rest.substr(slash + 1);
      }
    }
  }
  // Has to come before the name test, which allows no dot. MyMod.zip and MyMod then ask for the
  // same mod.
  if (mod.size() > 4 && ceLower(mod.substr(mod.size() - 4)) == ".zip") mod.resize(mod.size() - 4);
  static const RE2 modRe("^[A-Za-z0-9_\\-]{1,80}$");
  if (mod.empty() || !RE2::FullMatch(mod, modRe) || G.empty() || !hooks.modsFolder || !hooks.readModFile)
    throw Error("the game's own icons are packed in its archives");
  return hooks.readModFile(hooks.modsFolder(G), mod, inner, kCeIconFileCap);
}

ceIconMade ceIconPNG(std::string_view bytes) {
  const auto& decode = contentHooks().liveDecode;
  Picture pic = decode ? decode(bytes) : decodePicture(bytes);
  ceIconMade m;
  m.png = shell::pngBytes(ceFit(pic, 96, 96), 9);
  if (m.png.size() > kCeIconPNGMax) throw Error("icon too big");
  // The first 16 bytes of the digest, as 32 hex digits. The finished PNG is hashed, not the game's
  // file, so two paths that give the same small picture share one hash.
  m.hash = hexLower(sha256(m.png)).substr(0, 32);
  return m;
}

// Shrinks by averaging blocks of source pixels and keeps the proportions; a picture that already
// fits keeps its size. 200x100 into 96x96 scales by 0.48 to 96x48, and target pixel 0,0 averages
// source columns 0 and 1 of rows 0 and 1.
Picture ceFit(const Picture& src, int maxW, int maxH) {
  Picture out;
  // Too few bytes for the stated size would mean reading past the end, so such a picture becomes
  // one transparent pixel.
  if (src.width <= 0 || src.height <= 0 || src.rgba.size() < size_t(src.width) * size_t(src.height) * 4) {
    out.width = out.height = 1;
    out.rgba.assign(4, 0);
    return out;
  }
  const int w = src.width, h = src.height;
  double scale = 1;
  if (w > maxW || h > maxH) scale = std::min(double(maxW) / w, double(maxH) / h);
  // Without max a flat picture could lose a side: 1000x2 scales by 0.096, and its height of 0.192
  // would round to 0.
  const int nw = std::max(1, int(w * scale + 0.5)), nh = std::max(1, int(h * scale + 0.5));
  out.width = nw;
  out.height = nh;
  out.rgba.resize(size_t(nw) * size_t(nh) * 4);
  for (int y = 0; y < nh; ++y) {
    const int y0 = int(int64_t(y) * h / nh), y1 = std::max(y0 + 1, int(int64_t(y + 1) * h / nh));
    for (int x = 0; x < nw; ++x) {
      const int x0 = int(int64_t(x) * w / nw), x1 = std::max(x0 + 1, int(int64_t(x + 1) * w / nw));
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int yy = y0; yy < y1 && yy < h; ++yy)
        for (int xx = x0; xx < x1 && xx < w; ++xx) {
          const uint8_t* p = src.rgba.data() + (size_t(yy) * size_t(w) + size_t(xx)) * 4;
          // Colours are weighted by alpha so that clear pixels don't darken an edge. Opaque red
          // beside a clear black pixel gives red 255*255/255 = 255 with alpha 127, where a plain
          // average would give red 127.
          r += uint64_t(p[0]) * p[3];
          g += uint64_t(p[1]) * p[3];
          b += uint64_t(p[2]) * p[3];
          a += p[3];
          ++n;
        }
      uint8_t* q = out.rgba.data() + (size_t(y) * size_t(nw) + size_t(x)) * 4;
      q[0] = a ? uint8_t(r / a) : 0;
      q[1] = a ? uint8_t(g / a) : 0;
      q[2] = a ? uint8_t(b / a) : 0;
      q[3] = n ? uint8_t(a / n) : 0;
    }
  }
  return out;
}

void ceUploadIcon(const std::string& hash, const std::string& png, const shell::Config& c) {
  auto [body, type] = http::formBody({{"h", hash}}, {{"image", hash + ".png", png, "image/png"}});
  hub::hubDo(c, "POST", "/api/char/icon/up", hub::MultipartBody{std::move(body), std::move(type)});
}

void ceIconsFor(const fs::path& G, nlohmann::json& catalog, const shell::Config& c) {
  auto& icons = ceIcons();
  std::vector<std::pair<nlohmann::json*, std::string>> wanted;  // item -> hash
  std::map<std::string, std::string> pngOf;                     // hash -> PNG, of this call
  size_t made = 0;
  for (nlohmann::json* item : ceItemsOf(catalog)) {
    std::string path;
    if (auto it = item->find("i"); it != item->end() && it->is_string()) path = it->get<std::string>();
    // Both keys go before any test below, so an item that ends up without an icon carries neither
    // its local path nor a hash that came with the catalogue.
    item->erase("i");
    item->erase("h");
    if (path.empty()) continue;
    CeIcon rec;
    bool cached = false;
    {
      std::scoped_lock l(icons.mu);
      if (auto it = icons.cache.find(path); it != icons.cache.end()) {
        rec = it->second;
        cached = true;
      }
    }
    if (!cached) {
      // made counts failed attempts too. Items whose icon is already cached are still served after
      // the limit is reached.
      if (made == kCeIconsMade) continue;  // a later catalogue makes it
      rec = ceMakeIcon(G, path);
      ++made;
      std::scoped_lock l(icons.mu);
      // Emptying the cache also gives failed paths another try. pngOf keeps its own copies, so
      // icons met earlier in this call can still be uploaded.
      if (icons.cache.size() > kCeIconCacheMax) icons.cache.clear();
      icons.cache[path] = rec;
    }
    if (rec.failed || rec.hash.empty()) continue;
    pngOf.emplace(rec.hash, rec.png);
    wanted.emplace_back(item, rec.hash);
  }
  std::vector<std::string> unknown;
  {
    std::scoped_lock l(icons.mu);
    // The set drops duplicates, so a hash shared by several items is asked about once.
    std::set<std::string> sorted;
    for (const auto& [item, hash] : wanted)
      if (!icons.known.count(hash)) sorted.insert(hash);
    unknown.assign(sorted.begin(), sorted.end());
  }
  std::set<std::string> unusable;
  if (!unknown.empty()) {
    const std::vector<std::string> asked(unknown.begin(),
                                         unknown.begin() + std::ptrdiff_t(std::min(unknown.size(), kCeIconsAsked)));
    std::set<std::string> missing;
    bool ok = true;
    try {
      nlohmann::json r;
      hub::hubDo(c, "POST", "/api/char/icons/has", nlohmann::json{{"h", asked}}, &r);
      for (const auto& v : hub::jList(r, "missing"))
        if (v.is_string()) missing.insert(v.get<std::string>());
    } catch (const std::exception&) {
      ok = false;  // none of the asked icons can be named this time
    }
    size_t uploads = 0;
    for (const auto& hash : asked) {
      // These hashes aren't added to known, so a later catalogue asks about them again.
      if (!ok) {
        unusable.insert(hash);
        continue;
      }
      bool held = !missing.count(hash);
      if (!held) {
        auto png = pngOf.find(hash);
        // Only uploads that succeed count towards kCeIconsUp. A missing hash past that limit is
        // unusable for this call and gets its turn with a later catalogue.
        if (png != pngOf.end() && !png->second.empty() && uploads < kCeIconsUp) {
          try {
            ceUploadIcon(hash, png->second, c);
            ++uploads;
            held = true;
          } catch (const std::exception&) {
            held = false;  // the item goes without this icon
          }
        }
      }
      if (held) {
        std::scoped_lock l(icons.mu);
        icons.known.insert(hash);
      } else {
        unusable.insert(hash);
      }
    }
  }
  for (auto& [item, hash] : wanted)
    if (!unusable.count(hash)) (*item)["h"] = hash;
}

Picture ceShotCrop(const Picture& pic) {
  // Cuts the middle to 3:4 at full height: 1920x1080 gives a width of 810 starting at column 555.
  // A picture narrower than that keeps its whole width.
  const int nw = std::min(pic.width, pic.height * 3 / 4);
  const int left = (pic.width - nw) / 2;
  Picture out;
  out.width = nw;
  out.height = pic.height;
  out.rgba.resize(size_t(nw) * size_t(pic.height) * 4);
  for (int y = 0; y < pic.height; ++y)
    std::copy_n(pic.rgba.data() + (size_t(y) * size_t(pic.width) + size_t(left)) * 4, size_t(nw) * 4,
                out.rgba.data() + size_t(y) * size_t(nw) * 4);
  // The 810x1080 example comes out as 750x1000.
  return pic.height > 1000 ? ceFit(out, 750, 1000) : out;
}

void charShotOp(const fs::path& G, const shell::Config& c, const bridge::Request& req) {
  static const RE2 idRe("^[0-9a-f]{12}$");
  const std::string id = req.get("id");
  if (!RE2::FullMatch(id, idRe)) throw Error("bad picture id");
  std::vector<std::pair<std::string, std::string>> fields = {{"id", id}};
  // When the game reports an error, its text is sent in place of a picture and the file field
  // isn't looked at.
  if (const std::string err = trimSpace(req.get("error")); !err.empty()) {
    fields.emplace_back("error", clip(err, 160));
    auto [body, type] = http::formBody(fields, {});
    hub::hubDo(c, "POST", "/api/char/shot", hub::MultipartBody{std::move(body), std::move(type)});
    return;
  }
  const fs::path file = hub::gamePicture(G, req.get("file"));
  const auto& under = contentHooks().isUnder;
  // This must pass before gone exists, since gone deletes the file on every way out. Without the
  // isUnder hook the picture is refused.
  if (!under || !under(file, ceDir(G)) || file.filename().string() != "charshot_" + id + ".png")
    throw Error("that picture can't be sent");
  struct Gone {
    fs::path p;
    ~Gone() {
      // The error code overload keeps remove from throwing inside a destructor, which could end
      // the program during another error.
      std::error_code ec;
      fs::remove(p, ec);  // sent or not, the picture is done with
    }
  } gone{file};
  RegularRead rd = readRegularFile(file, kCeShotCap);
  if (rd.outcome == ReadOutcome::notRegular || rd.outcome == ReadOutcome::tooLarge)
    throw Error("the game's picture isn't there");
  if (rd.outcome != ReadOutcome::ok) throw Error("read " + file.string() + ": the file can't be read");
  Picture pic;
  try {
    pic = decodePicture(rd.data);
  } catch (const std::exception&) {
    throw Error("can't read the game's picture");
  }
  // ceShotCrop steps 4 bytes a pixel, so the picture is brought to RGBA8 first.
  const Picture shot = ceShotCrop(shell::toRGBA8(pic));
  std::string jpeg = encodeJPEG(shot.width, shot.height, shot.rgba, 85);
  auto [body, type] = http::formBody(fields, {{"image", "character.jpg", std::move(jpeg), "image/jpeg"}});
  hub::hubDo(c, "POST", "/api/char/shot", hub::MultipartBody{std::move(body), std::move(type)});
}

void ceIconsReset() {
  auto& icons = ceIcons();
  std::scoped_lock l(icons.mu);
  icons.cache.clear();
  icons.known.clear();
}
}  // namespace ov::content
