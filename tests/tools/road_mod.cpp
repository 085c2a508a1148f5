#include "road_mod.h"

#include <openssl/sha.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>
namespace testroad {
namespace {

const char* const kGeometryLua = R"(-- Centre lines sampled at whole metres.
RoadGeometry = {}

function RoadGeometry.sampleCenterline(points, step)
  local pts = {}
  for i = 1, #points do
    local p = points[i]
    if p.x == p.x and p.z == p.z and math.abs(p.x) < math.huge and math.abs(p.z) < math.huge then
      pts[#pts + 1] = p
    end
  end
  local samples = {}
  if #pts == 0 then return samples end
  samples[1] = {x = pts[1].x, z = pts[1].z}
  for i = 2, #pts do
    local a, b = pts[i - 1], pts[i]
    local dx, dz = b.x - a.x, b.z - a.z
    local len = math.sqrt(dx * dx + dz * dz)
    if len > 0 then
      local n = math.max(1, math.ceil(len / step - 1e-9))
      for k = 1, n do
        samples[#samples + 1] = {x = a.x + dx * k / n, z = a.z + dz * k / n}
      end
    end
  end
  return samples
end
)";

const char* const kPiecesLua = R"(-- One prefab piece between each two samples.
RoadPieces = {}

function RoadPieces.build(root, parent, samples, width, settings, heightAt)
  for i = 2, #samples do
    local a, b = samples[i - 1], samples[i]
    local ya, yb = heightAt(a.x, a.z), heightAt(b.x, b.z)
    local dx, dy, dz = b.x - a.x, yb - ya, b.z - a.z
    local len = math.sqrt(dx * dx + dz * dz)
    local piece = clone(root, false, true)
    link(parent, piece)
    local mx, mz = (a.x + b.x) / 2, (a.z + b.z) / 2
    setTranslation(piece, mx, (ya + yb) / 2 + settings.pieceHeightOffset, mz)
    setScale(piece, width / settings.pieceSize, 1, (len + settings.pieceOverlap) / settings.pieceSize)
    setDirection(piece, dx, dy, dz, 0, 1, 0)
    setVisibility(piece, true)
  end
end
)";

const char* const kBuilderLua = R"(-- The mod's game-side entry point; the export never runs it.
RoadBuilder = {}
function RoadBuilder:loadMap() self.roads = {} end
)";

const char* const kPrefabI3D = R"(<?xml version="1.0" encoding="utf-8"?>
<i3D name="roadPiece" version="1.6">
  <Files>
    <File fileId="1" filename="textures/asphalt_diffuse.png"/>
  </Files>
  <Materials>
    <Material name="asphalt" materialId="1">
      <Texture fileId="1"/>
    </Material>
  </Materials>
  <Shapes externalShapesFile="roadPiece.i3d.shapes"/>
  <Scene>
    <Shape shapeId="1" name="roadPiece" nodeId="1" materialIds="1" castsShadows="true" receiveShadows="true"/>
  </Scene>
</i3D>
)";

const char* const kModDesc = R"(<?xml version="1.0" encoding="utf-8"?>
<modDesc descVersion="92">
  <author>Ostrevane</author>
  <version>1.0.0.0</version>
  <title><en>Road Builder (stand-in)</en></title>
</modDesc>
)";

std::string hostilePieces(Hostile h) {
  switch (h) {
    case Hostile::none:
      break;
    case Hostile::endlessLoop:
      return "RoadPieces = {}\nfunction RoadPieces.build() local n = 0 while true do n = n + 1 end end\n";
    case Hostile::endlessMemory:
      return "RoadPieces = {}\nfunction RoadPieces.build() local s = 'x' while true do s = s .. s end end\n";
    case Hostile::osExecute:
      return "RoadPieces = {}\nfunction RoadPieces.build() os.execute('touch /tmp/road-mod-ran') end\n";
    case Hostile::bytecode:
      return std::string("\x1bLuaQ\0\1\4\x08\4\x08\0", 12) + "not really code";
    case Hostile::recordedReplaced:
      return std::string(kPiecesLua) + "local build = RoadPieces.build\n"
             "RoadPieces.build = function(...) recorded = {} build(...) recorded = 7 end\n";
  }
  return kPiecesLua;
}
}  // namespace

std::vector<testzip::File> standInFiles(Hostile h) {
  return {
      {"modDesc.xml", kModDesc},
      {std::string(kGeometry), kGeometryLua},
      {std::string(kPieces), hostilePieces(h)},
      {std::string(kBuilder), kBuilderLua},
      {std::string(kPrefab), kPrefabI3D},
      {std::string(kShapes), std::string("stand-in compiled shapes\0\1\2", 27)},
  };
}

std::string content(const std::vector<testzip::File>& files, std::string_view name) {
  for (const auto& f : files)
    if (f.name == name) return f.content;
  return {};
}

void buildRoadMod(const fs::path& zipPath, Hostile h) { testzip::makeZip(zipPath, standInFiles(h)); }

std::string sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  std::string out;
  char hex[3];
  for (unsigned char c : md) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

std::map<std::string, std::string> digestsOf(const std::vector<testzip::File>& files) {
  std::map<std::string, std::string> out;
  for (std::string_view name : {kGeometry, kPieces, kBuilder, kPrefab})
    for (const auto& f : files)
      if (f.name == name) out[f.name] = sha256Hex(f.content);
  return out;
}

std::string roadBuilderXML(const std::vector<Road>& roads) {
  auto attr = [](const char* name, const std::string& v) {
    return v == "-" ? std::string() : " " + std::string(name) + "=\"" + v + "\"";
  };
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<roadBuilder version=\"1\">\n";
  for (const auto& r : roads) {
    out += "  <road" + attr("width", r.width) + ">\n";
    for (const auto& p : r.points) out += "    <point" + attr("x", p.x) + attr("z", p.z) + "/>\n";
    out += "  </road>\n";
  }
  return out + "</roadBuilder>\n";
}

Road straightRoad(double x0, double x1, double z, std::string width) {
  auto num = [](double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  return {std::move(width), {{num(x0), num(z)}, {num(x1), num(z)}}};
}

void writeHeightmap(const fs::path& path, int w, int h, const std::vector<uint16_t>& samples) {
  if (samples.size() != size_t(w) * size_t(h)) throw std::runtime_error("height map: wrong sample count");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_LINEAR_Y;  // 16-bit samples in host order
  if (!png_image_write_to_file(&img, path.c_str(), 0, samples.data(), 0, nullptr))
    throw std::runtime_error(std::string("height map: ") + img.message);
}
}  // namespace testroad
