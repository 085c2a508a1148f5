/*
 * Pins exact numbers of the palette: hash values, slots, colours and the counts of lit panes.
 * Other choices are derived from these, so a change to a hash constant or to the slot layout shows
 * up here first. The second test also reads the drawn pictures back and compares them with the
 * list of panes.
 */
#include "world/tile/far/far_palette.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {

TEST(FarPalette, HashSlotsAndColours) {
  EXPECT_NEAR(wfbHash(0), 0.9161, 1e-12);
  EXPECT_NEAR(wfbHash(1), 0.5642, 1e-12);
  EXPECT_NEAR(wfbHash(3), 0.4436, 1e-12);
  EXPECT_EQ(wfbHash(int64_t(1) << 32), wfbHash(0));  // the low 32 bits only
  EXPECT_EQ(wfbHash(-1), wfbHash(0xFFFFFFFFll));
  // Covers a colour that wins over its material, malformed colours that fall back to the material,
  // and the unknown material tin, which uses the unnamed one.
  struct Case {
    const char* material;
    const char* colour;
    int64_t index;
    int slot;
    int r, g, b;  // −1: not checked
  } cases[] = {
      {"", "#FF0000", 0, 212, 107, 69, 69},  {"", "#000000", 0, 32, 75, 75, 75},  {"", "#FFFFFF", 0, 247, 160, 160, 160},
      {"", "#7F7F7F", 0, 118, -1, -1, -1},   {"brick", "", 9, 9, 126, 74, 59},    {"brick", "red", 9, 9, 126, 74, 59},
      {"brick", "#12345", 9, 9, -1, -1, -1}, {"brick", "#GG0000", 9, 9, -1, -1, -1}, {"tin", "", 4, 0, 132, 130, 124},
      {"wood", "", 3, 31, 156, 125, 94},     {"glass", "#ff0000", 0, 212, -1, -1, -1},
  };
  for (auto& c : cases) {
    int s = wfbSlot(c.material, c.colour, c.index);
    EXPECT_EQ(s, c.slot) << c.colour << " " << c.material;
    if (c.r < 0) continue;
    auto rgb = wfbSlotRGB(s);
    EXPECT_EQ(clampU8(rgb.r), c.r) << c.slot;
    EXPECT_EQ(clampU8(rgb.g), c.g) << c.slot;
    EXPECT_EQ(clampU8(rgb.b), c.b) << c.slot;
  }
  // The centre of the first cell is 0.5 / 16 = 0.03125. The second coordinate is flipped for the
  // mesh, 1 - 0.03125.
  EXPECT_FLOAT_EQ(wfbSlotUV(0)[0], 0.03125f);
  EXPECT_FLOAT_EQ(wfbSlotUV(0)[1], 0.96875f);
}

TEST(FarPalette, PicturesAndLitPanes) {
  auto pal = wfbPalette();
  ASSERT_EQ(pal.W, 64);
  // Slot 0 is the unnamed material at its darkest shade: 150 * 0.88 = 132. The far corner below
  // belongs to slot 255, the last roof colour.
  EXPECT_EQ(pal.at(0, 0)[0], 132);
  EXPECT_EQ(pal.at(0, 0)[1], 130);
  EXPECT_EQ(pal.at(0, 0)[2], 124);
  EXPECT_EQ(pal.at(63, 63)[0], 124);
  EXPECT_EQ(pal.at(63, 63)[1], 64);
  EXPECT_EQ(pal.at(63, 63)[2], 56);
  auto win = wfbWindows();
  ASSERT_EQ(win.W, 128);
  int lit = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const uint8_t* p = win.at(8 * c + 3, 8 * r + 4);
      // An unlit pane has exactly this colour. The weakest lit channel is 150 * 0.65, about 97, so
      // the two cannot be confused.
      if (!(p[0] == 20 && p[1] == 22 && p[2] == 28)) ++lit;
      // Walks the frame of the cell: its first and last column, its two top rows and its bottom
      // row.
      for (int k = 0; k < 8; ++k)
        for (auto [x, y] : {std::pair{8 * c, 8 * r + k}, {8 * c + 7, 8 * r + k}, {8 * c + k, 8 * r},
                            {8 * c + k, 8 * r + 1}, {8 * c + k, 8 * r + 7}}) {
          const uint8_t* f = win.at(x, y);
          ASSERT_TRUE(f[0] == 8 && f[1] == 9 && f[2] == 12 && f[3] == 255) << x << "," << y;
        }
    }
  EXPECT_EQ(lit, 106);
  EXPECT_EQ(wfbLitPanes().size(), 79u);
  // Every listed pane is a warm lit one: more red than blue.
  for (auto uv : wfbLitPanes()) {
    // Undoes the flip and the half pixel to get back to row 8r + 4 inside the pane; rounding
    // absorbs the float error.
    int x = int(std::lround(uv[0] * 128)), y = int(std::lround((1 - uv[1]) * 128 - 0.5));
    const uint8_t* p = win.at(x, y);
    EXPECT_GT(p[0], p[2]) << x << "," << y;
  }
}
}  // namespace
}  // namespace ov::tile
