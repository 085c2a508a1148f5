/*
 * Checks the caption helpers on fixed inputs: cleaning, building the two lines from request
 * fields, naming, folding to glyphs, measuring and cutting. The last test draws into blank
 * pictures and looks for lettering by its red value, so it checks where the lines land and not the
 * shape of their glyphs.
 */
#include "phone/social/photo_caption.h"
#include <gtest/gtest.h>
#include "bridge/bus.h"
namespace ov::phone::social {
namespace {
PstPicture flat(int w, int h) {
  PstPicture p;
  p.width = w, p.height = h;
  p.rgba.assign(size_t(w) * h * 4, 0);
  return p;
}
PstCaption captionOf(std::vector<bridge::Field> f) {
  bridge::Request req;
  req.Fields = std::move(f);
  return pstCaptionOf(req);
}

// The case "ab  cd" fixes an order: cut to three characters it is "ab ", and the blank left at the
// end is trimmed after the cut. A dropped tab leaves no gap, hence "GrünAcres".
TEST(PstCaption, CleanCutsCharactersAndDropsControls) {
  struct Case {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      {std::string(60, 'x'), 40, std::string(40, 'x')},
      {"  Gr\u00FCn\tAcres \u0007 ", 40, "Gr\u00FCnAcres"},
      {"\u00E9\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9"},
      {"ab\xFF" "cd", 10, "ab\uFFFD" "cd"},
      {"ab  cd", 3, "ab"},
      {"a\x7F" "b", 5, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(pstClean(c.in, c.n), c.want) << c.in;
}

TEST(PstCaption, LinesFromTheRequest) {
  const PstCaption a = captionOf({{"farm", "  Hof  "}, {"map", ""}, {"date", "2024-05-01"}});
  EXPECT_TRUE(a.on);
  EXPECT_EQ(a.farm, "Hof");
  // An empty map counts as missing, so the date stands alone without the dot.
  EXPECT_EQ(a.second, "2024-05-01");
  EXPECT_EQ(captionOf({{"map", "Riverbend"}, {"date", "May"}}).second, "Riverbend \u00B7 May");
  EXPECT_EQ(captionOf({}).second, "");
  for (const char* off : {"0", "false"}) EXPECT_FALSE(captionOf({{"text", off}}).on) << off;
  for (const char* on : {"no", "off", "", "1"}) EXPECT_TRUE(captionOf({{"text", on}}).on) << on;
}

TEST(PstCaption, KeyStemAndSeed) {
  EXPECT_EQ(pstCapKey(false, "Hof", "x"), "t0");
  EXPECT_EQ(pstCapKey(true, "", ""), "t0c4a3b");
  // The break between the lines has to count in the hash, or these two captions would share a key.
  EXPECT_NE(pstCapKey(true, "a", "b"), pstCapKey(true, "ab", ""));
  struct Case {
    const char* path;
    std::string want;
  } cases[] = {{"shots/Mein Hof 2024.jpg", "MeinHof2024"}, {"shots/.png", "photo"},
               {"a.b/noext", "noext"},                    {"C:\\x\\\u00E4\u00F6.png", "photo"},
               {"x/ok_name-1.v2.png", "ok_name-1v2"},     {"x/Farm (2).JPG", "Farm2"}};
  // Only the last extension goes, and a dot in a folder name starts none. Earlier dots are dropped
  // as characters, so "ok_name-1.v2" becomes "ok_name-1v2".
  for (const Case& c : cases) EXPECT_EQ(pstStem(c.path), c.want) << c.path;
  EXPECT_EQ(pstStem("shots/" + std::string(100, 'a') + ".png"), std::string(80, 'a'));
  EXPECT_EQ(pstSeed("photo"), pstSeed("photo"));
  EXPECT_LT(pstSeed("MeinHof2024"), 1ull << 63);
}

TEST(PstCaption, RunesFoldToTheFont) {
  using R = std::vector<uint32_t>;
  EXPECT_EQ(pstRunes("\u00E9"), R{'E'});
  EXPECT_EQ(pstRunes("\u00DF"), (R{'S', 'S'}));
  EXPECT_EQ(pstRunes("\u20AC"), R{});
  EXPECT_EQ(pstRunes("a\u00FF\u0153"), (R{'A', 'Y', 'O', 'E'}));
  EXPECT_EQ(pstRunes("x \u00B7 1"), (R{'X', ' ', 0xB7, ' ', '1'}));
  EXPECT_EQ(pstTextWidth("ab", 2), 22);
  EXPECT_EQ(pstTextWidth("\u20AC", 2), 0);
}

TEST(PstCaption, FitScaleAndCut) {
  EXPECT_EQ(pstFitScale("abc", 1, 1), 1);
  EXPECT_EQ(pstFitScale("abc", 10, 5), 1);        // fits at no scale of 2 or more
  EXPECT_EQ(pstFitScale("abc", 51, 5), 3);        // 17s
  EXPECT_EQ(pstCut("abc ", 100, 1), "abc ");      // fits: unchanged
  // All eight glyphs take 47 px and "AB C..." takes 41, but "AB ..." takes 35, so the cut falls
  // after the blank.
  EXPECT_EQ(pstCut("AB CDEFG", 40, 1), "AB...");  // "AB ..." fits; the blank before the dots goes
  // The dots need 17 px and come back even when the width is smaller.
  EXPECT_EQ(pstCut("ABCDEFG", 5, 1), "...");
}

bool inkIn(const PstPicture& p, int x0, int x1) {
  for (int y = 0; y < p.height; ++y)
    for (int x = x0; x < x1; ++x)
      if (p.rgba[(size_t(y) * p.width + x) * 4] == 200) return true;
  return false;
}

TEST(PstCaption, CaptionTextPlacesItsLines) {
  const PstCaption cap{true, "Hof", "May"};
  PstPicture narrow = flat(60, 30);
  // "Hof" takes 17 px at scale 1, so it is not the length of the text that keeps this box empty.
  pstCaptionText(narrow, {0, 0, 39, 30}, {200, 0, 0}, false, cap, {200, 0, 0}, 10);  // 19 px usable
  EXPECT_FALSE(inkIn(narrow, 0, 60));
  PstPicture left = flat(200, 40);
  pstCaptionText(left, {20, 0, 200, 40}, {200, 0, 0}, false, cap, {200, 0, 0}, 10);
  EXPECT_FALSE(inkIn(left, 0, 25));
  EXPECT_TRUE(inkIn(left, 25, 26));  // x0 + inset / 2
  PstPicture film = flat(200, 40);
  pstFilmText(film, {0, 0, 200, 40}, {200, 0, 0}, cap);
  EXPECT_TRUE(inkIn(film, 0, 1));      // the farm line from the left
  EXPECT_TRUE(inkIn(film, 199, 200));  // the second line ends at the right
}
}  // namespace
}  // namespace ov::phone::social
