// Shop kinds and looks: board text, the building's shops, fronts, looks and sign styles.
#include "world/tile/buildings/shops/shop_kinds.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Checks the path from raw shop strings to board text, shop fronts, looks and sign styles.
// shopPairsOf prints the pairs of w3ShopsOf as one string, so a table row can check kinds, texts,
// order and count together. The later tests build a small building with w3MakeB and query its
// fronts, or draw many sign styles and count those with a given property.
std::string shopPairsOf(const std::string& kinds, const std::string& names) {
  std::string s;
  for (const auto& p : w3ShopsOf(kinds, names)) s += "[" + p.kind + "/" + p.text + "]";
  return s;
}

TEST(W3ShopKinds, ShopsOfNames) {
  const std::string l30(30, 'a'), l24(24, 'b');
  struct Case {
    const char *kinds, *names, *want;
  } cases[] = {
      {"food", "Joe\xE2\x80\x99s   Diner|", "[food/JOE'S DINER]"},
      {"a|b", "one|two|three|four|five", "[a/ONE][b/TWO][/THREE][/FOUR]"},
      {"bar|cafe", "|The Anchor", "[cafe/THE ANCHOR]"},
      {"shop", "\xE5\x8C\x97\xE4\xBA\xAC", ""},                    // Chinese: no glyph, no pair
      {"shop", "  ", ""},
      {"", "\xFF" "A\xC3\x28" "B", "[/A(B]"},                      // invalid bytes dropped
      {" FOOD |x", "caf\xC3\xA9||bar", "[FOOD/CAF\xC3\x89][/BAR]"},  // é upper-cased, kinds trimmed as given
      {"food|||", "|||||deli", "[/DELI]"},                         // more names than kinds
      {"a\tb", "x\ty", "[a\tb/XY]"},                               // a tab has no glyph
  };
  for (const auto& c : cases) EXPECT_EQ(shopPairsOf(c.kinds, c.names), c.want) << c.names;
  EXPECT_EQ(w3BoardText(l30), std::string(23, 'A') + "\xE2\x80\xA6");
  EXPECT_EQ(w3BoardText(l24), std::string(24, 'B'));
  // The ellipsis takes three bytes but counts as one character, so a cut text has 23 + 1 = 24.
  EXPECT_EQ(w3Runes(w3BoardText(l30)), 24);
  // Cut by characters: 30 two-byte letters keep 23 whole ones.
  std::string e30;
  // Each letter takes two bytes in both cases, so a cut made by bytes would keep too few letters
  // or split one.
  for (int k = 0; k < 30; k++) e30 += "\xC3\xA9";
  std::string e23;
  for (int k = 0; k < 23; k++) e23 += "\xC3\x89";
  EXPECT_EQ(w3BoardText(e30), e23 + "\xE2\x80\xA6");
}

TEST(W3ShopKinds, HostileNamesStayBounded) {
  std::string big(1 << 20, 'x');
  EXPECT_EQ(w3Runes(w3BoardText(big)), 24);
  // Every piece is empty, so the limit of four pairs never stops the loop and the whole string is
  // walked without storing a pair.
  std::string bars(1 << 20, '|');
  EXPECT_TRUE(w3ShopsOf(bars, bars).empty());
  std::string ctl = "\x01\x02\x7f";
  EXPECT_EQ(w3BoardText(ctl), "");
  EXPECT_EQ(w3BoardText("\xCC\x81\xCC\x81"), "");  // combining marks only
}

TEST(W3ShopKinds, FrontsAndLooks) {
  // shopFront only checks that this pointer is set, so a default object is enough to turn shops
  // on.
  w3ShopNames names;
  wl3In in = bldIn(rectAt(0, 0, 20, 10), 2, "retail");
  in.shopK = "food|bar", in.shopN = "Alpha|Beta";
  in.names = &names;
  w3B b = w3MakeB(in);
  // Two shops and front 5 give 5 mod 2 = 1, the second pair.
  EXPECT_EQ(b.shopFront(5).text, "BETA");
  EXPECT_EQ(b.shopFront(5).kind, "bar");
  // Front 0 is food, whose awning is always there, even at r 0.99. Front 1 is a bar, which has one
  // only below 0.6, so 0.7 and 0.59 fall on either side of the limit.
  struct Case {
    int64_t i;
    double r;
    bool awning, black;
    int64_t pane;
  } cases[] = {{0, 0.99, true, false, 1}, {1, 0.7, false, true, 1}, {1, 0.59, true, true, 1}};
  for (const auto& c : cases) {
    const auto l = b.shopStyle(c.i, false, c.r);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.awning, c.awning) << c.i << " " << c.r;
    EXPECT_EQ(l.black, c.black);
    EXPECT_EQ(l.pane, c.pane);
  }
  // Without the atlas handle no shop and the default look.
  in.names = nullptr;
  w3B plain = w3MakeB(in);
  EXPECT_FALSE(plain.shopFront(0).ok);
  // With no shop, r 0.2 is below both 0.6 and 0.25, so awning and black are set, and the food flag
  // gives pane 1.
  const auto l = plain.shopStyle(0, true, 0.2);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.pane, 1);
  EXPECT_TRUE(l.awning && l.black);
  // Kinds outside the ten words look like "shop".
  EXPECT_EQ(w3LookOf("FOOD").bg, w3LookOf("shop").bg);
  EXPECT_EQ(w3WordKind[2].word, std::string("BAKERY"));
  EXPECT_EQ(w3WordKind[2].kind, std::string("food"));
}

TEST(W3ShopKinds, SignStyles) {
  w3SignSt k;
  k.style = 1, k.variant = 3, k.face = "cond";
  EXPECT_EQ(k.key(), "bdcond");
  // The variant wraps at 26 letters: 29 becomes 3, again the letter d, and weathering adds the
  // final o.
  k.weathered = true, k.variant = 29;
  EXPECT_EQ(k.key(), "bdcondo");
  w3Ctx c;
  auto styles = [&](int64_t yr, bool old, const std::string& text) {
    wl3In in = bldIn(rectAt(0, 0, 20, 10), 2, "retail");
    in.yr = yr;
    w3B b = w3MakeB(in);
    std::vector<w3SignSt> out;
    // Styles depend on the front's index through h, so 300 fronts give enough draws for the counts
    // above zero to be found.
    for (int64_t i = 0; i < 300; i++) out.push_back(c.signStyle(b, i, "shop", text, old));
    return out;
  };
  auto count = [](const std::vector<w3SignSt>& v, auto pred) { return std::count_if(v.begin(), v.end(), pred); };
  const auto weathered = [](const w3SignSt& s) { return s.weathered; };
  // Weathering needs both the old flag and a year that is 0 or below 1950; 1949 and 1950 test the
  // two sides of that limit.
  EXPECT_GT(count(styles(0, true, "ANCHOR"), weathered), 0);     // no year counts as aged
  EXPECT_GT(count(styles(1949, true, "ANCHOR"), weathered), 0);
  EXPECT_EQ(count(styles(1950, true, "ANCHOR"), weathered), 0);
  EXPECT_EQ(count(styles(0, false, "ANCHOR"), weathered), 0);
  EXPECT_EQ(count(styles(99999, true, "ANCHOR"), weathered), 0);
  EXPECT_GT(count(styles(-1, true, "ANCHOR"), weathered), 0);
  // Fifteen characters are one over the limit of 14, so "hwyb" must give way to "condb", while
  // "cond" stays as drawn.
  const auto longText = styles(0, false, "FIFTEEN LETTERS");
  EXPECT_EQ(count(longText, [](const w3SignSt& s) { return s.face == "hwyb"; }), 0);
  EXPECT_GT(count(longText, [](const w3SignSt& s) { return s.face == "condb"; }), 0);
  EXPECT_GT(count(longText, [](const w3SignSt& s) { return s.style == 1 && s.face == "cond"; }), 0);
  for (const auto& s : styles(0, true, "ANCHOR")) {
    EXPECT_TRUE(s.style >= 0 && s.style <= 2);
    // With old set, style 1 draws only from variants 1 and 2; the variants 0, 3 and 4 belong to
    // fronts without the flag.
    if (s.style == 1) EXPECT_TRUE(s.variant == 1 || s.variant == 2);
    if (s.style == 2) EXPECT_TRUE(s.variant >= 0 && s.variant <= 4);
  }
}

}  // namespace
}  // namespace ov::tile
