/*
 * Answers the page that turns screenshots into wallpapers: it lists screenshots and their
 * thumbnails, saves a picture sent by the page, and moves wallpapers between the wallpapers folder
 * and the removed one. A save runs from the JSON body through base64 to wmSave, which makes a file
 * name, judges the size, decodes, crops and scales the picture, and writes the PNG. File names
 * from requests must match a fixed pattern before a path is built from them. Refusals meant for
 * the user travel as BadErr, with the text "exists" kept as a signal for a taken name. Requests
 * share a locked thumbnail cache and an atomic counter for temporary names.
 */
#include "media/wallpaper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "media/services.h"
#include "shell/no_game_folder.h"
#include "shell/picture_fit.h"
#include "saves/sg_post.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "world/tile/kit/png_writer.h"
namespace ov::media {
using nlohmann::json;
namespace {
// The 40 characters allowed here match the limit wmSave passes to wmSlug; a longer slug would save
// a file that the list, the image route and the move all ignore. Neither this pattern nor shotRule
// lets a slash through.
OV_RE(wallRule, R"(^my_[A-Za-z0-9_\-]{1,40}\.png$)")
OV_RE(shotRule, R"(^[A-Za-z0-9_\-. ]{1,120}\.(png|jpg|jpeg)$)")

constexpr uint64_t kShotMax = 60ull * 1024 * 1024;
// Applied after sorting, so the newest screenshots are the ones kept.
constexpr size_t kShotsShown = 300;
constexpr size_t kThumbCacheMax = 300;
// This limits the JSON body. Base64 turns 3 bytes into 4 characters, so 40 MiB carry a picture of
// a little under 30 MiB.
constexpr size_t kSaveBodyMax = 40ull * 1024 * 1024;
constexpr std::string_view kNoGame = shell::kNoGameFolder;

// at is the modification time in whole seconds.
struct Stat {
  bool regular = false;
  int64_t size = 0, at = 0;
};
// lstat describes a link itself and not its target, so a link is never regular here. A dangling
// link still yields a value, which makes its name count as taken. Any failure of lstat, not only a
// missing file, gives nullopt.
std::optional<Stat> statNoFollow(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return Stat{S_ISREG(st.st_mode), int64_t(st.st_size), int64_t(st.st_mtime)};
}

// Finished thumbnails by path, size, time and width. mu guards pngs, since requests may run at the
// same time.
struct ThumbCache {
  std::mutex mu;
  std::map<std::string, std::string> pngs;
};
ThumbCache& thumbCache() {
  static ThumbCache c;
  return c;
}

// "no-cache" makes the browser ask again before reusing its copy, which matters because a
// wallpaper can be overwritten under the same name.
void serveFile(http::Response& res, const fs::path& path) {
  const std::string lower = toLowerASCII(path.string());
  studioServe(res, path, lower.ends_with(".jpg") || lower.ends_with(".jpeg") ? "image/jpeg" : "image/png", "no-cache");
}

std::string pngBytes(const Picture& pic) { return tile::rgbaPNG(pic.width, pic.height, pic.rgba.data()); }

// A straight-alpha copy of the region, replacing rather than blending.
Picture cropOf(const Picture& src, int left, int top, int w, int h) {
  // The region must lie within src: rows are copied without a bounds check. wmFit ensures this by
  // never taking a side longer than the picture's.
  Picture out;
  out.width = w;
  out.height = h;
  out.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    std::copy_n(src.rgba.data() + (size_t(top + y) * src.width + left) * 4, size_t(w) * 4, out.rgba.data() + size_t(y) * w * 4);
  return out;
}

// Together with the process id this gives two writers of the same target different temporary
// names, across threads as well as processes.
std::atomic<uint64_t> tempCounter{0};
}  // namespace

fs::path wmDir(const fs::path& game) { return shell::modDataFolder(game) / "wallpapers"; }
fs::path wmRemovedDir(const fs::path& game) { return shell::modDataFolder(game) / "wallpapers_removed"; }

// Keeps ASCII letters, digits, "_" and "-", and turns each run of other bytes into one "_". "Été à
// la ferme" first becomes "_t_la_ferme" and then, with its ends trimmed, "t_la_ferme". Text
// without an ASCII letter or digit gives "", which callers must handle.
std::string wmSlug(std::string_view text, size_t max) {
  const std::string t = trimSpace(text);
  std::string out;
  bool run = false;
  for (unsigned char c : t) {
    // isalnum may accept bytes above 0x7F in some locales, so the range is tested too. c is
    // unsigned because a negative value would be undefined for isalnum.
    if (std::isalnum(c) && c < 0x80) {
      out += char(c);
      run = false;
    } else if (c == '_' || c == '-') {
      out += char(c);
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    } else {
      // a multi-byte character or a longer run: one "_" stands for the whole run
    }
  }
  auto trimEnds = [](std::string& s) {
    size_t a = s.find_first_not_of("_-");
    if (a == std::string::npos) return s.clear();
    s = s.substr(a, s.find_last_not_of("_-") - a + 1);
  };
  trimEnds(out);
  // The cut can leave a "_" or "-" at the new end, so the ends are trimmed again and the result
  // may be shorter than max. out is pure ASCII by now, so no character is split.
  if (out.size() > max) {
    out.resize(max);
    trimEnds(out);
  }
  return out;
}

std::vector<wmShot> wmShotsIn(const fs::path& dir) {
  std::vector<wmShot> out;
  if (dir.empty()) return out;
  // With an error code, a missing or unreadable folder gives an empty list, and an error halfway
  // keeps what was found so far.
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!RE2::FullMatch(name, shotRule())) continue;
    auto st = statNoFollow(it->path());
    // The thumbnail route reads with the same limit, so a larger file would be listed without a
    // thumbnail to show.
    if (!st || !st->regular || uint64_t(st->size) > kShotMax) continue;
    out.push_back({name, st->size, st->at});
  }
  // Newest first, and before the cut below, which would otherwise drop files in arbitrary
  // directory order.
  std::sort(out.begin(), out.end(), [](const wmShot& a, const wmShot& b) { return a.at > b.at; });
  if (out.size() > kShotsShown) out.resize(kShotsShown);
  return out;
}
std::vector<wmShot> wmShots() { return wmShotsIn(bridge::coverShotDir()); }

std::vector<StudioFile> studioFiles(const fs::path& folder, const RE2& rule) {
  std::vector<StudioFile> rows;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!RE2::FullMatch(name, rule)) continue;
    auto st = statNoFollow(it->path());
    if (!st || !st->regular) continue;
    rows.push_back({std::move(name), st->size, st->at});
  }
  // Times are whole seconds, so ties are likely; the stable sort leaves those in directory order.
  std::stable_sort(rows.begin(), rows.end(), [](const StudioFile& a, const StudioFile& b) { return a.at > b.at; });
  return rows;
}

// Creates target without replacing anything. write gets a hidden name in the same folder, so a
// half-written file never appears under the real name. On failure the temporary file is removed,
// and the caller gets BadErr "exists" if the target is there by then, or else the original
// exception.
void studioPutNew(const fs::path& target, const std::function<void(const fs::path&)>& write) {
  // Written beside, then moved in only while the name is still free.
  const fs::path tmp =
      target.parent_path() / fmt::format(".{}.{}.{}.tmp", target.filename().string(), ::getpid(), tempCounter++);
  std::error_code ec;
  try {
    write(tmp);
    moveNoReplace(tmp, target);
  } catch (const std::exception&) {
    // The error code keeps a failed clean-up from throwing over the error being handled.
    fs::remove(tmp, ec);
    if (statNoFollow(target)) throw BadErr("exists");
    throw;
  }
}

void studioMoveRoutes(http::Mux& mux, const std::string& prefix, std::function<fs::path()> gameOf, FolderOf dir,
                      FolderOf removed, StudioMover move) {
  // One handler serves both directions, with the two folders swapped. The captures are copies
  // because the handlers outlive this call.
  auto mover = [=](bool back) {
    return [=](const http::Request& req) {
      json b = json::object();
      shell::sgBody(req, b);
      // Asked for on each request, so a game folder chosen later is picked up without registering
      // the routes again.
      const fs::path game = gameOf();
      if (game.empty()) throw BadErr(std::string(kNoGame));
      const std::string f = saves::sgText(b, "f");
      if (back) move(removed(game), dir(game), f);
      else move(dir(game), removed(game), f);
      return json{{"ok", true}};
    };
  };
  saves::sgPost(mux, prefix + "/remove", mover(false));
  saves::sgPost(mux, prefix + "/back", mover(true));
}

void studioServe(http::Response& res, const fs::path& path, std::string_view type, std::string_view cache) {
  // Only a plain file of the folder itself: a link placed there is not followed.
  RegularRead r = readRegularFile(path, size_t(256) << 20);
  // Missing, too large (over 256 MiB) and not a plain file all get the same 404.
  if (r.outcome != ReadOutcome::ok) return res.text(404, "404 page not found");
  res.setHeader("Cache-Control", std::string(cache));
  res.send(type, std::move(r.data));
}

json wmList(const fs::path& folder) {
  json out = json::array();
  for (const auto& r : studioFiles(folder, wallRule())) {
    // Cuts "my_" and ".png", 7 characters in all: "my_red_barn.png" has 15, so 8 are left,
    // "red_barn", shown as "red barn". wallRule guarantees at least 8 characters, so the
    // subtraction can't wrap. An underscore the user typed is shown as a space too.
    std::string shown = r.file.substr(3, r.file.size() - 7);
    std::replace(shown.begin(), shown.end(), '_', ' ');
    out.push_back({{"file", r.file}, {"name", shown}, {"size", r.size}, {"at", r.at}});
  }
  return out;
}

// Blends the two nearest source pixels along each axis. If either side shrinks to less than half,
// that would skip source pixels, so scaleNRGBA takes over: 2001 to 1000 goes there, 2000 to 1000
// stays here. The source needs at least one pixel a side.
Picture wmScale(const Picture& src, int w, int h) {
  const int sw = src.width, sh = src.height;
  if (2 * w < sw || 2 * h < sh) return shell::scaleNRGBA(src, w, h);
  Picture out;
  out.width = w;
  out.height = h;
  out.rgba.resize(size_t(w) * h * 4);
  struct Tap {
    int a, b;
    double f;
  };
  auto taps = [](int target, int source) {
    std::vector<Tap> t(static_cast<size_t>(target));
    for (int i = 0; i < target; i++) {
      // Lines up pixel centres. From 2 pixels to 4 the positions are -0.25, 0.25, 0.75 and 1.25:
      // the first is raised to 0, and the last has its second neighbour held at pixel 1 by the min
      // below.
      double s = double(source) * (i + 0.5) / target - 0.5;
      if (s < 0) s = 0;
      int a = int(std::floor(s));
      int b = std::min(a + 1, source - 1);
      t[size_t(i)] = {a, b, s - a};
    }
    return t;
  };
  // Neighbours and weights depend on the column or the row alone, so they are worked out once and
  // not for every pixel.
  const auto xs = taps(w, sw), ys = taps(h, sh);
  for (int y = 0; y < h; y++) {
    const Tap& ty = ys[size_t(y)];
    const uint8_t* r0 = src.rgba.data() + size_t(ty.a) * sw * 4;
    const uint8_t* r1 = src.rgba.data() + size_t(ty.b) * sw * 4;
    uint8_t* o = out.rgba.data() + size_t(y) * w * 4;
    for (int x = 0; x < w; x++) {
      const Tap& tx = xs[size_t(x)];
      for (int c = 0; c < 4; c++) {
        const double top = r0[tx.b * 4 + c] * tx.f + r0[tx.a * 4 + c] * (1 - tx.f);
        const double bottom = r1[tx.b * 4 + c] * tx.f + r1[tx.a * 4 + c] * (1 - tx.f);
        // The added 0.5 turns the cast's truncation into rounding, and the clamp keeps the value
        // within a byte.
        const double v = bottom * ty.f + top * (1 - ty.f) + 0.5;
        o[x * 4 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return out;
}

// Takes the largest centred region with the wallpaper's proportions, then scales it. Full width is
// tried first, and full height if that would need more rows than there are. For a 16:9 target, a
// 1000 × 1000 picture gives 1000 × 562 starting at row 219. The products are 64-bit so that large
// sides can't overflow.
Picture wmFit(const Picture& pic) {
  if (pic.width == kWallW && pic.height == kWallH) return pic;
  int cw = pic.width, ch = int(int64_t(pic.width) * kWallH / kWallW);
  if (ch > pic.height) {
    ch = pic.height;
    cw = int(int64_t(pic.height) * kWallW / kWallH);
  }
  // Integer division can bring a side of a very thin picture down to 0, which the scaling can't
  // work with.
  cw = std::max(cw, 1);
  ch = std::max(ch, 1);
  Picture crop = cropOf(pic, (pic.width - cw) / 2, (pic.height - ch) / 2, cw, ch);
  return wmScale(crop, kWallW, kWallH);
}

// Returns the file name, "my_<slug>.png". The cheap checks come first, so a bad name or an absurd
// size costs no decoding, and the folder is made only once the wallpaper is ready.
std::string wmSave(const fs::path& game, std::string_view name, std::string_view bytes, bool overwrite) {
  if (game.empty()) throw BadErr(std::string(kNoGame));
  const std::string slug = wmSlug(name, 40);
  if (slug.empty()) throw BadErr("give the wallpaper a name (letters and numbers)");
  // The size the header declares is judged before any pixel memory is taken.
  PictureInfo info = pictureInfo(bytes.substr(0, std::min<size_t>(bytes.size(), 1 << 20)));
  if (info.format == PictureFormat::None) throw BadErr("that picture couldn't be read");
  // At the upper limit the decoded picture takes 12000 × 12000 × 4 bytes, 576 MB.
  if (info.width < 100 || info.height < 100 || info.width > 12000 || info.height > 12000)
    throw BadErr("that picture is too small or too big");
  Picture pic;
  try {
    pic = decodePicture(bytes, int64_t(12000) * 12000);
  } catch (const std::exception&) {
    throw BadErr("that picture couldn't be read");
  }
  // Checked again on the decoded picture, because that is the size the crop works with; the header
  // was only a declaration.
  if (pic.width < 100 || pic.height < 100 || pic.width > 12000 || pic.height > 12000)
    throw BadErr("that picture is too small or too big");
  Picture wall = wmFit(pic);
  const fs::path dir = wmDir(game);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !dirExists(dir)) throw BadErr("the wallpapers folder couldn't be made");
  const std::string file = "my_" + slug + ".png";
  const fs::path target = dir / file;
  // An early answer for the common case. A file appearing after this check is still caught by
  // studioPutNew, which moves only onto a free name.
  if (!overwrite && statNoFollow(target)) throw BadErr("exists");
  try {
    if (overwrite) shell::writePNG(target, wall);
    else studioPutNew(target, [&](const fs::path& tmp) { shell::writePNG(tmp, wall); });
  } catch (const BadErr&) {
    // Lets "exists" from studioPutNew through unchanged, because the save route compares that
    // exact text.
    throw;
  } catch (const std::exception&) {
    throw BadErr("the wallpaper couldn't be saved");
  }
  return file;
}

// Moves one file between two folders without replacing anything. The name must match rule before
// it becomes part of a path, so rule itself has to keep path separators out. The target folder is
// made when needed.
void studioMove(const fs::path& from, const fs::path& to, std::string_view file, const RE2& rule,
                std::string_view notOurs) {
  if (!RE2::FullMatch(file, rule)) throw BadErr(std::string(notOurs));
  const fs::path src = from / std::string(file), dst = to / std::string(file);
  auto st = statNoFollow(src);
  if (!st || !st->regular) throw BadErr("it isn't there any more");
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec || !dirExists(to)) throw BadErr("the folder couldn't be made");
  if (statNoFollow(dst)) throw BadErr("one with that name is already there");
  try {
    moveNoReplace(src, dst);
  } catch (const Error&) {
    // The name may have been taken between the check and the move, so a second look picks the
    // right message.
    if (statNoFollow(dst)) throw BadErr("one with that name is already there");
    throw BadErr("it couldn't be moved");
  }
}

void wmMove(const fs::path& from, const fs::path& to, std::string_view file) {
  studioMove(from, to, file, wallRule(), "that isn't one of your wallpapers");
}

void wallpaperRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf, std::function<fs::path()> shotsOf) {
  mux.handle("/api/wall/shots", [shotsOf](const http::Request&, http::Response& res) {
    saves::sgJSONHeaders(res);
    const fs::path dir = shotsOf();
    json shots = json::array();
    for (const auto& s : wmShotsIn(dir)) shots.push_back({{"name", s.name}, {"size", s.size}, {"at", s.at}});
    // hasFolder lets the page tell a missing screenshot folder from an empty one.
    shell::writeJSON(res, {{"ok", true}, {"shots", std::move(shots)}, {"hasFolder", !dir.empty()}});
  });
  mux.handle("/api/wall/shot", [shotsOf](const http::Request& req, http::Response& res) {
    const fs::path dir = shotsOf();
    const std::string f = req.queryValue("f");
    // shotRule allows dots within a name, so "a..png" would match; the search for ".." refuses it.
    if (dir.empty() || !RE2::FullMatch(f, shotRule()) || f.find("..") != std::string::npos)
      return res.text(404, "404 page not found");
    const fs::path path = dir / f;
    int64_t w = 0;
    // Without a positive number in w the original file is sent, unscaled and not cached here.
    if (!parseInt(req.queryValue("w"), w) || w <= 0) return serveFile(res, path);
    auto st = statNoFollow(path);
    if (!st || !st->regular) return res.text(404, "404 page not found");
    // 10 becomes 64 and 5000 becomes 640, which also bounds how many sizes of one picture can
    // enter the cache.
    w = std::clamp<int64_t>(w, 64, 640);
    // Size and time are part of the key, so a changed screenshot misses its old thumbnail. The old
    // entry stays until the cache is next emptied.
    const std::string key = fmt::format("{}|{}|{}|{}", path.string(), st->size, st->at, w);
    ThumbCache& c = thumbCache();
    std::string png;
    {
      // The lock covers only the lookup; decoding runs without it, so one slow picture doesn't
      // hold up the others. Two requests may then make the same thumbnail, and the later one
      // simply stores it again.
      std::scoped_lock l(c.mu);
      if (auto it = c.pngs.find(key); it != c.pngs.end()) png = it->second;
    }
    if (png.empty()) {
      RegularRead r = readRegularFile(path, kShotMax);
      if (r.outcome != ReadOutcome::ok) return res.text(404, "404 page not found");
      try {
        PictureInfo info = pictureInfo(std::string_view(r.data).substr(0, std::min<size_t>(r.data.size(), 1 << 20)));
        // Judged from the header before decoding. The throw is caught just below and becomes a
        // 404.
        if (info.width > 8192 || info.height > 8192) throw Error("picture too large");
        png = pngBytes(shell::sgFit(decodePicture(r.data, int64_t(8192) * 8192), int(w)));
      } catch (const std::exception&) {
        return res.text(404, "404 page not found");
      }
      std::scoped_lock l(c.mu);
      // Emptied as a whole, with no record of use. The test comes before the insert, so the map
      // holds at most 301 entries.
      if (c.pngs.size() > kThumbCacheMax) c.pngs.clear();
      c.pngs[key] = png;
    }
    // The browser may reuse a thumbnail for ten minutes without asking.
    res.setHeader("Cache-Control", "max-age=600");
    res.send("image/png", std::move(png));
  });
  mux.handle("/api/wall/mine", [gameOf](const http::Request&, http::Response& res) {
    saves::sgJSONHeaders(res);
    const fs::path game = gameOf();
    if (game.empty()) return shell::writeJSON(res, {{"ok", false}, {"error", std::string(kNoGame)}});
    shell::writeJSON(res, {{"ok", true}, {"mine", wmList(wmDir(game))}, {"removed", wmList(wmRemovedDir(game))}, {"w", kWallW}, {"h", kWallH}});
  });
  mux.handle("/api/wall/img", [gameOf](const http::Request& req, http::Response& res) {
    const fs::path game = gameOf();
    const std::string f = req.queryValue("f");
    if (game.empty() || !RE2::FullMatch(f, wallRule())) return res.text(404, "404 page not found");
    // Only the exact value "1" selects the removed folder.
    serveFile(res, (req.queryValue("removed") == "1" ? wmRemovedDir(game) : wmDir(game)) / f);
  });
  http::RouteRule saveRule = shell::postRule(kSaveBodyMax);
  saveRule.streamBody = true;  // a body over the limit gets the page's own JSON answer
  mux.handle(
      "/api/wall/save",
      [gameOf](const http::Request& req, http::Response& res) {
        res.setHeader("Content-Type", "application/json");
        std::string body;
        const http::BodyRead got = http::readBody(req, kSaveBodyMax, [&](std::string_view piece) {
          body.append(piece);
          return true;
        });
        if (http::bodyFailed(got, res)) return;
        // Parsing without exceptions marks bad JSON as discarded. A body that wasn't read to its
        // end gets the same mark, so one test covers both.
        json in = got == http::BodyRead::Done ? json::parse(body, nullptr, false) : json(json::value_t::discarded);
        if (in.is_discarded() || !in.is_object())
          return shell::writeJSON(res, {{"ok", false}, {"error", "The picture is too big"}});
        std::string png = saves::sgText(in, "png");
        // The page may send a data URL: in "data:image/png;base64,iVBO" the payload starts after
        // the comma.
        if (png.starts_with("data:"))
          if (size_t comma = png.find(',', 1); comma != std::string::npos) png = png.substr(comma + 1);
        std::string bytes;
        if (!base64Decode(png, bytes)) return shell::writeJSON(res, {{"ok", false}, {"error", "The picture couldn't be read"}});
        try {
          std::string file = wmSave(gameOf(), saves::sgText(in, "name"), bytes, saves::sgBool(in, "overwrite"));
          shell::writeJSON(res, {{"ok", true}, {"file", file}});
        } catch (const BadErr& e) {
          // A taken name gets its own flag besides the message, so the page can tell it from other
          // refusals and send the picture again with overwrite.
          if (std::string_view(e.what()) == "exists")
            return shell::writeJSON(res, {{"ok", false}, {"exists", true}, {"error", "You already have a wallpaper with that name"}});
          shell::writeJSON(res, shell::sgErr(e));
        }
      },
      saveRule);
  studioMoveRoutes(mux, "/api/wall", gameOf, wmDir, wmRemovedDir, wmMove);
}

void wallpaperRoutes(http::Mux& mux) {
  // Passes functions and not paths, so the folders are looked up on each request.
  wallpaperRoutesIn(mux, [] { return bridge::sgGame(); }, [] { return bridge::coverShotDir(); });
}
}  // namespace ov::media
