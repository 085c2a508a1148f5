/*
 * Turns the path of a map picture into pixels ready for upload. liveMapBytes finds the file in a
 * mod or in the game's data folder, liveDecode picks the decoder by content and not by extension,
 * and liveCropScale cuts out the wanted part and shrinks it. The first two throw when they cannot
 * go on, while an unusable cut falls back to the whole picture.
 */
#include "phone/commerce/live_picture.h"
#include <sys/stat.h>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/launch.h"
#include "mods/mod_files.h"
#include "saves/services.h"
#include "updates/mods_folder.h"
#include "world/tile/kit/dds.h"
namespace ov::phone::commerce {
// Held in a variable so that the folder lookup can be replaced, as the tests do. It has no lock,
// so it must not be changed while a request runs.
std::function<std::string(const shell::Config&)> liveGameDir = [](const shell::Config& c) {
  bridge::LaunchEnv env = bridge::systemLaunchEnv();
  env.fileTest = [](const fs::path& p) { return fileExists(p); };
  env.readFile = [](const fs::path& p) { return readFile(p); };
  return saves::fs25InstallDir(c, env);
};

namespace {
bool isLiveModName(std::string_view s) {
  // Letters, digits, '_' and '-' only: with no dot or slash, the name cannot point to another
  // folder.
  if (s.empty() || s.size() > 80) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '-'))
      return false;
  return true;
}

// A "/mods/<name>/<inner>" path (any letter case of "mods"): the name and inner path.
std::pair<std::string, std::string> liveModsPath(const std::string& p) {
  const std::string low = toLowerASCII(p);
  // Searches a lower-case copy but cuts from the original, which works because lowering ASCII
  // keeps every position. The last "/mods/" wins.
  size_t at = low.rfind("/mods/");
  if (at == std::string::npos) return {};
  std::string rest = p.substr(at + 6);
  size_t slash = rest.find('/');
  // Both parts are required: "/mods/overview.png" has no slash after the name and counts as no mod
  // path.
  if (slash == std::string::npos || slash == 0) return {};
  return {rest.substr(0, slash), rest.substr(slash + 1)};
}
}  // namespace

std::string liveMapBytes(const fs::path& G, const std::string& path, const shell::Config& c) {
  std::string p = trimSpace(path);
  // Done first, so the searches below have to deal with one kind of slash only.
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  if (p.empty() || p.find("..") != std::string::npos) throw Error("not a map picture");
  size_t lastSlash = p.rfind('/');
  size_t dot = p.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/overview" has no extension.
  std::string ext = dot == std::string::npos || (lastSlash != std::string::npos && dot < lastSlash) ? "" : toLowerASCII(p.substr(dot));
  if (ext != ".dds" && ext != ".png" && ext != ".jpg" && ext != ".jpeg") throw Error("not a map picture");
  auto [mod, inner] = mods::modRel(p);
  // A full path works too: "C:/Games/MODS/FS25_Hill.zip/maps/overview.png" gives "FS25_Hill.zip"
  // and "maps/overview.png".
  if (mod.empty()) std::tie(mod, inner) = liveModsPath(p);
  if (!mod.empty()) {
    // Must come before the name check, which refuses dots.
    if (mod.size() >= 4 && mod.compare(mod.size() - 4, 4, ".zip") == 0) mod.resize(mod.size() - 4);
    if (!isLiveModName(mod) || G.empty()) throw Error("can't find the map mod");
    mods::modFS m;
    try {
      // Only the mod's name is taken from the path; the folder is the one that belongs to G.
      m = mods::openMod(updates::modsFolder(G.string()), mod);
    } catch (const std::exception&) {
      throw Error("can't open the map mod");
    }
    std::string bytes = m.read(inner, kLivePictureCap);
    m.Close();
    return bytes;
  }
  // Whatever stands before the first "data/" is dropped and the rest is placed under the install
  // folder.
  size_t data = toLowerASCII(p).find("data/");
  if (data == std::string::npos) throw Error("can't find the map picture");
  const std::string dir = liveGameDir(c);
  if (dir.empty()) throw Error("Ostrevane Vorn couldn't find the game's folder (set it in Settings)");
  const fs::path file = fs::path(dir) / p.substr(data);
  // Checked on the joined path, before the file is opened.
  if (!saves::isUnder(file, fs::path(dir) / "data")) throw Error("outside the game folder");
  auto r = readRegularFile(file, kLivePictureCap);
  if (r.outcome != ReadOutcome::ok) throw Error("the game's map picture isn't readable (it may be packed in the game's archives)");
  return std::move(r.data);
}

Picture liveDecode(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "DDS ") {
    tile::ddsImage d = tile::decodeDDS(bytes);
    Picture p;
    p.width = d.W;
    p.height = d.H;
    p.rgba = std::move(d.Pix);
    if (p.width <= 0 || p.height <= 0) throw Error("bad size");
    return p;
  }
  return decodePicture(bytes);
}

Picture liveCropScale(const Picture& pic, double scale, double offX, double offZ) {
  const int W = pic.width, H = pic.height;
  int w = int(W * scale), h = int(H * scale), x0 = int(W * offX), y0 = int(H * offZ);
  // A cut under 16 pixels on a side, or one that passes the edge, is replaced by the whole
  // picture: 500 pixels from 600 would end at 1100 of 1000. The sums use 64 bits so that they
  // cannot overflow.
  if (w < 16 || h < 16 || x0 < 0 || y0 < 0 || int64_t(x0) + w > W || int64_t(y0) + h > H) {
    w = W;
    h = H;
    x0 = y0 = 0;
  }
  // Finds the smallest whole factor that brings both sides within the limit, which keeps the
  // proportions. 5000 by 3000 gives 3, so 1666 by 1000, and the last two columns are left out.
  int f = 1;
  while (w / f > kLiveSideMax || h / f > kLiveSideMax) ++f;
  Picture out;
  out.width = w / f;
  out.height = h / f;
  // Alpha is set here once; the loop below writes only the three colours.
  out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 255);
  const uint64_t ff = uint64_t(f) * uint64_t(f);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      uint64_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < f; ++dy) {
        const uint8_t* s = pic.rgba.data() + ((size_t(y0) + size_t(y) * f + dy) * size_t(W) + size_t(x0) + size_t(x) * f) * 4;
        for (int dx = 0; dx < f; ++dx, s += 4) {
          // Multiplying by 257 stretches 0..255 to 0..65535. Premultiplied colours already contain
          // their alpha, so they get full weight; others are darkened by it, and a fully
          // transparent pixel adds black.
          const uint32_t a = pic.premultiplied ? 65535u : uint32_t(s[3]) * 257u;
          for (int k = 0; k < 3; ++k) sum[k] += uint64_t(uint32_t(s[k]) * 257u) * a / 65535u;
        }
      }
      uint8_t* d = out.rgba.data() + (size_t(y) * size_t(out.width) + size_t(x)) * 4;
      // The mean of the f by f source pixels, brought back to 8 bits: a plain 200 is summed as
      // 51400 per pixel, and 51400 >> 8 is 200 again.
      for (int k = 0; k < 3; ++k) d[k] = uint8_t((sum[k] / ff) >> 8);
    }
  return out;
}
}  // namespace ov::phone::commerce
