/*
 * Checks the XML writers, the escaping and the strict reader against exact strings, against each
 * other and against outside readers. Trees of XmlElem become text through xmlMarshal and
 * xmlDocument; XmlStream has to give the same text piece by piece, and xmlReadElems has to turn
 * that text back into equal trees. sampleTrees feeds both the stream test and the read-back test,
 * with childText supplying the text, so a form added there is covered in both directions.
 * expectedBack is the model of what a foreign reader may return, here pugixml.
 */
#include "base/xml.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/text.h"

namespace ov {
namespace {

TEST(XmlWriter, EmptyReplyIsOneLine) {
  XmlElem res("res");
  res.attr("id", "q1").attr("kind", "ping").attr("ok", true).attrOpt("error", "");
  EXPECT_EQ(xmlMarshal(res), R"(<res id="q1" kind="ping" ok="true"></res>)");
  // xmlDocument is compared below through the same constant, so a changed declaration would go
  // unnoticed without this size.
  EXPECT_EQ(kXmlDecl.size(), 39u);
  EXPECT_EQ(xmlDocument(res), std::string(kXmlDecl) + R"(<res id="q1" kind="ping" ok="true"></res>)");
}

// Pins the layout: two blanks per level, text directly after the start tag, and an end tag on its
// own line only where there are children.
TEST(XmlWriter, IndentedChildrenGolden) {
  XmlElem res("res");
  res.attr("id", "q2").attr("kind", "search").attr("ok", false).attrOpt("error", "boom");
  res.add("f").attr("name", "a").text = "1";
  res.add("f").attr("name", "b");
  XmlElem item("item");
  item.attr("id", "x").attr("minutes", 3).attr("size", int64_t(9000000000)).attr("progress", 0.25);
  res.add(std::move(item));
  auto& deep = res.add("group");
  deep.text = "lead";
  deep.add("leaf").add("tip").attr("on", true);
  EXPECT_EQ(xmlMarshal(res),
            "<res id=\"q2\" kind=\"search\" ok=\"false\" error=\"boom\">\n"
            "  <f name=\"a\">1</f>\n"
            "  <f name=\"b\"></f>\n"
            "  <item id=\"x\" minutes=\"3\" size=\"9000000000\" progress=\"0.25\"></item>\n"
            "  <group>lead\n"
            "    <leaf>\n"
            "      <tip on=\"true\"></tip>\n"
            "    </leaf>\n"
            "  </group>\n"
            "</res>");
}

// NaN and the infinities have no number form here and come out as 0, while negative zero keeps its
// sign.
TEST(XmlWriter, NumberAttributes) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0.5, "0.5"},
      {1e6, "1e+06"},
      {-0.0, "-0"},
      {100, "100"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& c : cases) {
    XmlElem e("n");
    e.attr("v", c.v);
    EXPECT_EQ(xmlMarshal(e), std::string("<n v=\"") + c.want + "\"></n>") << c.want;
  }
  XmlElem e("n");
  // The largest uint64_t has 20 digits, more than a double holds exactly, so a detour of integers
  // through double would show here.
  e.attr("a", std::numeric_limits<int64_t>::min()).attr("b", -7);
  e.attr("c", std::numeric_limits<uint64_t>::max()).attr("d", 3u).attr("e", (long long)-4);
  e.attr("f", size_t(12)).attr("g", (short)-2).attr("h", 2.5f);
  EXPECT_EQ(xmlMarshal(e),
            R"(<n a="-9223372036854775808" b="-7" c="18446744073709551615" d="3" e="-4" f="12" g="-2" h="2.5"></n>)");
}

// Tab and line ends become references because a reader turns raw ones in an attribute into blanks.
// Bad UTF-8 is replaced byte by byte: the three bytes ED A0 80 give three U+FFFD.
TEST(XmlEscape, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"plain é 日 😀", "plain é 日 😀"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"t\tl\nc\r", "t&#x9;l&#xA;c&#xD;"},
      {std::string("\0\x01\x1f\x7f", 4), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7f"},
      {"\xC2\x80\xC2\x9F", "\xC2\x80\xC2\x9F"},                                // C1 controls are allowed
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},               // surrogate
      {"x\xFFy\xC3", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
      {"]]>", "]]&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlEscape(c.in), c.want) << goQuote(c.in);
}

// What a reader gets back: each character XML cannot carry becomes U+FFFD.
std::string expectedBack(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    bool ok = cp != kBadRune && cp != 0xFFFE && cp != 0xFFFF && (cp >= 0x20 || cp == 9 || cp == 10 || cp == 13);
    out += ok ? std::string(s.substr(i, n)) : std::string("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

TEST(XmlWriter, HostileValuesSurviveAReader) {
  std::string allAscii;
  for (int c = 0; c < 0x80; ++c) allAscii.push_back(char(c));
  const std::string values[] = {
      allAscii,
      "\xFF\xFE\xC0\x80\xE0\x80\x80\xED\xBF\xBF\xF4\x90\x80\x80\xF8\x88\x80\x80\x80",
      "emoji 😀👍🏽 and ZWJ 👩‍👩‍👧",
      "line one\r\nline two\n\n\ttab  double  blank ",
      "<not a=\"tag\"/> &amp; &#65; ]]> <!-- x -->",
      "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD",
      " ",
  };
  for (const auto& v : values) {
    XmlElem root("req");
    root.attr("id", v);
    root.add("f").attr("name", v).text = v;
    root.add("f").attr("name", "second").text = v;
    const std::string doc = xmlDocument(root);
    ASSERT_TRUE(validUTF8(doc));

    pugi::xml_document d;
    // pugixml drops text made of blanks by default; the extra flag keeps it where it is the sole
    // child, which the value of a single blank needs.
    auto r = d.load_buffer(doc.data(), doc.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    ASSERT_TRUE(r) << r.description() << " in " << goQuote(doc);
    const std::string want = expectedBack(v);
    auto req = d.child("req");
    EXPECT_EQ(req.attribute("id").value(), want) << goQuote(v);
    auto f = req.child("f");
    EXPECT_EQ(f.attribute("name").value(), want) << goQuote(v);
    EXPECT_EQ(std::string(f.text().get()), want) << goQuote(v);
    EXPECT_EQ(std::string(f.next_sibling("f").text().get()), want) << goQuote(v);
  }
}

// An outside reader's verdict on well-formedness, for every single byte value and
// the usual troublemakers in both attribute values and text.
TEST(XmlWriter, XmllintAcceptsHostileDocument) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  XmlElem root("status");
  for (int b = 0; b < 256; ++b) {
    std::string v(1, char(b));
    root.add("f").attr("name", v).text = v;
  }
  root.add("f").attr("name", "\xED\xA0\x80\xEF\xBF\xBE\xF4\x90\x80\x80😀").text = "]]>&#0;<!--";
  std::string path = ::testing::TempDir() + "ovxml" + std::to_string(::getpid()) + ".xml";
  {
    std::ofstream f(path, std::ios::binary);
    f << xmlDocument(root);
  }
  int rc = std::system(("xmllint --noout '" + path + "'").c_str());
  std::remove(path.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
}

// The text of elements as the children of an element at depth - 1 would have it.
std::string childText(const XmlElem& e) {
  // For a bare element the wrapper's text is its start tag, a line feed, two blanks, the element,
  // a line feed and the end tag. What stays starts with the first line feed, so several results
  // can be joined into one run of siblings.
  XmlElem w("w");
  w.add(e);
  const std::string t = xmlMarshal(w);
  return t.substr(3, t.size() - 3 - 5);  // without "<w>" and "\n</w>"
}

// Attributes go first because the stream refuses them once a child has begun. Text is not copied,
// so a tree with text would not compare equal; sampleTrees has none.
void copyInto(XmlStream::Elem& s, const XmlElem& e) {
  for (const auto& [k, v] : e.attrs) s.attr(k, v);
  for (const auto& c : e.children) copyInto(s.add(c.name), c);
}

// A few trees that use every form the writer has: empty elements, deep and wide
// ones, values that need escaping or become U+FFFD, values of each type.
std::vector<XmlElem> sampleTrees() {
  std::vector<XmlElem> trees;
  trees.emplace_back("empty");
  XmlElem post("post");
  post.attr("id", "p1").attr("caption", "a&b <c> \"q\" 'x'\ttab\nline\r").attr("bad", "\x01\xFF\xEF\xBF\xBE");
  post.attr("n", -3).attr("big", int64_t(9000000000)).attr("u", size_t(7)).attr("x", 0.25).attr("nan", std::nan(""));
  post.attr("on", true).attrOpt("none", "").attrOpt("some", "日本 😀");
  post.add("react").attr("k", "like").attr("n", 5);
  XmlElem& c = post.add("comment");
  c.attr("id", "c1");
  c.add("who").attr("id", "w1");
  c.add("who");
  post.add("shared").add("m").add("deep").attr("end", "yes");
  post.add("tag");
  trees.push_back(post);
  XmlElem list("feed");
  for (int i = 0; i < 3; ++i) list.add(post);
  trees.push_back(list);
  return trees;
}

TEST(XmlStream, WritesWhatXmlMarshalWrites) {
  for (const XmlElem& tree : sampleTrees()) {
    std::string out = "kept";
    {
      // Starting at depth 1 gives the two blanks childText has, and the text already in out has to
      // stay in front.
      XmlStream w(out, 1);
      copyInto(w.add(tree.name), tree);
      copyInto(w.add(tree.name), tree);
    }  // the end tags still open are written when the stream goes
    EXPECT_EQ(out, "kept" + childText(tree) + childText(tree)) << tree.name;
  }
  // Number forms as XmlElem writes them.
  std::string out;
  // Depth 0 means no indentation, but the element still begins with a line feed, hence the one put
  // before xmlMarshal's text below.
  XmlStream w(out, 0);
  w.add("n").attr("a", -7).attr("b", 3u).attr("c", 2.5f).attr("d", 1e21).attr("e", false).attr("f", "t");
  w.finish();
  XmlElem e("n");
  e.attr("a", -7).attr("b", 3u).attr("c", 2.5f).attr("d", 1e21).attr("e", false).attr("f", "t");
  EXPECT_EQ(out, "\n" + xmlMarshal(e));
}

TEST(XmlStream, AttributeAfterAChildIsRefused) {
  std::string out;
  XmlStream w(out, 0);
  XmlStream::Elem& a = w.add("a");
  a.add("b");
  // The start tag of a was closed when b began, so there is no place left for an attribute.
  EXPECT_THROW(a.attr("late", "x"), std::logic_error);
}

TEST(XmlReadElems, ReadsBackWhatWasWritten) {
  std::vector<XmlElem> trees = sampleTrees();
  // These cover text, which sampleTrees leaves out: escaped characters, blanks alone, and text
  // followed by a child.
  XmlElem texts("about");
  texts.add("trait").text = "kind & <loud>\n";
  texts.add("trait").text = "  ";
  texts.add("group").text = "lead";
  texts.children.back().add("leaf").attr("k", "\"v\"");
  trees.push_back(texts);
  std::string all;
  for (const XmlElem& t : trees) all += childText(t);
  const std::vector<XmlElem> back = xmlReadElems(all);
  ASSERT_EQ(back.size(), trees.size());
  // Comparing the written form lets the attribute "bad" pass: its raw bytes come back as U+FFFD,
  // which is written the same way again.
  for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(xmlMarshal(back[i]), xmlMarshal(trees[i])) << trees[i].name;
  EXPECT_EQ(back[1].attrs[1].second, "a&b <c> \"q\" 'x'\ttab\nline\r");
  EXPECT_EQ(back.back().children[0].text, "kind & <loud>\n");
  EXPECT_EQ(back.back().children[1].text, "  ");
  EXPECT_TRUE(xmlReadElems("").empty());
}

// The reader takes the writer's own form and not all of XML: a numeric reference for the letter A
// is well-formed, but the writer puts a plain A there, so it is refused.
TEST(XmlReadElems, OtherTextIsRefused) {
  const char* cases[] = {
      "<a>", "<a></b>", "<a x=\"1></a>", "<a>&nbsp;</a>", "<a x=\"&#65;\"></a>", "text", "<a></a>x",
  };
  for (const char* c : cases) EXPECT_THROW(xmlReadElems(c), Error) << c;
}

}  // namespace
}  // namespace ov
