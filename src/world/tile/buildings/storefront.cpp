// Storefronts: the glazed shop front of a block with its bays, door, riser panels,
// mullions and rails, the interior behind it, the sign, gold leaf, window neon, blade
// sign and awning, and the shop's notes for the decoration.
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// Either string may be empty: a sign can be words alone or, for the star, an icon alone.
struct Neon {
  std::string text, icon;
};
// The shop's kind decides first and the word only when no kind matched, so the order of the tests
// matters. q, a draw from 0 to 1, splits food between two texts and gives the star to the lowest
// 15 % of the remaining shops.
Neon neonOf(const std::string& kind, const std::string& word, double q) {
  if (kind == "bar") return {"BAR", "martini"};
  if (kind == "cafe") return {"COFFEE", "cup"};
  if (kind == "food") return {q < 0.5 ? "EAT" : "OPEN", ""};
  if (kind == "pharmacy") return {"DRUGS", ""};
  if (word == "DINER") return {"EAT", ""};
  if (word == "BAKERY" || word == "COFFEE") return {"COFFEE", "cup"};
  return q < 0.15 ? Neon{"", "star"} : Neon{"OPEN", ""};
}

// A known kind wins over the word: kind "shop" with the word "BOOKS" returns 7, and only an
// unlisted kind lets "BOOKS" return 4.
int64_t bladeOf(const std::string& kind, const std::string& word) {
  if (kind == "cafe") return 0;
  if (kind == "pharmacy") return 1;
  if (kind == "food") return 2;
  if (kind == "bar") return 3;
  if (kind == "service") return 6;
  if (kind == "shop" || kind == "clothes" || kind == "grocery") return 7;
  if (word == "COFFEE") return 0;
  if (word == "PHARMACY") return 1;
  if (word == "DINER" || word == "BAKERY") return 2;
  if (word == "BOOKS") return 4;
  if (word == "SHOES") return 5;
  if (word == "BARBER SHOP") return 6;
  return 7;
}

// Granted without an extras record, else while the tile's lit interiors stay under the cap.
bool litGrant(wu3Tile* ex) {
  if (!ex) return true;
  if (ex->units >= ex->cap) return false;
  // Nothing here hands a unit back, so the order in which shops ask decides which of them are lit.
  ex->units++;
  return true;
}
}  // namespace

bool w3LitGrant(wu3Tile* ex) { return litGrant(ex); }

// Works from the wall outwards: opening and reveal, room behind, glazing bay by bay, frame, then
// sign, gold leaf, neon, blade sign and awning. Offsets along the wall normal keep the layers
// apart: glass at -0.11, frame members between -0.12 and -0.04, the painted sign at 0.07. The room
// starts at -0.12, behind the glass.
void w3Ctx::storefront(w3B& b, int64_t wall, int64_t band, int64_t word, double a0, double a1, double e, double H,
                       double r) {
  using namespace w3k;
  const auto& in = b.in;
  if (wall < 0 || wall >= b.n) return;
  const w3F& F = b.fr[size_t(wall)];
  auto part = parts();
  auto signs = get("bld3_signs", "bld3_signs.dds", "0.25 1 0", false, true, 700);
  auto sol = solid();
  const double w = a1 - a0, m = (a0 + a1) / 2, G = walkAt(b, F, m);
  // The hole below is cut from in.base, but the glazing starts at walk height G. This box closes
  // the strip between them.
  w3Box(*sol, 384, 960, 64, 64, 5, F, a0, a1, in.base, G, -0.14, 0.005);
  b.holes[size_t(wall)].push_back({a0, a1, in.base, e});
  w3Reveal(*part, band, 384, 960, 64, 64, 52, F, a0, a1, G, e, 0.12, b.uo[size_t(wall)]);
  // The index seeds the style, shop and sign draws of this front. It is taken after the wall
  // check, so a rejected wall uses up no number.
  const int64_t i = b.fronts++;
  const bool food = word == 0 || word == 2 || word == 7;
  const auto look = b.shopStyle(i, food, r);
  // Bays are about 1.9 wide. A front of 6 gives 3 bays of 2 with the door in bay 1; a front of 2.5
  // gives a single bay and no door.
  const int64_t J = w3RoundI(w / 1.9), bays = J < 2 ? 1 : J;
  const double L = w / double(bays);
  const int64_t doorBay = bays > 1 ? bays / 2 : -1;
  wd3Notes* wd = nullptr;
  if (ex) {
    if (!ex->wd) ex->wd = std::make_shared<wd3Notes>();
    wd = ex->wd.get();
  }
  if (doorBay < 0) {
    // A door position of -1 marks a front without a door.
    if (wd && wd->shops.size() < kWd3MaxShops) wd->shops.push_back({in.bi, F, a0, a1, -1});
  } else {
    const double D = (double(doorBay) + 0.5) * L + a0;
    if (wd && wd->shops.size() < kWd3MaxShops) wd->shops.push_back({in.bi, F, a0, a1, D});
    w3Keep(ex, F, D - 0.75, D + 0.75, -0.3, 1.6);
  }
  const auto shopIn = b.shopFront(i);
  const double depth = b.boxDepth(2.4);
  // litGrant runs once per front and may use up one unit of the tile's lit interiors, so this call
  // must not be repeated.
  shopBoxK(b, shopIn.kind, shopIn.text, i, litGrant(ex), F, a0, a1, G, e, -0.12, depth, r);
  b.setDeep(wall);
  const w3Cell inside{256 * look.pane + 512, 1696, 256, 256};
  const double Pg = G + 0.5;
  int64_t Q = look.black ? 128 : 192;
  for (int64_t k = 0; k < bays; k++) {
    const double R0 = a0 + double(k) * L, R1 = R0 + L;
    auto display = [&](double x0, double x1) {
      w3PaneIn(inside, {256 * look.pane, 448, 256, 256}, F, x0, x1, Pg, e, -0.11);
      w3Box(*part, 832, 960, 64, 64, 5, F, x0, x1, G, Pg, -0.12, -0.09);
    };
    if (k != doorBay) {
      display(R0, R1);
      continue;
    }
    const double u = (R0 + R1) / 2;
    w3Pic(*part, 896, 192, 128, 256, 1024, 2048, F, u - 0.5, u + 0.5, G, G + 2.25, -0.11);
    w3Box(*part, Q, 960, 64, 64, 9, F, u - 0.55, u + 0.55, G + 2.25, G + 2.33, -0.12, -0.06);
    w3Pic(*part, 256 * look.pane, 448, 256, 60, 1024, 2048, F, u - 0.5, u + 0.5, G + 2.33, e, -0.11);
    // The narrowest bay that can hold a door is 1.425 wide (a front of 2.85 in two bays), which
    // leaves 0.1625 beside each jamb line.
    if (u - 0.55 - R0 > 0.15) display(R0, u - 0.55);
    if (R1 - (u + 0.55) > 0.15) display(u + 0.55, R1);
    for (double x : {u - 0.55, u + 0.55}) w3Box(*part, Q, 960, 64, 64, 49, F, x - 0.04, x + 0.04, G, e, -0.12, -0.05);
  }
  // One post more than there are bays, so both ends of the front get one. They start at Pg, on top
  // of the riser panels.
  for (int64_t k = 0; k <= bays; k++) {
    const double x = a0 + double(k) * L;
    w3Box(*part, Q, 960, 64, 64, 49, F, x - 0.045, x + 0.045, Pg, e, -0.12, -0.04);
  }
  w3Box(*part, Q, 960, 64, 64, 13, F, a0, a1, Pg - 0.04, Pg + 0.04, -0.12, -0.04);
  w3Box(*part, Q, 960, 64, 64, 9, F, a0, a1, e - 0.08, e, -0.12, -0.04);

  // Signs.
  double S = std::min(e + 0.78, in.lo + H - 0.18);
  const double V = e + 0.14;
  // The sign keeps roughly the 512 by 48 shape of a sheet row. A front of 4 with 0.64 of height
  // available gets W = 3.7, and S then drops until the sign is about 0.40 tall. On a front of 10
  // the height sets the limit and W is about 6.85.
  double W = std::min(w - 0.3, 10.7 * (S - V));
  if (W < 2) W = w - 0.3;
  S = std::min(S, V + 1.15 * W / 10.7);
  // Q changes only after the frame is built, so the new colour reaches the sign trim and the blade
  // sign but not the mullions.
  if (!look.black && b.h(i + 560) < 0.45) Q = 64;
  std::string kind = shopIn.kind, text = shopIn.text;
  // The double modulo keeps negative words in range: -1 picks entry 11.
  const std::string wordText = w3WordKind[((word % 12) + 12) % 12].word;
  if (!shopIn.ok) text = wordText, kind = w3WordKind[((word % 12) + 12) % 12].kind;
  const w3SignSt st = signStyle(b, i, kind, text, band >= 5 && band <= 8);
  const w3Cell signTrim{Q, 960, 64, 64};
  // When shopSign returns false, the front falls back to the word's ready-painted row on the sign
  // sheet, with its own glow, trim and lights.
  if (!shopSign(b, i, kind, text, F, m, W, V, S, st, signTrim)) {
    const double X0 = m - W / 2, X1 = m + W / 2;
    w3Pic(*signs, 0, 48 * (((word % 12) + 12) % 12), 512, 48, 512, 2048, F, X0, X1, V, S, 0.07);
    signGlow(b, word == 0 ? "food" : "", i + 40, F, X0, X1, V, S, 0.07);
    fasciaTrim(signTrim, F, X0, X1, V, S);
    signLights(F, X0 + 0.3, X1 - 0.3, S + 0.125);
  }
  int64_t gold = -1;
  // With three or more bays the door is never in bay 0, so the lettering lands on a display
  // window. gold records the bay for the neon choice below.
  if (bays > 2 && band >= 5 && band <= 8 && in.yr < 1950 && b.h(i + 590) < 0.4) {
    goldLeaf(b, kind, text, F, a0, a0 + L, Pg, e, -0.098);
    gold = 0;
  }
  if (bays >= 2) {
    // This is the shop's own kind, not the fallback taken from the word, so an empty kind lets
    // neonOf decide by the word.
    const std::string& mk = shopIn.kind;
    const double chance = mk == "bar" || mk == "cafe" || mk == "food" || (mk.empty() && (word == 0 || word == 7)) ? 0.75 : 0.4;
    if (b.h(i + 640) < chance) {
      const Neon ne = neonOf(mk, wordText, b.h(i + 641));
      int64_t bay = b.h(i + 642) < 0.5 ? bays - 1 : 0;
      // Moves the neon to the opposite end when gold leaf already has this bay: with three bays,
      // from 0 to 2.
      if (bay == gold) bay = bays - 1 - bay;
      int64_t tc, ic;
      if (ne.text == "OPEN") {
        tc = std::array<int64_t, 2>{0, 5}[size_t(b.pick(i + 643, 2))];
        ic = std::array<int64_t, 2>{6, 2}[size_t(b.pick(i + 644, 2))];
      } else {
        tc = std::array<int64_t, 5>{0, 5, 4, 3, 1}[size_t(b.pick(i + 643, 5))];
        ic = std::array<int64_t, 4>{2, 7, 1, 6}[size_t(b.pick(i + 644, 4))];
      }
      const double x0 = a0 + double(bay) * L;
      windowNeon(ne.text, ne.icon, tc, ic, shopLit(b, b.h(i + 645)), F, x0, x0 + L, std::min(in.lo + 1.55, e - 0.45), -0.08);
    }
  }
  // Only the building's first front can get a blade sign, and only with enough wall above. With
  // in.lo = 0, H = 4 and in.top = 7 it spans 4.45 to 6.5, which passes the 1.4 minimum.
  if (i == 0 && in.top - in.lo > 1.6 * H && b.h(650) < 0.35) {
    const double yb = in.lo + H + 0.45, yt = std::min(yb + 2.4, in.top - 0.5);
    const double x = b.h(651) < 0.5 ? a0 + 0.25 : a1 - 0.25;
    if (yt - yb > 1.4 && !b.overRoad(F, x, x, 1.05)) {
      const int64_t colour = std::array<int64_t, 5>{5, 7, 9, 10, 15}[size_t(b.pick(653, 5))];
      bladeSign(bladeOf(kind, wordText), signTrim, shopLit(b, b.h(652)), colour, F, x, yb, yt);
    }
  }
  if (look.awning && !b.overRoad(F, a0 + 0.05, a1 - 0.05, 1.3))
    awning3(w3TruncI(1000 * r) % 6, b.h(i + 570) < 0.25, F, a0 + 0.05, a1 - 0.05, e + 0.08, 1.25, 0.65, 0.28);
}

}  // namespace ov::tile
