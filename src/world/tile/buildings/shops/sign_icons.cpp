// The sign icon library and the badges.
#include "world/tile/buildings/shops/sign_icons.h"

#include <cmath>
#include <map>

#include "base/text.h"
namespace ov::tile {

namespace {
// Builds the icons of the shop signs from simple solids and decides which one a sign shows. Each
// icon is a yes-or-no test of a point in a square of about -1 to 1 with y growing downward, so
// icons combine by union, subtraction and rotation and carry no colour or size. Names come from
// the kind lists, the fascia table or the text hash, w3Mark turns a name into a shape, and the
// roundels draw that shape over two discs. The tables are constant, and an unknown icon name ends
// as the star.
w3Shape icoStar() {
  std::vector<double> p;
  // Ten corners 36 degrees apart, the first straight up, alternate between the radii 0.92 and
  // 0.38.
  for (int k = 0; k < 10; k++) {
    const double r = k % 2 == 0 ? 0.92 : 0.38, t = k * M_PI / 5 - M_PI / 2;
    p.push_back(r * std::cos(t)), p.push_back(r * std::sin(t) + 0.06);
  }
  return w3PolyS(std::move(p));
}

w3Shape icoCup() {
  return w3Or({w3PolyS({-0.62, -0.3, 0.42, -0.3, 0.32, 0.38, -0.52, 0.38}), w3Ell(-0.1, 0.36, 0.42, 0.16),
               w3Ring(0.44, 0, 0.12, 0.24), w3Cap(-0.85, 0.64, 0.65, 0.64, 0.07),
               w3PenS({-0.32, -0.42, -0.2, -0.56, -0.32, -0.72, -0.2, -0.88}, 0.055),
               w3PenS({0, -0.42, 0.12, -0.56, 0, -0.72, 0.12, -0.88}, 0.055)});
}
w3Shape icoKey() {
  return w3Or({w3Ring(-0.5, 0, 0.14, 0.32), w3BoxS(-0.2, 0.85, -0.07, 0.07), w3BoxS(0.5, 0.6, 0, 0.32),
               w3BoxS(0.72, 0.82, 0, 0.24)});
}
w3Shape icoComb() {
  // Teeth 0.09 wide repeat every 0.16, ten over the 1.6 of the back. The bound x > -0.8 also keeps
  // the fmod argument positive; a negative one would give negative remainders and fill the gaps.
  return w3Or({w3BoxS(-0.85, 0.85, -0.4, -0.1), [](double x, double y) {
                 return -0.1 < y && y < 0.55 && -0.8 < x && x < 0.8 && std::fmod(x + 0.8, 0.16) < 0.09;
               }});
}
w3Shape icoBoot() { return w3PolyS({-0.45, -0.85, 0.15, -0.85, 0.15, 0.1, 0.55, 0.3, 0.8, 0.45, 0.8, 0.75, -0.5, 0.75, -0.45, 0.2}); }
w3Shape icoBook() {
  return w3Minus(w3Or({w3PolyS({-0.9, -0.55, -0.06, -0.42, -0.06, 0.7, -0.9, 0.55}),
                       w3PolyS({0.06, -0.42, 0.9, -0.55, 0.9, 0.55, 0.06, 0.7})}),
                 {[](double x, double y) {
                   // Taking |x| cuts the same text lines into both pages. They start at y = -0.3
                   // and repeat every 0.2, which gives four lines before 0.45.
                   const double a = std::fabs(x);
                   return 0.2 < a && a < 0.75 && -0.3 < y && y < 0.45 && std::fmod(y + 0.3, 0.2) < 0.05;
                 }});
}
w3Shape icoGear() {
  // Eight teeth, each 0.38 rad of a 0.785 rad step. Adding pi + 0.2 keeps the angle positive for
  // fmod. The tooth test reaches the centre, so the hub hole has to be cut from the union and not
  // from the disc alone.
  return w3Minus(w3Or({w3Disc(0, 0, 0.66), [](double x, double y) {
                         return std::sqrt(x * x + y * y) < 0.85 &&
                                std::fmod(std::atan2(y, x) + M_PI + 0.2, M_PI / 4) < 0.38;
                       }}),
                 {w3Disc(0, 0, 0.26)});
}
w3Shape icoFork() {
  return w3Or({w3Cap(-0.38, -0.2, -0.38, 0.88, 0.08),
               w3Minus(w3BoxS(-0.62, -0.14, -0.88, -0.2), {w3BoxS(-0.5, -0.44, -0.88, -0.4), w3BoxS(-0.32, -0.26, -0.88, -0.4)}),
               w3Cap(0.38, 0.15, 0.38, 0.88, 0.09), w3PolyS({0.26, 0.2, 0.26, -0.88, 0.56, -0.45, 0.48, 0.2})});
}
w3Shape icoPill() {
  // The slit is turned by the same -35 degrees as the capsule, so it stays square across it;
  // change both angles together.
  return w3Minus(w3Rot(w3Cap(-0.5, 0, 0.5, 0, 0.32), -35), {w3Rot(w3BoxS(-0.02, 0.04, -0.4, 0.4), -35)});
}
w3Shape icoLoaf() {
  return w3Minus(w3Or({w3Ell(0, 0.05, 0.88, 0.5), w3BoxS(-0.86, 0.86, 0.05, 0.5)}),
                 {w3Cap(-0.5, -0.3, -0.3, 0.2, 0.05), w3Cap(-0.1, -0.35, 0.1, 0.2, 0.05), w3Cap(0.3, -0.3, 0.5, 0.2, 0.05)});
}
w3Shape icoApple() {
  return w3Or({w3Disc(-0.24, 0.12, 0.5), w3Disc(0.24, 0.12, 0.5), w3Cap(0, -0.4, 0.08, -0.78, 0.06),
               w3Rot(w3Ell(0.32, -0.62, 0.22, 0.1), -25)});
}
w3Shape icoCross() { return w3Or({w3BoxS(-0.26, 0.26, -0.78, 0.78), w3BoxS(-0.78, 0.78, -0.26, 0.26)}); }
w3Shape icoPlate() {
  return w3Or({w3Ring(0, 0.05, 0.36, 0.48), w3Disc(0, 0.05, 0.24), w3Cap(-0.8, -0.6, -0.8, 0.8, 0.06),
               w3Cap(0.8, -0.65, 0.8, 0.8, 0.07),
               w3Minus(w3BoxS(-0.92, -0.68, -0.75, -0.35), {w3BoxS(-0.85, -0.83, -0.75, -0.45), w3BoxS(-0.77, -0.75, -0.75, -0.45)})});
}
w3Shape icoBasket() {
  // The handle is a full ring whose part below y = -0.12, the basket's rim, is cut away.
  return w3Or({w3Minus(w3PolyS({-0.82, -0.12, 0.82, -0.12, 0.6, 0.78, -0.6, 0.78}),
                       {w3BoxS(-0.45, -0.33, 0.05, 0.62), w3BoxS(-0.06, 0.06, 0.05, 0.62), w3BoxS(0.33, 0.45, 0.05, 0.62)}),
               w3Minus(w3Ring(0, -0.12, 0.5, 0.62), {w3BoxS(-1, 1, -0.12, 1)})});
}
w3Shape icoHammer() {
  return w3Rot(w3Or({w3Cap(0, -0.3, 0, 0.9, 0.09), w3PolyS({-0.62, -0.75, 0.42, -0.75, 0.42, -0.4, -0.62, -0.4}),
                     w3PolyS({0.42, -0.72, 0.68, -0.62, 0.68, -0.52, 0.42, -0.42})}),
               25);
}
w3Shape icoHanger() {
  return w3Or({w3Minus(w3Ring(0, -0.6, 0.12, 0.22), {w3BoxS(-1, 0, -0.6, 1)}), w3Cap(0, -0.4, 0, -0.3, 0.06),
               w3PenS({0, -0.32, -0.85, 0.42, 0.85, 0.42, 0, -0.32}, 0.065)});
}
w3Shape icoWrench() {
  // The handle capsule would fill the eye of the ring at (-0.6, 0.6), so a disc of the ring's
  // inner radius, 0.09, is cut from it first.
  return w3Or({w3Minus(w3Cap(-0.55, 0.55, 0.4, -0.4, 0.13), {w3Disc(-0.6, 0.6, 0.09)}),
               w3Minus(w3Disc(0.48, -0.48, 0.34), {w3Rot(w3BoxS(-0.1, 0.1, -0.7, -0.3), 45), w3Disc(0.62, -0.62, 0.16)}),
               w3Ring(-0.6, 0.6, 0.09, 0.24)});
}
w3Shape icoColumns() {
  return w3Or({w3PolyS({-0.9, -0.36, 0.9, -0.36, 0, -0.88}), w3BoxS(-0.62, -0.42, -0.25, 0.55), w3BoxS(-0.1, 0.1, -0.25, 0.55),
               w3BoxS(0.42, 0.62, -0.25, 0.55), w3BoxS(-0.85, 0.85, 0.6, 0.72), w3BoxS(-0.95, 0.95, 0.76, 0.88)});
}
w3Shape icoDiamond() {
  return w3Minus(w3PolyS({0, -0.88, 0.8, 0, 0, 0.88, -0.8, 0}), {w3PolyS({0, -0.5, 0.45, 0, 0, 0.5, -0.45, 0})});
}
w3Shape icoMartini() {
  // An icon has one colour, so the small disc shows inside the glass only because a ring of 0.13
  // to 0.2 is cut out around it.
  return w3Or({w3Minus(w3PolyS({-0.75, -0.62, 0.75, -0.62, 0, 0.12}), {w3Ring(0.18, -0.36, 0.13, 0.2)}),
               w3Disc(0.18, -0.36, 0.13), w3Cap(0.18, -0.36, 0.55, -0.9, 0.035), w3Cap(0, 0.08, 0, 0.74, 0.06),
               w3Cap(-0.42, 0.8, 0.42, 0.8, 0.075)});
}
w3Shape icoScissors() {
  return w3Or({w3Ring(-0.36, 0.55, 0.12, 0.26), w3Ring(0.36, 0.55, 0.12, 0.26), w3Cap(-0.22, 0.32, 0.34, -0.88, 0.08),
               w3Cap(0.22, 0.32, -0.34, -0.88, 0.08)});
}
w3Shape icoFlower() {
  std::vector<w3Shape> petals;
  for (int k = 0; k < 5; k++) {
    const double t = k * 2 * M_PI / 5 - M_PI / 2;
    petals.push_back(w3Disc(0.3 * std::cos(t), 0.3 * std::sin(t) - 0.3, 0.22));
  }
  // The centre hole of 0.13 is cut before the 0.08 disc is added, which leaves a gap that sets the
  // middle apart from the petals.
  return w3Or({w3Minus(w3Or(std::move(petals)), {w3Disc(0, -0.3, 0.13)}), w3Disc(0, -0.3, 0.08), w3Cap(0, 0, 0, 0.9, 0.06),
               w3Rot(w3Ell(0.3, 0.5, 0.26, 0.1), -30)});
}

using IconMaker = w3Shape (*)();
// Holds functions, so a shape is built only when its icon is asked for. "star" has no row here: it
// reaches icoStar through the fallback in w3Mark.
const std::map<std::string_view, IconMaker> kIconMarks = {
    {"cup", icoCup},       {"key", icoKey},         {"comb", icoComb},       {"boot", icoBoot},     {"book", icoBook},
    {"gear", icoGear},     {"fork", icoFork},       {"pill", icoPill},       {"loaf", icoLoaf},     {"apple", icoApple},
    {"cross", icoCross},   {"plate", icoPlate},     {"basket", icoBasket},   {"hammer", icoHammer}, {"hanger", icoHanger},
    {"wrench", icoWrench}, {"columns", icoColumns}, {"diamond", icoDiamond}, {"martini", icoMartini}, {"scissors", icoScissors},
    {"flower", icoFlower}};

// Order, length and repeats all count, since w3IconFor takes the hash modulo the list size: "cup"
// stands twice for cafés and gets two of three remainders. A list must not be empty, and the
// "shop" row must stay because w3KindIcons falls back on it with at(), which throws on a missing
// key.
const std::map<std::string_view, std::vector<std::string>> kKindIconLists = {
    {"food", {"fork", "plate", "star"}},       {"cafe", {"cup", "cup", "star"}},
    {"bar", {"martini", "star", "diamond"}},   {"bank", {"columns", "key"}},
    {"pharmacy", {"cross", "pill"}},           {"grocery", {"basket", "apple"}},
    {"clothes", {"hanger", "boot", "diamond"}}, {"service", {"scissors", "comb", "star"}},
    {"auto", {"wrench", "gear"}},              {"shop", {"star", "diamond", "key"}}};

const std::map<std::string_view, const char*> kSignIconRows = {
    {"DINER", "fork"},     {"HARDWARE", "hammer"}, {"BAKERY", "loaf"},      {"PHARMACY", "cross"},
    {"BARBER SHOP", "scissors"}, {"BOOKS", "book"}, {"FLORIST", "flower"},   {"COFFEE", "cup"},
    {"GROCERY", "basket"}, {"ANTIQUES", "key"},    {"TAILOR", "hanger"},    {"SHOES", "boot"}};
}  // namespace

w3Shape w3Mark(std::string_view name) {
  const auto it = kIconMarks.find(name);
  return it == kIconMarks.end() ? icoStar() : it->second();
}

// The reference points into a constant table that lives as long as the program, so callers may
// keep it.
const std::vector<std::string>& w3KindIcons(std::string_view kind) {
  const auto it = kKindIconLists.find(kind);
  return it == kKindIconLists.end() ? kKindIconLists.at("shop") : it->second;
}

std::string w3SignIcon(std::string_view text) {
  const auto it = kSignIconRows.find(text);
  return it == kSignIconRows.end() ? std::string() : it->second;
}

uint64_t w3TextHashMag(std::string_view text) {
  uint64_t n = 0;
  // The step is the byte length of the decoded character, so the hash runs over code points, not
  // bytes. "AB" gives 31 * 65 + 66 = 2081; no text gives 0.
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    i += decodeUTF8(text, i, cp);
    if (cp == kBadRune) cp = 0xFFFD;
    n = 31 * n + cp;
  }
  // |n| of the signed value: the two's complement when the sign bit is set (the most
  // negative value keeps its magnitude 2^63).
  return (n >> 63) ? ~n + 1 : n;
}

// For "AB" the hash is 2081, and 2081 % 3 = 2 picks "diamond" for a bar. The same kind and text
// always give the same icon, but resizing a list reshuffles its signs.
std::string w3IconFor(std::string_view kind, std::string_view text) {
  const auto& list = w3KindIcons(kind);
  return list[size_t(w3TextHashMag(text) % list.size())];
}

// Each layer paints over the one before, so the order is fixed. At s = 33.6 the rim stays visible
// for 0.08 * s, about 2.7 pixels, and the icon starts 6.72 pixels in and is 20.16 wide.
void w3Roundel(w3Img& img, std::string_view icon, double x0, double y0, double s, w3RGB rim, w3RGB face, w3RGB mark) {
  w3DrawShape(img, w3Disc(0, 0, 1), x0, y0, s, 1, rim);
  w3DrawShape(img, w3Disc(0, 0, 0.84), x0, y0, s, 1, face);
  w3DrawShape(img, w3Mark(icon), x0 + 0.2 * s, y0 + 0.2 * s, 0.6 * s, 1, mark);
}

// Unlike in w3Roundel, the rim colour comes before the position while face and mark follow the
// size. All three have the same type, so the compiler won't notice a swap.
void w3RoundelRGBA(const w3RGBAView& v, std::string_view icon, std::array<uint8_t, 4> rim, double x0, double y0,
                   double s, std::array<uint8_t, 4> face, std::array<uint8_t, 4> mark) {
  w3DrawShapeRGBA(v, w3Disc(0, 0, 1), rim, x0, y0, s, 1);
  w3DrawShapeRGBA(v, w3Disc(0, 0, 0.84), face, x0, y0, s, 1);
  w3DrawShapeRGBA(v, w3Mark(icon), mark, x0 + 0.2 * s, y0 + 0.2 * s, 0.6 * s, 1);
}

}  // namespace ov::tile
