#include "world/tile/kit/ground.h"
#include "base/base64.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include "base/error.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

std::string samples(int64_t n, const std::function<unsigned(int64_t, int64_t)>& f) {
  std::string b;
  for (int64_t r = 0; r < n; r++)
    for (int64_t c = 0; c < n; c++) {
      unsigned v = f(r, c);
      b += char(v & 0xff);
      b += char(v >> 8);
    }
  return b;
}

std::string base64(std::string_view s) { return ov::base64Encode(s); }

wtTileIn tileOf(int64_t n, double hq) {
  wtTileIn in;
  in.V = 1;
  in.N = n;
  in.HQ = hq;
  in.Units = 256;
  return in;
}

TEST(HeightGrid, HalvingByDetail) {
  struct Case {
    int64_t N, detail;
    bool set;
    int64_t n;
  } cases[] = {{257, 0, true, 129}, {257, 3, true, 257}, {257, 3, false, 129}, {256, 0, true, 256}, {2, 0, true, 2}};
  for (auto& c : cases) {
    auto in = tileOf(c.N, 1);
    in.Detail = c.detail;
    in.DetailSet = c.set;
    auto bytes = samples(c.N, [](int64_t r, int64_t col) { return unsigned(r * 3 + col); });
    auto g = wtHeightGrid(in, bytes, 512);
    EXPECT_EQ(g.n, c.n) << c.N;
    EXPECT_DOUBLE_EQ(g.cell, 512.0 / double(c.n - 1));
    // Sample (row 1, column 1) of the grid: source (2, 2) when halved.
    int64_t k = c.n == c.N ? 1 : 2;
    EXPECT_DOUBLE_EQ(g.h[size_t(c.n + 1)], double(k * 3 + k)) << c.N;
  }
}

// Heights go through the one base64 codec of the program: only the canonical padded
// form of the standard alphabet.
TEST(HeightGrid, HeightsUseTheStandardCodec) {
  auto in = tileOf(2, 0.5);
  in.H = "AQACAAMABAA=";
  EXPECT_EQ(wtHeightBytes(in), std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
  const char* bad[] = {"AQACAAMABAA", "AQAC\nAAMABAA=", "AQACAAMABAB=", "AQACAAMABAA= ", "AQACAA-ABAA=", "AQACAAMA_AA="};
  for (auto* h : bad) {
    in.H = h;
    try {
      wtHeightBytes(in);
      ADD_FAILURE() << h;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "bad height data") << h;
    }
  }
}

TEST(HeightGrid, BytesMustMatch) {
  auto in = tileOf(3, 0.5);
  const char* bad[] = {"", "AAAA", "!!!!", "AAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAAA="};  // short, not base64
  for (auto* h : bad) {
    in.H = h;
    try {
      wtHeightBytes(in);
      ADD_FAILURE() << h;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "bad height data");
    }
  }
  in.H = base64(samples(3, [](int64_t, int64_t) { return 2u; }));
  auto b = wtHeightBytes(in);
  EXPECT_EQ(b.size(), 18u);
  EXPECT_THROW(wtHeightGrid(in, b.substr(1), 10), Error);
  EXPECT_DOUBLE_EQ(wtHeightGrid(in, b, 10).h[4], 1.0);
  for (double size : {0.0, -1.0, 1e300, double(NAN), double(INFINITY)}) EXPECT_THROW(wtHeightGrid(in, b, size), Error) << size;
}

TEST(HeightGrid, AtInterpolatesAndClamps) {
  auto in = tileOf(2, 1);
  // h00 = 0, h10 = 10 (column 1), h01 = 20 (row 1), h11 = 40.
  auto g = wtHeightGrid(in, samples(2, [](int64_t r, int64_t c) { return unsigned(c * 10 + r * 20 + r * c * 10); }), 4);
  struct Case {
    double x, z, want;
  } cases[] = {
      {0, 0, 0},     {4, 0, 10},      {0, 4, 20},      {4, 4, 40},
      {2, 2, 20},    // on the diagonal: first formula
      {3, 1, 0 + 10 * 0.75 + 30 * 0.25},  // tx >= tz
      {1, 3, 0 + 20 * 0.75 + 20 * 0.25},  // tx < tz
      {-5, -5, 0},   {100, 0, 10},    {0, 100, 20},   {1e300, 1e300, 40},
      {-1e300, 2, 10},  // x clamped to the edge, z in the middle
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(g.at(c.x, c.z), c.want) << c.x << "," << c.z;
  EXPECT_TRUE(std::isfinite(g.at(NAN, NAN)));
  EXPECT_EQ(wtGround{}.at(1, 1), 0);
}

TEST(GroundMesh, LayoutNormalsAndSkirt) {
  auto in = tileOf(3, 1);
  auto flat = wtHeightGrid(in, samples(3, [](int64_t, int64_t) { return 7u; }), 10);
  auto m = wtGroundMesh(flat, 4);
  EXPECT_EQ(m->Name, "ground");
  EXPECT_EQ(m->ID, 4);
  ASSERT_EQ(m->P.size(), 9u);
  for (auto& n : m->N) EXPECT_EQ(n, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(m->P[5], (std::array<float, 3>{10, 7, 5}));  // row 1, column 2
  // (the ground reads its picture inside the picture's border)
  EXPECT_EQ(m->UV[5], (std::array<float, 2>{float(1 - kWtGroundBorder), 0.5f}));
  EXPECT_EQ(m->UV[0], (std::array<float, 2>{float(kWtGroundBorder), float(kWtGroundBorder)}));
  std::vector<uint32_t> first{0, 4, 1, 0, 3, 4};
  EXPECT_EQ(std::vector<uint32_t>(m->Idx.begin(), m->Idx.begin() + 6), first);
  EXPECT_EQ(m->Idx.size(), 24u);
  EXPECT_NO_THROW(checkMesh(*m));

  // A slope along x: dx = 1, so the normal leans against it.
  auto slope = wtHeightGrid(in, samples(3, [](int64_t, int64_t c) { return unsigned(c * 5); }), 10);
  auto ms = wtGroundMesh(slope, 1);
  float L = float(std::sqrt(2.0));
  EXPECT_NEAR(ms->N[4][0], -1 / L, 1e-6);
  EXPECT_NEAR(ms->N[4][1], 1 / L, 1e-6);

  auto sk = wtGroundSkirt(*m, 3, 5);
  EXPECT_EQ(sk->Name, "groundSkirt");
  EXPECT_EQ(sk->P.size(), 4u * 4 * 2);  // 4 edges × 2 segments × 4 vertices
  EXPECT_EQ(sk->Idx.size(), 4u * 2 * 12);
  EXPECT_EQ(sk->P[0], m->P[0]);
  EXPECT_EQ(sk->P[2][1], 7 - 15.0f);
  std::vector<uint32_t> tris{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  EXPECT_EQ(std::vector<uint32_t>(sk->Idx.begin(), sk->Idx.begin() + 12), tris);
  EXPECT_NO_THROW(checkMesh(*sk));
}

// The skirt's walls read the ground picture half a texel inside its border, whatever its
// size, so a wrapping sampler never mixes in the opposite edge; inside the border they
// keep the ground's own coordinates.
TEST(GroundMesh, SkirtReadsHalfATexelInsideTheGroundPicture) {
  auto in = tileOf(5, 1);
  auto g = wtHeightGrid(in, samples(5, [](int64_t r, int64_t c) { return unsigned(r + 2 * c); }), 40);
  auto m = wtGroundMesh(g, 1);
  const std::array<int, 2> sizes[] = {{256, 256}, {1024, 1024}, {2048, 1024}, {4096, 4096}, {3, 5}};
  for (const auto& [w, h] : sizes) {
    auto sk = wtGroundSkirt(*m, 5, 2, w, h);
    ASSERT_EQ(sk->UV.size(), sk->P.size());
    const float du = 0.5f / float(w), dv = 0.5f / float(h);
    size_t inside = 0;
    for (size_t k = 0; k < sk->UV.size(); ++k) {
      const auto [u, v] = sk->UV[k];
      EXPECT_GE(u, du) << w << " × " << h << ", vertex " << k;
      EXPECT_LE(u, 1 - du) << w << " × " << h << ", vertex " << k;
      EXPECT_GE(v, dv) << w << " × " << h << ", vertex " << k;
      EXPECT_LE(v, 1 - dv) << w << " × " << h << ", vertex " << k;
      // The ground vertex it hangs under, by plan position.
      for (size_t q = 0; q < m->P.size(); ++q)
        if (m->P[q][0] == sk->P[k][0] && m->P[q][2] == sk->P[k][2]) {
          const auto [gu, gv] = m->UV[q];
          if (gu > du && gu < 1 - du) {
            EXPECT_EQ(u, gu) << w << " × " << h << ", vertex " << k;
            ++inside;
          }
          if (gv > dv && gv < 1 - dv) EXPECT_EQ(v, gv) << w << " × " << h << ", vertex " << k;
        }
    }
    EXPECT_GT(inside, 0u);
  }
}

// The ground picture as written: the picture drawn into the middle the ground reads, its
// edge texels repeated over the border around it, its mean kept; a texel the ground reads
// at a share t of the tile holds the picture's colour at t.
TEST(GroundMesh, FramedPictureKeepsItsEdgeOverTheBorder) {
  for (const int side : {1024, 256, 100}) {
    ddsImage pic(side, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        uint8_t* p = pic.at(x, y);
        p[0] = uint8_t(x * 255 / (side - 1)), p[1] = uint8_t(y * 255 / (side - 1)), p[2] = uint8_t((x / 7 + y / 5) % 2 * 200);
        p[3] = 255;
      }
    const ddsImage f = wtGroundFramed(pic);
    ASSERT_EQ(f.W, side);
    ASSERT_EQ(f.H, side);
    const int border = int(std::floor(kWtGroundBorder * side));  // whole texels of it
    for (int k = 0; k < side; ++k)
      for (int b = 0; b < border; ++b) {
        EXPECT_EQ(f.at(b, k)[0], 0) << side << ": texel " << b << ", " << k;
        EXPECT_EQ(f.at(side - 1 - b, k)[0], 255) << side << ": texel " << side - 1 - b << ", " << k;
        EXPECT_EQ(f.at(k, b)[1], 0) << side << ": texel " << k << ", " << b;
        EXPECT_EQ(f.at(k, side - 1 - b)[1], 255) << side << ": texel " << k << ", " << side - 1 - b;
      }
    for (const double t : {0.1, 0.37, 0.5, 0.8}) {
      const int at = int(wtGroundAt(t) * side);  // the framed texel there, and the picture's
      EXPECT_NEAR(f.at(at, side / 2)[0], pic.at(int(t * side), side / 2)[0], 2.0 + 255.0 / side) << side << " at " << t;
      EXPECT_NEAR(f.at(side / 2, at)[1], pic.at(side / 2, int(t * side))[1], 2.0 + 255.0 / side) << side << " at " << t;
    }
    double before = 0, after = 0;
    for (size_t k = 2; k < pic.Pix.size(); k += 4) before += pic.Pix[k], after += f.Pix[k];
    EXPECT_NEAR(after / before, 1, 0.03) << side;  // the checks' blue, a little more of the edge
    for (size_t k = 3; k < f.Pix.size(); k += 4) EXPECT_EQ(f.Pix[k], 255);
  }
}

TEST(GroundLine, ThirtyThreeSquared) {
  auto in = tileOf(2, 0.5);
  auto g = wtHeightGrid(in, samples(2, [](int64_t, int64_t c) { return unsigned(c * 64); }), 320);
  auto line = wtGroundLine(g, 320);
  EXPECT_EQ(line.rfind("  <ground n=\"33\" step=\"10.0000\" h=\"0.00 1.00 2.00 ", 0), 0u) << line.substr(0, 60);
  EXPECT_EQ(line.substr(line.size() - 8), "32.00\"/>");
  size_t blanks = 0;
  auto hs = line.substr(line.find("h=\""));
  for (char ch : hs) blanks += ch == ' ';
  EXPECT_EQ(blanks, 1088u);
}

TEST(GroundPhoto, DecodesFixture) {
  auto jpg = testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg");
  auto pic = decodeGroundJPEG(base64(jpg));
  ASSERT_EQ(pic.W, 8);
  ASSERT_EQ(pic.H, 8);
  auto* l = pic.at(1, 4);
  auto* r = pic.at(6, 4);
  EXPECT_GT(l[0], 150);
  EXPECT_LT(l[2], 90);
  EXPECT_GT(r[2], 150);
  EXPECT_EQ(l[3], 255);
}

// The fixture photo with its frame header claiming another size.
std::string photoClaiming(const std::string& jpg, unsigned w, unsigned h) {
  std::string s = jpg;
  size_t at = s.find("\xFF\xC0");
  EXPECT_NE(at, std::string::npos);
  s[at + 5] = char(h >> 8);
  s[at + 6] = char(h & 0xff);
  s[at + 7] = char(w >> 8);
  s[at + 8] = char(w & 0xff);
  return s;
}

// The fixture photo with its entropy-coded data replaced (the EOI marker is added back).
std::string photoWithScan(const std::string& jpg, const std::string& scan) {
  size_t sos = jpg.find("\xFF\xDA");
  EXPECT_NE(sos, std::string::npos);
  size_t len = (size_t((unsigned char)jpg[sos + 2]) << 8) | (unsigned char)jpg[sos + 3];
  return jpg.substr(0, sos + 2 + len) + scan + "\xFF\xD9";
}

// Corrupt data is refused at libjpeg's first warning, not painted grey to the end.
TEST(GroundPhoto, CorruptDataIsRefused) {
  auto jpg = testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg");
  size_t sos = jpg.find("\xFF\xDA");
  size_t scanAt = sos + 2 + ((size_t((unsigned char)jpg[sos + 2]) << 8) | (unsigned char)jpg[sos + 3]);
  std::string scan = jpg.substr(scanAt, jpg.size() - 2 - scanAt);
  struct Case {
    const char* what;
    std::string photo;
    const char* error;
  } cases[] = {
      // A small file whose frame header claims the largest size taken: the scan ends
      // (at the EOI marker) long before the picture does.
      {"claims 8192 x 8192", photoClaiming(jpg, 8192, 8192), "invalid JPEG format: premature end of data segment"},
      {"scan cut, marker follows", photoWithScan(jpg, scan.substr(0, scan.size() / 2)),
       "invalid JPEG format: premature end of data segment"},
      {"bad Huffman code", photoWithScan(jpg, std::string("\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8) + scan),
       "invalid JPEG format: bad Huffman code"},
      {"cut short", jpg.substr(0, scanAt + scan.size() / 2), "unexpected EOF"},
  };
  for (auto& c : cases) {
    try {
      decodeGroundJPEG(base64(c.photo));
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
  }
  // The untouched scan still decodes.
  EXPECT_EQ(decodeGroundJPEG(base64(photoWithScan(jpg, scan))).W, 8);
}

TEST(GroundPhoto, BadPhotosFail) {
  auto jpg = testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg");
  std::string cases[] = {
      "",                                        // empty: the JPEG decoder's error
      "not base64!",                             // base64 error
      base64("hello, not a jpeg"),               // no JPEG
      base64(jpg.substr(0, jpg.size() / 2)),     // cut short
      base64(photoClaiming(jpg, 9000, 16)),      // declared over the side cap
      base64(photoClaiming(jpg, 16, 65535)),
  };
  for (auto& c : cases) {
    try {
      decodeGroundJPEG(c);
      ADD_FAILURE() << c.substr(0, 20);
    } catch (const Error& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
  try {
    decodeGroundJPEG(base64(photoClaiming(jpg, 9000, 16)));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "ground photo too large");
  }
}

}  // namespace
}  // namespace ov::tile
