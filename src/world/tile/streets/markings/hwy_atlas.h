// The motorway sign atlas of one tile ("hwy3_atlas"): exit guide boards, mile markers,
// route shields, exit-number tabs, gore exit signs, distance boards and the plain
// EXIT board, each face painted once into its slot. Rectangles are in half-scale
// units of a 512 × 1024 grid (picture pixels are twice them).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include "world/tile/kit/dds.h"
namespace ov::tile {
struct whAtlas {
  ddsImage img;  // 1024 × 2048
  std::map<std::string, int> exits, miles, routes, tabs, gores, dists;
  bool gen = false;

  // A framed board over the half-scale rectangle; its rectangle in picture pixels.
  std::array<int, 4> board(int x0, int y0, int x1, int y1, std::array<uint8_t, 4> col, uint32_t ink);
  std::pair<int, bool> exit(const std::string& top, const std::string& text);
  std::pair<int, bool> mile(const std::string& caption, const std::string& number);
  std::pair<int, bool> route(const std::string& text);
  std::pair<int, bool> tab(const std::string& text);
  std::pair<int, bool> gore(const std::string& text, bool left);
  // Slot, number of rows, ok.
  std::tuple<int, int, bool> dist(const std::string& text);
  void generic();
};
whAtlas newHwyAtlas();
// Title case of destination names: SPRINGFIELD → Springfield, O'HARE → O'Hare; short
// words, words with digits, "-" or "/", mixed-case words and a few fixed ones stay.
std::string whTitle(const std::string& text);
// Half-scale rectangle of slot n of each kind.
std::array<int, 4> whExitRect(int n);
std::array<int, 4> whMileRect(int n);
std::array<int, 4> whRouteRect(int n);
std::array<int, 4> whTabRect(int n);
std::array<int, 4> whGoreRect(int n);
std::array<int, 4> whDistRect(int n);
inline constexpr std::array<int, 4> kWhGenericRect{2, 962, 254, 1022};
// The grey texture point of posts, frames and plate backs.
inline constexpr float kWhPostU = 0.875f, kWhPostV = 0.46875f;
}  // namespace ov::tile
