/*
 * Writes made-up game folders for tests: an install with one map, a savegame and a mods folder.
 * Most files are short literal text or filler bytes of a chosen length. The height map is a real
 * PNG, encoded here with zlib, and the paint cache is a short header with a payload sized from its
 * side. The options vary single details, and names that recur across the files, such as FS25_Silo,
 * have to stay the same in all of them.
 */
#include "map_fixture.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "mod_builder.h"

namespace testmap {
namespace {
void put(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
  // A failed open is caught here too, because the stream's error state sticks.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// Most significant byte first, as PNG wants it: 258 becomes 0, 0, 1, 2.
void be32(std::string& s, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) s += char((v >> sh) & 0xFF);
}
// Least significant byte first: 258 becomes 2, 1, 0, 0.
void le32(std::string& s, uint32_t v) {
  for (int sh = 0; sh < 32; sh += 8) s += char((v >> sh) & 0xFF);
}

// The type must have four characters. The length counts the data alone, while the checksum covers
// type and data, so an empty chunk still carries a checksum.
void chunk(std::string& png, const char* type, const std::string& data) {
  be32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// EXTRA and GROUPROT are placeholders that buildInstall replaces. The three index attributes of
// node 11 match the order of its children, counted from 0: polygonPoints, nameIndicator,
// teleportIndicator. Moving a child means changing them as well. The install gets no files for
// fileId 1 to 3; fruits and farmlands are written by buildSave.
const char kScene[] = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<i3D name="mapUS" version="1.6">
  <Files>
    <File fileId="1" filename="data/mapUS_dem.png"/>
    <File fileId="2" filename="data/densityMap_fruits.gdm"/>
    <File fileId="3" filename="data/infoLayer_farmlands.grle"/>
    <File fileId="4" filename="$data/maps/mapUS/data/densityMap_ground.gdm"/>
    <File fileId="5" filename="textures/rock.dds"/>
    <File fileId="6" filename="$data/shared/white.dds"/>EXTRA
  </Files>
  <Materials><Material materialId="20" name="ground"/></Materials>
  <Shapes externalShapesFile="mapUS.i3d.shapes"><IndexedTriangleSet shapeId="1200"/></Shapes>
  <Scene>
    <TerrainTransformGroup name="terrain" nodeId="1" heightMapId="1" unitsPerPixel="2" heightScale="255"/>
    <TransformGroup name="fields" nodeId="10"GROUPROT>
      <TransformGroup name="field1" nodeId="11" translation="3 0 3">
        <TransformGroup name="polygonPoints" nodeId="12">
          <TransformGroup name="point1" nodeId="13" translation="0 0 0"/>
          <TransformGroup name="point2" nodeId="14" translation="10 0 0"/>
          <TransformGroup name="point3" nodeId="15" translation="10 0 10"/>
        </TransformGroup>
        <TransformGroup name="nameIndicator" nodeId="16"><Shape name="ind" nodeId="17" shapeId="5"/></TransformGroup>
        <TransformGroup name="teleportIndicator" nodeId="18"/>
      </TransformGroup>
    </TransformGroup>
  </Scene>
  <UserAttributes>
    <UserAttribute nodeId="11">
      <Attribute name="polygonIndex" type="string" value="0"/>
      <Attribute name="nameIndicatorIndex" type="string" value="1"/>
      <Attribute name="teleportIndicatorIndex" type="string" value="2"/>
      <Attribute name="name" type="string" value="Field 1"/>
    </UserAttribute>
  </UserAttributes>
</i3D>
)";

// Objects with and without a temperature variation are mixed in both seasons. The winter snow
// variation names its preset by the typeId above, so the two have to change together.
const char kEnvironment[] = R"(<?xml version="1.0" encoding="utf-8"?>
<environment startHour="8">
  <weather>
    <presets>
      <preset typeId="SNOW" snowfallScale="1"/>
    </presets>
    <season name="SPRING">
      <object typeName="SUN" weight="3"><variation minTemperature="8" maxTemperature="16"/></object>
      <object typeName="CLOUDY" weight="2"/>
      <object typeName="RAIN" weight="1"><variation minTemperature="4" maxTemperature="9"/></object>
      <object typeName="HAIL" weight="1"/>
    </season>
    <season name="WINTER">
      <object typeName="SNOW" weight="2"><variation minTemperature="-6" maxTemperature="0"><rain presetId="SNOW"/></variation></object>
      <object typeName="TWISTER" weight="1"/>
      <object typeName="CLOUDY" weight="3"/>
    </season>
  </weather>
</environment>
)";
}  // namespace

// Seed 0 gives a flat image of the value. Any other seed adds repeatable noise of 0 to 255 to each
// sample, which makes the file compress less well; values up to 65280 leave room for it without
// wrapping.
void writeGrey16(const fs::path& p, int width, int height, uint16_t value, uint32_t seed) {
  uint32_t x = seed;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  be32(ihdr, uint32_t(width));
  be32(ihdr, uint32_t(height));
  // The explicit length keeps the zero bytes; without it the string would end after the first
  // byte.
  ihdr += std::string("\x10\x00\x00\x00\x00", 5);  // 16-bit, grey, deflate, no filter, no interlace
  chunk(png, "IHDR", ihdr);
  std::string raw;
  // A row is one filter byte and two bytes per pixel, so a 4 by 4 image takes 4 * 9 = 36 bytes.
  raw.reserve(size_t(height) * (1 + 2 * size_t(width)));
  for (int y = 0; y < height; ++y) {
    // Every row starts with its filter type, here 0 for unfiltered.
    raw += '\0';
    for (int col = 0; col < width; ++col) {
      uint16_t v = value;
      if (seed) {
        // A xorshift step, which never reaches 0 from a nonzero state, so the noise can't get
        // stuck.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = uint16_t(value + (x & 0xFF));
      }
      // PNG stores samples high byte first: 12000 is written as 0x2E, 0xE0.
      raw += char(v >> 8);
      raw += char(v & 0xFF);
    }
  }
  // n goes in as the buffer's capacity and comes out as the compressed length, which is why z is
  // cut to it afterwards.
  uLongf n = compressBound(uLong(raw.size()));
  std::string z(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
                6) != Z_OK)
    throw std::runtime_error("compress");
  z.resize(n);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  put(p, png);
}

// Three 32-bit words, then two bytes for each cell of the square: side 4 gives 12 + 32 = 44 bytes.
// The cast comes first so that the product is not computed in 32 bits.
std::string paintCache(uint32_t side) {
  std::string s;
  le32(s, 0x10DCAC66u);
  le32(s, 1);
  le32(s, side);
  s.append(size_t(side) * side * 2, '\x01');
  return s;
}

fs::path buildInstall(const fs::path& install, const Install& opt) {
  const fs::path b = install / "data" / "maps" / "mapUS";
  std::string scene = kScene;
  // Replaces the first occurrence only. The key must be in the text, or replace throws
  // std::out_of_range.
  auto sub = [&](const std::string& key, const std::string& v) { scene.replace(scene.find(key), key.size(), v); };
  sub("EXTRA", opt.extraFiles);
  // The value begins with a space because the placeholder directly follows a closing quote. This
  // runs after the extra files are in, so they must not contain the word GROUPROT.
  sub("GROUPROT", opt.rotatedFieldGroup ? " rotation=\"0 30 0\"" : "");
  put(b / "mapUS.i3d", scene);
  put(b / "mapUS.i3d.shapes", std::string(256, 's'));
  put(b / "textures" / "rock.dds", "DDS rock");
  put(b / "data" / "densityMap_ground.gdm", "ground");
  put(install / "data" / "shared" / "white.dds", "DDS white");
  // The fields path is relative to the map's folder while the others start with $data, so both
  // forms occur.
  std::string map =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map width=\"4096\" height=\"4096\">\n"
      "  <filename>$data/maps/mapUS/mapUS.i3d</filename>\n"
      "  <fields filename=\"config/fields.xml\"/>\n"
      "  <environment filename=\"$data/maps/mapUS/config/environment.xml\"/>\n";
  // Only the reference is written; no guidedTours.xml is created, and likewise no farmlands.xml
  // for the line below.
  if (opt.guidedTours) map += "  <guidedTours filename=\"$data/maps/mapUS/config/guidedTours.xml\"/>\n";
  map += "  <farmlands filename=\"$data/maps/mapUS/config/farmlands.xml\"/>\n</map>\n";
  put(b / "mapUS.xml", map);
  put(b / "config" / "fields.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><fields><field fieldId=\"1\" weedState=\"2\"/></fields></map>\n");
  put(b / "config" / "environment.xml", kEnvironment);
  put(install / "sdk" / "maps" / "mapUS" / "icon.dds", "DDS icon");
  put(install / "sdk" / "maps" / "mapUS" / "preview.dds", "DDS preview");
  return b / "mapUS.i3d";
}

// The mapId goes in unescaped, so it must already be valid XML text.
void buildSave(const fs::path& s, const Save& opt) {
  put(s / "careerSavegame.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<careerSavegame revision=\"2\">\n"
      "  <settings><savegameName>My farm</savegameName><mapId>" + opt.mapId + "</mapId></settings>\n"
      "  <mod modName=\"FS25_Silo\" title=\"Silo\" version=\"1.0.0.0\" required=\"true\"/>\n"
      "  <mod modName=\"FS25_OstrevaneMapExporter\" title=\"Exporter\" version=\"0.3.0.0\"/>\n"
      "</careerSavegame>\n");
  std::string pl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<placeables>\n";
  // The first entry is a plain placeable and the second comes from a mod. The rest are fences with
  // a farmId that is not a number and no age. With 4 placeables the ids run from 1 to 4 and the
  // fences stand at "2 0 2" and "3 0 3"; 0 leaves an empty list.
  for (int i = 0; i < opt.placeables; ++i) {
    if (i == 0) {
      pl += "  <placeable filename=\"data/placeables/shed/shed.xml\" farmId=\"2\" age=\"40\" id=\"1\">\n"
            "    <part filename=\"data/shared/door.i3d\"/>\n  </placeable>\n";
    } else if (i == 1) {
      pl += "  <placeable filename=\"$moddir$FS25_Silo/silo.xml\" modName=\"FS25_Silo\" farmId=\"0\" age=\"3\" id=\"2\"/>\n";
    } else {
      pl += "  <placeable filename=\"data/placeables/fence/fence.xml\" farmId=\"abc\" id=\"" + std::to_string(i + 1) +
            "\" position=\"" + std::to_string(i) + " 0 " + std::to_string(i) + "\"/>\n";
    }
  }
  put(s / "placeables.xml", pl + "</placeables>\n");
  writeGrey16(s / "terrain.heightmap.png", opt.heightmapSide, opt.heightmapSide, 12000);
  // Different filler letters keep the two files distinct although their sizes are equal.
  put(s / "densityMap_fruits.gdm", std::string(opt.densityBytes, 'f'));
  put(s / "infoLayer_farmlands.grle", std::string(opt.densityBytes, 'g'));
  put(s / "terrain.lod.type.cache", paintCache(uint32_t(opt.cacheSide)));
  put(s / "terrain.nmap.cache", "nmap");
  put(s / "terrain.occluders.cache", "occluders");
  put(s / "vehicles.xml", "<vehicles><vehicle filename=\"data/vehicles/tractor.xml\"/></vehicles>");
  put(s / "farms.xml", "<farms><farm farmId=\"1\"/></farms>");
  // One field has three corners; the other has four, negative coordinates and an escaped ampersand
  // in its name.
  if (opt.drawnFields)
    put(s / "ovme_fields.xml",
        "<fields>"
        "<field name=\"North\" start=\"plowed\"><p x=\"100\" z=\"100\"/><p x=\"140\" z=\"100\"/><p x=\"140\" z=\"150\"/></field>"
        "<field name=\"South &amp; East\" start=\"corn\"><p x=\"-50\" z=\"-50\"/><p x=\"-10\" z=\"-50\"/>"
        "<p x=\"-10\" z=\"-20\"/><p x=\"-50\" z=\"-20\"/></field>"
        "</fields>");
  if (opt.settings)
    put(s / "ovme_mapsettings.xml",
        "<mapSettings weather=\"sunny\" snow=\"light\" startHour=\"6\" author=\"Ann\" version=\"1.2.0.0\" "
        "description=\"A test map\"/>");
  // Entries are paths relative to the save, and put creates their folders. Coming last, an entry
  // that names a file from above replaces its content.
  for (const auto& e : opt.extra) put(s / e, "x");
}

// The zip's name and version match the mod that buildSave lists as required. The exporter mod
// listed there gets no zip here.
void buildMods(const fs::path& mods) {
  testmod::Mod silo;
  silo.title = "Silo";
  silo.version = "1.0.0.0";
  silo.files = {{"silo.xml", "<placeable/>"}};
  fs::create_directories(mods);
  testmod::buildZip(mods / "FS25_Silo.zip", silo);
}
}  // namespace testmap
