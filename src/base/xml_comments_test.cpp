/*
 * Checks xmlDropCommentBodies from two sides. One test parses each document before and after the
 * cut and compares success and serialized tree; since an untouched buffer would pass that too, the
 * other compares the exact bytes left.
 */
#include "base/xml_comments.h"
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
namespace ov {
namespace {

// The document as pugixml's default options read it: whether it parsed, and the tree.
std::pair<bool, std::string> parsed(std::string text) {
  // The text comes in by value because the in-place parse writes into its buffer, which must also
  // outlive the tree built on it.
  pugi::xml_document d;
  const bool ok = bool(d.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  std::ostringstream o;
  d.save(o, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return {ok, o.str()};
}

TEST(XmlDropCommentBodies, SameParseOnEveryShape) {
  // Dashes make nearly every byte a possible start of "-->". With "->-->" appended, the last dash
  // of the run already closes the comment: 99999 bytes are cut and "-->" stays behind as text.
  const std::string big(100000, '-');
  const std::string cases[] = {
      "<a>x<!-- one -->y<!--two--><b>z</b><!---->w</a>",
      "<!-- before --><?xml version=\"1.0\"?><a/><!-- after -->",
      "<a><!-- a -- b --->c</a>",                       // "--" inside, three dashes at the end
      "<a t=\"<!-- kept -->\" u='x\"<!--y-->'>t</a>",    // in attribute values
      "<a><![CDATA[<!-- kept -->]]>x<!-- gone --></a>",
      "<a><?pi <!-- kept -->?><!-- gone --></a>",
      "<!DOCTYPE a [<!-- kept --><!ENTITY e \"v\">]><a><!-- kept too --></a>",
      "<a><!-- never closed </a>",
      "<a><!-- closed --> <!-- never</a>",
      "<a>text < <!-- after a stray angle --></a>",
      "<a x=\"never closed><!-- c --></a>",
      "<a><b <!-- in a tag --></b></a>",
      "<a><!-x--></a>",
      "<a><!-- \xEF\xBB\xBF\xC3\xA9 --></a>",
      "\xEF\xBB\xBF<a><!--bom--></a>",
      "<a><!--" + big + "--></a><!--" + big + "->-->",
      "<a><!--" + big + "</a>",
      "<a>x</a><b><!-- second root --></b>",
      "<a></b><!-- mismatch --></a>",
      "<a>&amp;<!-- c -->&lt;&bad;</a>",
      "<a/>",
      "",
      "<",
      "<!--",
      "<!---->",
      "<a><![CDATA[ never closed <!-- c --></a>",
      "<a><?never closed <!-- c --></a>",
      "<\xC3\xA9l><!-- c --></\xC3\xA9l>",
  };
  for (const auto& c : cases) {
    std::string cut = c;
    xmlDropCommentBodies(cut);
    EXPECT_EQ(parsed(cut), parsed(c)) << c.substr(0, 200);
    EXPECT_LE(cut.size(), c.size());
  }
  // The explicit length keeps the bytes after the NUL; without it the string would end after 9.
  std::string withNul = std::string("<a><!-- a\0b --></a>", 19);
  std::string cut = withNul;
  xmlDropCommentBodies(cut);
  EXPECT_EQ(cut, withNul);  // a NUL anywhere: left as it is
}

// In the DOCTYPE case the first comment is emptied before the scan stops, so only the second keeps
// its body.
TEST(XmlDropCommentBodies, CutsOnlyCommentBodies) {
  struct {
    std::string in, want;
  } cases[] = {
      {"<a>x<!-- one -->y<!--two--></a>", "<a>x<!---->y<!----></a>"},
      {"<a t=\"<!--x-->\"><![CDATA[<!--y-->]]><?p <!--z-->?><!--w--></a>",
       "<a t=\"<!--x-->\"><![CDATA[<!--y-->]]><?p <!--z-->?><!----></a>"},
      {"<a><!-- a --><!DOCTYPE x><!-- b --></a>", "<a><!----><!DOCTYPE x><!-- b --></a>"},
      {"<a><!-- open </a>", "<a><!-- open </a>"},
  };
  for (auto& c : cases) {
    std::string s = c.in;
    xmlDropCommentBodies(s);
    EXPECT_EQ(s, c.want) << c.in;
  }
}

}  // namespace
}  // namespace ov
