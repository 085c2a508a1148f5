#include "base/xml_lenient.h"

#include <gtest/gtest.h>

#include "base/error.h"
namespace ov {
namespace {
// Every event of a document read in pieces of `step` bytes (0: all at once), as text.
std::string events(std::string_view doc, size_t step) {
  std::string out;
  LxStream x;
  x.onStart = [&](const std::string& n, const std::vector<LxAttr>& attrs) {
    out += "<" + n;
    for (const auto& a : attrs) out += " " + a.name + "=[" + a.value + "]";
    out += ">";
  };
  x.onEnd = [&](const std::string& n) { out += "</" + n + ">"; };
  x.onText = [&](std::string_view t) { out.append(t); };
  if (step == 0) step = doc.size();
  for (size_t at = 0; at < doc.size(); at += step) x.feed(doc.substr(at, step));
  x.finish();
  return out;
}

TEST(LxStream, PiecesReadAlikeAndAttributesAreMended) {
  const std::string doc =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!DOCTYPE tv [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"
      "<tv:tv gen=x1 a='q\"uote' bare b=\"1\" b=\"2\" c=\"&amp;&bogus;&#233;\" d=\"a>b\">"
      "<!-- a comment <p> -->"
      "<programme start=\"20240101120000 +0100\" channel=\"one.tv\"><title>News &amp; more &xxe; "
      "caf\xC3\xA9</title><![CDATA[<raw> & ]]></programme>"
      "<p>unclosed <b>bold</p>stray</x> <empty/>"
      "</tv:tv>after the root <ignored/>";
  const std::string want =
      "<tv gen=[x1] a=[q\"uote] bare=[] b=[1] c=[&&bogus;\xC3\xA9] d=[a>b]>"
      "<programme start=[20240101120000 +0100] channel=[one.tv]><title>News & more &xxe; caf\xC3\xA9</title>"
      "<raw> & </programme>"
      "<p>unclosed <b>bold</b></p>stray <empty></empty></tv>";
  EXPECT_EQ(events(doc, 0), want);
  for (size_t step : {1, 2, 3, 7, 64}) EXPECT_EQ(events(doc, step), want) << step;
  // The whole-document reader keeps its tree form on the same repair.
  EXPECT_EQ(parseLenientXML(doc).child("programme")->child("title")->allText(), "News & more &xxe; caf\xC3\xA9");
}

TEST(LxStream, CutDocumentsAndLimits) {
  struct Case {
    std::string doc, want;
  } cases[] = {
      {"<a><b x=\"1", "<a><b x=[1]></b></a>"},  // cut inside a tag
      {"<a>text &am", "<a>text &am</a>"},  // a cut reference is text
      {"<a><!-- never closed", "<a></a>"},
      {"<a>caf\xC3", "<a>caf\xEF\xBF\xBD</a>"},  // a cut character
  };
  for (const auto& c : cases)
    for (size_t step : {0, 1}) EXPECT_EQ(events(c.doc, step), c.want) << c.doc << " " << step;
  std::string deep;
  for (size_t i = 0; i <= kLenientMaxDepth; ++i) deep += "<d>";
  EXPECT_THROW(events(deep, 100), Error);
  EXPECT_THROW(events("<a><b c=\"" + std::string(kLenientMaxPiece + 1, 'x'), 1 << 20), Error);
}
}  // namespace
}  // namespace ov
