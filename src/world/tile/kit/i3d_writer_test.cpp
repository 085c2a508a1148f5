/*
 * Checks the scene writer by comparing its output with literal text, from the escaping of single
 * strings up to whole documents. Small helpers build meshes and nodes with only the fields a case
 * needs, and most tests run a table of cases through writeTileI3D. The expected strings fix
 * attribute order, indentation and id numbering, so a change to any of these in the writer has to
 * be made here as well. The last test hands a finished file to an external XML parser where one is
 * installed.
 */
#include "world/tile/kit/i3d_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/error.h"
#include "world/tile/test_util.h"

// Designated initialisers name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ov::tile {
namespace {

std::shared_ptr<wsMesh> mesh(const char* name, int64_t id) { return std::make_shared<wsMesh>(name, id); }

// Unless a case says otherwise, the node uses the first material, so the list passed to the writer
// needs at least one entry.
wsNode node(std::shared_ptr<wsMesh> m, int64_t mat = 0) {
  wsNode n;
  n.Mesh = std::move(m);
  n.Material = mat;
  return n;
}

// A plain substring search: a fragment that includes its neighbouring attributes also proves that
// nothing was written between them.
bool has(const std::string& doc, const std::string& part) { return doc.find(part) != std::string::npos; }

// The Shape and TransformGroup lines of the scene, for comparing node layout.
std::string sceneOf(const std::string& doc) {
  // The opening marker is 10 characters long with its two spaces and line break. Skipping it
  // leaves the text from the root group's opening line to its closing line.
  auto a = doc.find("  <Scene>\n"), b = doc.find("  </Scene>\n");
  return doc.substr(a + 10, b - a - 10);
}

// Covers the named entities, text that must pass unchanged, and bytes that XML 1.0 does not allow.
// A lone surrogate is three bad bytes and gives three references, while U+FFFE is one decoded
// character and gives one.
TEST(XmlAttr, Table) {
  // Some literals are split before a "b" because a hex escape takes in every hex digit that
  // follows: "\xBEb" would be read as one escape.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's"},
      {"&amp;", "&amp;amp;"},
      {"Grüße", "Grüße"},
      // What XML 1.0 forbids becomes a reference to the replacement character.
      {"a\xEF\xBF\xBE" "b", "a&#xFFFD;b"},          // U+FFFE
      {"a\xEF\xBF\xBF" "b", "a&#xFFFD;b"},          // U+FFFF
      {"a\xED\xA0\x80" "b", "a&#xFFFD;&#xFFFD;&#xFFFD;b"},  // a lone surrogate, byte by byte
      {"a\xFF" "b\xC3", "a&#xFFFD;b&#xFFFD;"},      // not UTF-8; cut-off sequence at the end
      {"x\x01\x1fy", "x&#xFFFD;&#xFFFD;y"},
      // Allowed characters stay as they are.
      {"\xEF\xBF\xBD \xEF\xB7\x90 \xF0\x9F\x9A\x9C \xF4\x8F\xBF\xBF \x7f", "\xEF\xBF\xBD \xEF\xB7\x90 \xF0\x9F\x9A\x9C \xF4\x8F\xBF\xBF \x7f"},
  };
  // The input is printed on failure, since all the cases share this one line.
  for (auto& c : cases) EXPECT_EQ(xmlAttr(c.in), c.out) << c.in;
}

// With no materials and no nodes each section is still written with its opening and closing tag,
// and the root group keeps id 1. This is the one test that compares the whole document, header
// included.
TEST(WriteTileI3D, EmptyScene) {
  std::string doc = writeTileI3D("t", "tile.i3d.shapes", {}, {});
  EXPECT_EQ(doc,
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
            "<i3D name=\"t\" version=\"1.6\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:noNamespaceSchemaLocation=\"http://i3d.giants.ch/schema/i3d-1.6.xsd\">\n"
            "  <Asset><Export program=\"Ostrevane Vorn world tiles\" version=\"1\"/></Asset>\n"
            "  <Files>\n"
            "  </Files>\n"
            "  <Materials>\n"
            "  </Materials>\n"
            "  <Shapes externalShapesFile=\"tile.i3d.shapes\">\n"
            "  </Shapes>\n"
            "  <Scene>\n"
            "    <TransformGroup name=\"t\" nodeId=\"1\">\n"
            "    </TransformGroup>\n"
            "  </Scene>\n"
            "</i3D>\n");
}

// One material for each form the writer can choose: colour only, nothing set, textured, blended
// and custom shader. The expected text runs from the file list to the end of the materials, so it
// checks the ids and the references to them together.
TEST(WriteTileI3D, MaterialForms) {
  // Sets a colour but no specular value, so the writer's default "0.2 1 0" is expected beside it.
  wsMaterial colour{.Name = "paint", .Color = "0.5 0.5 0.5 1"};
  wsMaterial plain{.Name = "bare"};
  // The files are numbered by the writer's own field order, texture, glow, shader, normal, gloss,
  // which gives the glow map id 2 and the normal map id 3.
  wsMaterial tex{.Name = "road", .Texture = "road.dds", .Spec = "0.25 1 0", .Glow = "road_glow.dds",
                 .Normal = "road_n.dds", .Gloss = "road_g.dds"};
  // Shares road.dds with the material before it, so it refers to id 1 and adds no file entry.
  wsMaterial blend{.Name = "glass", .Texture = "road.dds", .Blend = true};
  // Has both a shader and a texture, and the shader form must win. Its glow map takes id 6 in the
  // file list although that form writes no Emissivemap line. The name, the variation and the
  // parameters hold characters to escape, while the refraction attributes must keep their quotes.
  wsMaterial shader{.Name = "water & co", .Texture = "w.dds", .Glow = "w_glow.dds", .Shader = "$data/shaders/water.xml",
                    .ShaderVar = "deep\"", .Normal = "w_n.dds",
                    .Refract = "coeff=\"1\" bumpScale=\"0.01\" withSSRData=\"true\"",
                    .Params = {{"speed", "1 2 0 0"}, {"a<b", "x&y"}}};
  std::string doc = writeTileI3D("t", "s", {colour, plain, tex, blend, shader}, {});
  const char* want =
      "  <Files>\n"
      "    <File fileId=\"1\" filename=\"road.dds\"/>\n"
      "    <File fileId=\"2\" filename=\"road_glow.dds\"/>\n"
      "    <File fileId=\"3\" filename=\"road_n.dds\"/>\n"
      "    <File fileId=\"4\" filename=\"road_g.dds\"/>\n"
      "    <File fileId=\"5\" filename=\"w.dds\"/>\n"
      "    <File fileId=\"6\" filename=\"w_glow.dds\"/>\n"
      "    <File fileId=\"7\" filename=\"$data/shaders/water.xml\"/>\n"
      "    <File fileId=\"8\" filename=\"w_n.dds\"/>\n"
      "  </Files>\n"
      "  <Materials>\n"
      "    <Material name=\"paint\" materialId=\"1\" diffuseColor=\"0.5 0.5 0.5 1\" specularColor=\"0.2 1 0\"/>\n"
      "    <Material name=\"bare\" materialId=\"2\" diffuseColor=\"1 1 1 1\" specularColor=\"0.2 1 0\"/>\n"
      "    <Material name=\"road\" materialId=\"3\" specularColor=\"0.25 1 0\">\n"
      "      <Texture fileId=\"1\"/>\n"
      "      <Emissivemap fileId=\"2\"/>\n"
      "      <Normalmap fileId=\"3\"/>\n"
      "      <Glossmap fileId=\"4\"/>\n"
      "    </Material>\n"
      "    <Material name=\"glass\" materialId=\"4\" specularColor=\"0.2 1 0\" alphaBlending=\"true\">\n"
      "      <Texture fileId=\"1\"/>\n"
      "    </Material>\n"
      "    <Material name=\"water &amp; co\" materialId=\"5\" diffuseColor=\"1 1 1 1\" specularColor=\"0.2 1 0\" "
      "customShaderId=\"7\" customShaderVariation=\"deep&quot;\">\n"
      "      <Texture fileId=\"5\"/>\n"
      "      <Normalmap fileId=\"8\"/>\n"
      "      <Refractionmap coeff=\"1\" bumpScale=\"0.01\" withSSRData=\"true\"/>\n"
      "      <CustomParameter name=\"speed\" value=\"1 2 0 0\"/>\n"
      "      <CustomParameter name=\"a&lt;b\" value=\"x&amp;y\"/>\n"
      "    </Material>\n"
      "  </Materials>\n";
  // The whole document is printed on failure, because a failed search does not show where the
  // texts part.
  EXPECT_TRUE(has(doc, want)) << doc;
}

// Each case writes a scene with one node, which always gets nodeId 2 after the root group.
// Translations are rounded to three decimals, so -2.00049 becomes -2.000 and 1234.5678 becomes
// 1234.568. The "static defaults" case sets only a mask and expects it to be ignored, because the
// group decides which filter is used.
TEST(WriteTileI3D, ShapeLines) {
  // The ampersand must be escaped and the apostrophe kept. The shape id 7 differs from the node
  // and material ids, so mixing them up would show.
  auto m = mesh("Tom's & road", 7);
  struct Case {
    const char* what;
    wsNode n;
    const char* line;
  } cases[] = {
      {"plain", node(m),
       "      <Shape name=\"Tom's &amp; road\" shapeId=\"7\" nodeId=\"2\" castsShadows=\"false\" receiveShadows=\"true\" "
       "materialIds=\"1\"/>\n"},
      {"translated", [&] { auto n = node(m); n.Translate = {1, 0, 0}; n.Shadows = true; return n; }(),
       "      <Shape name=\"Tom's &amp; road\" shapeId=\"7\" translation=\"1.000 0.000 0.000\" nodeId=\"2\" "
       "castsShadows=\"true\" receiveShadows=\"true\" materialIds=\"1\"/>\n"},
      {"rounded translation", [&] { auto n = node(m); n.Translate = {0, -2.00049, 1234.5678}; return n; }(),
       "translation=\"0.000 -2.000 1234.568\""},
      {"static defaults", [&] { auto n = node(m); n.Static = true; n.ColMask = "0x4"; return n; }(),
       " static=\"true\" compound=\"false\" collisionFilterGroup=\"0x1034\" collisionFilterMask=\"0xfffffbff\" nodeId"},
      {"static own filter", [&] { auto n = node(m); n.Static = true; n.ColGroup = "0x2"; n.ColMask = "0x4"; return n; }(),
       " static=\"true\" compound=\"false\" collisionFilterGroup=\"0x2\" collisionFilterMask=\"0x4\" nodeId"},
      {"not static ignores filter", [&] { auto n = node(m); n.ColGroup = "0x2"; return n; }(),
       "shapeId=\"7\" nodeId=\"2\""},
      {"extras", [&] { auto n = node(m, 1); n.ClipDist = 300; n.Hidden = true; n.NonRender = true; return n; }(),
       "receiveShadows=\"true\" clipDistance=\"300\" visibility=\"false\" nonRenderable=\"true\" materialIds=\"2\"/>"},
      {"no clip when zero", [&] { auto n = node(m); n.ClipDist = 0; return n; }(), "receiveShadows=\"true\" materialIds"},
      {"no clip when negative", [&] { auto n = node(m); n.ClipDist = -5; return n; }(), "receiveShadows=\"true\" materialIds"},
  };
  // Two materials, because the "extras" case uses index 1 and expects materialIds "2".
  std::vector<wsMaterial> mats(2);
  for (auto& c : cases) EXPECT_TRUE(has(writeTileI3D("t", "s", mats, {c.n}), c.line)) << c.what;
}

// Follows the node ids through both layouts. Under a hidden base the numbers run base 2, layer 3,
// roof 4. With a visible base the layer waits for the main list: base 2, roof 3, group 4, layer 5.
// In the case without a base, the layer nodes come after the roof even though one of them is first
// in the list.
TEST(WriteTileI3D, NightLayers) {
  auto base = mesh("windowsLit", 1), layer = mesh("windowsLit_gb", 2), xmas = mesh("xmasLit_gb", 3), roof = mesh("roof", 4);
  auto hidden = [](wsNode n) { n.Hidden = true; return n; };
  std::vector<wsMaterial> mats(1);
  // Builds the expected Shape line for an unmoved, non-static node with the first material. The
  // caller gives the indent and the ending, the two things that differ between a nested, an open
  // and a closed shape.
  auto line = [](const char* name, int id, int node, const char* indent, const char* extra, const char* end) {
    return std::string(indent) + "<Shape name=\"" + name + "\" shapeId=\"" + std::to_string(id) + "\" nodeId=\"" +
           std::to_string(node) + "\" castsShadows=\"false\" receiveShadows=\"true\"" + extra + " materialIds=\"1\"" + end +
           "\n";
  };
  const char* in6 = "      ";
  const char* in8 = "        ";
  struct Case {
    const char* what;
    std::vector<wsNode> nodes;
    std::string scene;
  } cases[] = {
      {"hidden base nests its layer",
       {hidden(node(base)), node(layer), node(roof)},
       "    <TransformGroup name=\"t\" nodeId=\"1\">\n" + line("windowsLit", 1, 2, in6, " visibility=\"false\"", ">") +
           line("windowsLit_gb", 2, 3, in8, "", "/>") + "      </Shape>\n" + line("roof", 4, 4, in6, "", "/>") +
           "    </TransformGroup>\n"},
      {"visible base groups its layer after the main list",
       {node(base), node(layer), node(roof)},
       "    <TransformGroup name=\"t\" nodeId=\"1\">\n" + line("windowsLit", 1, 2, in6, "", "/>") +
           line("roof", 4, 3, in6, "", "/>") +
           "      <TransformGroup name=\"windowsLit\" visibility=\"false\" nodeId=\"4\">\n" +
           line("windowsLit_gb", 2, 5, in8, "", "/>") + "      </TransformGroup>\n" + "    </TransformGroup>\n"},
      {"layer without a base gets its own hidden group",
       {node(xmas), node(roof), node(xmas)},
       "    <TransformGroup name=\"t\" nodeId=\"1\">\n" + line("roof", 4, 2, in6, "", "/>") +
           "      <TransformGroup name=\"xmasLit\" visibility=\"false\" nodeId=\"3\">\n" +
           line("xmasLit_gb", 3, 4, in8, "", "/>") + line("xmasLit_gb", 3, 5, in8, "", "/>") +
           "      </TransformGroup>\n" + "    </TransformGroup>\n"},
      {"two visible bases write the group once",
       {node(base), node(layer), node(base)},
       "    <TransformGroup name=\"t\" nodeId=\"1\">\n" + line("windowsLit", 1, 2, in6, "", "/>") +
           line("windowsLit", 1, 3, in6, "", "/>") +
           "      <TransformGroup name=\"windowsLit\" visibility=\"false\" nodeId=\"4\">\n" +
           line("windowsLit_gb", 2, 5, in8, "", "/>") + "      </TransformGroup>\n" + "    </TransformGroup>\n"},
  };
  // Exact comparison, so a group written twice, a missing closing tag or a skipped id fails the
  // case.
  for (auto& c : cases) EXPECT_EQ(sceneOf(writeTileI3D("t", "s", mats, c.nodes)), c.scene) << c.what;
}

// Each broken node is written alone, so the error can only come from that node.
TEST(WriteTileI3D, RefusesBrokenNodes) {
  std::vector<wsMaterial> mats(2);
  auto m = mesh("a", 1);
  wsNode noMesh;
  // With two materials, index 2 is the first one past the end and -1 lies below the start.
  wsNode badMat = node(m, 2), negMat = node(m, -1), nanT = node(m), infT = node(m);
  // The bad values sit in the first and the last component, so a check of only one of them would
  // not pass.
  nanT.Translate = {std::nan(""), 0, 0};
  infT.Translate = {0, 0, std::numeric_limits<double>::infinity()};
  for (const wsNode& n : {noMesh, badMat, negMat, nanT, infT}) EXPECT_THROW(writeTileI3D("t", "s", mats, {n}), Error);
  // The highest valid index must still be accepted, which pins the upper bound from the other
  // side.
  EXPECT_NO_THROW(writeTileI3D("t", "s", mats, {node(m, 1)}));
}

// Checks that the output is well formed according to a real parser, using names full of markup
// characters. No schema is passed, so element and attribute names are not judged.
TEST(WriteTileI3D, PassesXmllint) {
  if (!testutil::haveTool("/usr/bin/xmllint")) GTEST_SKIP() << "no xmllint";
  // The first material takes the textured form and the second the shader form, so both multi-line
  // elements reach the parser, as do the raw refraction attributes.
  std::vector<wsMaterial> mats = {
      {.Name = "a&b \"q\"", .Texture = "x<y>.dds"},
      {.Name = "w", .Shader = "s.xml", .Refract = "coeff=\"1\"", .Params = {{"p", "<&>"}}},
  };
  auto base = mesh("windowsLit", 1), layer = mesh("windowsLit_gb", 2), odd = mesh("it's <odd> & \"quoted\"", 3);
  wsNode h = node(base);
  // A hidden base makes the writer leave its Shape open and close it after the layer, the one
  // place where a shape's closing tag is written separately.
  h.Hidden = true;
  testutil::TempDir dir;
  testutil::writeBytes(dir / "tile.i3d", writeTileI3D("n&m", "tile.i3d.shapes", mats, {h, node(layer, 1), node(odd)}));
  // With --noout the parser prints only its complaints, and these become the failure message
  // below.
  auto r = testutil::runCmd("/usr/bin/xmllint --noout '" + (dir / "tile.i3d").string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace ov::tile
