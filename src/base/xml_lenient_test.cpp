#include "base/xml_lenient.h"

#include <gtest/gtest.h>

#include "base/error.h"
namespace ov {
namespace {
// Every event of a document read in pieces of `step` bytes (0: all at once), as text;
// with `asked`, elements "p" whose attribute "ch" is "drop" are left out and the
// attributes of each "p" shown to the test are noted.
std::string events(std::string_view doc, size_t step, std::vector<std::string>* asked = nullptr) {
  std::string out;
  LxStream x;
  if (asked)
    x.leaveOut("p", [asked](const std::vector<LxAttr>& attrs) {
      std::string seen;
      for (const auto& a : attrs) seen += a.name + "=" + a.value + " ";
      asked->push_back(seen);
      return seen.find("ch=drop") != std::string::npos;
    });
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

TEST(LxStream, ElementsLeftOutUnread) {
  const std::string big(kLenientMaxHeld + 10, 'z');
  struct Case {
    std::string doc, want, asked;  // asked: the attributes shown, one "|" each
  } cases[] = {
      {"<r><p ch=drop><t>x</t></p><p ch=keep>k</p><x:p ch='drop'/>end</r>", "<r><p ch=[keep]>k</p>end</r>",
       "ch=drop |ch=keep |ch=drop |"},
      // Not asked: the root, values the parser would still change, inside an open "p".
      {"<p ch=drop><p ch=drop/></p>", "<p ch=[drop]><p ch=[drop]></p></p>", ""},
      {"<r><p ch=\"dr&#111;p\"/><p ch=\"drop\n\"/></r>", "<r><p ch=[drop]></p><p ch=[drop ]></p></r>", ""},
      // Kept after all: another "p" inside, or too big to hold back.
      {"<r><p ch=drop><t>a</t><p ch=keep/>b</p></r>", "<r><p ch=[drop]><t>a</t><p ch=[keep]></p>b</p></r>",
       "ch=drop |"},
      {"<r><p ch=drop>" + big + "</p></r>", "<r><p ch=[drop]>" + big + "</p></r>", "ch=drop |"},
      // Left out also when it is closed by a stray end tag or the document's end.
      {"<r><q><p ch=drop>a</q>b</r>", "<r><q></q>b</r>", "ch=drop |"},
      {"<r><p ch=drop>cut", "<r></r>", "ch=drop |"},
  };
  for (const auto& c : cases)
    for (size_t step : {0, 1, 5}) {
      std::vector<std::string> asked;
      EXPECT_EQ(events(c.doc, step, &asked), c.want) << c.doc.substr(0, 80) << " " << step;
      std::string got;
      for (const auto& a : asked) got += a + "|";
      EXPECT_EQ(got, c.asked) << c.doc.substr(0, 80) << " " << step;
    }
}
}  // namespace
}  // namespace ov
