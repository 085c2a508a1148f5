/*
 * Turns one stored screenshot into an edited JPEG and answers with its name, its size and a small
 * preview. atsXShotEdit checks the request before it touches the file, then decodes, crops and
 * scales the picture, paints the frame around it, runs the picture's pixels through the filter and
 * lays the badge on top. The file is saved first, then marked as announced, and then the folder is
 * trimmed. atsEditsJoinShots wraps the shared atsShotDirs function so that screenshot lookups find
 * edits too, which is what lets an edit be edited again.
 */
#include "games/ats/apps/shot_edit.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "bridge/videos.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/phone_req.h"
#include "base/pixel_font.h"
#include "games/beamng/shots.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// A limit on the stored bytes, 268435456 of them; the decoded size has its own limit,
// kEditMaxPixels.
constexpr int64_t kEditFileCap = int64_t(256) << 20;
// A new filter needs an entry here, an enumerator, a line in editFilterOf and a case in editApply.
// Without the entry it is refused; without the line in editFilterOf it is accepted but changes
// nothing.
const char* const kEditFilters[] = {"", "none", "bw", "sepia", "warm", "cool", "vivid", "fade", "vintage"};
// editFrameAt paints road for a name it doesn't test, so a frame added here needs its own branch
// there.
const char* const kEditFrames[] = {"", "none", "white", "black", "gold", "road"};
template <size_t N>
bool editInSet(const char* const (&set)[N], std::string_view v) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

enum class EditFilter { none, bw, sepia, warm, cool, vivid, fade, vintage };
// An unknown name becomes none without an error, so a request must pass editInSet first.
EditFilter editFilterOf(std::string_view f) {
  if (f == "bw") return EditFilter::bw;
  if (f == "sepia") return EditFilter::sepia;
  if (f == "warm") return EditFilter::warm;
  if (f == "cool") return EditFilter::cool;
  if (f == "vivid") return EditFilter::vivid;
  if (f == "fade") return EditFilter::fade;
  if (f == "vintage") return EditFilter::vintage;
  return EditFilter::none;
}
// Results may leave 0 to 255 and are held in range later by editByte. Vivid pushes each channel
// away from the gray value l: for (100, 150, 200), l is 140.75 and red becomes 140.75 - 1.45 *
// 40.75 = 81.66.
atsRGB editApply(EditFilter f, atsRGB c) {
  const double r = c.r, g = c.g, b = c.b;
  // The weights add up to 1, so a gray pixel keeps its value.
  const double l = 0.299 * r + 0.587 * g + 0.114 * b;
  auto sepia = [&] {
    return atsRGB{0.393 * r + 0.769 * g + 0.189 * b, 0.349 * r + 0.686 * g + 0.168 * b, 0.272 * r + 0.534 * g + 0.131 * b};
  };
  switch (f) {
    case EditFilter::none: return c;
    case EditFilter::bw: return {l, l, l};
    case EditFilter::sepia: return sepia();
    case EditFilter::warm: return {1.08 * r + 10, 1.02 * g, 0.88 * b};
    case EditFilter::cool: return {0.9 * r, g, 1.1 * b + 10};
    case EditFilter::vivid: return {l + 1.45 * (r - l), l + 1.45 * (g - l), l + 1.45 * (b - l)};
    case EditFilter::fade: return {0.82 * r + 35, 0.82 * g + 35, 0.82 * b + 40};
    // The mean of the pixel and its sepia, dimmed and lifted. The darkening towards the edges
    // depends on position, so atsXShotEdit adds it.
    case EditFilter::vintage: {
      atsRGB s = sepia();
      return {0.9 * (r + s.r) / 2 + 20, 0.9 * (g + s.g) / 2 + 15, 0.85 * (b + s.b) / 2 + 10};
    }
  }
  return c;
}
uint8_t editByte(double v) {
  // Written as a negation so that NaN gives 0 too; converting NaN or an out-of-range double to
  // uint8_t would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v + 0.5);
}
// Real to integer, held inside [lo, hi].
int editClampInt(double v, int lo, int hi) {
  // NaN ends up at lo, and the rest is cut rather than rounded: 15.36 gives 15.
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return int(v);
}

}  // namespace

// On a 64 × 64 picture "0.75,0.5,1,1" keeps columns 48 to 64 and rows 32 to 64: the far edges come
// out as 112 and 96 and are held to 64. x1 and y1 are exclusive.
atsEditRect atsEditCrop(const std::string& crop, int W, int H) {
  if (crop.empty()) return {0, 0, W, H};
  const char* bad = "crop: x,y,w,h from 0 to 1";
  std::array<double, 4> v{};
  size_t at = 0, n = 0;
  for (;; n++) {
    size_t comma = crop.find(',', at);
    std::string part = trimSpace(std::string_view(crop).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    // Must come before the write below, as a fifth part would land outside v.
    if (n >= 4) throw Error(bad);
    double d = 0;
    // NaN passes both range comparisons, so isfinite has to catch it.
    if (!parseDouble(part, d) || !std::isfinite(d) || d < 0 || d > 1) throw Error(bad);
    v[n] = d;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (n != 3) throw Error(bad);
  auto cut = [](double f, int side) { return editClampInt(f * side, 0, side); };  // the parts sum to 2 at most
  // The far edge is cut from the sum, not from two parts cut on their own: 0.29 and 0.29 of 64
  // give 18 and 37, not 18 and 36.
  int left = cut(v[0], W), right = editClampInt((v[0] + v[2]) * W, 0, W);
  int top = cut(v[1], H), bottom = editClampInt((v[1] + v[3]) * H, 0, H);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Applies to a given crop; the early return above lets a smaller whole picture through.
  if (right - left < 16 || bottom - top < 16) throw Error("that crop is too small");
  return {left, top, right, bottom};
}

namespace {

// Takes canvas coordinates, so the patterns run on unbroken around the corners. Gold is a diagonal
// ramp that repeats every 64 steps of x + y: red is 200 at 0, 220 at 32 and 239 at 63.
std::array<uint8_t, 3> editFrameAt(std::string_view frame, int x, int y) {
  if (frame == "white") return {250, 250, 246};
  if (frame == "black") return {12, 12, 12};
  if (frame == "gold") {
    double k = double((x + y) % 64) / 64;
    return {uint8_t(std::lround(200 + 40 * k)), uint8_t(std::lround(160 + 30 * k)), 60};
  }
  // Diagonal stripes 24 steps wide: x + y = 30 gives 30 / 24 = 1, odd, so dark.
  if (((x + y) / 24) % 2 == 0) return {250, 200, 20};  // road
  return {20, 20, 20};
}

std::string editBase36(int64_t v) {
  if (v <= 0) return "0";
  std::string s;
  // Digits come out lowest first, hence the reversal below: 71 gives "z1", then "1z".
  for (; v > 0; v /= 36) s += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
  std::reverse(s.begin(), s.end());
  return s;
}

std::string editBaseName(const std::string& shot) {
  std::string stem = shot.substr(0, shot.rfind('.'));
  if (stem.rfind("edit_", 0) == 0) {
    // Starts at 5 to step over the prefix's own underscore. "edit_loyw3v28_ats_0001" becomes
    // "ats_0001", so names don't grow with repeated edits.
    size_t us = stem.find('_', 5);
    stem = us == std::string::npos ? "" : stem.substr(us + 1);
  }
  return bridge::safeName(stem);
}

// Guarded by atsEditsJoinMu.
bool atsEditsJoined = false;
std::mutex atsEditsJoinMu;
}  // namespace

std::function<int64_t()> atsEditClockMs = [] {
  return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count());
};

// Worked out on each call, so it follows what atsDataDir() returns at the time.
fs::path atsEditsDir() { return atsDataDir() / "edits"; }

void atsEditsJoinShots() {
  std::scoped_lock l(atsEditsJoinMu);
  // A second wrapping would list the folder twice.
  if (atsEditsJoined) return;
  atsEditsJoined = true;
  // The lambda holds its own copy of the earlier function; calling atsShotDirs inside it would
  // recurse without end.
  auto before = atsShotDirs;
  atsShotDirs = [before] {
    auto dirs = before();
    dirs.push_back(atsEditsDir());
    return dirs;
  };
}

atsRGB atsFilterPx(std::string_view filter, atsRGB in) { return editApply(editFilterOf(filter), in); }

void atsDrawMark(Picture& c, int t, int pw, int ph) {
  // The badge is laid out in dots of d pixels: 16 × 11 dots, ending 3 dots short of the right and
  // bottom edges. An area of 1920 × 1080 gives d = 9 and a badge of 144 × 99 pixels at 1749, 954.
  const int d = std::max(2, std::min(pw, ph) / 120);
  const int bw = 16 * d, bh = 11 * d;
  const int x0 = t + pw - 19 * d, y0 = t + ph - 14 * d;
  if (x0 < 0 || y0 < 0) return;
  auto px = [&](int x, int y) -> uint8_t* {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return nullptr;
    return &c.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
  };
  for (int i = 0; i < bh; i++)
    for (int j = 0; j < bw; j++) {
      int mx = std::min(j, bw - 1 - j), my = std::min(i, bh - 1 - i);
      // Rounds the corners: inside a corner's d × d square, pixels farther than d from its inner
      // point stay untouched.
      if (mx < d && my < d && std::hypot(double(mx - d), double(my - d)) > d) continue;
      if (uint8_t* p = px(x0 + j, y0 + i)) {
        for (int k = 0; k < 3; k++) p[k] = uint8_t(p[k] * 35 / 100);
        p[3] = 255;
      }
    }
  const char32_t letters[] = {U'O', U'V'};
  for (int k = 0; k < 2; k++) {
    auto glyph = beamGlyphOf(letters[k]);
    if (!glyph) continue;
    for (int r = 0; r < 7; r++)
      for (int col = 0; col < 5; col++) {
        // Bit 4 is the leftmost of a glyph row's five columns.
        if (!((*glyph)[r] & (16 >> col))) continue;
        // Counted from the area's right and bottom edges, the O fills dot columns -17 to -13 and
        // the V -10 to -6, which leaves two dots of badge on either side and between them.
        int x = t + pw + d * (7 * k + col - 17), y = t + ph + d * (r - 12);
        for (int yy = 0; yy < d; yy++)
          for (int xx = 0; xx < d; xx++)
            if (uint8_t* p = px(x + xx, y + yy)) p[0] = p[1] = p[2] = p[3] = 255;
      }
  }
}

void atsEditsTidy() {
  struct Seen {
    fs::path path;
    std::optional<fs::file_time_type> time;
  };
  std::vector<Seen> files;
  std::error_code ec;
  for (fs::directory_iterator it(atsEditsDir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("edit_", 0) != 0) continue;
    std::error_code tec;
    // Has its own error code, because a failure in ec would end the loop.
    auto t = fs::last_write_time(it->path(), tec);
    files.push_back({it->path(), tec ? std::nullopt : std::optional(t)});
  }
  if (files.size() <= kEditsKept) return;
  // Oldest first. Equal times fall back to the name, where base-36 save times of equal length sort
  // in time order.
  std::sort(files.begin(), files.end(), [](const Seen& a, const Seen& b) {
    if (a.time && b.time && *a.time != *b.time) return *a.time < *b.time;
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();  // unreadable: not older
    return a.path.filename() < b.path.filename();
  });
  // Adding to i avoids an unsigned subtraction. With 31 files just index 0 goes; a failed removal
  // is ignored.
  for (size_t i = 0; i + kEditsKept < files.size(); i++) fs::remove(files[i].path, ec);
}

std::string atsJPEGFit(const Picture& pic, int width, size_t maxBytes) {
  if (pic.width <= 0 || pic.height <= 0 || pic.rgba.empty()) throw Error("empty picture");
  // Quality drops before width does, and starts again at 80 for each width. From 320 the widths
  // are 240, 180, 135, 101, 75, 56 and 42; the next, 31, ends the loop. A start below 32 throws at
  // once.
  for (; width >= 32; width = width * 3 / 4) {
    // Scaled from the original each time, so losses don't add up.
    Picture scaled = beamng::scaleDown(pic, width);
    for (int q : {80, 65, 50, 35}) {
      std::string jpg = encodeJPEG(scaled.width, scaled.height, scaled.rgba, q);
      if (jpg.size() <= maxBytes) return jpg;
    }
  }
  throw Error("the picture is too big");
}

json atsXShotEdit(const std::vector<bridge::Field>& f) {
  const std::string filter = toLowerASCII(atsArg(f, "filter")), frame = toLowerASCII(atsArg(f, "frame"));
  // Both names are checked before the file is looked up, so a wrong filter is reported even for a
  // missing shot.
  if (!editInSet(kEditFilters, filter)) throw Error("filter: none, bw, sepia, warm, cool, vivid, fade or vintage");
  if (!editInSet(kEditFrames, frame)) throw Error("frame: none, white, black, gold or road");
  const std::string shot = atsArg(f, "shot");
  const std::string path = atsShotPath(shot);
  Picture src;
  {
    RegularRead r = readRegularFile(path, size_t(kEditFileCap));
    if (r.outcome == ReadOutcome::tooLarge) throw Error("that picture can't be opened");
    if (r.outcome != ReadOutcome::ok) throw Error("that screenshot isn't there any more");
    PictureInfo info = pictureInfo(r.data);
    // The size in the header is tested before decoding, so a small file that declares a huge
    // picture is refused before its pixels are unpacked. The product is 64-bit because two ints
    // could overflow.
    if (info.format == PictureFormat::None || info.width <= 0 || info.height <= 0 ||
        int64_t(info.width) * info.height > kEditMaxPixels)
      throw Error("that picture can't be opened");
    try {
      src = decodePicture(r.data, kEditMaxPixels);
    } catch (const Error&) {
      throw Error("that picture can't be opened");
    }
  }
  const atsEditRect rc = atsEditCrop(atsArg(f, "crop"), src.width, src.height);
  const int rw = rc.x1 - rc.x0, rh = rc.y1 - rc.y0;
  // Never above 1: a narrow picture is not enlarged.
  const double s = rw <= kEditMaxWidth ? 1.0 : double(kEditMaxWidth) / rw;
  // At least one pixel: a crop of 31000 × 16 would scale to 0.99 rows.
  const int pw = std::max(1, editClampInt(rw * s, 1, rw)), ph = std::max(1, editClampInt(rh * s, 1, rh));
  const bool framed = !frame.empty() && frame != "none";
  // 4% of the shorter scaled side, cut to whole pixels: 1080 gives 43, so 1920 × 1080 becomes 2006
  // × 1166.
  const int t = framed ? std::max(8, int(0.04 * std::min(pw, ph))) : 0;
  Picture canvas;
  canvas.width = pw + 2 * t;
  canvas.height = ph + 2 * t;
  canvas.rgba.assign(size_t(canvas.width) * size_t(canvas.height) * 4, 0);
  if (framed)
    for (int y = 0; y < canvas.height; y++)
      for (int x = 0; x < canvas.width; x++) {
        if (x >= t && x < t + pw && y >= t && y < t + ph) continue;
        auto c = editFrameAt(frame, x, y);
        uint8_t* p = &canvas.rgba[(size_t(y) * size_t(canvas.width) + size_t(x)) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
  const EditFilter ef = editFilterOf(filter);
  // The source column of each output column, worked out once for all rows. This is nearest-pixel
  // sampling: at s = 0.5, output column 3 reads source column 6.
  std::vector<int> cols(static_cast<size_t>(pw));
  for (int j = 0; j < pw; j++) cols[size_t(j)] = rc.x0 + std::min(rw - 1, editClampInt(j / s, 0, rw - 1));
  for (int i = 0; i < ph; i++) {
    const int sy = rc.y0 + std::min(rh - 1, editClampInt(i / s, 0, rh - 1));
    const uint8_t* row = &src.rgba[size_t(sy) * size_t(src.width) * 4];
    uint8_t* out = &canvas.rgba[(size_t(t + i) * size_t(canvas.width) + size_t(t)) * 4];
    const double dy = double(i) / ph - 0.5;
    for (int j = 0; j < pw; j++, out += 4) {
      const uint8_t* p = row + size_t(cols[size_t(j)]) * 4;
      atsRGB c = editApply(ef, {double(p[0]), double(p[1]), double(p[2])});
      if (ef == EditFilter::vintage) {
        // Darkens by distance from the middle of the picture, frame not counted: the factor is 1
        // at the centre and 1 - 0.55 * 0.5 = 0.725 at a corner.
        const double dx = double(j) / pw - 0.5, v = 1 - 0.55 * (dx * dx + dy * dy);
        c = {c.r * v, c.g * v, c.b * v};
      }
      out[0] = editByte(c.r), out[1] = editByte(c.g), out[2] = editByte(c.b), out[3] = 255;
    }
  }
  // Drawn after the filter, so its colours aren't tinted.
  if (atsTruthy(atsArg(f, "mark"))) atsDrawMark(canvas, t, pw, ph);
  std::error_code ec;
  // The error isn't looked at here; a failed write below is what the user hears of.
  fs::create_directories(atsEditsDir(), ec);
  const std::string name = "edit_" + editBase36(atsEditClockMs()) + "_" + editBaseName(shot) + ".jpg";
  std::string jpg;
  try {
    jpg = encodeJPEG(canvas.width, canvas.height, canvas.rgba, 90);
  } catch (const Error&) {
    throw Error("couldn't make the picture");
  }
  try {
    writeFileAtomic(atsEditsDir() / name, jpg, fs::perms(0644));
  } catch (const Error&) {
    throw Error("couldn't save the picture");
  }
  {
    // The edit lies in a listed folder, so its name is entered as already announced to keep it
    // from being reported as a new screenshot.
    std::scoped_lock l(atsShotNoticeMu());
    atsShotNoticeLocked().announced.insert(name);
  }
  // Runs after the save, so the new file counts towards the 30.
  atsEditsTidy();
  const std::string preview = atsJPEGFit(canvas, kEditPreviewWidth, kEditPreviewBytes);
  // w and h are those of the saved picture, not of the preview.
  return {{"shot", name}, {"mime", "image/jpeg"}, {"b64", base64Encode(preview)}, {"w", canvas.width}, {"h", canvas.height}};
}
}  // namespace ov::ats
