#include "bridge/bus.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "bridge/bridge_test_env.h"

namespace ov::bridge {
namespace {

TEST(ResponseXml, TextForm) {
  Response r;
  r.ID = "q1";
  r.Kind = "pool";
  EXPECT_EQ(xmlDocument(r.toXml()), std::string(kXmlDecl) + "<res id=\"q1\" kind=\"pool\" ok=\"false\"></res>");

  r.OK = true;
  r.add("a", "x\ny");
  r.add("n", int64_t(5));
  r.add("b", true);
  r.Items.push_back({"v1", "T", "1950", 12, "thumbs/v1.jpg", 1234567890123});
  EXPECT_EQ(xmlMarshal(r.toXml()),
            "<res id=\"q1\" kind=\"pool\" ok=\"true\">\n"
            "  <f name=\"a\">x&#xA;y</f>\n"
            "  <f name=\"n\">5</f>\n"
            "  <f name=\"b\">true</f>\n"
            "  <item id=\"v1\" title=\"T\" year=\"1950\" minutes=\"12\" thumb=\"thumbs/v1.jpg\" size=\"1234567890123\"></item>\n"
            "</res>");

  Response f;
  f.ID = "q2";
  f.Kind = "k";
  f.Error = "line\nbreak";
  EXPECT_EQ(xmlMarshal(f.toXml()), "<res id=\"q2\" kind=\"k\" ok=\"false\" error=\"line&#xA;break\"></res>");
}

TEST(ParseRequest, Cases) {
  auto q = parseRequest("<req id=\"a1\" kind=\"k\" x=\"y\"><f name=\"p\">1</f><other/><f name=\"p\">2</f>"
                        "<f name=\"e\"></f></req>");
  EXPECT_EQ(q.ID, "a1");
  EXPECT_EQ(q.Kind, "k");
  ASSERT_EQ(q.Fields.size(), 3u);
  EXPECT_EQ(q.get("p"), "1");  // first occurrence wins
  EXPECT_TRUE(q.has("e"));
  EXPECT_EQ(q.get("e"), "");
  EXPECT_EQ(q.get("P"), "");  // names are case-sensitive
  EXPECT_FALSE(q.has("missing"));

  for (const char* bad : {"", "not xml", "<res id=\"a\"/>", "<req id=\"a\"", "<?xml version=\"1.0\"?>"})
    EXPECT_THROW(parseRequest(bad), Error) << bad;
  EXPECT_EQ(parseRequest("<req kind=\"k\"/>").ID, "");
}

TEST(ParseRequest, FieldTextAsWritten) {
  struct Case {
    const char* body;
    const char* value;
  } cases[] = {
      {"   ", "   "},
      {" \t\n ", " \t\n "},
      {"a<!-- note -->b", "ab"},
      {"a<![CDATA[<b>]]>c", "a<b>c"},
      {"<![CDATA[]]>", ""},
      {"<![CDATA[  ]]>", "  "},
      {" x ", " x "},
      {"a<i>nested</i>b", "ab"},
      {"&lt;&#10;&amp;", "<\n&"},
  };
  for (const auto& c : cases) {
    auto q = parseRequest(std::string("<req id=\"a\" kind=\"k\">\n  <f name=\"v\">") + c.body + "</f>\n</req>");
    ASSERT_EQ(q.Fields.size(), 1u) << c.body;
    EXPECT_EQ(q.get("v"), c.value) << c.body;
  }
}

TEST(ParseRequest, HostileInput) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_THROW(parseRequest("<req id=\"d\" kind=\"k\">" + deep), Error);
  std::string many = "<req id=\"m\" kind=\"k\">";
  for (int i = 0; i < 5000; ++i) many += "<f name=\"n" + std::to_string(i) + "\">v</f>";
  many += "</req>";
  EXPECT_EQ(parseRequest(many).Fields.size(), 5000u);
  // Entities of a document type are not expanded.
  auto q = parseRequest("<!DOCTYPE r [<!ENTITY x \"boom\">]><req id=\"e\" kind=\"k\"><f name=\"a\">&x;</f></req>");
  EXPECT_EQ(q.get("a").find("boom"), std::string::npos);
}

TEST(WriteDoc, CreatesFolderAndNamesFile) {
  testing::BridgeEnv env;
  fs::path folder = env.dir.path() / "v" / "p" / "guest1";
  Response r;
  XmlElem doc("chats");
  doc.add("c").attr("id", "1");
  writeDoc(folder, "chats.xml", doc, r);
  ASSERT_EQ(r.Fields.size(), 1u);
  EXPECT_EQ(r.Fields[0].name, "file");
  EXPECT_EQ(r.Fields[0].value, "chats.xml");
  EXPECT_EQ(*readFile(folder / "chats.xml"), std::string(kXmlDecl) + "<chats>\n  <c id=\"1\"></c>\n</chats>");

  // A folder that cannot be made: the error comes back and no field is added.
  env.write(env.dir.path() / "blocker", "x");
  Response r2;
  EXPECT_THROW(writeDoc(env.dir.path() / "blocker" / "sub", "d.xml", doc, r2), Error);
  EXPECT_TRUE(r2.Fields.empty());
}

}  // namespace
}  // namespace ov::bridge
