// Shop kinds and looks, the board text of shop names, a building's shops and the sign
// style of each shop front.
#include "world/tile/buildings/shops/shop_kinds.h"

#include <algorithm>

#include "base/text.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/vector_font.h"
namespace ov::tile {

namespace {
// Turns a building's raw kind and name strings into shops, and gives each shop front its look and
// sign style. w3ShopsOf splits the names, cleans each with w3BoardText and pairs it with the kind
// at the same position. shopFront picks one of these pairs for a front, and shopStyle looks up its
// colours, pane and awning through w3LookOf. signStyle takes kind and text from its caller and
// makes its choices from weights and the building's h values, and w3SignSt::key packs the result
// into a short string.
struct KindLookRow {
  const char* kind;
  w3ShopLook look;
};
// The row of "shop" must stay at index 9, because w3LookOf returns that index for a kind it does
// not find. Matching is exact, so "FOOD" also ends there.
const KindLookRow kKindLooks[] = {
    {"food", {{122, 28, 30, 255}, {240, 226, 190, 255}, 1, 2, false}},
    {"cafe", {{74, 50, 36, 255}, {238, 222, 188, 255}, 1, 2, false}},
    {"bar", {{22, 24, 26, 255}, {232, 190, 96, 255}, 1, 1, true}},
    {"bank", {{24, 44, 84, 255}, {236, 236, 230, 255}, 0, 0, true}},
    {"pharmacy", {{232, 232, 226, 255}, {22, 92, 56, 255}, 0, 0, false}},
    {"grocery", {{26, 72, 48, 255}, {240, 240, 232, 255}, 0, 1, false}},
    {"clothes", {{20, 20, 22, 255}, {238, 238, 234, 255}, 0, 2, true}},
    {"service", {{40, 90, 120, 255}, {240, 240, 234, 255}, 0, 1, false}},
    {"auto", {{58, 60, 64, 255}, {238, 200, 60, 255}, 0, 0, true}},
    {"shop", {{84, 30, 70, 255}, {240, 236, 228, 255}, 0, 1, false}},
};

bool kindHasGlyph(const vfFont* f, uint32_t cp) { return f && f->gl.count(cp) > 0; }

// The pieces of s between "|" separators; an empty text gives one empty piece.
std::vector<std::string_view> kindPieces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t at = 0;
  for (;;) {
    const size_t bar = s.find('|', at);
    out.push_back(s.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (bar == std::string_view::npos) return out;
    at = bar + 1;
  }
}
}  // namespace

const w3ShopLook& w3LookOf(std::string_view kind) {
  for (const auto& r : kKindLooks)
    if (kind == r.kind) return r.look;
  return kKindLooks[9].look;
}

const std::array<w3WordKindRow, 12> w3WordKind = {{{"DINER", "food"},
                                                   {"HARDWARE", "shop"},
                                                   {"BAKERY", "food"},
                                                   {"PHARMACY", "pharmacy"},
                                                   {"BARBER SHOP", "service"},
                                                   {"BOOKS", "shop"},
                                                   {"FLORIST", "shop"},
                                                   {"COFFEE", "cafe"},
                                                   {"GROCERY", "grocery"},
                                                   {"ANTIQUES", "shop"},
                                                   {"TAILOR", "clothes"},
                                                   {"SHOES", "clothes"}}};

int64_t w3Runes(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size(); n++) {
    uint32_t cp;
    i += decodeUTF8(s, i, cp);
  }
  return n;
}

std::string w3BoardText(std::string_view name) {
  const vfFont* f = vfFace("hwyb");
  const bool apo = kindHasGlyph(f, 0x2019), dash = kindHasGlyph(f, '-');
  // Characters kept, with white space marked as blanks for the collapse below.
  std::vector<uint32_t> kept;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp;
    i += decodeUTF8(name, i, cp);
    // An invalid byte becomes the replacement character and then takes the same glyph test as
    // other characters, so a face without that glyph drops it.
    if (cp == kBadRune) cp = 0xFFFD;
    cp = upperRune(cp);
    if (cp == 0x2019) cp = '\'';
    else if (kindHasGlyph(f, cp)) {
    } else if ((cp == 0x02BC || cp == 0x2018) && apo) {
    } else if ((cp == 0x2010 || cp == 0x2011 || cp == 0x2212) && dash) {
    } else {
      continue;
    }
    if (isSpaceRune(cp)) cp = ' ';
    kept.push_back(cp);
  }
  std::string out;
  int64_t n = 0;
  bool gap = false, cut = false;
  size_t at23 = 0;
  for (uint32_t cp : kept) {
    if (cp == ' ') {
      // A blank is only noted here and written once another character follows. This drops leading
      // and trailing blanks and turns a run of them into one.
      gap = n > 0;
      continue;
    }
    if (gap) {
      out.push_back(' '), n++, gap = false;
      // at23 is the byte length after 23 characters, so the cut never splits a UTF-8 sequence. The
      // 23rd character can be a blank or a letter, hence the same check after both appends.
      if (n == 23) at23 = out.size();
    }
    appendUTF8(out, cp), n++;
    if (n == 23) at23 = out.size();
    // Only a 25th character triggers the cut: 24 letters stay whole, while 30 become 23 and the
    // ellipsis.
    if (n > 24) {
      cut = true;
      break;
    }
  }
  if (cut) {
    out.resize(at23);
    out += "\xE2\x80\xA6";
  }
  return out;
}

std::vector<w3ShopPair> w3ShopsOf(std::string_view kinds, std::string_view names) {
  std::vector<w3ShopPair> out;
  if (trimSpace(names).empty()) return out;
  const auto ks = kindPieces(kinds);
  size_t j = 0, at = 0;
  for (; out.size() < 4; j++) {
    const size_t bar = names.find('|', at);
    const std::string_view piece = names.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
    std::string t = w3BoardText(piece);
    // j also advances past names that give no text, which keeps kinds aligned: "bar|cafe" with
    // "|The Anchor" gives cafe, not bar.
    if (!t.empty()) out.push_back({j < ks.size() ? trimSpace(ks[j]) : std::string(), std::move(t)});
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  return out;
}

std::string w3SignSt::key() const {
  std::string k;
  k.push_back(char(97 + std::clamp<int64_t>(style, 0, 25)));
  k.push_back(char(97 + w3Mod(variant, 26)));
  k += face;
  if (weathered) k.push_back('o');
  return k;
}

w3B::Shop w3B::shopFront(int64_t i) const {
  if (!in.names) return {};
  const auto shops = w3ShopsOf(in.shopK, in.shopN);
  if (shops.empty()) return {};
  // Fronts beyond the list wrap around, so front 5 of a building with two shops takes shop 1. The
  // empty check above keeps the divisor from being zero.
  const auto& s = shops[size_t(w3Mod(i, int64_t(shops.size())))];
  return {s.kind, s.text, true};
}

w3B::ShopLook w3B::shopStyle(int64_t i, bool food, double r) const {
  const Shop s = shopFront(i);
  if (!s.ok) return {food ? 1 : 0, r < 0.6, r < 0.25, false};
  const w3ShopLook& l = w3LookOf(s.kind);
  return {l.pane, l.awning == 2 || (l.awning == 1 && r < 0.6), l.black, true};
}

w3SignSt w3Ctx::signStyle(const w3B& b, int64_t i, const std::string& kind, const std::string& text, bool old) {
  const double r = b.h(i + 580);
  double w0 = 0.55, w1 = 0.25, w2 = 0.2;
  if (kind == "auto" || kind == "pharmacy") w0 = 0.3, w1 = 0.3, w2 = 0.4;
  else if (kind == "bank") w0 = 0.15, w1 = 0.6, w2 = 0.25;
  else if (kind == "cafe" || kind == "food" || kind == "bar") w0 = 0.45, w1 = 0.2, w2 = 0.35;
  const bool aged = old && (b.in.yr == 0 || b.in.yr < 1950);
  if (aged) w0 += 0.25;
  // Scaling by the sum keeps the weights valid after the aged bonus. For "shop" they become 0.8,
  // 0.25 and 0.2, so style 0 covers r below 0.8 / 1.25 = 0.64 instead of 0.55.
  const double x = r * (w0 + w1 + w2);
  // The clamp keeps the index inside the list even if h returns 1. Entries repeated in the lists
  // below act as weights: "hwyb" fills two of three slots for style 0.
  auto pickOf = [&](int64_t k, int64_t salt) { return std::clamp<int64_t>(w3TruncI(double(k) * b.h(salt)), 0, k - 1); };
  w3SignSt st;
  if (x < w0) {
    static const char* kFaces[3] = {"hwyb", "condb", "hwyb"};
    st.style = 0, st.face = kFaces[pickOf(3, i + 583)];
    st.weathered = aged && b.h(i + 582) < 0.65;
  } else if (x < w0 + w1) {
    static const char* kFaces[3] = {"hwyb", "cond", "condb"};
    st.style = 1, st.face = kFaces[pickOf(3, i + 583)];
    if (old) st.variant = std::array<int64_t, 3>{1, 2, 1}[size_t(pickOf(3, i + 581))];
    else st.variant = std::array<int64_t, 4>{0, 3, 4, 2}[size_t(pickOf(4, i + 581))];
  } else {
    st.style = 2, st.face = "hwyb";
    st.variant = std::min<int64_t>(w3TruncI(5 * b.h(i + 581)), 4);
  }
  // This comes last so that it covers the faces of all three styles. It counts characters, not
  // bytes, so accented letters do not shorten the limit.
  if (w3Runes(text) > 14 && st.face == "hwyb") st.face = "condb";
  return st;
}

}  // namespace ov::tile
