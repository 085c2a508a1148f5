// The album art of PC media: the helper's picture (or one from the public music search)
// cropped to a square, shrunk, judged for blankness, given a tint and written as the one
// PNG in the exchange folder's "pcmedia" folder.
#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

#include "base/base64.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "media/pc_media.h"
#include "media/pc_media_record.h"
#include "media/songs.h"
#include "shell/config.h"
#include "shell/reply.h"
namespace ov::media {
namespace {
constexpr int kArtSide = 512;
// 1 MiB for the search answer, 4 MiB for a picture.
constexpr size_t kSearchMax = 1 << 20, kPictureMax = 4 << 20;
constexpr auto kArtTimeout = std::chrono::seconds(8);

struct SearchBase {
  std::mutex mu;
  std::string base;
  bool fromEnv = false;
  bool set = false;
};
SearchBase& searchBase() {
  static auto* s = new SearchBase;
  return *s;
}
// The base address and whether it is the public default (then its answers must come from
// a public address).
std::pair<std::string, bool> searchAddress() {
  auto& s = searchBase();
  std::scoped_lock l(s.mu);
  // The environment is read once, at first use; after setSearchBase it is not read at all.
  if (!s.set) {
    const char* env = std::getenv("DADERURURARIZ_ITUNES");
    s.fromEnv = env && *env;
    s.base = s.fromEnv ? env : "https://itunes.apple.com/search";
    s.set = true;
  }
  return {s.base, !s.fromEnv};
}

// The 8-bit premultiplied red, green and blue of pixel (x, y).
inline void sample(const Picture& p, int x, int y, int rgb[3]) {
  const uint8_t* px = &p.rgba[(size_t(y) * p.width + x) * 4];
  // Straight colours are scaled by alpha and rounded: 200 at alpha 128 is (25600 + 127) / 255 =
  // 100. Fully transparent pixels so count as black, whatever colour they carry.
  for (int c = 0; c < 3; c++) rgb[c] = p.premultiplied ? px[c] : (px[c] * px[3] + 127) / 255;
}

http::FetchOptions artClient(size_t maxBody, http::Reach reach) {
  http::FetchOptions o;
  o.timeout = kArtTimeout;
  o.maxBody = maxBody;
  o.failOverMax = true;
  o.userAgent.clear();
  o.reach = reach;
  o.maxRedirects = 5;
  return o;
}
}  // namespace

// Blank means that no channel varies by more than 9 over a grid of samples. At 512 wide the step
// is 21, so 25 samples a row; values from 246 to 255 are blank, from 245 to 255 not.
bool artBlank(const Picture& pic) {
  if (pic.width < 2 || pic.height < 2) return true;
  const int step = std::max(1, pic.width / 24);
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int y = 0; y < pic.height; y += step)
    for (int x = 0; x < pic.width; x += step) {
      int v[3];
      sample(pic, x, y, v);
      for (int c = 0; c < 3; c++) {
        lo[c] = std::min(lo[c], v[c]);
        hi[c] = std::max(hi[c], v[c]);
      }
    }
  for (int c = 0; c < 3; c++)
    if (hi[c] - lo[c] > 9) return false;
  return true;
}

// The average colour as six hex digits, with its brightest channel brought into 140 to 210 so the
// tint is neither too dark nor too bright.
std::string artColor(const Picture& pic) {
  const int step = std::max(1, pic.width / 32);
  double sum[3] = {0, 0, 0}, weight = 0;
  for (int y = 0; y < pic.height; y += step)
    for (int x = 0; x < pic.width; x += step) {
      int v[3];
      sample(pic, x, y, v);
      // Vivid pixels count more: pure red weighs 1.15, any grey 0.15. The 0.15 also keeps the sum
      // above zero for an all-grey picture.
      const double w = double(std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]})) / 255.0 + 0.15;
      weight += w;
      for (int c = 0; c < 3; c++) sum[c] += w * v[c];
    }
  if (weight == 0) return "";
  double avg[3];
  for (int c = 0; c < 3; c++) avg[c] = sum[c] / weight;
  const double m = std::max({avg[0], avg[1], avg[2]});
  double f = 1;
  // All three channels get the same factor, which keeps the hue: 70, 35, 0 is doubled to 140, 70,
  // 0 and gives "8c4600". Pure black has nothing to scale and stays "000000".
  if (m > 0 && m < 140) f = 140 / m;
  if (m > 210) f = 210 / m;
  std::string out;
  for (double a : avg) {
    const int v = int(std::min(255.0, a * f));
    out += fmt::format("{:02x}", v);
  }
  return out;
}

// Stores the tint in the record itself but leaves file and id to the caller, which may find that
// the track has changed. Call it without r.mu held.
std::pair<std::string, std::string> pcMediaArtBytes(const fs::path& V, std::string_view bytes) {
  const std::string id = hexLower(sha1(bytes)).substr(0, 10);
  auto& r = pcm::rec();
  std::string heldFile, heldId;
  {
    std::scoped_lock l(r.mu);
    heldFile = r.artFile;
    heldId = r.artId;
  }
  // The id comes from the undecoded bytes, so the same picture sent again costs one hash, with no
  // decoding or writing.
  if (id == heldId && !heldFile.empty()) return {heldFile, id};
  Picture pic = shrinkTo(squareCrop(decodePicture(bytes)), kArtSide);
  // A blank picture never replaces art already held; with none held it is used after all.
  if (!heldFile.empty() && artBlank(pic)) return {heldFile, heldId};
  const std::string color = artColor(pic);
  {
    std::scoped_lock l(r.mu);
    r.artColor = color;
  }
  const fs::path dir = V / "pcmedia";
  std::error_code ec;
  shell::keepRealFolder(dir);  // the mod writes the exchange folder: never written or swept through a link
  fs::create_directories(dir, ec);
  if (ec) throw Error("can't make the album art folder: " + ec.message());
  // The id in the name gives another picture another path, so the art attribute in pcmedia.xml
  // changes with it.
  const std::string name = fmt::format("art_{}_{}x{}.png", id, pic.width, pic.height);
  shell::writePNG(dir / name, pic);
  // Old art goes only after the new file is written. Just names of the form art_….png are touched,
  // and one that can't be removed is left for a later sweep.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n != name && n.starts_with("art_") && n.ends_with(".png")) {
      std::error_code rmEc;
      fs::remove(it->path(), rmEc);
    }
  }
  return {"pcmedia/" + name, id};
}

std::pair<std::string, std::string> pcMediaArt(const fs::path& V, std::string_view b64) {
  std::string bytes;
  if (!base64Decode(b64, bytes)) throw Error("the picture isn't Base64");
  return pcMediaArtBytes(V, bytes);
}

// The marks are cut one after another, each from what is left: "Song - Live (feat. X)" becomes
// "Song - Live", then "Song". A mark at the very start is ignored, so the title isn't cut to
// nothing.
std::string cleanSongTitle(std::string_view title) {
  static constexpr std::string_view kMarks[] = {" (feat",  " (Feat",    " [feat",        " - Remaster",
                                                " - remaster", " (Remaster", " - Live",  " (Live",
                                                " - Radio Edit", " (Radio Edit"};
  std::string_view t = title;
  for (auto m : kMarks)
    if (auto at = t.find(m); at != std::string_view::npos && at > 0) t = t.substr(0, at);
  return trimSpace(t);
}

std::string itunesArtURL(const std::string& artist, const std::string& title) {
  const std::string term = trimSpace(artist + " " + cleanSongTitle(title));
  const auto [base, isPublic] = searchAddress();
  const std::string url = base + "?entity=song&limit=5&media=music&term=" + http::queryEscape(term);
  // Only the default address is held to public hosts; one set by the environment or a test may be
  // local.
  const auto res = http::fetch(url, artClient(kSearchMax, isPublic ? http::Reach::Public : http::Reach::Any));
  std::string why;
  const json j = parseJSON(res.body, &why);
  if (j.is_discarded() || !j.is_object()) throw Error("music search: " + (why.empty() ? "not an object" : why));
  const auto results = j.find("results");
  if (results == j.end() || results->is_null()) return "";
  if (!results->is_array()) throw Error("music search: results is not a list");
  // Only the first of several artists is compared: "Anna, Ben" becomes "anna". Without a comma the
  // whole name is used.
  std::string wanted = artist.substr(0, artist.find(','));
  wanted = trimSpace(toLowerASCII(wanted));
  std::string first, match;
  for (const auto& x : *results) {
    if (!x.is_object()) throw Error("music search: a result is not an object");
    std::string name, art;
    if ((x.contains("artistName") && !x["artistName"].is_null() && !readJSON(x, "artistName", name)) ||
        (x.contains("artworkUrl100") && !x["artworkUrl100"].is_null() && !readJSON(x, "artworkUrl100", art)))
      throw Error("music search: a field of the wrong type");
    if (art.empty()) continue;
    // The first result with a picture is the fallback when no artist name contains the wanted one,
    // or when no artist is known.
    if (first.empty()) first = art;
    if (match.empty() && !wanted.empty() && toLowerASCII(name).find(wanted) != std::string::npos) match = art;
  }
  std::string pick = match.empty() ? first : match;
  // The address carries the picture size; both texts have nine characters, and an address without
  // the small size stays as it is.
  if (auto at = pick.find("100x100bb"); at != std::string::npos) pick.replace(at, 9, "600x600bb");
  return pick;
}

void pcMediaWebArt(const fs::path& V, const std::string& key, const std::string& artist, const std::string& title) {
  // True while the track is still the current one and the helper has sent no art for it.
  auto stillWanted = [&key] {
    auto& r = pcm::rec();
    std::scoped_lock l(r.mu);
    return r.key == key && r.artFile.empty();
  };
  try {
    const std::string url = itunesArtURL(artist, title);
    // Also ends the lookup when the search found nothing and url is empty.
    if (!url.starts_with("https://")) return;
    // Picture addresses come from outside: public hosts only, also after redirects.
    const auto res = http::fetch(url, artClient(kPictureMax, http::Reach::Public));
    if (res.status != 200 || !stillWanted()) return;
    auto [file, id] = pcMediaArtBytes(V, res.body);
    auto& r = pcm::rec();
    std::scoped_lock l(r.mu);
    // Asked again under the same lock as the store, because the track can change while the picture
    // is decoded and written.
    if (r.key == key && r.artFile.empty()) {
      r.artFile = file;
      r.artId = id;
    }
  } catch (const std::exception&) {
    // Quiet by design: the lookup is a nicety and is not retried for this track.
  }
}

namespace testing {
void setSearchBase(std::string base) {
  auto& s = searchBase();
  std::scoped_lock l(s.mu);
  s.base = std::move(base);
  // Treated like an address from the environment, so tests can use a local server.
  s.fromEnv = true;
  s.set = true;
}
}  // namespace testing
}  // namespace ov::media
