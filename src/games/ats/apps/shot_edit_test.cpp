/*
 * Runs whole edits through atsXShotEdit on screenshots placed by EditEnv, and calls the filter,
 * badge and fitter functions directly for their exact rules. EditEnv swaps the clock for a
 * counter, so file names can be predicted and no two edits in a test share a time. Saved files are
 * decoded again and their pixels compared with a tolerance, since JPEG alters values slightly.
 */
#include "games/ats/apps/shot_edit.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include "base/base64.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/screenshots.h"
namespace ov::ats {
namespace {
using nlohmann::json;

struct EditEnv : testing::ShotsEnv {
  // Goes up by one per edit, so the names run loyw3v28, loyw3v29 and so on.
  int64_t ms = 1700000000000;
  decltype(atsEditClockMs) saved = atsEditClockMs;
  EditEnv() {
    // Repeated by each test's environment; calls after the first change nothing.
    atsEditsJoinShots();
    atsEditClockMs = [this] { return ms++; };
  }
  // The replacement clock holds this object's address, so it must be gone before the object is.
  ~EditEnv() { atsEditClockMs = saved; }
  json edit(const testing::KV& kv) { return atsXShotEdit(testing::fields(kv)); }
  Picture saved_(const json& reply) { return decodePicture(*readFile(atsEditsDir() / reply["shot"].get<std::string>()), kEditMaxPixels); }
};
const uint8_t* pxAt(const Picture& p, int x, int y) { return &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4]; }
bool near(const uint8_t* p, int r, int g, int b, int tol = 6) {
  return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}
// A PNG that is only a signature and a header declaring w × h.
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
  // The chunk type leads the string because a PNG checksum covers type and data but not the
  // length.
  std::string ihdr = "IHDR";
  // Highest byte first, the order PNG uses for numbers.
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xff);
  // The length is given because the text holds zero bytes, which would otherwise end it early.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), uInt(ihdr.size())));
  std::string out = "\x89PNG\r\n\x1a\n" + std::string("\x00\x00\x00\x0d", 4) + ihdr;
  for (int s = 24; s >= 0; s -= 8) out += char((crc >> s) & 0xff);
  return out;
}

// The first cases carry several mistakes at once, so the message shows which check runs first:
// filter, then frame, then the shot itself.
TEST(AtsShotEdit, RefusalsInOrder) {
  EditEnv env;
  env.shot("ats_0001.png", 1000, testing::shotPNG(64, 64));
  // Half of a valid JPEG: it starts properly and breaks off inside.
  std::string jpg = encodeJPEG(64, 64, std::vector<uint8_t>(64 * 64 * 4, 90), 90);
  env.shot("cut.jpg", 1000, jpg.substr(0, jpg.size() / 2));
  env.shot("huge.png", 1000, pngHeaderOnly(8000, 5001));  // 40,008,000 pixels
  env.shot("junk.png", 1000, "not a picture");
  struct Case {
    testing::KV in;
    std::string error;
  } cases[] = {
      {{{"shot", "nope.png"}, {"filter", "neon"}, {"frame", "neon"}}, "filter: none, bw, sepia, warm, cool, vivid, fade or vintage"},
      {{{"shot", "nope.png"}, {"frame", "neon"}}, "frame: none, white, black, gold or road"},
      {{{"shot", "nope.png"}}, "that screenshot isn't there any more"},
      {{{"shot", "../x.png"}}, "that picture can't be sent"},
      {{{"shot", "huge.png"}}, "that picture can't be opened"},
      {{{"shot", "junk.png"}}, "that picture can't be opened"},
      {{{"shot", "cut.jpg"}}, "that picture can't be opened"},
      {{{"shot", "ats_0001.png"}, {"crop", "1,2,3"}}, "crop: x,y,w,h from 0 to 1"},
      {{{"shot", "ats_0001.png"}, {"crop", "nan,0,1,1"}}, "crop: x,y,w,h from 0 to 1"},
      {{{"shot", "ats_0001.png"}, {"crop", "0,0,1,1,1"}}, "crop: x,y,w,h from 0 to 1"},
      {{{"shot", "ats_0001.png"}, {"crop", "0,0,1.5,1"}}, "crop: x,y,w,h from 0 to 1"},
      {{{"shot", "ats_0001.png"}, {"crop", "0, 0, 0.24, 1"}}, "that crop is too small"},  // 15 pixels
  };
  // Prints the shot name, the first field of each case.
  for (const auto& c : cases) EXPECT_EQ(testing::errorOf([&] { env.edit(c.in); }), c.error) << c.in[0].second;
  EXPECT_FALSE(fs::exists(atsEditsDir() / "x")) << "nothing saved";
  // 0.25 of 64 is 16 pixels: accepted; the part beyond the picture is cut off.
  EXPECT_EQ(env.edit({{"shot", "ats_0001.png"}, {"crop", "0.75,0.5,1,1"}})["w"], 16);
}

TEST(AtsShotEdit, GoldFrameSizeFilterAndName) {
  EditEnv env;
  env.shot("ats_0001.png", 1000, testing::shotPNG(1920, 1080));
  json r = env.edit({{"shot", "ats_0001.png"}, {"frame", "GOLD"}, {"filter", "BW"}});
  // The frame is 4% of 1080, cut to 43, on both sides: 1920 + 86 and 1080 + 86.
  EXPECT_EQ(r["w"], 2006);
  EXPECT_EQ(r["h"], 1166);
  EXPECT_EQ(r["mime"], "image/jpeg");
  std::string name = r["shot"];
  EXPECT_EQ(name, "edit_loyw3v28_ats_0001.jpg");  // 1700000000000 in base 36
  Picture saved = env.saved_(r);
  // x + y = 0 is the start of the gold ramp.
  EXPECT_TRUE(near(pxAt(saved, 0, 0), 200, 160, 60)) << int(pxAt(saved, 0, 0)[0]);
  // Lies inside the picture area, which begins at 43, 43; bw makes the three channels equal.
  EXPECT_TRUE(near(pxAt(saved, 1000, 500), 200, 200, 200));
  std::string preview;
  ASSERT_TRUE(base64Decode(r["b64"].get<std::string>(), preview));
  EXPECT_LE(preview.size(), kEditPreviewBytes);
  // Still the full preview width, so the fitter did not have to go narrower.
  EXPECT_EQ(decodePicture(preview).width, 320);
  {
    std::scoped_lock l(atsShotNoticeMu());
    EXPECT_TRUE(atsShotNoticeLocked().announced.count(name)) << "an edit is never announced";
  }
  // Listed as a screenshot, and an edit of the edit keeps the first name.
  EXPECT_EQ(atsShotPath(name), (atsEditsDir() / name).string());
  // The source is itself an edit: its old time is dropped from the name and a new one put in.
  json again = env.edit({{"shot", name}});
  EXPECT_EQ(again["shot"], "edit_loyw3v29_ats_0001.jpg");
  EXPECT_EQ(again["w"], 1920);  // no frame: the canvas is the picture, held to 1920 wide

  env.shot("big.png", 1000, testing::shotPNG(3840, 2160));
  r = env.edit({{"shot", "big.png"}, {"frame", "road"}});
  // The thickness comes from the picture after scaling to 1920 × 1080; 4% of the source's 2160
  // rows would be 86.
  EXPECT_EQ(r["w"], 1920 + 2 * 43);
  Picture road = env.saved_(r);
  EXPECT_TRUE(near(pxAt(road, 0, 0), 250, 200, 20, 12));
  // 30 / 24 = 1, an odd stripe, so dark. The wider tolerance leaves room for JPEG's smearing near
  // the stripe edges.
  EXPECT_TRUE(near(pxAt(road, 30, 0), 20, 20, 20, 12));
}

// The input (100, 150, 200) has a gray value of 140.75 and a sepia of (192.45, 171.4, 133.5), from
// which the bw, vivid and vintage rows follow. An unknown name leaves the pixel as it is. Vintage
// shows no edge darkening here, as a lone pixel has no position.
TEST(AtsShotEdit, FilterRules) {
  struct Case {
    const char* filter;
    atsRGB want;
  } cases[] = {
      {"", {100, 150, 200}},
      {"other", {100, 150, 200}},
      {"bw", {140.75, 140.75, 140.75}},
      {"sepia", {192.45, 171.4, 133.5}},
      {"warm", {118, 153, 176}},
      {"cool", {90, 150, 230}},
      {"vivid", {140.75 - 1.45 * 40.75, 140.75 + 1.45 * 9.25, 140.75 + 1.45 * 59.25}},
      {"fade", {117, 158, 204}},
      {"vintage", {0.9 * 292.45 / 2 + 20, 0.9 * 321.4 / 2 + 15, 0.85 * 333.5 / 2 + 10}},
  };
  for (const auto& c : cases) {
    atsRGB got = atsFilterPx(c.filter, {100, 150, 200});
    EXPECT_NEAR(got.r, c.want.r, 1e-9) << c.filter;
    EXPECT_NEAR(got.g, c.want.g, 1e-9) << c.filter;
    EXPECT_NEAR(got.b, c.want.b, 1e-9) << c.filter;
  }
}

TEST(AtsShotEdit, WatermarkDots) {
  // 1080 / 120 gives dots of 9 pixels; 239 / 120 gives 1, which is raised to the minimum of 2.
  for (auto [w, h, d] : {std::tuple{1920, 1080, 9}, std::tuple{400, 239, 2}}) {
    Picture c;
    c.width = w;
    c.height = h;
    c.rgba.assign(size_t(w) * size_t(h) * 4, 200);
    atsDrawMark(c, 0, w, h);
    // Row 1 of the O: its first column lit, its second dark; the badge's dark around.
    int x = w + d * (0 - 17), y = h + d * (1 - 12);
    // Walks the diagonal of a dot, which touches each of its rows and columns.
    for (int k = 0; k < d; k++) {
      EXPECT_EQ(pxAt(c, x + k, y + k)[0], 255) << w;
      // 200 * 35 / 100 = 70, the darkened background.
      EXPECT_EQ(pxAt(c, x + d + k, y + k)[0], 70) << w;
    }
    EXPECT_EQ(pxAt(c, x - 1, y)[0], 70) << w;
    // The badge's first pixel is farther than d from the corner's inner point, so it is left
    // alone.
    EXPECT_EQ(pxAt(c, w - 19 * d, h - 14 * d)[0], 200) << "a rounded corner";
    // The badge starts 19 and 14 dots from the edges and is 16 × 11, so this is the first pixel
    // past its lower right corner.
    EXPECT_EQ(pxAt(c, w - 3 * d, h - 3 * d)[0], 200) << "outside the badge";
  }
  Picture tiny;
  tiny.width = tiny.height = 20;
  tiny.rgba.assign(20 * 20 * 4, 200);
  // With dots of 2 pixels the badge would start at 20 - 38 = -18, so nothing is drawn.
  atsDrawMark(tiny, 0, 20, 20);
  EXPECT_EQ(tiny.rgba, std::vector<uint8_t>(20 * 20 * 4, 200)) << "no room for the badge";
}

TEST(AtsShotEdit, ThirtyEditsKeptAndTheFitter) {
  EditEnv env;
  env.shot("s.png", 1000, testing::shotPNG(64, 64));
  std::string first;
  // One more than is kept. The rising clock makes the first edit the oldest by name even where
  // file times are equal.
  for (int i = 0; i < 31; i++) {
    std::string n = env.edit({{"shot", "s.png"}})["shot"];
    if (i == 0) first = n;
  }
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(atsEditsDir())) n += e.path().filename().string().rfind("edit_", 0) == 0;
  EXPECT_EQ(n, kEditsKept);
  EXPECT_FALSE(fs::exists(atsEditsDir() / first));

  EXPECT_EQ(testing::errorOf([] { atsJPEGFit(Picture{}, 320, 1000); }), "empty picture");
  Picture noisy;
  noisy.width = 600;
  noisy.height = 550;
  noisy.rgba.resize(600 * 550 * 4);
  uint32_t s = 1;
  // The top byte of a wrapping 32-bit generator with a fixed start: the same noise on each run,
  // and noise compresses badly, which puts the fitter to work.
  for (auto& b : noisy.rgba) b = uint8_t((s = s * 1664525 + 1013904223) >> 24);
  std::string fit = atsJPEGFit(noisy, 320, 20000);
  EXPECT_LE(fit.size(), 20000u);
  EXPECT_LE(decodePicture(fit).width, 320);
  // No width from 320 down to 42 fits in 200 bytes, even at quality 35.
  EXPECT_EQ(testing::errorOf([&] { atsJPEGFit(noisy, 320, 200); }), "the picture is too big");
}
}  // namespace
}  // namespace ov::ats
