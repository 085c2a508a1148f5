/*
 * Exercises the XML reader, the document and file answers, and the path and type tables. The
 * reader and table tests work on strings in memory. The tests of served files first put real files
 * under a BeamEnv folder, then call the serving functions directly and compare status, headers and
 * body.
 */
#include "games/beamng/documents.h"

#include <gtest/gtest.h>
#include "base/route_test_util.h"
#include "games/beamng/beam_test_env.h"

namespace ov::beamng {
namespace {
using nlohmann::json;
using testing::BeamEnv;
using testing::put;

// nested(2) gives "<e><e></e></e>", so n is also the greatest number of elements open at once.
std::string nested(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "<e>";
  for (int i = 0; i < n; i++) s += "</e>";
  return s;
}

TEST(XmlToJSON, ShapeTextAndAttributes) {
  // Covers several rules at once: prefixes are dropped from x:a and y:z, both quote kinds work, "
  // hi  " keeps its spaces, and the blank run after the second b adds nothing.
  json got = xmlToJSON(
      "<?xml version=\"1.0\"?><!-- c --><x:a x=\"1\" y:z='&lt;2&gt;'>  hi  <b/><b>t</b>\n  \n</x:a>");
  EXPECT_EQ(got, json({{"_tag", "a"},
                       {"x", "1"},
                       {"z", "<2>"},
                       {"b", json::array({{{"_tag", "b"}}, {{"_tag", "b"}, {"_text", "t"}}})},
                       {"_text", "  hi  "}}));
  // A child list replaces an attribute of the same name; entities, CDATA and an unknown
  // entity kept as written.
  got = xmlToJSON("<r b=\"x\" n=\"&amp;&#65;&#x42;&nope;&#xZZ;\"><b/><t>a &amp; <![CDATA[<b>]]> &bogus;</t></r>");
  EXPECT_TRUE(got["b"].is_array());
  // 65 is A in decimal and 0x42 is B in hex. Z is no hex digit, so that reference stays whole.
  EXPECT_EQ(got["n"], "&AB&nope;&#xZZ;");
  // Three pieces are joined in order: decoded text, the CDATA content taken verbatim, then text
  // with the unknown entity.
  EXPECT_EQ(got["t"][0]["_text"], "a & <b> &bogus;");
  // A mismatched end tag closes the open element; a later root replaces an earlier one.
  EXPECT_EQ(xmlToJSON("<a><b></c></a>")["b"].size(), 1u);
  EXPECT_EQ(xmlToJSON("<a/><z/>")["_tag"], "z");
}

TEST(XmlToJSON, FailuresAndDepth) {
  // The innermost of 65 elements starts with 64 open, which is the limit; the 66th in the table
  // below would start with 65 open.
  EXPECT_NO_THROW(xmlToJSON(nested(65)));
  struct Case {
    std::string doc, error;
  } cases[] = {
      {nested(66), "too deep"},
      {"", "empty file"},
      {"<!-- only -->  ", "empty file"},
      {"<a><b>cut", "XML syntax error: unexpected EOF"},
      {"<a x=\"1", "XML syntax error: unexpected EOF"},
      {"<a", "XML syntax error: unexpected EOF"},
      {"<a>\xff</a>", "XML syntax error: invalid UTF-8"},
      {"<a x=1></a>", "XML syntax error: unquoted or missing attribute value in element"},
  };
  for (const auto& c : cases) {
    try {
      xmlToJSON(c.doc);
      ADD_FAILURE() << "no error for " << c.doc.substr(0, 40);
    } catch (const std::exception& e) {
      // The full message is compared, so rewording an error in the reader means changing this
      // table too.
      EXPECT_EQ(e.what(), c.error) << c.doc.substr(0, 40);
    }
  }
}

TEST(ServeData, NamesMissingCutAndMtime) {
  BeamEnv env;
  fs::path ex = env.root() / "ex";
  put(ex / "social.xml", "<social><p n=\"1\"/></social>");
  put(ex / "cut.xml", "<calls><c>");
  // Each name breaks the pattern in its own way: an extra dot, a path, an uppercase suffix,
  // something after the suffix, and nothing before it.
  for (const char* bad : {"a.b.xml", "../x.xml", "x.XML", "x.xml.bak", ".xml"}) {
    http::Response r;
    serveData(r, ex, bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.body, "{\"error\":\"bad file name\",\"ok\":false}\n") << bad;
  }
  http::Response r;
  serveData(r, ex, std::string(61, 'a') + ".xml");
  EXPECT_EQ(r.status, 400);
  r = {};
  serveData(r, ex, "my-file_2.xml");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body), json({{"_tag", "my-file_2"}, {"_missing", true}}));
  r = {};
  // Two elements are still open when this file ends, so the parser throws and the answer is 503.
  serveData(r, ex, "cut.xml");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(json::parse(r.body)["error"], "the file is being written - try again");
  r = {};
  serveData(r, ex, "social.xml");
  EXPECT_EQ(r.status, 200);
  json doc = json::parse(r.body);
  EXPECT_EQ(doc["p"][0]["n"], "1");
  auto mt = std::chrono::duration_cast<std::chrono::milliseconds>(
                fileTimeToSystem(fs::last_write_time(ex / "social.xml")).time_since_epoch())
                .count();
  // The two sides reach milliseconds through different clock conversions, so a difference of 1 ms
  // is allowed.
  EXPECT_NEAR(doc["_mtime"].get<double>(), double(mt), 1.0);
}

TEST(CleanRel, Table) {
  // The explicit length 3 in the last row keeps the NUL byte inside the string; built from the
  // bare literal it would end after "a".
  struct Case {
    std::string rel;
    bool ok;
  } cases[] = {
      {"pics/a.png", true},       {"p", true},          {"pp/x.png", true},       {"p/guest/social.xml", false},
      {"P/guest/social.xml", false}, {"inbox/x.xml", false}, {"Outbox/y.xml", false}, {"a//b.png", false},
      {"a/", false},              {"../x", false},      {"a/./b", false},         {"/abs", false},
      {"a\\b", false},            {"c:x", false},       {"", false},              {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanRel(c.rel), c.ok) << c.rel;
}

TEST(BeamFileType, Table) {
  EXPECT_EQ(beamFileType("a/B.PNG"), "image/png");
  EXPECT_EQ(beamFileType("x.jpeg"), "image/jpeg");
  EXPECT_EQ(beamFileType("x.txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(beamFileType("x.ogv"), "video/ogg");
  EXPECT_EQ(beamFileType("x.exe"), "");
  EXPECT_EQ(beamFileType("dir.png/x"), "");
  EXPECT_EQ(beamFileType("noext"), "");
}

TEST(ServeFileTyped, RangeTypeAndRefusals) {
  BeamEnv env;
  put(env.root() / "a.png", "0123456789");
  http::Request req;
  req.method = "GET";
  // Both ends of the range are inclusive, so this asks for three of the ten bytes.
  req.headers.emplace("Range", "bytes=2-4");
  http::Response r;
  serveFileTyped(r, req, env.root() / "a.png", "image/png");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(http::testing::header(r, "Content-Type"), "image/png");
  EXPECT_EQ(http::testing::header(r, "Cache-Control"), "private, max-age=600");
  EXPECT_EQ(http::testing::header(r, "Content-Range"), "bytes 2-4/10");
  // The directory exists but is not a regular file, and the other path does not exist; both must
  // give the same answer.
  for (fs::path bad : {env.root(), env.root() / "missing.png"}) {
    r = {};
    serveFileTyped(r, {}, bad, "image/png");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "{\"error\":\"not found\",\"ok\":false}\n");
  }
  // The link's target was served above, so the 404 comes from the link itself.
  fs::create_symlink(env.root() / "a.png", env.root() / "link.png");
  r = {};
  serveFileTyped(r, {}, env.root() / "link.png", "image/png");
  EXPECT_EQ(r.status, 404);
}
}  // namespace
}  // namespace ov::beamng
