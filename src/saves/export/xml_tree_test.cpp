/*
 * Exercises the reader, the writer and the tree operations through their public functions, mostly
 * with short documents given as strings. Failing input is compared by error message, and written
 * trees are compared byte for byte behind the shared declaration line. The encoding reader is also
 * driven directly with a source that returns little at a time, and the last test goes through real
 * files in the test's temporary folder.
 */
#include "saves/export/xml_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/error.h"

namespace ov::saves {
namespace {

// An empty result means the document was accepted. A refusal case whose document parses therefore
// fails its check, since no expected message is empty.
std::string parseError(std::string_view doc) {
  try {
    parseXML(doc);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Bytes() starts with this line whatever the source declared, so the expected texts below add only
// the elements.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";

TEST(XmlTree, Refusals) {
  struct Case {
    // A std::string, because the two UTF-16 cases contain zero bytes and are built with an
    // explicit length; a plain literal would end at the first zero. With the mark, 0xFF is invalid
    // UTF-8 at once; without it, the zero after "<" is the illegal character.
    std::string doc;
    std::string error;  // whole message, or a part of it when `part`
    // Set where the tokenizer reports the error, as its messages also carry a line number or the
    // encoding. Errors raised by the parser itself are compared whole.
    bool part = false;
  } cases[] = {
      {"<a/>x", "text outside the root element"},
      {"<a/><b/>", "more than one root element"},
      {"<a><b></a>", "unexpected </a>"},
      {"</a>", "unexpected </a>"},
      {"<a><b>", "<b> is not closed"},
      {"", "no root element"},
      {"<!-- only -->", "no root element"},
      {"<?xml version=\"1.0\"?>\n", "no root element"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "unsupported XML encoding \"UTF-16\"", true},
      {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>", "unsupported XML encoding \"x-unknown\"", true},
      // A UTF-16 document, with and without its byte-order mark.
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "invalid UTF-8", true},
      {std::string("<\0a\0/\0>\0", 8), "illegal character code U+0000", true},
      // Entities: only the five predefined ones and character references.
      {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", "undefined entity &e;", true},
      {"<a>&#0;</a>", "invalid character entity &#0;", true},
      {"<a>&#x110000;</a>", "invalid character entity", true},
      {"<a>&#99999999999999999999;</a>", "invalid character entity", true},
      {"<a>&amp</a>", "missing ;", true},
      {"<a x='1' x='2'/>", "attribute x redefined", true},
      {"<a x=1/>", "unquoted", true},
      {"<a x='<'/>", "unescaped <", true},
      {"<a y='1'x='2'/>", "expected blank", true},
      {"<a>]]></a>", "]]>", true},
      {"<a><!-- a -- b --></a>", "\"--\"", true},
      {"<a><?xml version='1.0'?></a>", "only at the start", true},
      {"<1a/>", "invalid name", true},
      {"<a>\x01</a>", "illegal character code U+0001", true},
      {"<a><![CDATA[x</a>", "CDATA", true},
      {"<a", "end of input", true},
      {"<a></a><!DOCTYPE a>", "document type after the root element", true},
  };
  for (const auto& c : cases) {
    std::string got = parseError(c.doc);
    if (c.part)
      EXPECT_NE(got.find(c.error), std::string::npos) << c.doc << " -> " << got;
    else
      EXPECT_EQ(got, c.error) << c.doc;
  }
}

TEST(XmlTree, DeepNestingFailsWithoutRunningTheStackOut) {
  std::string ok, deep;
  // Exactly kMaxXMLDepth levels, the deepest nesting that is still accepted.
  for (int i = 0; i < 1000; ++i) ok += "<a>";
  for (int i = 0; i < 1000; ++i) ok += "</a>";
  xnode root = parseXML(ok);
  size_t n = 0;
  root.Iter([&](xnode&) { ++n; });
  EXPECT_EQ(n, 1000u);
  // One less than the count from Iter, since FindAll leaves out the node it is called on.
  EXPECT_EQ(root.FindAll("/a").size(), 999u);
  // None of these elements is closed, yet the depth is what gets reported: the 1001st start tag
  // throws before the end of input is reached.
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  EXPECT_EQ(parseError(deep), "elements nested too deeply");
}

TEST(XmlTree, TextAndTailsRoundTrip) {
  xnode r = parseXML("<r>one<a/>two<b x=\"1\">in</b>three</r>");
  EXPECT_EQ(r.Text, "one");
  ASSERT_EQ(r.Children.size(), 2u);
  EXPECT_EQ(r.Children[0].Tail, "two");
  EXPECT_EQ(r.Children[1].Text, "in");
  EXPECT_EQ(r.Children[1].Tail, "three");
  // Tails move to lines of their own at the children's indentation, so the written layout differs
  // from the single-line source.
  EXPECT_EQ(r.Bytes(), kDecl +
                           "<r>one\n"
                           "    <a/>\n"
                           "    two\n"
                           "    <b x=\"1\">in</b>\n"
                           "    three\n"
                           "</r>\n");
  // Text on both sides of a comment and CDATA join; references are decoded.
  xnode j = parseXML("<r>a<!--c-->b<![CDATA[<&>]]>&lt;&#x41;&#66;&apos;&quot;</r>");
  // Five pieces end up in one Text: "a", "b", the CDATA content taken literally, and the decoded
  // references, where &#x41; is "A" and &#66; is "B".
  EXPECT_EQ(j.Text, "ab<&><AB'\"");
}

TEST(XmlTree, WriterEscapesAndForms) {
  xnode r;
  r.Tag = "ns:root";
  r.Attrs.push_back({"xmlns:ns", "u"});
  // The value mixes characters that must be escaped in an attribute with a single quote, which
  // stays as it is because values are written in double quotes.
  auto& a = r.Add("ns:item", {"v", "l\nt\t\"q\" 'a' <&>", "cr", "\r"});
  // Set before the next Add on r, which may move the children and leave the reference a dangling.
  a.Text = "text \"q\"\n\t<&>";
  // Blank text in an element without children is content and must be written, unlike the blank
  // text of r.
  r.Add("blank").Text = "   ";
  r.Text = "  \n ";  // blank text beside children is not written
  EXPECT_EQ(r.Bytes(), kDecl +
                           "<ns:root xmlns:ns=\"u\">\n"
                           "    <ns:item v=\"l&#10;t&#09;&quot;q&quot; 'a' &lt;&amp;&gt;\" cr=\"&#13;\">text \"q\"\n"
                           "\t&lt;&amp;&gt;</ns:item>\n"
                           "    <blank>   </blank>\n"
                           "</ns:root>\n");
  // Prefixes stay part of the names when read back, and a second write is the same.
  xnode back = parseXML(r.Bytes());
  EXPECT_EQ(back.Tag, "ns:root");
  EXPECT_EQ(back.Attrs[0].Name, "xmlns:ns");
  // The line feed and tab survive the round trip only because they were written as &#10; and
  // &#09;. Written literally, they would come back as spaces.
  EXPECT_EQ(back.Children[0].Attrs[0].Value, "l\nt\t\"q\" 'a' <&>");
  // The indentation read back as text and tails is blank, so the second write drops it and puts in
  // its own.
  EXPECT_EQ(back.Bytes(), r.Bytes());
}

TEST(XmlTree, EncodingsAndByteOrderMark) {
  EXPECT_EQ(parseXML("\xEF\xBB\xBF<a x=\"1\"/>").Bytes(), parseXML("<a x=\"1\"/>").Bytes());
  // The spelling with capitals and outer blanks checks that the name is trimmed and lower-cased
  // before it is compared.
  for (const char* name : {"ISO-8859-1", " WINDOWS-1252 ", "latin1", "cp1252"}) {
    std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>\r\n<a v=\"caf\xE9\">\x80</a>";
    xnode a = parseXML(doc);
    EXPECT_EQ(a.Attrs[0].Value, "caf\xC3\xA9") << name;
    // 0x80 becomes U+0080, which is C2 80 in UTF-8, under every one of these names, including the
    // Windows-1252 ones.
    EXPECT_EQ(a.Text, "\xC2\x80") << name;
    EXPECT_EQ(a.Bytes(), kDecl + "<a v=\"caf\xC3\xA9\">\xC2\x80</a>\n") << name;
  }
  // Declared ASCII passes bytes through unchanged, so the two bytes of an encoded "é" arrive
  // intact.
  EXPECT_EQ(parseXML("<?xml version=\"1.0\" encoding=\"ascii\"?><a>\xC3\xA9</a>").Text, "\xC3\xA9");
}

// A source that hands out a few bytes at a time, to see the reader refill.
struct Dribble : ByteReader {
  std::string s;
  size_t at = 0;
  size_t Read(char* buf, size_t n) override {
    // At most three bytes a call, fewer than latin1Reader asks for, so a short read must not be
    // mistaken for the end.
    n = std::min({n, size_t(3), s.size() - at});
    std::memcpy(buf, s.data() + at, n);
    at += n;
    return n;
  }
};

TEST(XmlTree, Latin1ReaderKeepsBytesForLaterCalls) {
  auto src = std::make_unique<Dribble>();
  src->s = "a\xE9\xFF" + std::string(5000, 'x');
  latin1Reader r(std::move(src));
  std::string out;
  // Two bytes are too few for the first three characters, which convert to five bytes: the first
  // call ends between C3 and A9, and the rest has to wait inside the reader.
  char buf[2];
  for (size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  EXPECT_EQ(out, "a\xC3\xA9\xC3\xBF" + std::string(5000, 'x'));
}

TEST(XmlTree, AddAndFind) {
  xnode r = parseXML(
      "<map><a><b>1</b><b>2</b></a><a><b>3</b><map><b>4</b></map></a>"
      "<TerrainTransformGroup/><x><TerrainTransformGroup/></x></map>");
  // Joins the texts in result order, so the comparisons check the order of the matches as well as
  // the set.
  auto texts = [](const std::vector<xnode*>& v) {
    std::string s;
    for (auto* n : v) s += n->Text + ",";
    return s;
  };
  // The b holding "4" is missing because it lies one level deeper, inside the nested map. The "/b"
  // search below does reach it.
  EXPECT_EQ(texts(r.FindAll("a/b")), "1,2,3,");
  EXPECT_EQ(texts(r.FindAll("./a/b")), "1,2,3,");
  EXPECT_EQ(texts(r.FindAll("/b")), "1,2,3,4,");
  EXPECT_EQ(r.FindAll(".//TerrainTransformGroup").size(), 2u);
  EXPECT_EQ(r.FindAll("/map").size(), 1u);  // never the node itself
  EXPECT_TRUE(r.FindAll("a//b").empty());
  EXPECT_TRUE(r.FindAll("").empty());
  EXPECT_TRUE(r.FindAll("/a/b").empty());  // the rest is one tag name
  EXPECT_EQ(r.FindText("a/b"), std::make_pair(std::string("1"), true));
  EXPECT_EQ(r.FindText("nope"), std::make_pair(std::string(), false));

  // "id" comes twice and the seventh text has no partner, so two attributes remain: id with its
  // later value, in first place, and name.
  xnode& n = r.Add("field", {"id", "1", "name", "x", "id", "2", "odd"});
  ASSERT_EQ(n.Attrs.size(), 2u);
  EXPECT_EQ(n.Attrs[0].Name, "id");
  EXPECT_EQ(n.Attrs[0].Value, "2");
  EXPECT_EQ(n.Attrs[1].Name, "name");
  // The returned reference must be the stored child itself and not a copy.
  EXPECT_EQ(&r.Children.back(), &n);
  // References returned by a lookup edit the tree in place.
  r.FindAll("a")[1]->Attrs.push_back({"k", "v"});
  EXPECT_NE(r.Bytes().find("<a k=\"v\">"), std::string::npos);
}

TEST(XmlTree, FilesReadAndWritten) {
  auto dir = std::filesystem::path(testing::TempDir()) / "xml_tree_files";
  // Removes leftovers of an earlier run, so that writeXTree has to create both missing folders
  // itself.
  std::filesystem::remove_all(dir);
  xnode r;
  r.Tag = "root";
  r.Add("c", {"a", "1"});
  writeXTree(r, dir / "deep" / "x.xml");
  EXPECT_EQ(readXMLFile(dir / "deep" / "x.xml").Bytes(), r.Bytes());
  {
    // The stream is a temporary that is closed at the end of this statement, so the content is on
    // file before it is read.
    std::ofstream(dir / "bad.xml") << "<a><b></a>";
  }
  try {
    readXMLFile(dir / "bad.xml");
    // Reached only if the broken file was accepted; without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE();
  } catch (const Error& e) {
    // Only the base name stands before the message, not the temporary folder, so the expected text
    // is the same on every machine.
    EXPECT_STREQ(e.what(), "bad.xml: unexpected </a>");
  }
  EXPECT_THROW(readXMLFile(dir / "missing.xml"), Error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ov::saves
