// The built-in sign data: the font blob made from the DejaVu faces, the five sign
// pictures drawn from it, their loading through a replaceable file source, pasting,
// and the glyph-sheet text painters.
#include "world/tile/kit/sign_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/embedded.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {

ddsImage filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  ddsImage im(w, h);
  for (size_t i = 0; i < im.Pix.size(); i += 4) im.Pix[i] = r, im.Pix[i + 1] = g, im.Pix[i + 2] = b, im.Pix[i + 3] = 77;
  return im;
}
// Pixels whose colour differs from the ground's.
int changed(const ddsImage& im, uint8_t r) {
  int n = 0;
  for (size_t i = 0; i < im.Pix.size(); i += 4) n += im.Pix[i] != r;
  return n;
}

TEST(SignFontBlob, FourFacesOfTheSignCodePoints) {
  auto blob = embeddedFile("signfont/ovvf.bin");
  ASSERT_TRUE(blob.has_value());
  auto faces = vfParse(*blob);
  ASSERT_EQ(faces.size(), 4u);
  for (const char* name : {"hwy", "hwyb", "cond", "condb"}) {
    SCOPED_TRACE(name);
    const vfFont& f = faces.at(name);
    EXPECT_EQ(f.upm, 1000);
    EXPECT_EQ(f.capH, 700);
    EXPECT_EQ(f.gl.size(), 164u);
    EXPECT_EQ(f.gl.at(' ').cont.size(), 0u);
    EXPECT_TRUE(f.gl.count(0x2019) && f.gl.count(0xb0) && f.gl.count(0xff) && !f.gl.count(0xd7) && !f.gl.count(0x7f));
    for (auto& [cp, g] : f.gl) {
      EXPECT_LE(g.cont.size(), 5u) << cp;
      for (auto& c : g.cont) EXPECT_LE(c.size(), 127u) << cp;
    }
    // Capital H stands on the baseline and reaches the cap height (within rounding).
    double lo = 1e9, hi = -1e9;
    for (auto& c : f.gl.at('H').cont)
      for (auto& p : c) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
    EXPECT_NEAR(lo, 0, 1);
    EXPECT_NEAR(hi, 700, 2);
  }
  // The condensed faces are narrower; the faces carry kerning.
  EXPECT_LT(faces.at("cond").gl.at(0x48).adv, 0.95 * faces.at("hwy").gl.at(0x48).adv);
  EXPECT_GT(faces.at("hwy").kern.size(), 100u);
  // The process's faces are these; other names draw with "hwy".
  ASSERT_NE(vfFace("hwy"), nullptr);
  EXPECT_EQ(vfFace("nope"), vfFace("hwy"));
  EXPECT_GT(vfFace("hwy")->width("Main St", 34, 1, 0), 60);
}

TEST(SignPictures, TheFivePicturesAndTheirSizes) {
  const auto& pics = ashLoad().pics;
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"stop", 508, 508}, {"speed", 394, 502}, {"glyph_white", 1024, 512}, {"glyph_black", 1024, 512},
               {"work_ahead", 512, 512}};
  for (auto& c : cases) {
    auto it = pics.find(c.name);
    ASSERT_NE(it, pics.end()) << c.name;
    EXPECT_EQ(it->second.W, c.w) << c.name;
    EXPECT_EQ(it->second.H, c.h) << c.name;
  }
  // The sheets: letters of the near-white/near-black colour on a transparent ground,
  // rows 5 to 7 empty; the capital A of cell 1 covers its cap band.
  for (const char* sheet : {"glyph_white", "glyph_black"}) {
    const ddsImage& s = pics.at(sheet);
    EXPECT_EQ(s.at(2, 2)[3], 0) << sheet;
    int empty = 0, inA = 0;
    for (int y = 320; y < 512; y++)
      for (int x = 0; x < 1024; x++) empty += s.at(x, y)[3] == 0;
    EXPECT_EQ(empty, 192 * 1024) << sheet;
    for (int y = 14; y < 51; y++) inA += s.at(96, y)[3] > 128;
    EXPECT_GT(inA, 4) << sheet;
  }
  EXPECT_GT(pics.at("glyph_white").at(96, 48)[0], 200);
  EXPECT_LT(pics.at("glyph_black").at(96, 48)[0], 60);
  // The stop sign is opaque red in its middle; the work-ahead picture is clear outside the diamond.
  const uint8_t* mid = pics.at("stop").at(254, 120);
  EXPECT_GT(mid[0], 150);
  EXPECT_LT(mid[1], 80);
  EXPECT_EQ(pics.at("work_ahead").at(5, 5)[3], 0);
  EXPECT_EQ(pics.at("work_ahead").at(256, 256)[3], 255);
}

TEST(SignPictures, PastingReplacesOpaqueBoxesAndKeepsTheClearGround) {
  const auto& pics = ashLoad().pics;
  ASSERT_TRUE(pics.count("work_ahead") && pics.count("stop"));
  ddsImage im = filled(100, 100, 10, 200, 10);
  ashPaste(im, 10, 10, 90, 90, pics.at("work_ahead"));
  EXPECT_EQ(im.at(12, 12)[1], 200);  // outside the diamond: as it was
  EXPECT_EQ(im.at(12, 12)[3], 77);
  EXPECT_EQ(im.at(50, 50)[3], 255);
  EXPECT_EQ(im.at(5, 5)[1], 200);  // outside the box
  ddsImage s = filled(60, 60, 10, 200, 10);
  ashPaste(s, 0, 0, 60, 60, pics.at("stop"));
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 60; x++) ASSERT_EQ(s.at(x, y)[3], 255) << x << "," << y;
  ashPaste(s, -30, -30, 300, 300, pics.at("stop"));  // boxes past the picture are clipped
}

TEST(SignPictures, GlyphSheetText) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {{"MAIN ST", true}, {"Ave 41", true}, {"ä", false}, {"Tom & Jerry", false}, {"", false}, {"(#+\"')", true}};
  for (auto& c : cases) {
    ddsImage im = filled(200, 40, 0, 106, 66);
    EXPECT_EQ(ashText(im, {0, 0}, {200, 40}, c.text, false, 24), c.ok) << c.text;
    EXPECT_EQ(changed(im, 0) > 0, c.ok) << c.text;  // false leaves the picture untouched
  }
  // A wished size larger than the box is cut to the box; a wide line is squeezed, not
  // shrunk: its letters keep the full cap band and stay inside the box.
  auto inkRows = [](const ddsImage& im) {
    int lo = im.H, hi = -1;
    for (int y = 0; y < im.H; y++)
      for (int x = 0; x < im.W; x++)
        if (im.at(x, y)[0] != 0) lo = std::min(lo, y), hi = std::max(hi, y);
    return std::pair<int, int>(lo, hi);
  };
  ddsImage big = filled(400, 30, 0, 0, 0);
  ASSERT_TRUE(ashText(big, {0, 0}, {400, 30}, "HHH", false, 80));
  auto [b0, b1] = inkRows(big);
  EXPECT_GE(b1 - b0 + 1, 16);  // cap band 0.6 of a 50-pixel cell
  ddsImage wide = filled(60, 40, 0, 0, 0);
  ASSERT_TRUE(ashText(wide, {0, 0}, {60, 40}, "HHHHHHHH", false, 20));
  auto [w0, w1] = inkRows(wide);
  EXPECT_GE(w1 - w0 + 1, 19);
  // A space moves the pen by 0.3698 of a cell and draws nothing.
  ddsImage sp = filled(100, 40, 0, 0, 0);
  ASSERT_TRUE(ashText(sp, {0, 0}, {100, 40}, "   ", false, 24));
  EXPECT_EQ(changed(sp, 0), 0);
}

TEST(SignPictures, LinesPickTheirSheetByColour) {
  struct Case {
    uint32_t rgb;
    bool ok;
    bool dark;
  } cases[] = {{242 | 244u << 8 | 240u << 16, true, false}, {20 | 20u << 8 | 20u << 16, true, true},
               {255 | 204u << 8 | 0u << 16, false, false}};
  for (auto& c : cases) {
    ddsImage im = filled(200, 100, 128, 128, 128);
    EXPECT_EQ(ashLines(im, {0, 0}, {200, 100}, {"EXIT 12", "", "Main St"}, 40, c.rgb), c.ok) << c.rgb;
    int light = 0, darkPx = 0;
    for (size_t i = 0; i < im.Pix.size(); i += 4) light += im.Pix[i] > 200, darkPx += im.Pix[i] < 60;
    EXPECT_EQ(light > 0, c.ok && !c.dark) << c.rgb;
    EXPECT_EQ(darkPx > 0, c.ok && c.dark) << c.rgb;
  }
  // Two lines in 100 pixels: bands of 50, size at most 31 (cap band 31 of a 51.7 cell).
  ddsImage im = filled(300, 100, 0, 0, 0);
  ASSERT_TRUE(ashLines(im, {0, 0}, {300, 100}, {"H", "H"}, 90, 0xffffff));
  for (int band = 0; band < 2; band++) {
    int lo = 100, hi = -1;
    for (int y = 50 * band; y < 50 * band + 50; y++)
      for (int x = 0; x < 300; x++)
        if (im.at(x, y)[0] > 100) lo = std::min(lo, y), hi = std::max(hi, y);
    EXPECT_LE(hi - lo + 1, 32) << band;
    EXPECT_GE(hi - lo + 1, 29) << band;
  }
  EXPECT_FALSE(ashLines(im, {0, 0}, {300, 100}, {"", ""}, 40, 0xffffff));
  EXPECT_FALSE(ashLines(im, {0, 0}, {300, 100}, {"ok", "né"}, 40, 0xffffff));
}

// The loaders run once per process: each case runs in a child of its own.
TEST(SignPicturesDeathTest, MissingOrCorruptDataStaysAbsent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ashSetFileSource([](const std::string& name) -> std::optional<std::string> {
          if (name == "stop.png") return std::string("\x89PNG\r\n\x1a\n garbage", 17);
          if (name == "speed.png") return std::nullopt;
          auto b = embeddedFile("ashsign/" + name);
          return b ? std::optional<std::string>(std::string(*b)) : std::nullopt;
        });
        const auto& p = ashLoad().pics;
        ddsImage im(100, 40);
        bool ok = !p.count("stop") && !p.count("speed") && p.count("glyph_white") &&
                  ashText(im, {0, 0}, {100, 40}, "OK", false, 20);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        std::string blob(*embeddedFile("signfont/ovvf.bin"));
        blob.resize(blob.size() - 3);
        vfSetBlobSource([blob] { return blob; });
        ddsImage im(100, 40);
        vfLinesAlign(im, {0, 0}, {100, 40}, {"Main"}, 0, 30, "hwy", 0xffffff);
        std::exit(vfFace("hwy") == nullptr && changed(im, 0) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::tile
