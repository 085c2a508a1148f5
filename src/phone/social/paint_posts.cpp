/*
 * Turns two kinds of request from the hosting player into Hub posts. A drawing text is decoded to
 * palette indexes, painted, saved as a PNG and uploaded from that file. A clip's numbered frames
 * are read, shrunk and packed as JPEGs into one multipart body held in memory. Both paths end in
 * postID and reply with the id it returns; input they refuse throws before anything is posted.
 */
#include "phone/social/paint_posts.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/sync.h"
#include "phone/social/hub_handlers.h"
#include "phone/social/social_common.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::phone {
using namespace social;
namespace {
// A character's position is its palette index, so this string and kPalette must keep the same
// length and order.
constexpr std::string_view kColours = "0123456789abcde";
// Position plus one is the run length: '1' is one cell, 'g' is 16 and 'z' is 35.
constexpr std::string_view kRuns = "123456789abcdefghijklmnopqrstuvwxyz";
constexpr double kPalette[15][3] = {
    {0.06, 0.048, 0.13}, {1.0, 0.3, 0.78},  {1.0, 0.7, 0.9},   {1.0, 0.26, 0.34}, {1.0, 0.56, 0.18},
    {1.0, 0.88, 0.25},   {0.3, 0.88, 0.42}, {0.1, 0.55, 0.28}, {0.22, 0.88, 0.96}, {0.24, 0.56, 1.0},
    {0.62, 0.32, 1.0},   {0.97, 0.95, 1.0}, {0.55, 0.55, 0.65}, {0.56, 0.34, 0.2}, {0.1, 0.08, 0.24},
};
// Clamps before the cast, which is undefined for values a byte can't hold. Callers add 0.5 so that
// the floor rounds: 0.78 * 255 + 0.5 = 199.4 gives 199.
uint8_t eightBit(double v) { return uint8_t(std::floor(std::clamp(v, 0.0, 255.0))); }

// Keeps the newest five share pictures of the folder (the names carry the time).
void trimShares(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (starMatch(n, "share_", ".png")) names.push_back(std::move(n));
  }
  // Text order equals time order as long as the numbers in the names have the same count of
  // digits.
  std::sort(names.begin(), names.end());
  // Written as i + 5 because size() - 5 would wrap around with fewer than five names. Seven names
  // lose indexes 0 and 1.
  for (size_t i = 0; i + 5 < names.size(); ++i) fs::remove(dir / names[i], ec);  // a gone file is fine
}

std::string postID(const std::string& path, const hub::Body& body, const Config& c) {
  json r;
  hub::hubDo(c, "POST", path, body, &r);
  return hub::ciText(hub::replyObject(r), "id");
}
}  // namespace

namespace social {
// The text is pairs of a colour and a run character, filling the grid row by row: "1f21" at n = 4
// is 15 cells of colour 1 and one of colour 2.
std::optional<std::vector<uint8_t>> npDecode(std::string_view text, int n) {
  if (n < 4 || n > 64) return std::nullopt;
  const size_t cells = size_t(n) * n;
  // A pair paints at least one cell, so a valid text has at most two characters per cell.
  if (text.empty() || text.size() % 2 || text.size() > 2 * cells) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(cells);
  for (size_t i = 0; i < text.size(); i += 2) {
    const size_t colour = kColours.find(text[i]), run = kRuns.find(text[i + 1]);
    // The run is checked before it is inserted, so out never grows past the grid.
    if (colour == std::string_view::npos || run == std::string_view::npos || out.size() + run + 1 > cells)
      return std::nullopt;
    out.insert(out.end(), run + 1, uint8_t(colour));
  }
  if (out.size() != cells) return std::nullopt;
  return out;
}

// Needs n * n cells, as npDecode returns them.
Picture npImage(const std::vector<uint8_t>& cells, int n) {
  Picture p;
  p.width = p.height = kCellPx * n;
  // Filling with 255 sets the alpha once; the loops below write only the three colour bytes.
  p.rgba.assign(size_t(p.width) * p.height * 4, 255);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double* f = kPalette[cells[size_t(i) * n + j] % 15];
      uint8_t cell[3], edge[3];
      for (int k = 0; k < 3; ++k) {
        cell[k] = eightBit(f[k] * 255 + 0.5);
        edge[k] = eightBit(f[k] * 0.82 * 255 + 0.5);
      }
      for (int y = 0; y < kCellPx; ++y)
        for (int x = 0; x < kCellPx; ++x) {
          // Pixel rows run across the whole picture: at n = 4 the first pixel of cell (1, 1) is
          // (16 * 64 + 16) * 4 = byte 4160.
          uint8_t* px = &p.rgba[((size_t(i) * kCellPx + y) * p.width + size_t(j) * kCellPx + x) * 4];
          const uint8_t* c = (x == 0 || y == 0) ? edge : cell;
          px[0] = c[0], px[1] = c[1], px[2] = c[2];
        }
    }
  return p;
}

std::string npCaption(std::string_view text) {
  // Repair comes before the cut because a bad byte grows to the three bytes of U+FFFD, which could
  // push an already cut text over the limit.
  std::string t = trimSpace(fixUTF8(text));
  if (t.empty()) t = "Painted in Glimmerly";
  return cutBytes(t, 500);
}

std::string clipFps(std::string_view fps) {
  double v = 0;
  // The comparison is also false for NaN. A good value is passed on as it was written, not
  // reformatted.
  return parseDouble(fps, v) && v > 0 ? std::string(fps) : std::string("3");
}
}  // namespace social

void handlePaintPost(const fs::path& G, bool host, Response& reply, const Config& c, const Request& req) {
  if (!host) throw Error(kGuestPictures);
  // Clamped before narrowing to int, so that a huge number can't wrap into a valid size; npDecode
  // then refuses -1 and 1000 alike.
  int n = int(std::clamp<int64_t>(hub::fieldInt(req, "n"), -1, 1000));
  if (n == 0) n = 32;
  const auto cells = npDecode(req.get("d"), n);
  if (!cells) throw Error("that drawing can't be read");
  // Colour 0 is the background, so a grid of nothing else counts as empty. The checks up to here
  // run before the folder is touched.
  if (std::all_of(cells->begin(), cells->end(), [](uint8_t v) { return v == 0; })) throw Error("paint something first");
  const fs::path dir = shell::vornFolder(G) / "glimmerly";
  fs::create_directories(dir);
  // Trimming comes before the new picture is written, so up to six files remain until the next
  // post.
  trimShares(dir);
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(socialNow().time_since_epoch()).count();
  const fs::path file = dir / ("share_" + std::to_string(ns) + ".png");
  writeFileAtomic(file, shell::pngBytes(npImage(*cells, n)));  // the mod never sees half a picture
  const std::map<std::string, std::string> fields{
      {"kind", "folv"}, {"caption", npCaption(req.get("text"))}, {"audience", req.get("audience")}};
  reply.add("id", postID("/api/posts", hub::uploadForm(fields, {{"image", {hub::UpPic{file.string(), ""}}}}), c));
}

void clipPost(const fs::path& G, bool host, Response& reply, const Config& c, const Request& req) {
  if (!host) throw Error(kGuestPictures);
  std::string dir = trimSpace(req.get("dir"));
  int64_t count = hub::fieldInt(req, "frames");
  if (dir.empty() || count < 2) throw Error("that clip has no frames");
  if (dir.back() != '/') dir += '/';
  // Frames past the limit are left out without an error.
  count = std::min<int64_t>(count, kMaxClipFrames);
  const std::string fps = clipFps(req.get("fps"));
  // Only the exact text "folv" is taken; "Folv" or an empty kind becomes "crof".
  const std::string kind = req.get("kind") == "folv" ? "folv" : "crof";
  const std::string boundary = hexLower(randomBytes(16));
  std::string body;
  // Opens one part. The head must end in its own line break, since the one added here makes the
  // blank line between headers and content.
  auto part = [&](const std::string& head) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; " + head + "\r\n";
  };
  for (const char* k : {"kind", "caption", "fps", "audience", "place", "tags"}) {
    part(std::string("name=\"") + k + "\"\r\n");
    body += k == std::string_view("kind") ? kind : k == std::string_view("fps") ? fps : req.get(k);
    body += "\r\n";
  }
  std::error_code ec;
  const fs::path root = fs::absolute(G, ec).lexically_normal();
  int sent = 0;
  for (int i = 1; i <= count; ++i) {
    std::string name = dir + fmt::format("f{:03}.png", i);
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    fs::path p = fs::path(name);
    // Normalising folds ".." steps away, so the comparison below sees where the path really leads
    // by name.
    p = (p.is_absolute() ? p : root / p).lexically_normal();
    // Containment first: nothing outside the game folder is ever looked at.
    const fs::path rel = p.lexically_relative(root);
    if (G.empty() || rel.empty() || *rel.begin() == "..") throw Error("that picture can't be sent");
    // The status is that of the name itself, not of a link's target. A gap at frame 1 or 2 is an
    // error, as a clip needs two frames; a later gap ends the clip there.
    if (fs::symlink_status(p, ec).type() == fs::file_type::not_found) {
      if (i <= 2) throw Error("that clip's frames are gone");
      break;
    }
    const std::string resolved = hub::gamePicture(G, name);
    const auto size = fs::file_size(resolved, ec);
    // The size is checked before reading, which bounds the memory one frame can take.
    if (ec || size > kFrameBytes) throw Error("frame " + std::to_string(i) + " can't be read");
    const std::string bytes = hub::readPicture(resolved, req.get("crop"));
    Picture pic;
    try {
      pic = decodePicture(bytes);
    } catch (const std::exception&) {
      throw Error("frame " + std::to_string(i) + " can't be read");
    }
    pic = shrinkTo(pic, kClipSide);
    const Picture straight = shell::toRGBA8(pic);
    const std::string jpeg = encodeJPEG(straight.width, straight.height, straight.rgba, 85);
    part(fmt::format("name=\"frame\"; filename=\"f{:04}.jpg\"\r\nContent-Type: application/octet-stream\r\n", i));
    body += jpeg;
    body += "\r\n";
    ++sent;
  }
  body += "--" + boundary + "--\r\n";
  const std::string id =
      postID("/api/posts", hub::MultipartBody{std::move(body), "multipart/form-data; boundary=" + boundary}, c);
  // Logs the frames really packed, which may be fewer than the count asked for.
  shell::logf("clip posted: {} frames at {} fps", sent, fps);
  reply.add("id", id);
}
}  // namespace ov::phone
