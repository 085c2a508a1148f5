// Screenshot sharing: the game's screenshots listed, their folder opened, and one posted
// to the Hub as a JPEG of at most 1920 pixels on its longer side.
#include "base/error.h"
#include "base/files.h"
#include "base/http.h"
#include "base/jpeg_writer.h"
#include "base/multipart.h"
#include "base/text.h"
#include "pad/capture.h"
#include "pad/services.h"
#include "shell/config.h"
#include "shell/desktop_pages.h"
#include "shell/no_game_folder.h"
#include "shell/picture_fit.h"
#include "shell/reply.h"
#include "shell/shot_path.h"
#include "shell/state.h"

namespace ov::pad {
namespace {
using nlohmann::json;
constexpr int kShotSide = 1920;
constexpr int kShotDecodeSide = 8192;  // 8K screenshots are real; more is not a screenshot
constexpr size_t kCaptionBytes = 2000;

// An empty folder path means no game folder is known; the page then gets an empty list, and the
// shotList hook is not called.
json shotsStatus() {
  CaptureHooks& h = captureHooks();
  const fs::path folder = hookNeed(h.shotsFolder, "pad: CaptureHooks shotsFolder", kCaptureFilledBy)();
  return {{"ok", true},
          {"shots", folder.empty() ? json::array()
                                   : hookNeed(h.shotList, "pad: CaptureHooks shotList", kCaptureFilledBy)(folder)},
          {"hasFolder", !folder.empty()},
          {"folder", folder.string()},
          {"signedIn", hookNeed(h.signedIn, "pad: CaptureHooks signedIn", kCaptureFilledBy)(shell::c0())}};
}

json shotsShareRoute(const http::Request& req) {
  json body = json::object();
  shell::sgBody(req, body);
  // Taken once, so the post and the site address in the answer come from the same settings.
  const shell::Config settings = shell::c0();
  CaptureHooks& h = captureHooks();
  const std::string id = shotShare(hookNeed(h.shotsFolder, "pad: CaptureHooks shotsFolder", kCaptureFilledBy)(),
                                   capText(body, "f"), capText(body, "text"), capText(body, "audience"), settings);
  json out = {{"ok", true}, {"id", id}};
  // "site" is left out of the answer when the hook gives no address.
  if (std::string site = hookNeed(h.hubSite, "pad: CaptureHooks hubSite", kCaptureFilledBy)(settings); !site.empty())
    out["site"] = site;
  return out;
}

json shotsOpenRoute(const http::Request&) {
  const fs::path folder = hookNeed(captureHooks().shotsFolder, "pad: CaptureHooks shotsFolder", kCaptureFilledBy)();
  if (folder.empty()) throw BadErr(shell::kNoGameFolder);
  std::error_code ec;
  // create_directories returns true only when it made something, so a folder already there keeps
  // its permissions. With ec passed in, a failure does not throw.
  if (fs::create_directories(folder, ec))  // the game makes it with the first screenshot
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, ec);
  shell::openFolder(folder);
  return {{"ok", true}};
}
}  // namespace

std::string shotJPEG(const fs::path& path) {
  // Asks for one byte more than the limit, so a file over the limit can be told from one that
  // exactly fills it.
  auto bytes = readRegularPrefix(path, size_t(shell::kShotMaxBytes) + 1);
  if (!bytes || bytes->size() > size_t(shell::kShotMaxBytes)) throw BadErr("couldn't read that screenshot");
  Picture pic;
  try {
    // The header's size is judged before anything is decoded.
    const PictureInfo info = pictureInfo(*bytes);
    // Thrown inside the try so that it leaves with the same text as an unreadable picture. Each
    // side is tested by itself, so a long thin picture is refused even with few pixels.
    if (info.width > kShotDecodeSide || info.height > kShotDecodeSide) throw Error("picture too large");
    // The limit is a pixel count, 8192 × 8192 = 67,108,864; the cast makes the multiplication
    // 64-bit.
    pic = shell::toRGBA8(decodePicture(*bytes, int64_t(kShotDecodeSide) * kShotDecodeSide));
  } catch (const std::exception&) {
    throw BadErr("that screenshot can't be read as a picture");
  }
  // 3840 × 2160 becomes 1920 × 1080; a picture of 1280 × 720 keeps its size.
  pic = shell::sgFit(pic, kShotSide);
  try {
    return encodeJPEG(pic.width, pic.height, pic.rgba, 90);
  } catch (const std::exception&) {
    throw BadErr("couldn't make the picture");
  }
}

// The cheap checks come first: signed in, then the name, then the caption's length. The picture is
// read and encoded only after these, and nothing is posted if any step throws.
std::string shotShare(const fs::path& folder, const std::string& name, const std::string& caption,
                      const std::string& audience, const shell::Config& settings) {
  CaptureHooks& h = captureHooks();
  if (!hookNeed(h.signedIn, "pad: CaptureHooks signedIn", kCaptureFilledBy)(settings))
    throw BadErr("sign in to the Ostrevane Hub first (Ostrevane Hub page)");
  const fs::path p = shell::b3ShotPath(folder, name);
  const std::string text = trimSpace(caption);
  // Measured in bytes after trimming: 2000 letters and a newline pass, while 700 "€" of three
  // bytes each make 2100 and are refused.
  if (text.size() > kCaptionBytes) throw BadErr("that's too long for a post");
  std::string jpeg = shotJPEG(p);
  std::vector<std::pair<std::string, std::string>> fields = {{"kind", "folv"}, {"caption", text}};
  // Only the exact word is sent on. "Friends" or "public" gives a form without the field rather
  // than an error.
  if (audience == "friends") fields.push_back({"audience", "friends"});
  auto [form, type] = http::formBody(fields, {{"image", "screenshot.jpg", std::move(jpeg), "image/jpeg"}});
  try {
    // BadErr and AwayErr pass through with their types intact. Their handlers must stay ahead of
    // the general one, which turns other exceptions into BadErr with the same text.
    return hookNeed(h.post, "pad: CaptureHooks post", kCaptureFilledBy)(settings, std::move(form), std::move(type));
  } catch (const BadErr&) {
    throw;
  } catch (const AwayErr&) {
    throw;  // said the pages' one way
  } catch (const std::exception& e) {
    throw BadErr(e.what());  // the page shows the Hub's own words
  }
}

// The list is a plain route, while the two that act are registered through sgPost; the tests
// expect 403 for a GET on the share route.
void shotShareRoutes(http::Mux& mux) {
  mux.handle("/api/shots", [](const http::Request&, http::Response& res) { shell::b3JSON(res, shotsStatus()); });
  shell::sgPost(mux, "/api/shots/share", shotsShareRoute);
  shell::sgPost(mux, "/api/shots/open", shotsOpenRoute);
}
}  // namespace ov::pad
