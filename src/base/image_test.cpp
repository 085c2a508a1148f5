/*
 * Checks GIF composition, still decoding, header reading and scale-down against pictures whose
 * right answer is known in advance. The GIF input is mostly built in memory: solidFrame describes
 * a frame, makeGif encodes the list with giflib, gifWrite collects the bytes, and px picks single
 * pixels out of the decoded result. One test compares whole frames with ImageMagick instead, so it
 * runs python3 and convert through the shell. For the scaling test, gradient stores each pixel's
 * own coordinates in its samples, so a copied pixel tells where it came from.
 */
#include "base/image.h"
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "base/error.h"
namespace ov {
namespace {
namespace fs = std::filesystem;

// ---- a small GIF writer, so every cap and disposal can be set exactly ----------
struct GifFrame {
  int left = 0, top = 0, w = 1, h = 1;
  int disposal = 0;
  // A palette index, or -1 for a frame without transparent pixels.
  int transparent = -1;
  // Row by row; when left empty, makeGif fills the frame with index 1.
  std::vector<uint8_t> ix;  // w*h palette indexes
};

int gifWrite(GifFileType* g, const GifByteType* b, int n) {
  // giflib passes back the pointer given to EGifOpen in UserData, here the output string. It takes
  // a count other than n as a write error, so the full n is returned.
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(b), size_t(n));
  return n;
}

// Palette: 0 black, 1 red, 2 green, 3 blue, the rest grey.
std::string makeGif(int sw, int sh, const std::vector<GifFrame>& frames) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  GifColorType cols[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* cmap = GifMakeMapObject(4, cols);
  // Graphic control extensions exist only in GIF89, and the version is written together with the
  // screen descriptor, so it must be chosen before that call.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, sw, sh, 2, 0, cmap);
  for (const auto& f : frames) {
    // The control block applies to the image that follows it, so it is written before each image
    // descriptor.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // No local colour map is given, so each frame's indexes refer to the global palette.
    EGifPutImageDesc(g, f.left, f.top, f.w, f.h, false, nullptr);
    std::vector<GifPixelType> row(size_t(f.w));
    for (int y = 0; y < f.h; ++y) {
      for (int x = 0; x < f.w; ++x) row[size_t(x)] = f.ix.empty() ? 1 : f.ix[size_t(y * f.w + x)];
      EGifPutLine(g, row.data(), f.w);
    }
  }
  // Closing writes the trailer through gifWrite, so out is complete only after this call. The
  // colour map made above still belongs to this function and is freed separately.
  EGifCloseFile(g, &err);
  GifFreeMapObject(cmap);
  return out;
}

std::array<uint8_t, 4> px(const Picture& p, int x, int y) {
  // There is no bounds check, so x and y must lie inside the picture. The size_t cast makes the
  // whole offset computation unsigned and wide.
  const uint8_t* q = &p.rgba[(size_t(y) * p.width + x) * 4];
  return {q[0], q[1], q[2], q[3]};
}
constexpr std::array<uint8_t, 4> kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

GifFrame solidFrame(int l, int t, int w, int h, int colour, int disposal = 0) {
  GifFrame f;
  f.left = l, f.top = t, f.w = w, f.h = h, f.disposal = disposal;
  f.ix.assign(size_t(w) * h, uint8_t(colour));
  return f;
}

TEST(GifFrames, DisposalTransparencyAndClipping) {
  // 1: red square at (0,0) kept; 2: green at (2,2), then restored to background;
  // 3: blue at (4,4), then restored to what was before; 4: a frame half outside the
  // canvas whose index 0 pixels are transparent.
  GifFrame holey = solidFrame(6, 6, 4, 4, 3);
  // The frame covers 6..9 on both axes of an 8 × 8 canvas, so only its top left 2 × 2 pixels are
  // visible. Its first index becomes the transparent one and lands at (6,6); the others stay blue.
  holey.transparent = 0;
  holey.ix[0] = 0;
  std::vector<GifFrame> frames = {solidFrame(0, 0, 2, 2, 1), solidFrame(2, 2, 2, 2, 2, 2), solidFrame(4, 4, 2, 2, 3, 3),
                                  holey};
  // Four frames are fewer than the default keep of 8, so pics[i] is the canvas right after frame
  // i, before that frame's own disposal.
  auto pics = gifFrames(makeGif(8, 8, frames));
  ASSERT_EQ(pics.size(), 4u);
  for (auto& p : pics) ASSERT_EQ(p.width * p.height, 64);
  EXPECT_EQ(px(pics[0], 0, 0), kRed);
  EXPECT_EQ(px(pics[0], 7, 7), kBlack);  // the canvas starts opaque black
  EXPECT_EQ(px(pics[1], 2, 2), kGreen);
  EXPECT_EQ(px(pics[2], 2, 2), kBlack);  // disposal 2 cleared the green
  EXPECT_EQ(px(pics[2], 4, 4), kBlue);
  EXPECT_EQ(px(pics[3], 4, 4), kBlack);  // disposal 3 put back the canvas before the blue
  EXPECT_EQ(px(pics[3], 0, 0), kRed);
  EXPECT_EQ(px(pics[3], 6, 6), kBlack);  // transparent pixel leaves the canvas
  EXPECT_EQ(px(pics[3], 7, 7), kBlue);   // drawn, and the rest clipped without harm
}

TEST(GifFrames, KeepsTheLastEightAndScreenFallsBackToFirstFrame) {
  std::vector<GifFrame> frames;
  // Frame i paints one pixel at x = i % 4 in colour 1 + i % 3. With disposal 0 the earlier pixels
  // stay: frame 4 paints x = 0 in colour 2, green, and frame 11 paints x = 3 in colour 3, blue.
  for (int i = 0; i < 12; ++i) frames.push_back(solidFrame(i % 4, 0, 1, 1, 1 + i % 3));
  auto pics = gifFrames(makeGif(4, 1, frames));
  // Of frames 0..11 the newest eight are 4..11, so pics[0] belongs to frame 4 and still shows what
  // frames 0..3 left in the other columns.
  ASSERT_EQ(pics.size(), 8u);
  EXPECT_EQ(px(pics[0], 0, 0), kGreen);  // after frame 4 of 0..11
  EXPECT_EQ(px(pics[0], 1, 0), kGreen);  // frame 1 drew there
  EXPECT_EQ(px(pics[7], 3, 0), kBlue);   // after frame 11
  // A logical screen of 0 × 0 takes the first frame's size.
  auto one = gifFrames(makeGif(0, 0, {solidFrame(0, 0, 5, 3, 1)}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].width, 5);
  EXPECT_EQ(one[0].height, 3);
}

TEST(GifFrames, Refusals) {
  std::vector<GifFrame> many;
  for (int i = 0; i < 201; ++i) many.push_back(solidFrame(0, 0, 1, 1, 1));
  std::vector<GifFrame> ok200(many.begin(), many.begin() + 200);
  // The cuts below are taken from this valid file. Its first 13 bytes are the signature and the
  // screen descriptor; dropping the last 6 removes the trailer and damages the frame's image data.
  std::string good = makeGif(4, 4, {solidFrame(0, 0, 4, 4, 2)});
  // The size and count caps are tested on both sides: 4096 and 200 still pass, 4097 and 201 are
  // the first values refused.
  struct Case {
    const char* name;
    std::string bytes;
    bool fails;
  } cases[] = {
      {"screen over 4096", makeGif(4097, 4, {solidFrame(0, 0, 1, 1, 1)}), true},
      {"screen of 4096", makeGif(4096, 4, {solidFrame(0, 0, 1, 1, 1)}), false},
      {"201 frames", makeGif(2, 2, many), true},
      {"200 frames", makeGif(2, 2, ok200), false},
      {"no frame", makeGif(2, 2, {}), true},
      {"cut short", good.substr(0, good.size() - 6), true},
      {"header only", good.substr(0, 13), true},
      {"not a gif", "GIF8 nonsense", true},
  };
  for (auto& c : cases) {
    if (c.fails) {
      EXPECT_THROW(gifFrames(c.bytes), Error) << c.name;
    } else {
      EXPECT_NO_THROW(gifFrames(c.bytes)) << c.name;
    }
  }
}

// Pillow writes the loop; ImageMagick's coalesced frames are the reference. Where
// ImageMagick leaves a pixel transparent (its background), ours is opaque black.
TEST(GifFrames, MatchesImageMagickCoalesce) {
  // The process id keeps test processes running at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("ov_gif_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string gif = (dir / "loop.gif").string();
  std::string cmd = "/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py radar " + gif + " 60 55";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  cmd = "convert " + gif + " -coalesce " + (dir / "f_%02d.rgba").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(gif, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // Keep is raised from the default 8 to 12, so that all frames come back and index i matches
  // ImageMagick's file number i.
  auto pics = gifFrames(ss.str(), 12);
  ASSERT_EQ(pics.size(), 12u);
  for (size_t i = 0; i < pics.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%02zu.rgba", i);
    std::ifstream f(dir / name, std::ios::binary);
    std::string ref((std::istreambuf_iterator<char>(f)), {});
    // Raw RGBA files have no header, so equal byte counts are needed before samples can be
    // compared by offset. A missing file reads as empty and fails here.
    ASSERT_EQ(ref.size(), pics[i].rgba.size()) << i;
    size_t bad = 0;
    for (size_t k = 0; k < ref.size(); k += 4) {
      const auto* r = reinterpret_cast<const uint8_t*>(ref.data() + k);
      const uint8_t* o = &pics[i].rgba[k];
      const bool same = r[3] == 0 ? (o[0] == 0 && o[1] == 0 && o[2] == 0 && o[3] == 255)
                                  : (o[0] == r[0] && o[1] == r[1] && o[2] == r[2] && o[3] == 255);
      // Wrong pixels are counted, so a bad frame gives one failure with a total instead of one
      // message per pixel.
      bad += !same;
    }
    EXPECT_EQ(bad, 0u) << "frame " << i;
  }
  fs::remove_all(dir);
}

TEST(DecodePicture, StillGifIsItsFirstFrame) {
  // The first frame is blue and the second red, so blue in the result shows that the later frame
  // was not composed over it.
  std::string g = makeGif(3, 2, {solidFrame(0, 0, 3, 2, 3), solidFrame(0, 0, 3, 2, 1)});
  Picture p = decodePicture(g);
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(px(p, 2, 1), kBlue);
  // The frame is a single pixel, but the screen declares 5000 × 5000 = 25,000,000 pixels, above
  // the cap of 4096 × 4096 = 16,777,216.
  EXPECT_THROW(decodePicture(makeGif(5000, 5000, {solidFrame(0, 0, 1, 1, 1)})), Error);
}

TEST(PictureInfo, HeadersByContent) {
  // The literals contain zero bytes, so the length is passed explicitly; without it the string
  // would end at the first one.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x07\x80\0\0\x04\x38\x08\x06\0\0\0", 29);
  // A JPEG whose frame header follows a metadata segment.
  std::string jpeg("\xFF\xD8\xFF\xE1\x00\x06" "Exif" "\xFF\xC0\x00\x11\x08\x17\x70\x1F\x40\x03", 20);
  struct Case {
    const char* name;
    std::string head;
    PictureFormat f;
    int w, h;
  } cases[] = {
      {"png", png, PictureFormat::PNG, 1920, 1080},
      {"jpeg behind exif", jpeg, PictureFormat::JPEG, 8000, 6000},
      {"gif", makeGif(31, 17, {solidFrame(0, 0, 1, 1, 1)}), PictureFormat::GIF, 31, 17},
      {"png cut in the header", png.substr(0, 20), PictureFormat::None, 0, 0},
      {"jpeg without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), PictureFormat::None, 0, 0},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 ", PictureFormat::None, 0, 0},
  };
  // A header that is refused must also leave width and height at 0, not half filled.
  for (auto& c : cases) {
    auto i = pictureInfo(c.head);
    EXPECT_EQ(i.format, c.f) << c.name;
    EXPECT_EQ(i.width, c.w) << c.name;
    EXPECT_EQ(i.height, c.h) << c.name;
  }
}

Picture gradient(int w, int h) {
  Picture p;
  p.width = w, p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      // The low bytes of x and y go to red and green, the high bytes to blue and alpha. For x =
      // 999 = 3·256 + 231, red is 231 and blue is 3.
      q[0] = uint8_t(x), q[1] = uint8_t(y), q[2] = uint8_t(x >> 8), q[3] = uint8_t(y >> 8);
    }
  return p;
}

TEST(ShrinkTo, SizesAndNearestNeighbour) {
  struct Case {
    int w, h, limit, ow, oh;
  } cases[] = {
      {1920, 1080, 1600, 1600, 900}, {800, 600, 1600, 800, 600}, {1600, 1600, 1600, 1600, 1600},
      {1601, 1601, 1600, 1600, 1600}, {1080, 1920, 1600, 900, 1600}, {5000, 1, 1600, 1600, 1},
      {3, 7000, 1600, 1, 1600},  // 3·(1600/7000) cuts to 0; a side keeps at least one pixel
      {1000, 333, 100, 100, 33},
  };
  // The shorter side is scaled by limit / longer side and cut: 1080·1600/1920 = 900, and
  // 333·100/1000 = 33.3 gives 33. A longer side equal to the limit leaves the picture as it is.
  for (auto& c : cases) {
    Picture p = shrinkTo(gradient(c.w, c.h), c.limit);
    EXPECT_EQ(p.width, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.oh) << c.w << "x" << c.h;
    EXPECT_EQ(p.rgba.size(), size_t(p.width) * p.height * 4);
  }
  // Pixel (x, y) of the copy is the source pixel at (x/s, y/s), cut: s = 100/1000.
  Picture p = shrinkTo(gradient(1000, 333), 100);
  // Pixel (13, 7) comes from (130, 70). Both values are below 256, so red and green alone identify
  // the source pixel.
  const uint8_t* q = &p.rgba[(size_t(7) * p.width + 13) * 4];
  EXPECT_EQ(q[0], uint8_t(130));
  EXPECT_EQ(q[1], uint8_t(70));
}
}  // namespace
}  // namespace ov
