/*
 * Runs the garage code at two levels: the text helpers on literal strings, then the two garage
 * routes against a mod zip and a vehicles.xml written into the test's game folder. The vehicles of
 * that one savegame stand for different rules of the list, and the reply is read by position, so
 * changing a price or the order moves the later expectations. The picture checks use the same zip
 * and count decodes from the reset at the start of the test.
 */
#include "world/launcher/garage.h"
#include <png.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "test_zip.h"
#include "world/launcher/launcher_test_env.h"
#include "base/error.h"
#include "world/tile/kit/dds.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;

TEST(GarageText, NamesBrandsAndEscaping) {
  // A name loses its folders (with either slash) and extension, gets a space before a capital that
  // follows a small letter or digit, and starts with a capital. A name with nothing left, such as
  // ___.xml, comes back whole.
  struct {
    const char *in, *want;
  } files[] = {{"$data/vehicles/fendt/fendtVario_700.xml", "Fendt Vario 700"},
               {"tractor2X.xml", "Tractor2 X"},
               {"a\\b\\my-big_tractor.xml", "My big tractor"},
               {"___.xml", "___.xml"}};
  for (const auto& c : files) EXPECT_EQ(niceFileName(c.in), c.want) << c.in;
  // JCB on its own keeps its capitals, while NEW, just as short, becomes New as part of a longer
  // brand.
  struct {
    const char *in, *want;
  } brands[] = {{"JCB", "JCB"}, {"JOHN_DEERE", "John Deere"}, {"NEW HOLLAND", "New Holland"}, {"LIZARD-X", "Lizard-X"}};
  for (const auto& c : brands) EXPECT_EQ(niceBrand(c.in), c.want) << c.in;
  // The slash stays as it is, so a path inside a zip remains readable in the img link, while & and
  // ? are escaped because they would end the value.
  EXPECT_EQ(urlQ("a b/c_d.e-f&?"), "a%20b/c_d.e-f%26%3F");
  // The English name wins over the German one and is trimmed.
  auto s = parseStoreInfo("<vehicle><storeData><name><en> Big One </en><de>Gross</de></name><brand>NEW_HOLLAND</brand>"
                          "<image>$moddir$M/store.dds</image><specs><power>250.5</power></specs></storeData></vehicle>");
  EXPECT_EQ(s.name, "Big One");
  EXPECT_EQ(s.brand, "New Holland");
  EXPECT_EQ(s.image, "$moddir$M/store.dds");
  EXPECT_EQ(s.power, "250.5");
  // A $l10n_ key is no name to show, and neither is a name without English text: both give an
  // empty string, which lets the list fall back to the file name.
  EXPECT_EQ(parseStoreInfo("<storeData><name>$l10n_x</name></storeData>").name, "");
  EXPECT_EQ(parseStoreInfo("<storeData><name><de>Gross</de></name></storeData>").name, "");
  EXPECT_EQ(parseStoreInfo("<storeData><name>Plain</name></storeData>").name, "Plain");
}

std::string picture() {
  tile::ddsImage im(8, 8);
  // The cast wraps past 255, so i = 37 gives 259 and is stored as 3; the pixels only need to vary.
  for (size_t i = 0; i < im.Pix.size(); ++i) im.Pix[i] = static_cast<uint8_t>(i * 7);
  return tile::encodeDDS(im);
}

TEST(Garage, ListFiltersStoreDataAndPicture) {
  LauncherEnv env;
  // The decode count outlives a single test, so it must start from zero for the count of 1
  // expected below.
  garageReset();
  testzip::makeZip(env.game / "mods" / "FS25_Big.zip",
                   {{"modDesc.xml", "<modDesc/>"},
                    {"big.xml", "<vehicle><storeData><name><en>Big Tractor</en></name><brand>JOHN_DEERE</brand>"
                                "<image>$moddir$FS25_Big/store.dds</image><specs><power>300</power></specs></storeData></vehicle>"},
                    {"l10n.xml", "<vehicle><storeData><name>$l10n_name</name><image>$data/x.dds</image></storeData></vehicle>"},
                    {"store.dds", picture()}});
  // The text starts with a byte order mark, which the parser has to accept. Vehicles a to d stay
  // in the list; e belongs to farm 2, f is a MISSION vehicle and g lies in a pallets folder,
  // matched whatever its case.
  env.put(env.game / "savegame2" / "vehicles.xml",
          "\xEF\xBB\xBF<vehicles>"
          "<vehicle uniqueId=\"a\" filename=\"$data/vehicles/fendt/fendtVario_700.xml\" farmId=\"1\" propertyState=\"OWNED\" price=\"100\" operatingTime=\"7200000\" age=\"3\"/>"
          "<vehicle uniqueId=\"b\" modName=\"FS25_Big\" filename=\"$moddir$FS25_Big/big.xml\" farmId=\"1\" propertyState=\"LEASED\" price=\"500\"><configuration name=\"motor\" id=\"2\"/></vehicle>"
          "<vehicle uniqueId=\"c\" modName=\"FS25_Big\" filename=\"$moddir$FS25_Big/l10n.xml\" farmId=\"1\" propertyState=\"OWNED\" price=\"100\"/>"
          "<vehicle uniqueId=\"d\" filename=\"x.xml\" farmId=\"1\" propertyState=\"OWNED\" price=\"lots\"/>"
          "<vehicle uniqueId=\"e\" filename=\"x.xml\" farmId=\"2\" propertyState=\"OWNED\" price=\"900\"/>"
          "<vehicle uniqueId=\"f\" filename=\"x.xml\" farmId=\"1\" propertyState=\"MISSION\" price=\"900\"/>"
          "<vehicle uniqueId=\"g\" filename=\"$data/Objects/PALLETS/p.xml\" farmId=\"1\" propertyState=\"OWNED\" price=\"900\"/>"
          "</vehicles>");
  auto r = json::parse(env.call("GET", "/api/world/garage?save=2").body);
  ASSERT_EQ(r["ok"], true);
  auto& v = r["vehicles"];
  // The dearest comes first: b at 500, then a and c at 100, then d, whose price "lots" reads as 0.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0]["id"], "b");
  EXPECT_EQ(v[0]["name"], "Big Tractor");
  EXPECT_EQ(v[0]["brand"], "John Deere");
  EXPECT_EQ(v[0]["power"], "300");
  EXPECT_EQ(v[0]["leased"], true);
  EXPECT_EQ(v[0]["img"], "/api/world/garage/img?mod=FS25_Big&f=store.dds");
  EXPECT_EQ(v[0]["options"], json({{{"name", "motor"}, {"id", "2"}}}));
  EXPECT_EQ(v[1]["id"], "a");  // equal prices keep file order
  EXPECT_EQ(v[1]["name"], "Fendt Vario 700");
  // operatingTime is in milliseconds: 7200000 / 3600000 = 2 hours.
  EXPECT_EQ(v[1]["hours"], 2.0);
  EXPECT_EQ(v[1]["mod"], "");
  EXPECT_EQ(v[1]["options"], nullptr);
  // The store name is a $l10n_ key, so l10n.xml supplies the name; a $data picture gets no link.
  EXPECT_EQ(v[2]["name"], "L10n");
  EXPECT_EQ(v[2]["img"], "");
  EXPECT_EQ(v[3]["price"], 0);

  // Slots run from 1 to 999. The whole reply is compared, so these refusals must not carry an
  // error text either.
  for (const char* q : {"", "?save=0", "?save=1000", "?save=word", "?save=-1"})
    EXPECT_EQ(json::parse(env.call("GET", std::string("/api/world/garage") + q).body), json({{"ok", false}, {"vehicles", json::array()}})) << q;
  EXPECT_EQ(json::parse(env.call("GET", "/api/world/garage?save=7").body)["error"], "That career has no vehicles file yet.");
  // The file exists but is cut off in mid-tag, so this is the parse failure, apart from the
  // missing file above.
  env.put(env.game / "savegame3" / "vehicles.xml", "<vehicles><vehicle");
  EXPECT_EQ(json::parse(env.call("GET", "/api/world/garage?save=3").body)["ok"], false);

  auto img = env.call("GET", "/api/world/garage/img?mod=FS25_Big&f=store.dds");
  ASSERT_EQ(img.status, 200);
  EXPECT_EQ(testing::header(img, "Content-Type"), "image/png");
  EXPECT_EQ(testing::header(img, "Cache-Control"), "max-age=3600");
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&pi, img.body.data(), img.body.size()));
  EXPECT_EQ(pi.width, 8u);
  // Only the header was read, so libpng still holds its reading state until this call.
  png_image_free(&pi);
  // A second request for the same picture must be answered without decoding it again.
  env.call("GET", "/api/world/garage/img?mod=FS25_Big&f=store.dds");
  EXPECT_EQ(garageDecodes(), 1);
  // In turn: another extension, a path that climbs, an entry the zip lacks, no mod, a mod name
  // that is a path, and a .dds name that only resembles an existing entry.
  for (const char* q : {"mod=FS25_Big&f=store.png", "mod=FS25_Big&f=../store.dds", "mod=FS25_Big&f=missing.dds",
                        "mod=&f=store.dds", "mod=../x&f=store.dds", "mod=FS25_Big&f=big.xml.dds"})
    EXPECT_EQ(env.call("GET", std::string("/api/world/garage/img?") + q).status, 404) << q;
}
}  // namespace
}  // namespace ov::world
