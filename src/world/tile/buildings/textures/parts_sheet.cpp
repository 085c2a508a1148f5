// The parts sheet: its window styles and the jobs that paint every cell.
#include "world/tile/buildings/textures/parts_sheet.h"

#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
constexpr w3RGB kPartsWhite{238, 238, 232}, kPartsNone{0, 0, 0};
}  // namespace

// The place in the list is the cell: style i is painted at x = 128 i. The curtain colour is read
// only when inside is 1, and blind only when it is 2, so the other rows hold fillers.
const std::array<w3WinStyle, 8>& w3WinStylesW() {
  static const std::array<w3WinStyle, 8> s = {{
      {kPartsWhite, 1, 1, true, 2, kPartsNone, 0.35, 101},
      {kPartsWhite, 1, 1, true, 1, {170, 40, 44}, 0, 102},
      {{222, 212, 188}, 1, 1, true, 0, kPartsNone, 0, 103},
      {kPartsWhite, 3, 2, true, 3, kPartsNone, 0, 104},
      {kPartsWhite, 3, 2, true, 1, {228, 222, 206}, 0, 105},
      {kPartsWhite, 3, 2, true, 2, kPartsNone, 0.5, 106},
      {kPartsWhite, 2, 1, true, 1, {60, 82, 120}, 0, 107},
      {kPartsWhite, 2, 1, true, 2, kPartsNone, 0.2, 108},
  }};
  return s;
}

// These go into the row at y = 192, to the left of the four doors.
const std::array<w3WinStyle, 4>& w3WinStylesT() {
  static const std::array<w3WinStyle, 4> s = {{
      {kPartsWhite, 1, 1, true, 2, kPartsNone, 0.3, 111},
      {{70, 60, 50}, 1, 1, true, 0, kPartsNone, 0, 112},
      {{44, 44, 46}, 1, 1, true, 1, {120, 140, 90}, 0, 113},
      {kPartsWhite, 2, 2, true, 3, kPartsNone, 0, 114},
  }};
  return s;
}

w3Img w3PartsImage() {
  w3Img img = newW3Img(1024, 2048);
  // The jobs keep this pointer to a local picture, so all of them must have finished before the
  // function returns.
  w3Img* p = &img;
  std::vector<std::function<void()>> jobs;
  for (int64_t i = 0; i < 8; i++)
    jobs.push_back([p, i] { w3DrawWindow(*p, 128 * i, 0, 128, 192, w3WinStylesW()[size_t(i)]); });
  for (int64_t j = 0; j < 4; j++)
    jobs.push_back([p, j] { w3DrawWindow(*p, 128 * j, 192, 128, 256, w3WinStylesT()[size_t(j)]); });
  // k picks style, seed and column together. The last colour is a filler, as door style 3 ignores
  // it.
  static constexpr w3RGB kDoorColours[4] = {{132, 30, 34}, {36, 50, 80}, {236, 234, 228}, {0, 0, 0}};
  for (int64_t k = 0; k < 4; k++)
    jobs.push_back([p, k] { w3DrawDoor(*p, 512 + 128 * k, 192, 128, 256, k, 120 + k, kDoorColours[k]); });
  jobs.push_back([p] { w3DrawShopPane(*p, 0, 448, 256, 256, 0); });
  jobs.push_back([p] { w3DrawShopPane(*p, 256, 448, 256, 256, 1); });
  jobs.push_back([p] { w3DrawGarage(*p, 512, 448, 256, 256); });
  // Bay 0 takes the free place beside the garage door; bays 1 to 4 fill the row below.
  static constexpr int64_t kBayAt[5][2] = {{768, 448}, {0, 704}, {256, 704}, {512, 704}, {768, 704}};
  for (int64_t s = 0; s < 5; s++)
    jobs.push_back([p, s] { w3DrawTowerBay(*p, kBayAt[s][0], kBayAt[s][1], 256, 256, s); });
  // The sixteen small patches share one job, painted in turn.
  jobs.push_back([p] {
    for (int64_t i = 0; i < 16; i++) w3DrawPatch(*p, i);
  });
  // The inside jobs make the alpha plane before any job runs.
  for (auto& j : w3PartsInside(img)) jobs.push_back(std::move(j));
  // Each job writes only its own cells, so they may run in any order.
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
  return img;
}

}  // namespace ov::tile
