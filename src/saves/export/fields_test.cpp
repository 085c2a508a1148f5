/*
 * Checks the way from drawn fields to scene nodes in two parts. The first tests feed small XML
 * texts to the reader and to the name, index path and number helpers. The later ones run addFields
 * on one sample scene, built by scene() with a few replaceable spots, and compare ids, positions
 * and user attributes with values worked out by hand.
 */
#include "saves/export/fields.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "saves/export/export_test_util.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;
using testutil::put;

// An empty result means the document was read without an error.
std::string fieldsError(const std::string& doc) {
  try {
    saveFieldsFrom(parseXML(doc));
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Corner i lies at (i, 2i). The extra text follows these corners inside the same field, so
// field(3, ...) with one more p element has four.
std::string field(int corners, const std::string& name = "f", const std::string& extra = "") {
  std::string s = "<field name=\"" + name + "\" start=\"grass\">";
  for (int i = 0; i < corners; ++i) s += "<p x=\"" + std::to_string(i) + "\" z=\"" + std::to_string(i * 2) + "\"/>";
  return s + extra + "</field>";
}

TEST(DrawnFields, ReadingCornersAndLimits) {
  const std::string broken = "A drawn field has a broken corner point. Remove it in Map Builder and draw it again.";
  // The rows sit on the limits: a corner at exactly 100000 passes and one just beyond fails. The
  // last row offers fields of 2, 201, 200 and 3 corners, of which the final two are kept.
  struct Case {
    std::string body;
    std::string error;
    size_t count;
  } cases[] = {
      {field(3, "a", "<p x=\"100000\" z=\"-100000\"/>"), "", 1},
      {field(2, "a", "<p x=\"100000.001\" z=\"0\"/>"), broken, 0},  // also in a field that would be skipped
      {field(3, "a", "<p x=\"abc\" z=\"0\"/>"), broken, 0},
      {field(3, "a", "<p x=\"1\"/>"), broken, 0},
      {field(3, "a", "<p x=\"NaN\" z=\"1\"/>"), broken, 0},
      {field(3, "a", "<p x=\"1e309\" z=\"1\"/>"), broken, 0},
      {field(2) + field(201) + field(200) + field(3), "", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldsError("<fields>" + c.body + "</fields>"), c.error) << c.body;
    // Counted only for rows without an error, since the second read would otherwise throw out of
    // the test.
    if (c.error.empty()) {
      EXPECT_EQ(saveFieldsFrom(parseXML("<fields>" + c.body + "</fields>")).size(), c.count);
    }
  }
  std::string many;
  for (int i = 0; i < 150; ++i) many += field(3, "n" + std::to_string(i));
  // The root is called x here: only its field children matter, not its own tag.
  auto got = saveFieldsFrom(parseXML("<x>" + many + "</x>"));
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got[99].Name, "n99");
  EXPECT_EQ(got[0].Start, "grass");
  EXPECT_EQ(got[0].Points[2], std::make_pair(2.0, 4.0));

  auto dir = fs::path(testing::TempDir()) / ("fields_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The folder exists but holds no fields file yet, which means no fields rather than an error.
  EXPECT_TRUE(readSaveFields(dir).empty());
  put(dir / "ovme_fields.xml", "<fields>" + field(4) + "</fields>");
  EXPECT_EQ(readSaveFields(dir).size(), 1u);
  fs::remove_all(dir);
}

TEST(DrawnFields, NamesIndexPathsAndNumbers) {
  // Trimming comes after the removal, so blanks next to dropped characters at either end go as
  // well.
  EXPECT_EQ(clipName("  a\n<b>&\"c\t  "), "abc");
  EXPECT_EQ(clipName(std::string(41, 'x')), std::string(40, 'x'));
  // 39 letters and a two-byte character make 41 bytes. Cutting at 40 would split the character, so
  // it is dropped whole.
  EXPECT_EQ(clipName(std::string(39, 'x') + "\xC3\xA9"), std::string(39, 'x'));

  // Note and Foo are not scene nodes and take no index: the group is 0, the camera 1, and the
  // shapes inside the group are 0|0 and 0|1.
  xnode r = parseXML("<r><Note/><TransformGroup n=\"0\"><Foo/><Shape n=\"00\"/><Shape n=\"01\"/></TransformGroup>"
                     "<Camera n=\"1\"/></r>");
  // Besides plain misses, the rows cover a number too large for 64 bits, a wrong separator and a
  // path that ends in one; each must give no node instead of a partial match.
  struct Case {
    const char* path;
    const char* want;  // the n attribute, or "" for none
  } cases[] = {{"0", "0"}, {" 0 | 1 ", "01"}, {"1", "1"}, {"0|0", "00"}, {"2", ""}, {"", ""}, {"-1", ""},
               {"99999999999999999999", ""}, {">", ""}, {"0>1", ""}, {"0|", ""}, {"x", ""}};
  for (const auto& c : cases) {
    xnode* n = i3dIndex(r, c.path);
    EXPECT_EQ(n ? n->attr("n")->Value : "", c.want) << c.path;
  }
  EXPECT_EQ(vec3(" 1.5\t -2  x 9"), (std::array<double, 3>{1.5, -2, 0}));
  EXPECT_EQ(vec3(""), (std::array<double, 3>{0, 0, 0}));
  // 1e6 and 0.0001 sit on the two borders between plain and exponent form, and 0.1 + 0.2 needs all
  // 17 digits to read back unchanged.
  struct Num {
    double v;
    const char* text;
  } nums[] = {{1e6, "1e+06"},     {2.5e-05, "2.5e-05"}, {123456, "123456"}, {0.0001, "0.0001"},
              {-3.5, "-3.5"},     {0, "0"},             {0.1 + 0.2, "0.30000000000000004"},
              {1234567, "1.234567e+06"}};
  for (const auto& n : nums) EXPECT_EQ(gNumber(n.v), n.text);
}

// The words in capitals (GROUPROT, EXTRA, POLY, NAMEATTR) are filled in by scene(). Two nodes
// count as base fields, 11 and 900, because their user attributes have a polygonIndex. The shapeId
// 1200 is above every nodeId, so it decides where new ids start.
const char kFieldScene[] = R"(<i3D name="mapUS">
  <Files><File fileId="7" filename="x.png"/></Files>
  <Materials><Material materialId="20"/></Materials>
  <Shapes><IndexedTriangleSet shapeId="1200"/></Shapes>
  <Scene>
    <TerrainTransformGroup nodeId="1" name="terrain"/>
    <TransformGroup name="fields" nodeId="10" translation="100 0 200" GROUPROT>
      <TransformGroup name="field1" nodeId="11" rotation="0 45 0" translation="3 0 3">
        <TransformGroup name="polygonPoints" nodeId="12" translation="5 0 5">
          <Note/>
          <TransformGroup name="point1" nodeId="13"><TransformGroup nodeId="14"/></TransformGroup>
          <TransformGroup name="point2" nodeId="15"/>
          <TransformGroup name="point3" nodeId="16"/>
          <TransformGroup name="point4" nodeId="17"/>
        </TransformGroup>
        <TransformGroup name="nameIndicator" nodeId="18" translation="1 0 1">
          <Shape name="ind" nodeId="19" translation="0 7 0" shapeId="5"/>
        </TransformGroup>
        <TransformGroup name="teleportIndicator" nodeId="20" translation="9 3 9"/>
      </TransformGroup>
      <TransformGroup name="field2" nodeId="900"/>
      EXTRA
    </TransformGroup>
  </Scene>
  <UserAttributes>
    <UserAttribute nodeId="11">
      <Attribute name="polygonIndex" type="string" value="POLY"/>
      <Attribute name="nameIndicatorIndex" type="string" value="1|0"/>
      <Attribute name="teleportIndicatorIndex" type="string" value="2"/>
      NAMEATTR
    </UserAttribute>
    <UserAttribute nodeId="900"><Attribute name="polygonIndex" type="string" value="0"/></UserAttribute>
    <UserAttribute nodeId="13"><Attribute name="p" type="integer" value="1"/></UserAttribute>
  </UserAttributes>
</i3D>)";

// The defaults give a scene that addFields accepts; each argument changes one spot, so a test can
// show a single deviation.
xnode scene(std::string extra = "", std::string groupRot = "", std::string poly = "0",
            std::string nameAttr = "<Attribute name=\"name\" type=\"string\" value=\"Base 1\"/>") {
  std::string s = kFieldScene;
  auto sub = [&](const std::string& key, const std::string& v) { s.replace(s.find(key), key.size(), v); };
  sub("EXTRA", extra);
  sub("GROUPROT", groupRot);
  sub("POLY", poly);
  sub("NAMEATTR", nameAttr);
  return parseXML(s);
}

// The corners average to x 115, z 220, which the indicator checks rely on.
meField drawn(std::string name) { return {std::move(name), "plowed", {{110, 210}, {125, 210}, {110, 240}}}; }

// A missing attribute reads as "(none)", so it can't be mistaken for an empty value.
std::string at(xnode& n, const char* name) { return n.attr(name) ? n.attr(name)->Value : "(none)"; }

TEST(DrawnFields, CloneOfThePatternWithTheDrawnCorners) {
  xnode r = scene();
  // The name goes in uncleaned because the field is built directly; clipName is applied when a
  // save is read, not by addFields.
  FieldsAdded got = addFields(r, {drawn("North & <1>"), drawn("")});
  EXPECT_EQ(got.added, 2);
  EXPECT_EQ(got.firstId, 3);  // two base fields
  ASSERT_EQ(got.warnings.size(), 1u);
  xnode& group = *r.FindAll("Scene/TransformGroup")[0];
  ASSERT_EQ(group.Children.size(), 4u);
  xnode& f1 = group.Children[2];
  EXPECT_EQ(at(f1, "name"), "field_ostrevane_1");
  EXPECT_EQ(at(f1, "nodeId"), "1201");  // above shapeId 1200
  EXPECT_EQ(at(f1, "rotation"), "0 0 0");
  EXPECT_EQ(at(f1, "translation"), "0 0 0");
  // The first clone uses 1201 to 1210 for its ten copied nodes and 1211 to 1213 for its three
  // corners.
  EXPECT_EQ(at(group.Children[3], "nodeId"), "1214");
  EXPECT_EQ(at(group.Children[3], "name"), "field_ostrevane_2");
  xnode& corners = f1.Children[0];
  // The Note is kept and the pattern's four points give way to the three drawn ones.
  ASSERT_EQ(corners.Children.size(), 4u);
  EXPECT_EQ(corners.Children[0].Tag, "Note");
  // The corner group lies at 105, 205 in the scene (100, 200 plus 5, 5), so the corner drawn at
  // 125, 210 becomes 20 0 5.
  const char* want[][3] = {{"point1", "5 0 5", "1211"}, {"point2", "20 0 5", "1212"}, {"point3", "5 0 35", "1213"}};
  for (int k = 0; k < 3; ++k) {
    xnode& p = corners.Children[k + 1];
    EXPECT_EQ(at(p, "name"), want[k][0]);
    EXPECT_EQ(at(p, "translation"), want[k][1]);
    EXPECT_EQ(at(p, "nodeId"), want[k][2]);
    // The pattern's first point has a child node, which must not be carried into the new corners.
    EXPECT_TRUE(p.Children.empty());
  }
  EXPECT_EQ(at(f1.Children[1].Children[0], "translation"), "14 7 19");  // mean 115, 220 less the groups
  EXPECT_EQ(at(f1.Children[1].Children[0], "nodeId"), "1209");
  // This indicator sits directly in the field, so only the outer group's 100, 200 is subtracted
  // from the mean; the height 3 stays.
  EXPECT_EQ(at(f1.Children[2], "translation"), "15 3 20");
  // User attributes: the top's copy carries the drawn name, the first point's copy its new id.
  auto uas = r.FindAll("UserAttributes/UserAttribute");
  // Three from the base map, plus two for each clone: the field's own and that of the pattern's
  // first point.
  ASSERT_EQ(uas.size(), 7u);
  EXPECT_EQ(at(*uas[3], "nodeId"), "1201");
  EXPECT_EQ(at(uas[3]->Children[3], "value"), "North & <1>");
  EXPECT_EQ(at(*uas[4], "nodeId"), "1203");
  EXPECT_EQ(at(*uas[5], "nodeId"), "1214");
  // The empty drawn name replaces the pattern's "Base 1" instead of leaving it on the new field.
  EXPECT_EQ(at(uas[5]->Children[3], "value"), "");
  // The base map's own fields are untouched.
  EXPECT_EQ(at(group.Children[0], "nodeId"), "11");
  EXPECT_EQ(group.Children[0].Children[0].Children.size(), 5u);
}

TEST(DrawnFields, IdsNamesAndRefusals) {
  {
    // A ReferenceNode is not a scene node and is not walked as one, yet its nodeId still counts as
    // taken.
    xnode r = scene("<ReferenceNode nodeId=\"1500\" referenceId=\"1\"/>");
    addFields(r, {drawn("x")});
    EXPECT_EQ(at(r.FindAll("Scene/TransformGroup")[0]->Children[3], "nodeId"), "1501");
  }
  {
    // A rotation that is written out but all zero must not be refused.
    xnode r = scene("", "rotation=\"0 0 0\"", "0", "");
    addFields(r, {drawn("")});
    auto uas = r.FindAll("UserAttributes/UserAttribute");
    EXPECT_EQ(uas[3]->Children.size(), 3u);  // no name Attribute was made
    xnode r2 = scene("", "", "0", "");
    addFields(r2, {drawn("Named")});
    auto uas2 = r2.FindAll("UserAttributes/UserAttribute");
    ASSERT_EQ(uas2[3]->Children.size(), 4u);
    EXPECT_EQ(at(uas2[3]->Children[3], "type"), "string");
    EXPECT_EQ(at(uas2[3]->Children[3], "value"), "Named");
  }
  {
    xnode r = scene();
    // With nothing drawn the tree must stay the same to the byte, without even a warning path that
    // touches it.
    std::string before = r.Bytes();
    EXPECT_EQ(addFields(r, {}).added, 0);
    EXPECT_EQ(r.Bytes(), before);
  }
  // Takes the tree by value, so each refusal starts from its own scene.
  auto failure = [](xnode r) {
    try {
      addFields(r, {drawn("x")});
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(failure(scene("", "rotation=\"0 0.5 0\"")),
            "The base map's fields sit under a rotated group; new fields can't be placed exactly.");
  // The pattern has three scene children, so index 7 leads nowhere; index 2 below does exist but
  // is the teleport indicator, which has no children to use as a corner.
  EXPECT_EQ(failure(scene("", "", "7")), "The pattern field's corner group couldn't be found.");
  EXPECT_EQ(failure(scene("", "", "2")), "The pattern field has no corner points.");
  EXPECT_EQ(failure(parseXML("<i3D><Scene/></i3D>")),
            "The base map has no user attributes, so its fields can't be used as a pattern for new ones.");
  // Both sections are present here, so the refusal comes from the later search for a field to
  // copy.
  EXPECT_EQ(failure(parseXML("<i3D><Scene><TransformGroup nodeId=\"1\"/></Scene><UserAttributes/></i3D>")),
            "The base map's fields weren't found (no node with a polygonIndex), so new fields can't be made.");
}

}  // namespace
}  // namespace ov::saves
