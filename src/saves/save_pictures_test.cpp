/*
 * Checks decoding, the cache, the search for map pictures in mods and base map folders, and the
 * mod rows. Pictures are generated with chosen sizes, so the width and height that come back tell
 * which source was used and whether it was shrunk. The cache is shared by the whole process, so
 * the fixture empties it before each of its tests.
 */
#include "saves/save_pictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/image.h"
#include "base/zip.h"
#include "platform/test_env.h"
#include "saves/test_saves.h"
#include "world/tile/kit/png_writer.h"
#include "world/tile/kit/dds.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;

std::string pngOf(int w, int h, uint8_t r = 200) {
  // Four bytes a pixel, RGBA; the cast comes first so that the product is computed as size_t.
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = 100;
    px[i + 2] = 50;
    px[i + 3] = 255;
  }
  return tile::rgbaPNG(w, h, px.data());
}
// BC1 is the DXT1 form of DDS. Rows are handed over without padding, four bytes a pixel.
std::string ddsOf(int w, int h) {
  tile::ddsImage img(w, h);
  for (size_t i = 0; i < img.Pix.size(); i += 4) img.Pix[i + 3] = 255;
  return tile::encodeDDSBC1(tile::ddsView(img.Pix.data(), img.W, img.H, size_t(img.W) * 4, img.Pix.size()));
}
std::pair<int, int> sizeOf(const std::string& png) {
  Picture p = decodePicture(png);
  return {p.width, p.height};
}

struct Pictures : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path game() const { return dir.path(); }
  void SetUp() override { sgPictureCacheReset(); }
};

TEST_F(Pictures, OwnPreviewShrunkAndCachedUntilReplaced) {
  // Without a map id, the preview is the only possible source.
  auto slot = makeSlot(game(), 1, {.mapId = ""});
  putFile(slot / "preview.png", pngOf(1920, 1080));
  auto png = sgPicture(game(), 1);
  ASSERT_TRUE(png);
  EXPECT_EQ(sizeOf(*png), std::make_pair(640, 360));
  // The same file left as it is: served from the cache even after it breaks on disk
  // without a new time.
  const auto t = fs::last_write_time(slot / "preview.png");
  // The new file is upright but gets the old time back, so the key is the same and the wide
  // picture is still returned.
  putFile(slot / "preview.png", pngOf(1080, 1920));
  fs::last_write_time(slot / "preview.png", t);
  EXPECT_EQ(sizeOf(*sgPicture(game(), 1)), std::make_pair(640, 360));
  // The later time gives a new key, so the upright file is read at last.
  fs::last_write_time(slot / "preview.png", t + std::chrono::seconds(5));
  EXPECT_EQ(sizeOf(*sgPicture(game(), 1)), std::make_pair(360, 640));
  // 640 × 480 already fits and must come back unscaled.
  putFile(slot / "preview.png", pngOf(640, 480));
  fs::last_write_time(slot / "preview.png", t + std::chrono::seconds(10));
  EXPECT_EQ(sizeOf(*sgPicture(game(), 1)), std::make_pair(640, 480));

  // A preview that is no picture gives none, even with a map picture to fall back on.
  auto other = makeSlot(game(), 2, {.mapId = "FS25_Map.Map"});
  putFile(other / "preview.png", "not a picture");
  EXPECT_FALSE(sgPicture(game(), 2));
  EXPECT_FALSE(sgPicture(game(), 3));  // no save
}

TEST_F(Pictures, HeaderSizesAreJudgedBeforeDecoding) {
  // A PNG header that declares 100000 × 100000 is refused from its header.
  std::string png = pngOf(2, 2);
  // PNG stores its numbers with the highest byte first. Width and height are at 16 and 20, after
  // the 8-byte signature and the length and type of the first chunk.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, 100000);
  put32(20, 100000);
  EXPECT_THROW(sgDecodeImage(png), std::exception);
  // 40 bytes keep the 33 of signature and header but not the pixel data, so the size passes and
  // the decoding has to fail.
  EXPECT_THROW(sgDecodeImage(pngOf(8, 8).substr(0, 40)), std::exception);
  EXPECT_EQ(sgDecodeImage(pngOf(1, 1)).width, 1);
  EXPECT_EQ(sgDecodeImage(ddsOf(8, 4)).width, 8);
}

TEST_F(Pictures, ModMapIconThroughItsDDSName) {
  const fs::path mods = game() / "mods";
  fs::create_directories(mods);
  // The first map has another id and must be skipped. The second has blanks around its icon path
  // and a line break in its content, which the rules have to allow for.
  const std::string desc = R"(<modDesc><maps>
    <map id="Other" className="x"><iconFilename>other.png</iconFilename></map>
    <map id="SomeMap" className="x" defaultVehiclesXMLFilename="v.xml">
      <iconFilename> maps/icon_map.png </iconFilename></map></maps></modDesc>)";
  {
    zip::Writer w(mods / "FS25_SomeMap.zip");
    w.add("modDesc.xml", desc);
    // The description names a .png that the archive doesn't hold, so only the second try, with
    // .dds, can succeed.
    w.add("maps/icon_map.dds", ddsOf(256, 256));
    w.close();
  }
  // The map id differs in case from "SomeMap" in the description and must still match.
  auto bytes = sgModMapPic(mods, "FS25_SomeMap.somemap");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(sgDecodeImage(*bytes).width, 256);
  // A mod without that map, an id without a mod name and a mod that isn't there each give no
  // picture.
  EXPECT_FALSE(sgModMapPic(mods, "FS25_SomeMap.Missing"));
  EXPECT_FALSE(sgModMapPic(mods, ".SomeMap"));
  EXPECT_FALSE(sgModMapPic(mods, "FS25_None.SomeMap"));

  // The same as a folder mod, through the slot's picture route.
  putFile(mods / "FS25_Folder" / "modDesc.xml", desc);
  // Here the .png exists, so the first try succeeds; 300 × 150 is below the limit and keeps its
  // size.
  putFile(mods / "FS25_Folder" / "maps" / "icon_map.png", pngOf(300, 150));
  makeSlot(game(), 5, {.mapId = "FS25_Folder.SomeMap"});
  auto png = sgPicture(game(), 5);
  ASSERT_TRUE(png);
  EXPECT_EQ(sizeOf(*png), std::make_pair(300, 150));
}

TEST_F(Pictures, BaseMapFolders) {
  const fs::path maps = game() / "data" / "maps";
  putFile(maps / "mapUS" / "preview.dds", ddsOf(64, 64));
  putFile(maps / "eu" / "Preview.dds", ddsOf(64, 64));  // a capital where the pattern has none
  putFile(maps / "mapAS" / "zz_overview.dds", ddsOf(32, 32));
  // Its pattern comes before *overview*.dds, so it is tried first; as it doesn't decode, the
  // search goes on to the 32-pixel file.
  putFile(maps / "mapAS" / "a_preview_big.png", "broken");
  EXPECT_TRUE(sgBaseMapPicIn(maps, "MapUS"));
  // The folder eu does match this id, but file patterns respect case, so Preview.dds isn't found.
  EXPECT_FALSE(sgBaseMapPicIn(maps, "MapEU"));
  auto as = sgBaseMapPicIn(maps, "AS");
  ASSERT_TRUE(as);
  EXPECT_EQ(sgDecodeImage(*as).width, 32);
  EXPECT_FALSE(sgBaseMapPicIn(maps, "MapXX"));
}

TEST(SgModRows, OrderFlagsAndVersions) {
  platform::testing::TempDir dir;
  const fs::path mods = dir.path() / "mods";
  putFile(mods / "QM25_Ostrevane_Mod" / "modDesc.xml", "<modDesc><version> 1.2.3.4 </version></modDesc>");
  putFile(mods / "FS25_Tractor.ZIP", "not read: no version");
  std::set<std::string> installed = {"qm25_ostrevane_mod", "fs25_tractor"};
  // Of eight entries six remain: fs25_missing repeats a name in another case, and one has no name.
  std::vector<sgMod> list = {
      {"QM25_Ostrevane_Mod", "Ostrevane", "1.0"}, {"pdlc_somePack", "Some Pack", "1"}, {"FS25_Missing", "Zed", "2"},
      {"fs25_missing", "dup", "3"},              {"", "no name", ""},             {"FS25_Tractor", "Alpha", "1"},
      {"FS25_Other", "Alpha", "1"},              {std::string(121, 'n'), " T ", std::string(41, 'v')},
  };
  auto rows = sgModRows(list, installed, mods.string());
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.Name.substr(0, 12));
  // Missing mods by title, Alpha, T and Zed, then the missing DLC, then the installed ones, Alpha
  // and Ostrevane.
  EXPECT_EQ(names, (std::vector<std::string>{"FS25_Other", "nnnnnnnnnnnn", "FS25_Missing", "pdlc_somePac", "FS25_Tractor",
                                             "QM25_Ostreva"}));
  auto j = nlohmann::json(sgModRowsJSON(rows));
  EXPECT_EQ(j[3], nlohmann::json({{"name", "pdlc_somePack"}, {"title", "Some Pack"}, {"version", "1"}, {"have", false}, {"dlc", true}}));
  EXPECT_EQ(j[5]["haveVersion"], "1.2.3.4");
  EXPECT_EQ(j[5]["ostrevane"], true);
  // Installed, but no version could be read from the file, so the key is left out instead of being
  // empty.
  EXPECT_FALSE(j[4].contains("haveVersion"));
  EXPECT_EQ(j[1]["title"], "T");
  // 41 characters are cut to 40, the last of them the ellipsis.
  EXPECT_EQ(j[1]["version"], std::string(39, 'v') + "\u2026");
}

TEST(SgInstalled, FoldersAndZips) {
  platform::testing::TempDir dir;
  putFile(dir.path() / "mods" / "FS25_A" / "modDesc.xml", "x");
  putFile(dir.path() / "mods" / "FS25_B.Zip", "x");
  putFile(dir.path() / "mods" / "notes.txt", "x");
  // The folder and the archive count, whatever the case of the extension; the text file doesn't.
  EXPECT_EQ(sgInstalled(dir.path()), (std::set<std::string>{"fs25_a", "fs25_b"}));
}
}  // namespace
}  // namespace ov::saves
