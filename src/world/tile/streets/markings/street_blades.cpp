// Street-name blades: the slots of the blade atlas, the printed form of a name and
// the two-sided blade plate.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "base/text.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/blades.h"
#include "world/tile/streets/markings/hwy_atlas.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {

constexpr int kMaxBlades = 40;
constexpr double kBladeSize = 34, kBladeTrack = 0.02;
// Packed with red in the lowest byte and alpha in the highest.
constexpr uint32_t kBladeInk = 242 | 244u << 8 | 240u << 16 | 255u << 24;

// Keys are upper case because w3BladeName looks words up through upperText, which makes the match
// ignore case.
const std::map<std::string, std::string>& bladeStreetAbbr() {
  static const std::map<std::string, std::string> t{
      {"STREET", "St"},    {"AVENUE", "Ave"},   {"BOULEVARD", "Blvd"}, {"ROAD", "Rd"},      {"DRIVE", "Dr"},
      {"LANE", "Ln"},      {"COURT", "Ct"},     {"PLACE", "Pl"},       {"PARKWAY", "Pkwy"}, {"HIGHWAY", "Hwy"},
      {"TERRACE", "Ter"},  {"CIRCLE", "Cir"},   {"SQUARE", "Sq"},      {"TRAIL", "Trl"},    {"EXPRESSWAY", "Expy"},
      {"FREEWAY", "Fwy"},  {"PLAZA", "Plz"},    {"POINT", "Pt"},       {"ALLEY", "Aly"},    {"CROSSING", "Xing"},
      {"MOUNT", "Mt"},     {"SAINT", "St"},     {"JUNIOR", "Jr"}};
  return t;
}
const std::map<std::string, std::string>& bladeDirAbbr() {
  static const std::map<std::string, std::string> t{{"NORTH", "N"},     {"SOUTH", "S"},     {"EAST", "E"},
                                                    {"WEST", "W"},      {"NORTHEAST", "NE"}, {"NORTHWEST", "NW"},
                                                    {"SOUTHEAST", "SE"}, {"SOUTHWEST", "SW"}};
  return t;
}

// Bytes that do not decode stay inside the current word; w3BladeName drops them later.
std::vector<std::string> bladeWords(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp != kBadRune && isSpaceRune(cp)) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur.append(s, i, n);
    }
    i += n;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// The whole sheet starts as opaque grey, and the posts and brackets take their colour from a part
// that no blade covers.
w3Blades newW3Blades() {
  w3Blades b;
  b.img = ddsImage(2048, 1024);
  for (size_t i = 0; i < b.img.Pix.size(); i += 4) {
    b.img.Pix[i] = 140, b.img.Pix[i + 1] = 144, b.img.Pix[i + 2] = 148, b.img.Pix[i + 3] = 255;
  }
  return b;
}

// Gives the box of a name, drawing the blade on first use. Every refusal comes before row, x or
// the picture changes, so a failed call leaves the atlas as it was.
bool w3Blades::slot(const std::string& text, std::array<int, 4>& box) {
  if (auto it = slots.find(text); it != slots.end()) {
    box = it->second;
    return true;
  }
  if (int(slots.size()) >= kMaxBlades) return false;
  const vfFont* face = vfFace("cond");
  if (!face) return false;
  const double w = face->width(text, kBladeSize, 1, kBladeTrack);
  // Written as a negated test so that NaN is refused too. The widest name needs 1916 + 54 = 1970
  // pixels, which fits an empty row, even the shorter row 0.
  if (!(w <= 1916)) return false;
  const int tw = int(std::ceil(w));
  // Row 0 stops at 1996 to keep its right end grey for kNamePostU, which points at column 2036.
  auto rowWidth = [](int r) { return r == 0 ? 1996 : 2048; };
  if (x + tw + 54 > rowWidth(row)) {
    if (row >= 15) return false;
    row++, x = 0;
  }
  // The right and bottom edges are exclusive. A name 200 pixels wide at x = 0 gets columns 0 to
  // 254, and the next blade starts at 255, leaving one grey column between them.
  box = {x, 64 * row, x + tw + 54, 64 * row + 64};
  x = box[2] + 1;
  signRect(img, {box[0], box[1]}, {box[2], box[3]}, 14, 102, 66, 255);
  vfSignBoard(img, box[0], box[1], box[2], box[3], 14, 102, 66, 255, 9, 3, 3, kBladeInk);
  auto [left, right] = face->inkBox(text, kBladeSize, 1, kBladeTrack);
  // Centres the visible ink, not the advance width. In a box 254 wide with ink from 2 to 198, the
  // pen goes to 27 and both margins come to 29.
  const double pen = box[0] + (double(box[2] - box[0]) - (right - left)) / 2 - left;
  // Letters with a descender lift the baseline by two pixels.
  const double base = box[1] + (text.find_first_of("gjpqy") != std::string::npos ? 46 : 48);
  vfPaint(face, {box[0] + 4, box[1] + 4}, {box[2] - 4, box[3] - 4}, text, rgbaBlend(img, kBladeInk), pen, base,
          kBladeSize, 1, kBladeTrack);
  slots[text] = box;
  return true;
}

// Keeps the top h rows at full width, so h must be set before the call. Rows are stored one after
// another, so one copy of the leading bytes is enough.
ddsImage w3Blades::picture() const {
  const int rows = std::clamp(h, 0, img.H);
  ddsImage out(img.W, rows);
  std::copy_n(img.Pix.begin(), size_t(img.W) * size_t(rows) * 4, out.Pix.begin());
  return out;
}

std::string w3BladeName(const std::string& name) {
  auto ws = bladeWords(name);
  if (ws.empty()) return "";
  // Also true for a name without letters, such as a number.
  const bool allCaps = name == upperText(name);
  const size_t n = ws.size();
  std::string joined;
  for (size_t i = 0; i < n; i++) {
    const std::string W = upperText(ws[i]);
    std::string w = ws[i];
    auto d = bladeDirAbbr().find(W);
    auto s = bladeStreetAbbr().find(W);
    // A direction is shortened only at either end of a name of several words, and a street word
    // only after the first. So "Saint Louis Avenue" becomes "Saint Louis Ave", and "North" alone
    // stays whole.
    if ((i == 0 || i == n - 1) && n > 1 && d != bladeDirAbbr().end()) w = d->second;
    else if (i > 0 && s != bladeStreetAbbr().end()) w = s->second;
    else if (allCaps && w.size() > 2) w = whTitle(w);
    if (i) joined += ' ';
    joined += w;
  }
  // Only characters the blade face draws stay.
  const vfFont* face = vfFace("cond");
  std::string out;
  for (size_t i = 0; i < joined.size();) {
    uint32_t cp;
    size_t k = decodeUTF8(joined, i, cp);
    bool keep = false;
    if (face && cp != kBadRune) {
      keep = face->gl.count(cp) > 0;
      // Variant apostrophes and hyphens pass when the face has the common form. Their own bytes
      // are kept, not replaced.
      if (!keep && (cp == 0x2bc || cp == 0x2018)) keep = face->gl.count(0x2019) > 0;
      if (!keep && (cp == 0x2010 || cp == 0x2011 || cp == 0x2212)) keep = face->gl.count(0x2d) > 0;
    }
    if (keep) out.append(joined, i, k);
    i += k;
  }
  // Dropped characters can leave a space at either end. Without a face nothing is kept, and the
  // empty result makes w3JnNames skip the road.
  return trimSpace(out);
}

double w3St::blade(wsMesh& m, const w3Blades& at, double x, double y, double z, std::array<int, 4> box, double dx,
                   double dz) {
  // The 62 pixels inside a one-pixel border stand for 0.2 m, so a box 254 wide gives 252 * 0.2 /
  // 62, about 0.81 m. The texture edges sit half a pixel further in, and v is divided by at.h,
  // which must be final by now.
  const double L = double(box[2] - box[0] - 2) * 0.2 / 62;
  const float H = float(at.h);
  signPlate(m, m, true, x, y, z, -dz, dx, L, 0.2, (float(box[0]) + 1.5f) / 2048.0f, (float(box[1]) + 1.5f) / H,
            (float(box[2]) - 1.5f) / 2048.0f, (float(box[3]) - 1.5f) / H);
  return L;
}

}  // namespace ov::tile
