/*
 * Turns the tile's border records into one static mesh of posts and plates wearing a shared atlas.
 * wl3BorderSigns asks the atlas for a slot by name; the first request paints the board, and later
 * ones get the same slot back. The slot number then picks the texture rectangle through wbStateUV
 * or wbCountyUV, so the layout numbers there and in the painters must change together. wbAtlasNode
 * takes the finished mesh and image over at the end.
 */
#include "world/tile/streets/markings/border_signs.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/streets/stages.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
constexpr std::array<uint8_t, 4> kWbBlue{18, 52, 112, 255}, kWbGreen{0, 106, 66, 255};
constexpr uint32_t kWbWhite = 244 | 246u << 8 | 242u << 16 | 255u << 24;
}  // namespace

// The grey fill stays visible wherever no board is painted. Posts and plate backs sample it at
// pixel (512, 960), below the last county board, which ends at y = 892.
wbAtlas newBorderAtlas() {
  wbAtlas a;
  a.img = ddsImage(1024, 1024);
  signRect(a.img, {0, 0}, {1024, 1024}, 138, 142, 146, 255);
  return a;
}

std::array<int, 4> wbAtlas::board(int x0, int y0, int x1, int y1, std::array<uint8_t, 4> col) {
  int X0 = 2 * std::min(x0, x1), X1 = 2 * std::max(x0, x1), Y0 = 2 * std::min(y0, y1), Y1 = 2 * std::max(y0, y1);
  signRect(img, {X0, Y0}, {X1, Y1}, col[0], col[1], col[2], col[3]);
  const double m = std::min(X1 - X0, Y1 - Y0);
  vfSignBoard(img, X0, Y0, X1, Y1, col[0], col[1], col[2], col[3], 0.1 * m, 0.035 * m, std::max(2.0, 0.028 * m),
              kWbWhite);
  return {X0, Y0, X1, Y1};
}

std::vector<std::string> wbSplit(const std::string& name, double width) {
  const vfFont* face = vfFace("hwy");
  // Without the font the width counts as 0 and the name stays on one line.
  const double w = face ? face->width(name, 36, 1, 0.02) : 0;
  if (w <= width || name.find(' ') == std::string::npos) return {name};
  const double half = double(name.size()) / 2;
  size_t best = std::string::npos;
  // Positions are in bytes. "DISTRICT OF COLUMBIA" has 20, so the blank at 11 beats the one at 8;
  // on a tie the earlier blank stays.
  for (size_t i = 0; i < name.size(); i++)
    if (name[i] == ' ' && (best == std::string::npos || std::fabs(double(i) - half) < std::fabs(double(best) - half)))
      best = i;
  return {name.substr(0, best), name.substr(best + 1)};
}

// The lookup comes before the limit, so a known name still gets its slot when all four are taken.
// Slot numbers are the map's size at insertion, so entries must not be erased.
std::pair<int, bool> wbAtlas::state(const std::string& name) {
  if (auto it = states.find(name); it != states.end()) return {it->second, true};
  if (name.empty() || states.size() >= 4) return {0, false};
  const int n = int(states.size());
  states[name] = n;
  auto b = board((n % 2) * 256 + 2, (n / 2) * 128 + 2, (n % 2) * 256 + 254, (n / 2) * 128 + 126, kWbBlue);
  const int x0 = b[0] + 26, y0 = b[1] + 26, x1 = b[2] - 26, y1 = b[3] - 26, H = y1 - y0;
  vfLinesAlign(img, {x0, y0}, {x1, y0 + 3 * H / 10}, {"WELCOME TO"}, 0, 0.2 * H, "hwy", kWbWhite);
  vfLinesAlign(img, {x0, y0 + 3 * H / 10 + 6}, {x1, y1}, wbSplit(name, x1 - x0), 0, 0.5 * H, "hwyb", kWbWhite);
  return {n, true};
}

std::pair<int, bool> wbAtlas::county(const std::string& name) {
  if (auto it = counties.find(name); it != counties.end()) return {it->second, true};
  if (name.empty() || counties.size() >= 6) return {0, false};
  const int n = int(counties.size());
  counties[name] = n;
  // Three rows of two below the state boards: slot 5 covers (258, 386) to (510, 446) in half-scale
  // units.
  auto b = board((n % 2) * 256 + 2, (n / 2) * 64 + 258, (n % 2) * 256 + 254, (n / 2) * 64 + 318, kWbGreen);
  vfLinesAlign(img, {b[0] + 18, b[1] + 18}, {b[2] - 18, b[3] - 18}, wbSplit(name, b[2] - b[0] - 36), 0, 128, "hwy",
               kWbWhite);
  return {n, true};
}

// Lies one unit inside the painted board, 3 to 253 against 2 to 254, which keeps texture filtering
// off the grey around it.
std::array<float, 4> wbStateUV(int n) {
  return {float((n % 2) * 256 + 3) / 512, float((n / 2) * 128 + 3) / 512, float((n % 2) * 256 + 253) / 512,
          float((n / 2) * 128 + 125) / 512};
}
std::array<float, 4> wbCountyUV(int n) {
  return {float((n % 2) * 256 + 3) / 512, float((n / 2) * 64 + 259) / 512, float((n % 2) * 256 + 253) / 512,
          float((n / 2) * 64 + 317) / 512};
}

void wbPost(wsMesh& m, double x, double bottom, double top, double z, double hw, std::array<float, 2> grey) {
  // Remembers where the box's vertices begin, so that the grey point replaces their texture
  // coordinates and no earlier ones.
  const size_t from = m.UV.size();
  wl2Box(m, x, (bottom + top) / 2, z, hw, (top - bottom) / 2, hw, 0, 1);
  for (size_t i = from; i < m.UV.size(); i++) m.UV[i] = grey;
}

void wbPlate(wsMesh& m, double x, double y, double z, double fx, double fz, double w, double h, std::array<float, 4> uv,
             std::array<float, 2> grey) {
  signPlate(m, m, false, x, y, z, fx, fz, w, h, uv[0], uv[1], uv[2], uv[3]);
  // Relies on signPlate adding the four vertices of the back last.
  for (size_t i = m.UV.size() - 4; i < m.UV.size(); i++) m.UV[i] = grey;  // the back
}

void wl3BorderSigns(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  if (t.detail() <= 2 || t.Borders.empty() || !newMesh) return;
  wbAtlas at = newBorderAtlas();
  auto m = newMesh("borderSigns3");
  int64_t placed = 0;
  const double E = t.Units * mpu;
  for (const auto& r : t.Borders) {
    const double x = r.U * mpu, z = r.V * mpu;
    // Written as a negated test so that NaN coordinates are dropped too; the direction test below
    // does the same.
    if (!(x >= 0 && z >= 0 && x <= E && z <= E)) continue;
    const double dl = std::hypot(r.DU, r.DV);
    if (!(dl >= 0.5) || !std::isfinite(dl)) continue;
    const double y = grid.at(x, z), fx = r.DU / dl, fz = r.DV / dl, ax = -fz, az = fx;
    if (r.K == "state") {
      // Trimming and upper-casing make the slot key, so names differing in case or outer blanks
      // share a board. A blank name or a full atlas skips the sign.
      auto [n, ok] = at.state(upperText(trimSpace(clip(r.T2, 1000))));
      if (!ok) continue;
      // Two posts 3 m apart along the plate and 0.12 m behind it, sunk 0.3 m into the ground. They
      // end at 3.3 m, just under the plate's top at 2.4 + 1 = 3.4 m.
      for (double s : {-1.5, 1.5}) wbPost(*m, x + s * ax - 0.12 * fx, y - 0.3, y + 3.3, z + s * az - 0.12 * fz, 0.08);
      wbPlate(*m, x, y + 2.4, z, fx, fz, 4, 2, wbStateUV(n));
      placed++;
    } else if (r.K == "county" || r.K == "tz") {
      auto [n, ok] = at.county(upperText(trimSpace(clip(r.T, 1000))));
      if (!ok) continue;
      wbPost(*m, x - 0.06 * fx, y - 0.2, y + 2.5, z - 0.06 * fz, 0.045);
      wbPlate(*m, x, y + 2.15, z, fx, fz, 2.4, 0.6, wbCountyUV(n));
      placed++;
    }
  }
  // Without a placed sign neither the texture nor a node reaches the output.
  if (placed == 0) return;
  wbAtlasNode(out, m, "brd3_atlas", std::move(at.img));
}

void wbAtlasNode(wl2Out& out, std::shared_ptr<wsMesh> m, const std::string& sheet, ddsImage img) {
  out.texs[sheet] = std::move(img);
  wl2Node node;
  node.mesh = std::move(m);
  node.tex = sheet + ".dds";
  node.spec = "0.3 1 0";
  node.isStatic = true;
  node.shadows = true;
  node.clip = 1500;
  out.nodes.push_back(std::move(node));
}

}  // namespace ov::tile
